#include <gtest/gtest.h>

#include "memtable/MemTable.h"

namespace solvenda {
namespace {

TEST(MemTable, Smoke)
{
    MemTable table;
    table.AddString("Name", 10);
    table.Append();
    table.FieldByName("Name").SetString("abc");
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
}

} // namespace
} // namespace solvenda
