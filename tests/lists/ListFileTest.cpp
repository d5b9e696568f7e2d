/*
 * Tests the list file codec. WriteListFile turns rows of texts into bytes, and ReadListFile parses
 * such bytes back into rows; it is called here with the count 2, matching the two texts per row,
 * and a file name for its error texts. The tests pin the exact bytes the writer produces and the
 * string forms the reader also accepts. They also check how damaged input is reported, with a byte
 * offset and the whole rows read before the fault.
 */
#include "lists/ListFile.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace solvenda {
namespace {

// Builds a string from byte values, so zero bytes and bytes above 0x7F can be written as plain
// numbers.
std::string B(std::initializer_list<int> bytes)
{
    std::string out;
    for (const int b : bytes) {
        out += static_cast<char>(b);
    }
    return out;
}

// The fixed start of every file, used as a prefix by the expected bytes and cut at fixed offsets
// by the damage cases.
const std::string kHead = "TPF0" + B({0x03, 0xFB, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01});

// Every string form the writer chooses: short ASCII (06), long ASCII (0C), any other text as
// UTF-8 (14), and the empty text as a null field (09).
TEST(ListFileTest, WritesTheKnownBytes)
{
    const std::string longText(300, 'x');
    // Each row's first text becomes the key, and the empty one in the last row exercises the
    // null-field form.
    const std::vector<ListFileRow> rows = {{"FV1", "ok"}, {"FV2", "Čeká"}, {"FV3", longText}, {"", "a"}};
    const std::string expected = kHead +                                                           //
                                 B({0x01, 0x02, 0x00, 0x08, 0x06, 0x03}) + "FV1" +                 //
                                 B({0x08, 0x06, 0x02}) + "ok" + B({0x00}) +                        //
                                 B({0x01, 0x02, 0x00, 0x08, 0x06, 0x03}) + "FV2" +                 //
                                 B({0x08, 0x14, 0x06, 0x00, 0x00, 0x00, 0xC4, 0x8C}) + "ek" +      //
                                 B({0xC3, 0xA1, 0x00}) +                                           //
                                 B({0x01, 0x02, 0x00, 0x08, 0x06, 0x03}) + "FV3" +                 //
                                 B({0x08, 0x0C, 0x2C, 0x01, 0x00, 0x00}) + longText + B({0x00}) +  //
                                 B({0x01, 0x02, 0x00, 0x09, 0x08, 0x06, 0x01}) + "a" + B({0x00}) + //
                                 B({0x00});
    EXPECT_EQ(WriteListFile(rows), expected);
    // An empty list is only the fixed start followed by one zero byte.
    EXPECT_EQ(WriteListFile({}), kHead + B({0x00}));

    // Reading the exact written bytes must give back the same rows.
    const auto read = ReadListFile(expected, 2, "qrplsv_r.tld");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows, rows);
}

// Other writers may store texts as UTF-16 (type 12), as empty strings instead of nulls, with
// Windows-1250 bytes in a plain string, or with a wider integer as the row status.
TEST(ListFileTest, ReadsEveryStringForm)
{
    const std::string bytes = kHead +                                                                 //
                              B({0x01, 0x02, 0x00}) +                                                 //
                              B({0x08, 0x12, 0x03, 0x00, 0x00, 0x00, 'F', 0, 'V', 0, '1', 0}) +       //
                              B({0x08, 0x12, 0x04, 0x00, 0x00, 0x00, 0x0C, 0x01, 0xED, 0x00}) +       //
                              B({0x3D, 0xD8, 0x00, 0xDE, 0x00}) +                                     //
                              B({0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x08, 0x06, 0x00}) +             //
                              B({0x08, 0x06, 0x03, 0x8A, 0xE8, 0x61, 0x00}) +                         //
                              B({0x01, 0x02, 0x00, 0x08, 0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0x28}) + //
                              B({0x09, 0x00, 0x00});
    // Each variant form reads into the same UTF-8 rows that the writer's own forms give. A text
    // stored as an empty string reads the same as a null.
    const auto read = ReadListFile(bytes, 2, "qrplsv_r.tld");
    ASSERT_TRUE(read.ok) << read.error;
    const std::vector<ListFileRow> expected = {{"FV1", "Čí😀"}, {"", "Šča"}, {"?(", ""}};
    EXPECT_EQ(read.rows, expected);
}

// Damaged input is reported with the file and the byte offset, never read past, and gives the
// rows before the fault.
TEST(ListFileTest, RejectsDamagedInput)
{
    const std::vector<ListFileRow> rows = {{"FV1", "první"}, {"FV2", "druhá"}};
    const std::string good = WriteListFile(rows);
    // Every strict prefix of a good file must fail. It may return no more rows than were written,
    // only rows matching the start of the originals, and an error naming the file and a byte
    // offset.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly `length` bytes, so the sanitizer sees any read past the end.
        const std::string prefix = good.substr(0, length);
        const auto read = ReadListFile(prefix, 2, "qrplsv_r.tld");
        EXPECT_FALSE(read.ok);
        ASSERT_LE(read.rows.size(), rows.size());
        EXPECT_TRUE(std::equal(read.rows.begin(), read.rows.end(), rows.begin()));
        EXPECT_NE(read.error.find("qrplsv_r.tld, byte "), std::string::npos) << read.error;
    }

    struct Case
    {
        const char* name;
        std::string bytes;
        size_t errorOffset;
        size_t rows;
    };
    // Each case damages one spot. errorOffset is where the reader must report the fault, and rows
    // is how many whole rows it keeps. Bytes after a complete file are an error at the first extra
    // byte, with both rows kept.
    const Case cases[] = {
        {"signature", "TPF1" + good.substr(4), 0, 0},
        {"version", "TPF0" + B({0x03, 0xFC, 0x00}) + good.substr(7), 4, 0},
        {"field definitions", kHead.substr(0, 8) + B({0x06, 0x01}) + "x" + good.substr(9), 8, 0},
        {"trailing bytes", good + "x", good.size(), 2},
        {"null flag", kHead + B({0x01, 0x02, 0x00, 0x07}), 15, 0},
        {"value type", kHead + B({0x01, 0x02, 0x00, 0x08, 0x05}), 16, 0},
        {"missing row end", kHead + B({0x01, 0x02, 0x00, 0x09, 0x09, 0x09}), 17, 0},
        {"huge UTF-8 length", kHead + B({0x01, 0x02, 0x00, 0x08, 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 21, 0},
        {"huge UTF-16 count",
         kHead + B({0x01, 0x02, 0x00, 0x08, 0x12, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}),
         21,
         0},
        {"second row damaged", good.substr(0, good.size() - 1) + B({0x01, 0x02}), good.size() + 1, 2},
    };
    // The two "huge" cases give lengths far beyond the input, and they must be rejected rather
    // than read past the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ReadListFile(c.bytes, 2, "qrplsv_r.tld");
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.errorOffset, c.errorOffset) << read.error;
        EXPECT_EQ(read.rows.size(), c.rows);
    }
}

} // namespace
} // namespace solvenda
