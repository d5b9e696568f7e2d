// Host tables whose text fields hold bytes that are no UTF-8: an outside tool that wrote Windows-1250
// text into the file, or damage. The engine passed the bytes through, so malformed UTF-8 reached
// every reader (grids, the firm cache, which then could not be read back, JSON output). Such bytes
// now read as Windows-1250 characters.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TBFTable.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

TEST(HostTableRegression, TextsThatAreNoUtf8ReadAsWindows1250)
{
    TestFolder folder;
    {
        HostTableWriter writer(folder.Path(), *FindHostTableDef(kVFakturyDef.table));
        writer.Add(
            {{kVFakturyDef.cislo, 1}, {kVFakturyDef.doklad, "FV-1"}, {kVFakturyDef.popis, "Oprava střechy"}});
        writer.Add({{kVFakturyDef.cislo, 2}, {kVFakturyDef.doklad, "FV-2"}});
        writer.Commit();
    }
    // What a Windows-1250 tool writes: "Oprava střechy" and "Čištění" in its own bytes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "VFAKTURY.DAT").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "UPDATE VFAKTURY SET Popis = CAST(X'4F7072617661207374F865636879' AS TEXT) WHERE Cislo = 2;"
                  "UPDATE VFAKTURY SET O_NazevOb = X'C8699A74EC6EED' WHERE Cislo = 1",
                  nullptr,
                  nullptr,
                  nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    TBFTable table;
    ASSERT_EQ(table.Open(folder / "VFAKTURY"), kBfOk);
    ASSERT_EQ(table.SetIndex(kVFakturyDef.indexCislo), kBfOk);
    ASSERT_EQ(table.First(), kBfOk);
    EXPECT_EQ(table.Value(kVFakturyDef.popis).AsString(), "Oprava střechy"); // valid UTF-8 stays
    EXPECT_EQ(table.Value(kVFakturyDef.partnerName).AsString(), "Čištění");  // a blob of the same bytes
    ASSERT_EQ(table.Next(), kBfOk);
    EXPECT_EQ(table.Value(kVFakturyDef.popis).AsString(), "Oprava střechy");
}

} // namespace
} // namespace solvenda
