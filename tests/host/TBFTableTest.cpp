#include "host/TBFTable.h"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostError.h"
#include "host/HostTableFixture.h"

namespace solvenda {
namespace {

// Issued invoices: Cislo, firm (Odberatel), due date (Splatno), IČO. Rows go in in this order, so
// Cislo is also the stored order.
struct Invoice
{
    int cislo;
    std::optional<int> firm;
    std::optional<double> due;
    std::string ico;
};

void WriteInvoices(const std::filesystem::path& folder, const std::vector<Invoice>& invoices)
{
    HostTableWriter writer(folder, Def("VFAKTURY"));
    for (const auto& invoice : invoices) {
        writer.Add({{"Cislo", invoice.cislo},
                    {"Doklad", "FV" + std::to_string(invoice.cislo)},
                    {"Odberatel", invoice.firm ? HostValue(*invoice.firm) : HostValue()},
                    {"Splatno", invoice.due ? HostValue(*invoice.due) : HostValue()},
                    {"O_ICO", invoice.ico}});
    }
    writer.Commit();
}

const std::vector<Invoice> kInvoices = {
    {1, 20, 45010.0, "222"},
    {2, 10, 45020.0, "111"},
    {3, 10, 45005.0, "111"},
    {4, 30, 45001.0, "333"},
    {5, 10, 45005.0, "111"},
    {6, 20, 45000.0, "22"},
    {7, 12, 45003.0, "12"},
    {8, 30, 45001.0, "ABC"},
};

class TBFTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInvoices(m_folder.Path(), kInvoices);
        ASSERT_EQ(m_table.Open(m_folder.Path() / "VFAKTURY"), kBfOk) << m_table.LastError();
    }

    int Current() { return m_table.Value("Cislo").AsInt32(); }

    std::vector<int> WalkForward()
    {
        std::vector<int> seen;
        if (m_table.First() == kBfOk) {
            do {
                seen.push_back(Current());
            } while (m_table.Next() == kBfOk);
        }
        return seen;
    }

    TempFolder m_folder;
    TBFTable m_table;
};

TEST_F(TBFTableTest, WalksInIndexOrderAndStaysOnTheEnds)
{
    EXPECT_EQ(m_table.RecordCount(), 8);
    EXPECT_EQ(Current(), 1); // the first record in stored order right after Open
    EXPECT_EQ(WalkForward(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    EXPECT_EQ(WalkForward(), (std::vector<int>{3, 5, 2, 7, 6, 1, 4, 8}));
    EXPECT_EQ(m_table.Next(), kBfEnd);
    EXPECT_EQ(Current(), 8);

    std::vector<int> backward;
    ASSERT_EQ(m_table.Last(), kBfOk);
    do {
        backward.push_back(Current());
    } while (m_table.Prior() == kBfOk);
    EXPECT_EQ(backward, (std::vector<int>{8, 4, 1, 6, 7, 2, 5, 3}));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(m_table.Prior(), kBfEnd);
    EXPECT_EQ(m_table.Next(), kBfOk);
    EXPECT_EQ(Current(), 5);

    ASSERT_EQ(m_table.SetIndex("o_ico"), kBfOk); // field names ignore case
    EXPECT_EQ(WalkForward(), (std::vector<int>{2, 3, 5, 7, 6, 1, 4, 8}));
}

TEST_F(TBFTableTest, SeeksFindTheFirstMatchInIndexOrder)
{
    struct Case
    {
        const char* index;
        std::vector<HostValue> keys;
        int status;
        int current; // the record after the seek (it stays on 4 when nothing is found)
    };
    const Case cases[] = {
        {"Odberatel+Splatno", {10}, kBfFound, 3},
        {"Odberatel+Splatno", {"10"}, kBfFound, 3}, // a text key on an integer field
        {"Odberatel+Splatno", {10, 45020.0}, kBfFound, 2},
        {"Odberatel+Splatno", {30, 45001.0}, kBfFound, 4},
        {"Odberatel+Splatno", {11}, kBfNotFound, 4},
        {"Odberatel+Splatno", {10, 45006.0}, kBfNotFound, 4},
        {"Odberatel+Splatno", {"x"}, kBfNotFound, 4},
        {"O_ICO", {"111"}, kBfFound, 2},
        {"O_ICO", {12}, kBfFound, 7}, // an integer key on a text field
        {"O_ICO", {"11"}, kBfNotFound, 4},
        {"O_ICO", {"abc"}, kBfNotFound, 4}, // texts compare byte for byte
        {"O_ICO", {"111 "}, kBfNotFound, 4},
        {"Cislo", {8}, kBfFound, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.keys[0].AsString());
        ASSERT_EQ(m_table.SetIndex(c.index), kBfOk);
        while (Current() != 4) {
            ASSERT_EQ(m_table.Next(), kBfOk);
        }
        EXPECT_EQ(m_table.SeekKeys(c.keys), c.status);
        EXPECT_EQ(Current(), c.current);
    }

    // After a seek the walk goes on through the duplicates and past them to the end.
    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    ASSERT_EQ(m_table.Seek(10), kBfFound);
    std::vector<int> seen = {Current()};
    while (m_table.Next() == kBfOk) {
        seen.push_back(Current());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 5, 2, 7, 6, 1, 4, 8}));
    ASSERT_EQ(m_table.Seek2(20, 45010.0), kBfFound);
    EXPECT_EQ(m_table.Prior(), kBfOk);
    EXPECT_EQ(Current(), 6);
}

} // namespace
} // namespace solvenda
