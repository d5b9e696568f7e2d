// Saved tables are outside input: any 64-bit integer may stand in an integer cell. The smallest one
// passed the money-range check of the grid display (its absolute value overflowed) and was then
// multiplied into an overflow, undefined behaviour, in every grid that showed the cell with a
// number format; the same check guarded the money reading of integer cells.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "memtable/MemTable.h"

namespace solvenda {
namespace {

constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

std::string SavedTableWith(std::int64_t value)
{
    MemTable table;
    table.AddField("Cislo", FieldType::Integer);
    table.SetDisplayFormat(0, "# ### ##0");
    table.Append();
    table.FieldByName("Cislo").SetInteger(value);
    table.Post();
    return table.SaveToBytes();
}

TEST(MemTableRegression, ExtremeIntegersOfASavedTableDisplayAndConvertSafely)
{
    struct Case
    {
        std::int64_t value;
        const char* display;
        bool asMoney;
    };
    const Case cases[] = {{kSmallest, "-9223372036854775808", false},
                          {kSmallest + 1, "-9223372036854775807", false},
                          {-899'999'999'999'999, "-899 999 999 999 999", true},
                          {std::numeric_limits<std::int64_t>::max(), "9223372036854775807", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemTable loaded;
        ASSERT_FALSE(loaded.LoadFromBytes(SavedTableWith(c.value), "GF1.dat"));
        EXPECT_EQ(loaded.DisplayTextAt(0, 0), c.display);
        if (c.asMoney) {
            EXPECT_EQ(loaded.MoneyAt(0, 0), Money::FromUnits(c.value * 10000));
        } else {
            EXPECT_THROW(loaded.MoneyAt(0, 0), MemTableUsageError);
        }
    }

    // The fuzzer's input (mode 0, then a saved table of the first saved-form version, which still
    // loads) holds the same cell.
    const std::filesystem::path input = std::filesystem::path(SOLVENDA_SOURCE_DIR) /
                                        "tests/fuzz_regressions/inputs/memtable_file/smallest_integer";
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], '\0');
    MemTable fromInput;
    ASSERT_FALSE(fromInput.LoadFromBytes(bytes.substr(1), "smallest_integer"));
    EXPECT_EQ(fromInput.DisplayTextAt(0, 0), "-9223372036854775808");
    EXPECT_EQ(fromInput.SaveToBytes(), SavedTableWith(kSmallest));
}

} // namespace
} // namespace solvenda
