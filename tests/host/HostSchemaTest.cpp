/*
 * Checks the host schema's table definitions against themselves and against real SQLite files. The
 * first test walks every definition for unique field names and for index fields that exist in the
 * same table. It then checks that each document table's roles, role types and named indexes
 * resolve, and that lookups by module and by name return the same definition. The second creates
 * each table through HostTableWriter and counts its row and indexes in the file. The third shows
 * the writer refusing rows it cannot place.
 */
#include "host/HostSchema.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostError.h"
#include "host/HostTableWriter.h"
#include "host/SqliteHandles.h"
#include "host/TempFolder.h"

namespace solvenda {
namespace {

// Every index field and every document role names a field of its table, so readers and the
// engine never meet a name the schema does not create.
TEST(HostSchemaTest, IndexesAndRolesNameFieldsOfTheirTable)
{
    for (const TableDef& table : HostTableDefs()) {
        SCOPED_TRACE(std::string(table.name));
        std::set<std::string> names;
        for (const auto& field : table.fields) {
            // insert reports false in second when the name is already in the set, so a field
            // declared twice in one table fails here with its name.
            EXPECT_TRUE(names.insert(std::string(field.name)).second) << field.name;
        }
        for (const auto expression : table.indexes) {
            // Each field name SplitIndexExpression yields for the expression must be found in this
            // same table.
            for (const auto& field : SplitIndexExpression(expression)) {
                EXPECT_NE(table.FindField(field), nullptr) << expression;
            }
        }
    }
    for (const DocumentTableDef* doc : kDocumentTables) {
        SCOPED_TRACE(std::string(doc->table));
        const TableDef* table = FindHostTableDef(doc->table);
        // ASSERT ends the test here when a document names a table the schema lacks, because the
        // lines below dereference table.
        ASSERT_NE(table, nullptr);
        const std::string_view roles[] = {doc->cislo,       doc->doklad,           doc->varSymbol,
                                          doc->popis,       doc->firmKey,          doc->ico,
                                          doc->partnerName, doc->partnerStreet,    doc->partnerPostcode,
                                          doc->partnerCity, doc->issued,           doc->due,
                                          doc->paid,        doc->remaining,        doc->total,
                                          doc->currency,    doc->foreignRemaining, doc->foreignTotal,
                                          doc->creditNote,  doc->deleted,          doc->cancelled,
                                          doc->activity,    doc->costCentre,       doc->order,
                                          doc->reminder1,   doc->reminder2,        doc->reminderLast};
        for (const auto role : roles) {
            EXPECT_NE(table->FindField(role), nullptr) << role;
        }
        EXPECT_EQ(table->FindField(doc->due)->type, HostFieldType::Date);
        EXPECT_EQ(table->FindField(doc->creditNote)->type, HostFieldType::Boolean);
        EXPECT_EQ(table->FindField(doc->cancelled)->type, HostFieldType::Integer);
        const std::string_view indexes[] = {doc->indexFirmKey, doc->indexIco, doc->indexCislo};
        for (const auto index : indexes) {
            // std::find compares whole strings, so each named index must match an entry of the
            // table's index list exactly, letter case and field order included.
            EXPECT_NE(std::find(table->indexes.begin(), table->indexes.end(), index), table->indexes.end());
        }
        // Looking the module code up again must give back this very definition, so two document
        // tables sharing one module code would fail here.
        EXPECT_EQ(FindDocumentTableByModule(doc->moduleCode), doc);
    }
    EXPECT_EQ(FindHostTableDef(uhrady::kTable)->FindField(uhrady::kPoradi)->type, HostFieldType::Integer);
    // Table lookup ignores letter case; an unknown name yields nullptr rather than throwing.
    EXPECT_EQ(FindHostTableDef("vfaktury"), FindHostTableDef("VFAKTURY"));
    EXPECT_EQ(FindHostTableDef("NOTHING"), nullptr);
}

TEST(HostSchemaTest, CreatedTablesHoldTheirFieldsIndexesAndRows)
{
    TempFolder folder;
    for (const TableDef& table : HostTableDefs()) {
        SCOPED_TRACE(std::string(table.name));
        HostTableWriter writer(folder.Path(), table);
        // Only the first field is set, with the text "7", so that text must convert to whatever
        // type each table's first field has.
        writer.Add({{table.fields[0].name, HostValue("7")}});
        writer.Commit();

        SqliteDb db = OpenSqlite(HostTableFile(folder.Path(), table), false, false);
        SqliteStatement count = PrepareSqlite(db.get(),
                                              "SELECT count(*) FROM " + QuoteIdentifier(table.name),
                                              HostTableFile(folder.Path(), table));
        ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count.get(), 0), 1);
        // sqlite_schema also lists the indexes SQLite makes on its own for UNIQUE or PRIMARY KEY
        // constraints, so the counts match only when the file holds no indexes beyond the declared
        // ones.
        SqliteStatement indexes = PrepareSqlite(db.get(),
                                                "SELECT count(*) FROM sqlite_schema WHERE type = 'index'",
                                                HostTableFile(folder.Path(), table));
        ASSERT_EQ(sqlite3_step(indexes.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(indexes.get(), 0), static_cast<int>(table.indexes.size()));
    }
    // VFAKTURY already exists in this folder from the loop, so creating it a second time must
    // throw instead of replacing it.
    EXPECT_THROW(CreateHostTable(folder.Path(), *FindHostTableDef("VFAKTURY")), HostError);
}

TEST(HostSchemaTest, WriterRefusesWrongRows)
{
    TempFolder folder;
    HostTableWriter writer(folder.Path(), *FindHostTableDef(uhrady::kTable));
    // Three refusals: a value with no field name, a name the table lacks, and text that cannot
    // convert to the field's type, which throws the narrower HostConversionError.
    EXPECT_THROW(writer.Add({HostValue("FV")}), HostError);
    EXPECT_THROW(writer.Add({{"NoSuchField", HostValue(1)}}), HostError);
    EXPECT_THROW(writer.Add({{uhrady::kCisloHDokl, HostValue("abc")}}), HostConversionError);
}

} // namespace
} // namespace solvenda
