// The export of a report: the remembered options per report kind, the template and link chosen by
// the document panel, and the dialog's "OK" steps with their messages, on the real templates.
#include "workbook/ExcelExporter.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "host/TempFolder.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "workbook/WorkbookTestSupport.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// Fixture for the export tests. It builds a report with two firms and three documents in a
// temporary agenda year, and gives the session copies of the real print-form templates.
class ExcelExporterTest : public ::testing::Test
{
protected:
    // m_report takes m_session and m_ui by reference in its initializer. It only works because
    // those members are declared above m_report and so are constructed first; reordering the
    // members would hand it unconstructed objects.
    ExcelExporterTest()
        : m_report(m_session, m_ui)
    {
        const fs::path year = m_folder.Path() / "data" / "AGENDA.001" / "ROK.2026";
        fs::create_directories(year);
        // The trailing slash matters. The expected error text below is PrintFormsFolder() followed
        // directly by the template name, so the derived folders end with a separator.
        m_session.SetYearFolder(year.string() + "/");
        m_session.SetCurrencySymbol("Kč");
        m_session.SetAgendaFirmName("DEMO a.s.");
        fs::create_directories(m_session.SettingsFolder());
        fs::create_directories(m_session.PrintFormsFolder());
        // The exporter reads its templates from the session's print-forms folder. Copying the real
        // set makes every test run against the shipped templates rather than hand-made ones.
        fs::copy(SOLVENDA_PRINT_FORMS_DIR,
                 m_session.PrintFormsFolder(),
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        // The date is pinned for the whole test and cleared again in the destructor, so later
        // tests see the real clock.
        Clock::SetFixedToday(EncodeDate(2026, 6, 30));

        // The report tables must exist before AddFirm and AddDocument append to them.
        m_report.CreateReportDatasets();
        AddFirm("Alfa s.r.o.", 15'000'000);
        AddFirm("Beta a.s.", 2'500'000);
        // Parents 1 and 2 are the first and second firm. The expected column A below nests FV1 and
        // FV2 under Alfa and FV3 under Beta.
        AddDocument(1, "FV1", 10'000'000);
        AddDocument(1, "FV2", 5'000'000);
        AddDocument(2, "FV3", 2'500'000);
    }
    ~ExcelExporterTest() override { Clock::SetFixedToday(std::nullopt); }

    void AddFirm(const char* name, std::int64_t remaining)
    {
        MemTable& firms = m_report.ReportFirms();
        firms.Append();
        firms.FieldByName(reportfirms::kNazevFirmy).SetString(name);
        firms.FieldByName(reportfirms::kZbyvaUhrPoSpl).SetMoney(Money::FromUnits(remaining));
        firms.Post();
    }

    void AddDocument(int parent, const char* number, std::int64_t remaining)
    {
        MemTable& documents = m_report.ReportDocuments();
        documents.Append();
        documents.FieldByName(reportdocuments::kParentID).SetInteger(parent);
        documents.FieldByName(reportdocuments::kDoklad).SetString(number);
        documents.FieldByName(reportdocuments::kZbyvaUhr).SetMoney(Money::FromUnits(remaining));
        documents.FieldByName(reportdocuments::kMena).SetString("Kč");
        documents.Post();
    }

    // Every output workbook goes into the test's temporary folder, so settings that remember a
    // name store this full path.
    std::string Output(const char* name) const { return (m_folder.Path() / name).string(); }

    // Column A of the filled workbook, row by row.
    static std::vector<std::string> ColumnA(const std::string& path)
    {
        const auto workbook = test::ReadFilled(*ReadWholeFile(path));
        std::vector<std::string> texts;
        // Rows 5 to 19 cover the header, data and total rows of the templates used here. Empty
        // cells are skipped rather than kept as blanks, and a formula cell is listed as "=" plus
        // its formula.
        for (int row = 5; row < 20; ++row) {
            const auto found = workbook.cells.find("A" + std::to_string(row));
            if (found != workbook.cells.end()) {
                texts.push_back(found->second.formula.empty() ? found->second.value
                                                              : "=" + found->second.formula);
            }
        }
        return texts;
    }

    TempFolder m_folder;
    SessionContext m_session;
    ScriptedUserInterface m_ui;
    TReportFirem m_report;
};

TEST_F(ExcelExporterTest, RemembersNameAndFlagPerReportKindAndPicksTemplateByDocumentPanel)
{
    // One call to ExportReport. It lists what the exporter should offer (remembered name and flag,
    // template, detail link) and what the scripted user then does.
    struct Use
    {
        ReportKind kind;
        bool documentsVisible;
        const char* acceptName; // nullptr: "Storno"
        bool acceptFlag;
        // Empty when nothing has been remembered yet for this report kind. The offered flag then
        // starts as true.
        std::string offeredName;
        bool offeredFlag;
        const char* templateFile;
        const char* detailFields;
    };
    // The order is part of the test. Use 3 is offered the name and false flag accepted in use 1.
    // Use 4 is offered those of use 3, and its cancel stores nothing. Use 5 still gets the
    // defaults because use 2 was cancelled. Each kind keeps its own memory. The template depends
    // only on documentsVisible, with ParentID as the detail link when documents are shown.
    const Use uses[] = {
        {ReportKind::Debtors, true, "dluznici.xlsx", false, "", true, "_DluzniciDoklady.xl", "ParentID"},
        {ReportKind::PaymentMorality, false, nullptr, true, "", true, "_Solvo.xl", ""},
        {ReportKind::Debtors,
         false,
         "dluznici2.xlsx",
         true,
         Output("dluznici.xlsx"),
         false,
         "_Dluznici.xl",
         ""},
        {ReportKind::Debtors,
         true,
         nullptr,
         true,
         Output("dluznici2.xlsx"),
         true,
         "_DluzniciDoklady.xl",
         "ParentID"},
        {ReportKind::PaymentMorality, true, "solvo.xlsx", true, "", true, "_SolvoDoklady.xl", "ParentID"},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.templateFile);
        ExportReport(m_session,
                     use.kind,
                     m_report.ReportFirms(),
                     m_report.ReportDocuments(),
                     use.documentsVisible,
                     [&](TExcelExporter& exporter) {
                         EXPECT_EQ(exporter.OutputFile, use.offeredName);
                         EXPECT_EQ(exporter.OpenAfterExport, use.offeredFlag);
                         EXPECT_EQ(exporter.TemplateFile, use.templateFile);
                         EXPECT_EQ(exporter.DetailFields, use.detailFields);
                         // Without an accepted name the callback just returns, which stands for
                         // "Storno". No file is written and nothing is remembered.
                         if (use.acceptName != nullptr) {
                             EXPECT_TRUE(exporter.Accept(Output(use.acceptName), use.acceptFlag, m_ui));
                         }
                     });
    }
    // The firm-only export leaves the documents out; the others nest them under their firms.
    EXPECT_EQ(ColumnA(Output("dluznici2.xlsx")),
              (std::vector<std::string>{"Alfa s.r.o.", "Beta a.s.", "Celkem"}));
    // Both document-panel exports use a Doklad template. Each firm is followed by its own
    // documents, so the master/detail link was applied.
    for (const char* name : {"dluznici.xlsx", "solvo.xlsx"}) {
        EXPECT_EQ(
            ColumnA(Output(name)),
            (std::vector<std::string>{"Doklad", "Alfa s.r.o.", "FV1", "FV2", "Beta a.s.", "FV3", "Celkem"}));
    }
    const auto linked = test::ReadFilled(*ReadWholeFile(Output("solvo.xlsx")));
    EXPECT_EQ(linked.cells.at("H13").formula, "SUMIF(I6:I12,\"\",H6:H12)");
    // Money::FromUnits counts ten-thousandths here: Alfa's 15'000'000 is written as 1500.
    EXPECT_EQ(linked.cells.at("H6").value, "1500");
    // Only the two accepts with the flag true open the file. dluznici.xlsx was accepted with false
    // and is missing from the list.
    EXPECT_EQ(m_ui.Opened(), (std::vector<std::string>{Output("dluznici2.xlsx"), Output("solvo.xlsx")}));
    IniFile settings(m_session.SettingsFile());
    // The last accepted Debtors name is kept. The cancelled fourth use did not overwrite it.
    EXPECT_EQ(settings.ReadString("DLUZNICIREPORT", "ExportFileName", "?"), Output("dluznici2.xlsx"));
    EXPECT_EQ(settings.ReadString("SOLVOREPORT", "ExportRunAssociatedProgram", "?"), "1");
}

