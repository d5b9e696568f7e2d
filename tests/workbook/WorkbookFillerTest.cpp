// The template filler on small hand-made templates: each tag kind, repeated ranges with and
// without a master/detail link, formulas, merged cells and defined names moved with their rows,
// and the errors of templates that do not fit the data or are damaged.
#include "workbook/WorkbookFiller.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/TempFolder.h"
#include "platform/Files.h"
#include "workbook/WorkbookTestSupport.h"

namespace solvenda {
namespace {

using test::Formula;
using test::MakeTemplate;
using test::ReadFilled;
using test::Row;
using test::Text;

// Fixture with two in-memory tables: three firms and three documents. Data() hands them to the
// filler as Table1 and Table2, together with three single values.
class WorkbookFillerTest : public ::testing::Test
{
protected:
    WorkbookFillerTest()
    {
        // ID is auto-increment, so the firms get 1, 2 and 3 in order. The documents' ParentID
        // values 1, 1 and 2 give Alfa two documents, the second firm one, and Prázdná none.
        m_firms.AddField("ID", FieldType::AutoInc);
        m_firms.AddString("NazevFirmy", 50);
        m_firms.AddField("ZbyvaUhrPoSpl", FieldType::Money);
        m_firms.AddField("Vyrazena", FieldType::Boolean);
        AddFirm("Alfa s.r.o.", 15'005'000, true);
        // The ampersand and angle brackets check that table text is escaped when it is written
        // into the sheet XML.
        AddFirm("Žluťoučký kůň & <spol>", 2'500, false);
        AddFirm("Prázdná a.s.", 0, false);

        m_documents.AddField("ParentID", FieldType::Integer);
        m_documents.AddString("Doklad", 10);
        m_documents.AddField("Splatno", FieldType::DateTime);
        m_documents.AddField("ZbyvaUhr", FieldType::Money);
        m_documents.AddField("DnuPoSpl", FieldType::Integer);
        AddDocument(1, "FV1", EncodeDate(2026, 1, 15), 10'005'000, 10);
        AddDocument(1, "FV2", 0, 5'000'000, 5);
        AddDocument(2, "FV3", EncodeDate(2026, 2, 1), 2'500, 1);
    }

    void AddFirm(const char* name, std::int64_t remaining, bool excluded)
    {
        m_firms.Append();
        m_firms.FieldByName("NazevFirmy").SetString(name);
        m_firms.FieldByName("ZbyvaUhrPoSpl").SetMoney(Money::FromUnits(remaining));
        m_firms.FieldByName("Vyrazena").SetBoolean(excluded);
        m_firms.Post();
    }

    void AddDocument(int parent, const char* number, DateSerial due, std::int64_t remaining, int days)
    {
        m_documents.Append();
        m_documents.FieldByName("ParentID").SetInteger(parent);
        m_documents.FieldByName("Doklad").SetString(number);
        // A zero date leaves Splatno unset. FV2's due-date cell is therefore expected empty in the
        // linked case.
        if (due != 0) {
            m_documents.FieldByName("Splatno").SetDate(due);
        }
        m_documents.FieldByName("ZbyvaUhr").SetMoney(Money::FromUnits(remaining));
        m_documents.FieldByName("DnuPoSpl").SetInteger(days);
        m_documents.Post();
    }

    WorkbookData Data(bool linked) const
    {
        WorkbookData data;
        data.tables.push_back({"Table1", &m_firms, "", "", ""});
        // Table2 names ID and ParentID even when unlinked. Only the master name decides whether
        // documents are filtered per firm.
        data.tables.push_back({"Table2", &m_documents, linked ? "Table1" : "", "ID", "ParentID"});
        data.values = {{"Firma", std::string("DEMO a.s.")},
                       {"Datum", WorkbookDate{EncodeDate(2026, 6, 30)}},
                       {"Celkem", Money::FromUnits(20'007'500)}};
        return data;
    }

    MemTable m_firms;
    MemTable m_documents;
};

struct Expect
{
    const char* ref;
    const char* type;  // the cell's t attribute
    const char* value; // the value, or the formula for a formula cell
};

struct FillCase
{
    const char* name;
    std::string rows;
    // Defined names of the template. "__" plus a table name marks the rows repeated for that
    // table.
    std::map<std::string, std::string> names;
    std::vector<std::string> merges;
    bool linked;
    std::vector<Expect> cells;
    // The complete merge list in order. It is compared only when not empty.
    std::vector<std::string> expectedMerges;
    std::map<std::string, std::string> expectedNames;
};

TEST_F(WorkbookFillerTest, FillsTemplates)
{
    // A date alone in a cell is written as this serial number, not as text.
    const std::string due = "46037"; // 15.1.2026
    // Each case is a one-sheet template built from row XML. Text's optional third argument is the
    // cell style, as the style test below confirms.
    const FillCase cases[] = {
        {"every tag kind outside a range reads the first row",
         Row(1,
             Text("A1", "##Table1.NazevFirmy", "3") + Text("B1", "#.Datum") + Text("C1", "#.Firma") +
                 Text("D1", "##Table1.ZbyvaUhrPoSpl") + Text("E1", "##Table1.Vyrazena") +
                 Text("F1", "##Table1.Vyrazena|vyřazena;ponechána") +
                 Text("G1", "Firma: #.Firma, ke dni #.Datum, zbývá ##Table1.ZbyvaUhrPoSpl") +
                 Text("H1", "#.Celkem") + "<c r=\"I1\" t=\"s\"><v>0</v></c>" +
                 "<c r=\"J1\" t=\"s\"><v>1</v></c>" + Text("K1", "##Table2.Splatno") +
                 Text("L1", "Cena #1 a ##x") + Text("M1", "##Table2.DnuPoSpl")),
         {},
         {},
         false,
         {{"A1", "inlineStr", "Alfa s.r.o."},
          {"B1", "", "46203"},
          {"C1", "inlineStr", "DEMO a.s."},
          {"D1", "", "1500.5"},
          {"E1", "inlineStr", "ano"},
          {"F1", "inlineStr", "vyřazena"},
          {"G1", "inlineStr", "Firma: DEMO a.s., ke dni 30.6.2026, zbývá 1 500,50"},
          {"H1", "", "2000.75"},
          {"I1", "inlineStr", "Alfa s.r.o."},
          {"J1", "inlineStr", "Firma: DEMO a.s."},
          {"K1", "", due.c_str()},
          {"L1", "inlineStr", "Cena #1 a ##x"},
          {"M1", "", "10"}},
         {},
         {}},
        {"linked ranges: each firm's documents, one empty row for a firm without",
         Row(1, Text("A1", "Firma")) +
             Row(2, Text("A2", "##Table1.NazevFirmy") + Text("B2", "##Table1.Vyrazena")) +
             Row(3,
                 Text("A3", "##Table2.Doklad") + Text("B3", "##Table2.ZbyvaUhr") +
                     Text("C3", "##Table2.Splatno")) +
             Row(4, Text("A4", "Celkem")),
         {{"__Table1", "List1!$A$2:$C$3"}, {"__Table2", "List1!$A$3:$C$3"}},
         {},
         true,
         {{"A2", "inlineStr", "Alfa s.r.o."},
          {"B2", "inlineStr", "ano"},
          {"A3", "inlineStr", "FV1"},
          {"C3", "", due.c_str()},
          {"A4", "inlineStr", "FV2"},
          {"B4", "", "500"},
          {"C4", "", ""},
          {"A5", "inlineStr", "Žluťoučký kůň & <spol>"},
          {"B5", "", ""},
          {"A6", "inlineStr", "FV3"},
          {"B6", "", "0.25"},
          {"A7", "inlineStr", "Prázdná a.s."},
          {"A8", "", ""},
          {"A9", "inlineStr", "Celkem"}},
         {},
         {{"__Table1", "List1!$A$2:$C$8"}, {"__Table2", "List1!$A$3:$C$8"}}},
        {"an unlinked inner range repeats every row under each outer row",
         Row(2, Text("A2", "##Table1.NazevFirmy")) + Row(3, Text("B3", "##Table2.Doklad")) +
             Row(4, Text("A4", "Konec")),
         {{"__Table1", "List1!$A$2:$B$3"}, {"__Table2", "List1!$A$3:$B$3"}},
         {},
         false,
         {{"A2", "inlineStr", "Alfa s.r.o."},
          {"B3", "inlineStr", "FV1"},
          {"B5", "inlineStr", "FV3"},
          {"A6", "inlineStr", "Žluťoučký kůň & <spol>"},
          {"B7", "inlineStr", "FV1"},
          {"A10", "inlineStr", "Prázdná a.s."},
          {"B13", "inlineStr", "FV3"},
          {"A14", "inlineStr", "Konec"}},
         {},
         {}},
        {"formulas move with their rows; totals grow with the range",
         Row(1, Formula("A1", "B3") + Text("B1", "Název")) +
             Row(2,
                 Text("B2", "##Table1.ZbyvaUhrPoSpl") + Formula("C2", "B2*2") +
                     Formula("D2", "$B$2+'List1'!B2+Jiny!B2+LEN(&quot;B2&quot;)+LOG10(4)")) +
             Row(3, Formula("B3", "SUBTOTAL(9,B2:B2)") + Formula("C3", "SUM(B2)+List1!$B$2:B2")),
         {{"__Table1", "List1!$A$2:$D$2"}, {"Tisk", "List1!$A$1:$D$3"}},
         {},
         false,
         {{"A1", "", "B5"},
          {"C2", "", "B2*2"},
          {"C3", "", "B3*2"},
          {"C4", "", "B4*2"},
          {"D3", "", "$B$3+'List1'!B3+Jiny!B2+LEN(\"B2\")+LOG10(4)"},
          {"B5", "", "SUBTOTAL(9,B2:B4)"},
          {"C5", "", "SUM(B2)+List1!$B$2:B4"}},
         {},
         {{"__Table1", "List1!$A$2:$D$4"}, {"Tisk", "List1!$A$1:$D$5"}}},
        {"merged cells repeat inside a range and move below it",
         Row(1, Text("A1", "Nadpis")) +
             Row(2, Text("A2", "##Table1.NazevFirmy"), " ht=\"20\" customHeight=\"1\"") +
             Row(3, Text("A3", "Konec")),
         {{"__Table1", "List1!$A$2:$D$2"}},
         {"A1:D1", "A2:B2", "A3:D3"},
         false,
         {{"A4", "inlineStr", "Prázdná a.s."}, {"A5", "inlineStr", "Konec"}},
         {"A2:B2", "A3:B3", "A4:B4", "A1:D1", "A5:D5"},
         {}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string filled =
            FillWorkbook(MakeTemplate(c.rows, c.names, c.merges), "test", Data(c.linked));
        const test::FilledWorkbook workbook = ReadFilled(filled);
        for (const Expect& expect : c.cells) {
            SCOPED_TRACE(expect.ref);
            const auto found = workbook.cells.find(expect.ref);
            ASSERT_NE(found, workbook.cells.end());
            EXPECT_EQ(found->second.type, expect.type);
            if (!found->second.formula.empty()) {
                EXPECT_EQ(found->second.formula, expect.value);
                EXPECT_EQ(found->second.value, ""); // no cached value
            } else {
                EXPECT_EQ(found->second.value, expect.value);
            }
        }
        if (!c.expectedMerges.empty()) {
            EXPECT_EQ(workbook.merges, c.expectedMerges);
        }
        for (const auto& [name, ref] : c.expectedNames) {
            EXPECT_EQ(workbook.names.at(name), ref) << name;
        }
        // Filled formulas carry no cached values, so the workbook must ask for a full
        // recalculation and drop the calculation chain.
        EXPECT_NE(workbook.workbookXml.find("fullCalcOnLoad=\"1\""), std::string::npos);
        EXPECT_EQ(std::count(workbook.parts.begin(), workbook.parts.end(), "xl/calcChain.xml"), 0);
    }
}

TEST_F(WorkbookFillerTest, KeepsStylesHeightsAndFixesTheDimension)
{
    // The range C2 becomes rows 2 to 4 and "Konec" moves to row 5, giving the dimension A1:C5.
    // Each copy keeps style 4 and the custom row height.
    const std::string rows =
        Row(1, Text("A1", "x")) +
        Row(2, Text("C2", "##Table1.ZbyvaUhrPoSpl", "4"), " ht=\"20\" customHeight=\"1\"") +
        Row(3, Text("A3", "Konec"));
    const std::string filled =
        FillWorkbook(MakeTemplate(rows, {{"__Table1", "List1!$A$2:$C$2"}}), "test", Data(false));
    const test::FilledWorkbook workbook = ReadFilled(filled);
    EXPECT_EQ(workbook.dimension, "A1:C5");
    for (const char* ref : {"C2", "C3", "C4"}) {
        EXPECT_EQ(workbook.cells.at(ref).style, "4") << ref;
    }
    const std::string sheet = ReadZipEntries(filled, "filled", 1u << 20)[5].bytes;
    EXPECT_NE(sheet.find("<row r=\"4\" ht=\"20\" customHeight=\"1\">"), std::string::npos) << sheet;
}

// With no rows the range still keeps one blank row. COUNTA(A2:A2) stays a valid reference instead
// of collapsing.
TEST_F(WorkbookFillerTest, AnEmptyTableKeepsOneEmptyRowAndValidTotals)
{
    MemTable none;
    none.AddString("NazevFirmy", 10);
    WorkbookData data;
    data.tables.push_back({"Table1", &none, "", "", ""});
    const std::string rows =
        Row(2, Text("A2", "##Table1.NazevFirmy")) + Row(3, Formula("B3", "COUNTA(A2:A2)"));
    const auto workbook =
        ReadFilled(FillWorkbook(MakeTemplate(rows, {{"__Table1", "List1!$A$2:$B$2"}}), "t", data));
    EXPECT_EQ(workbook.cells.at("A2").value, "");
    EXPECT_EQ(workbook.cells.at("B3").formula, "COUNTA(A2:A2)");
}

TEST_F(WorkbookFillerTest, RefusesTemplatesThatDoNotFitWithAClearMessage)
{
    struct ErrorCase
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Places the given cell in row 2 of an otherwise empty template, with optional defined names.
    const auto sheet = [](const std::string& cell, std::map<std::string, std::string> names = {}) {
        return MakeTemplate(Row(2, cell), names);
    };
    ZipWriter noWorkbook;
    noWorkbook.Add("[Content_Types].xml", "<Types/>");
    // A copy of a valid template whose sheet part is cut off mid-element. Only the XML is damaged,
    // not the zip.
    const std::string badXml = [] {
        std::string bytes = MakeTemplate(Row(1, Text("A1", "x")));
        auto entries = ReadZipEntries(bytes, "t", 1u << 20);
        ZipWriter writer;
        for (auto& entry : entries) {
            writer.Add(entry.name,
                       entry.name == "xl/worksheets/sheet1.xml" ? "<worksheet><sheetData><row>"
                                                                : entry.bytes);
        }
        return writer.Finish("t");
    }();
    // Each message is matched as a substring. The template name passed to FillWorkbook appears in
    // the texts.
    const ErrorCase cases[] = {
        {"unknown field",
         sheet(Text("B2", "##Table1.Neni")),
         "Šablona \"vzor.xl\": v buňce List1!B2 je pole \"Table1.Neni\", které tabulka Table1 nemá."},
        {"unknown table",
         sheet(Text("B2", "##Table9.X")),
         "v buňce List1!B2 je tabulka \"Table9\", kterou export nemá."},
        {"unknown value",
         sheet(Text("B2", "x #.Neni")),
         "v buňce List1!B2 je hodnota \"#.Neni\", kterou export nemá."},
        {"range of an unknown table",
         sheet(Text("A2", "x"), {{"__Table7", "List1!$A$2:$B$2"}}),
         "oblast __Table7 patří tabulce \"Table7\", kterou export nemá."},
        {"ranges crossing",
         sheet(Text("A2", "x"), {{"__Table1", "List1!$A$2:$B$3"}, {"__Table2", "List1!$A$3:$B$4"}}),
         "se překrývají"},
        {"range without rows",
         sheet(Text("A2", "x"), {{"__Table1", "#REF!"}}),
         "oblast __Table1 neurčuje řádky listu"},
        {"not a workbook", "PK\x03\x04 nonsense", "Soubor \"šablona vzor.xl\" není sešit .xlsx"},
        {"missing part",
         noWorkbook.Finish("t"),
         "Šablona \"vzor.xl\" je poškozená: chybí část \"xl/workbook.xml\"."},
        {"damaged XML", badXml, "část \"xl/worksheets/sheet1.xml\" není platné XML"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FillWorkbook(c.bytes, "vzor.xl", Data(true));
            ADD_FAILURE() << "no error";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// The template uses a field Table1 lacks, so the fill fails. The old output must keep its bytes,
// and the folder must hold only the template and the output, with no leftover temporary file.
TEST_F(WorkbookFillerTest, AFailedFillLeavesTheOldOutputAndNoOtherFile)
{
    TempFolder folder;
    const auto templatePath = folder.Path() / "vzor.xl";
    const auto output = folder.Path() / "vysledek.xlsx";
    WriteFileAtomic(output, "old workbook");
    WriteFileAtomic(templatePath, MakeTemplate(Row(1, Text("A1", "##Table1.Neni"))));
    EXPECT_THROW(FillWorkbookFile(templatePath, Data(true), output), WorkbookError);
    EXPECT_EQ(ReadWholeFile(output), "old workbook");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);

    // A missing template file fails with WorkbookError as well. The valid template after it then
    // replaces the output.
    EXPECT_THROW(FillWorkbookFile(folder.Path() / "chybi.xl", Data(true), output), WorkbookError);
    WriteFileAtomic(templatePath, MakeTemplate(Row(1, Text("A1", "##Table1.NazevFirmy"))));
    FillWorkbookFile(templatePath, Data(true), output);
    EXPECT_EQ(ReadFilled(*ReadWholeFile(output)).cells.at("A1").value, "Alfa s.r.o.");
}

} // namespace
} // namespace solvenda