TEST_F(ExcelExporterTest, OkChecksTheNameAsksBeforeReplacingAndReportsFailures)
{
    // One press of "OK" with the given edit text. It records the scripted answer to any question,
    // the open status the shell reports, the template, whether the dialog closes, and the exact
    // sequence of user-interface events.
    struct Step
    {
        const char* name;
        std::string editText;
        MessageAnswer answer;
        std::string templateFile;
        int openStatus;
        bool closes;
        std::vector<std::string> events;
    };
    // This file exists before the steps start. That lets the overwrite question, the refusal and
    // the failed export be checked against known contents.
    const std::string old = Output("stary.xlsx");
    const std::string question =
        "message question yes/no: Soubor \"" + old + "\" již existuje. Chcete jej přepsat?";
    // The steps share the file on disk, so their order counts. Both failures must leave "old
    // workbook" in place, and the last step finally replaces it. A missing association still
    // closes the dialog after its message.
    const Step steps[] = {
        {"blank name",
         "   ",
         MessageAnswer::No,
         "_Dluznici.xl",
         0,
         false,
         {"message information ok: Zadejte jméno souboru."}},
        {"missing folder",
         Output("chybi/x.xlsx"),
         MessageAnswer::No,
         "_Dluznici.xl",
         0,
         false,
         {"message warning ok: Zadaná cesta k souboru není platná."}},
        {"overwrite refused", old, MessageAnswer::No, "_Dluznici.xl", 0, false, {question}},
        {"engine error keeps the old file",
         old,
         MessageAnswer::Yes,
         "_Chybi.xl",
         0,
         false,
         {question,
          "busy: Export do sešitu",
          "hide busy",
          "message error ok: Při převodu sestavy došlo k následující chybě: \"Šablonu \"" +
              m_session.PrintFormsFolder() + "_Chybi.xl\" nelze přečíst."}},
        {"no associated program",
         Output("novy.xlsx"),
         MessageAnswer::Yes,
         "_Dluznici.xl",
         kShellNoAssociation,
         true,
         {"busy: Export do sešitu",
          "hide busy",
          "open: " + Output("novy.xlsx"),
          "message information ok: Se souborem \"" + Output("novy.xlsx") +
              "\" není asociován žádný program - pravděpodobně nemáte nainstalovaný MS Excel (či jiný vhodný "
              "prohlížeč)."}},
        {"overwrite accepted",
         old,
         MessageAnswer::Yes,
         "_Dluznici.xl",
         0,
         true,
         {question, "busy: Export do sešitu", "hide busy", "open: " + old}},
    };
    WriteFileAtomic(old, "old workbook");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Records, default answer and open status are reset each step, so every events list holds
        // only that step's calls.
        m_ui.ClearRecords();
        m_ui.SetDefaultAnswer(step.answer);
        m_ui.SetOpenStatus(step.openStatus);
        // A fresh exporter per step keeps OutputFile from leaking between steps. The middle table
        // is passed as null.
        TExcelExporter exporter(&m_report.ReportFirms(), nullptr, &m_report.ReportDocuments());
        exporter.TemplateFolder = m_session.PrintFormsFolder();
        exporter.TemplateFile = step.templateFile;
        exporter.Values = ReportExportValues(m_session, ReportKind::Debtors);
        EXPECT_EQ(exporter.Accept(step.editText, true, m_ui), step.closes);
        EXPECT_EQ(m_ui.Events(), step.events);
        // A refused overwrite or a failed export keeps the dialog open with the typed name and the
        // old bytes untouched.
        if (!step.closes && step.editText == old) {
            EXPECT_EQ(ReadWholeFile(old), "old workbook");
            EXPECT_EQ(exporter.OutputFile, old);
        }
    }
    // The accepted overwrite used _Dluznici.xl, which has no document rows. So the old file now
    // holds firms and the total only.
    EXPECT_EQ(ColumnA(old), (std::vector<std::string>{"Alfa s.r.o.", "Beta a.s.", "Celkem"}));
}

TEST_F(ExcelExporterTest, FirmsRemovedBeforeTheExportAreNotInTheWorkbook)
{
    // Deleting the first firm, Alfa, leaves FV1 and FV2 without a parent row. The expected column
    // shows they are not written under any other firm.
    MemTable& firms = m_report.ReportFirms();
    firms.First();
    firms.Delete();
    // A sorted, linked source is copied whole: the link and sort do not hide rows from the export.
    m_report.ReportDocuments().SetMasterLink(firms, "ID", "ParentID");
    ExportReport(
        m_session,
        ReportKind::Debtors,
        firms,
        m_report.ReportDocuments(),
        true,
        [&](TExcelExporter& exporter) { EXPECT_TRUE(exporter.Accept(Output("a.xlsx"), false, m_ui)); });
    // Only Beta and its FV3 remain between the header and the total.
    EXPECT_EQ(ColumnA(Output("a.xlsx")), (std::vector<std::string>{"Doklad", "Beta a.s.", "FV3", "Celkem"}));
}

} // namespace
} // namespace solvenda
