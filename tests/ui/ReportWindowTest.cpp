// The report window, its list editors and the single-firm window on the demo agenda's real tables:
// sorting, searching, the documents toggle, the context-menu actions and the lists they save.
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include "UiTestSupport.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/ReportFirem.h"
#include "lists/DiscardDokladBuilder.h"
#include "lists/DiscardEmailBuilder.h"
#include "lists/RemarkBuilder.h"
#include "platform/Encoding.h"
#include "platform/Files.h"
#include "platform/Helpers.h"
#include "ui/GridView.h"
#include "ui/Pictures.h"
#include "ui/TfrmDiscardEmailBuilder.h"
#include "ui/TfrmDoklady.h"
#include "ui/TfrmExcelExporter.h"
#include "ui/TfrmRemarkBuilder.h"
#include "ui/TfrmReport.h"

namespace solvenda {
namespace {

namespace rf = reportfirms;
namespace rd = reportdocuments;

TEST(WebAddresses, OnlyWebPagesAreOpened)
{
    // The text of a firm's internet field, the addresses that get opened, and the items refused.
    struct Case
    {
        const char* internet;
        std::vector<std::string> opened;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"www.firma.cz; www.druha.cz", {"http://www.firma.cz", "http://www.druha.cz"}, {}},
        {"http://www.firma.cz", {"http://www.firma.cz"}, {}},
        {"HTTPS://shop.firma.cz/a?b=1", {"HTTPS://shop.firma.cz/a?b=1"}, {}},
        {"\"www.a.cz;x\"", {"http://www.a.cz;x"}, {}},
        {"file:///etc/passwd;www.a.cz", {"http://www.a.cz"}, {"file:///etc/passwd"}},
        {"C:\\Windows\\notepad.exe", {}, {"C:\\Windows\\notepad.exe"}},
        {"/usr/bin/xterm", {}, {"/usr/bin/xterm"}},
        {"javascript:alert(1)", {}, {"javascript:alert(1)"}},
        {";;", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internet);
        std::vector<std::string> refused;
        // The refused items come back through the pointer argument.
        EXPECT_EQ(WebAddresses(c.internet, &refused), c.opened);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(SortDirections, MoneyAndDaysSortDescending)
{
    // Money remaining and days past due sort descending whatever the letter case of the field
    // name; other fields sort ascending.
    EXPECT_EQ(FirmSortOrder("zbyvauhrpospl"), SortOrder::Descending);
    EXPECT_EQ(FirmSortOrder("NejDnuPoSpl"), SortOrder::Descending);
    EXPECT_EQ(FirmSortOrder("NazevFirmy"), SortOrder::Ascending);
    EXPECT_EQ(DocumentSortOrder("CenaCelkem"), SortOrder::Descending);
    EXPECT_EQ(DocumentSortOrder("Doklad"), SortOrder::Ascending);
}

TEST(RatingPictures, StarsFilledPerIndexInTheirColours)
{
    // One colour per index; indices 0 and 1 share the same red.
    const QColor colours[] = {{193, 75, 59}, {193, 75, 59}, {189, 193, 59}, {59, 191, 193}, {59, 193, 74}};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        // Index n fills stars 0 to n, so index 0 fills one star and index 4 fills all five.
        const QImage image = RatingPicture(index).toImage();
        // Dividing by the device pixel ratio gives the size in logical pixels, which must be 81 by
        // 19.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(81, 19));
        for (int star = 0; star < 5; ++star) {
            // The centre of each star, in device pixels.
            const QColor centre = image.pixelColor(QPoint(int((8.1 + star * 16.2) * 2), 20));
            // Unfilled stars are grey.
            EXPECT_EQ(centre, star <= index ? colours[index] : QColor(217, 217, 217)) << "star " << star;
        }
    }
}

TEST(GroupFilter, ChecksJoinedInGroupOrder)
{
    // Each checked group adds "(IntFiltr = n)", with n its position, joined by OR in group order;
    // no checked group gives "IntFiltr = -1", which matches no row.
    EXPECT_EQ(GroupFilterText(true, false, false, false), "(IntFiltr = 0)");
    EXPECT_EQ(GroupFilterText(true, true, false, false), "(IntFiltr = 0) OR (IntFiltr = 1)");
    EXPECT_EQ(GroupFilterText(false, false, true, true), "(IntFiltr = 2) OR (IntFiltr = 3)");
    EXPECT_EQ(GroupFilterText(false, false, false, false), "IntFiltr = -1");
}

class ReportWindowTest : public testing::Test
{
protected:
    ReportWindowTest()
        : session(testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // The icons lie beside the test program, as beside the desktop program.
        SetPictureFolder(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }
    ~ReportWindowTest() override
    {
        // The lists belong to the shared demo agenda: every test starts without them.
        const std::filesystem::path agenda = session.context.AgendaFolder();
        // The address list file lies in the agenda folder, and the two other list files lie in
        // every year folder.
        std::filesystem::remove(agenda / "qrplsv_e.tld");
        for (const auto& year : std::filesystem::directory_iterator(agenda)) {
            if (year.is_directory()) {
                std::filesystem::remove(year.path() / "qrplsv_d.tld");
                std::filesystem::remove(year.path() / "qrplsv_r.tld");
            }
        }
    }

    std::unique_ptr<TfrmReport> Open(ReportKind kind, const std::string& firmSort = "ZbyvaUhrPoSpl")
    {
        // Each window keeps its own report: a test may open a second one beside the first.
        reports.push_back(std::make_unique<TReportFirem>(session.context, session.ui));
        // report always points at the newest report, which is the one the test's table reads refer
        // to.
        report = reports.back().get();
        // Building must succeed before a window is made on the report.
        EXPECT_EQ(report->Build(kind, session.ui), 0);
        auto window = std::make_unique<TfrmReport>(session.context, session.ui, *report);
        // The firm sort field is chosen by the caller, and the documents are sorted by ZbyvaUhr.
        window->Prepare(firmSort, "ZbyvaUhr");
        // A fixed size and waiting until the window is exposed give the grids real geometry, which
        // the column-position and panel-height checks depend on.
        window->resize(1200, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // The first firm with at least two documents and an e-mail address becomes current.
    void GoToFirmWithDocuments()
    {
        MemTable& firms = report->ReportFirms();
        // Walks the firms from the first; returning leaves the cursor on the match, which is then
        // the firm the window acts on.
        for (firms.First(); !firms.Eof(); firms.Next()) {
            if (firms.FieldByName(rf::kPocetDokladu).AsInteger() >= 2 &&
                !firms.FieldByName(rf::kEmail).AsString().empty()) {
                return;
            }
        }
        // FAIL returns from this helper only, and the calling test goes on with whatever firm is
        // current.
        FAIL() << "the demo agenda has no firm with two documents and an address";
    }

    UiSession session;
    ModalDriver driver;
    // Owns every report built. The windows hold references to them and are locals of the test
    // body, so they are destroyed before these reports.
    std::vector<std::unique_ptr<TReportFirem>> reports;
    TReportFirem* report = nullptr;
};

TEST_F(ReportWindowTest, OpensSortedWithTheTotalAndTheKindsButtons)
{
    auto window = Open(ReportKind::Debtors);
    MemTable& firms = report->ReportFirms();
    ASSERT_GE(firms.RecordCount(), 2);
    // Opening sorted by ZbyvaUhrPoSpl puts the larger remaining amount first.
    EXPECT_GE(firms.MoneyAt(0, firms.FieldIndex(rf::kZbyvaUhrPoSpl)),
              firms.MoneyAt(1, firms.FieldIndex(rf::kZbyvaUhrPoSpl)));
    // The footer shows the total in the money display format followed by one space.
    EXPECT_EQ(window->lblFooter()->text().toStdString(),
              report->TotalRemaining().Format(kMoneyDisplayFormat) + " ");
    EXPECT_TRUE(window->btnEmailing()->isVisible());
    EXPECT_TRUE(window->btnHelp()->isVisible());
    EXPECT_EQ(window->lblNazevFirmyDoklady()->text().toStdString(),
              firms.FieldByName(rf::kNazevFirmy).AsString());
    // The excluded-address icon column comes first; in the documents grid the remark flag is
    // second.
    EXPECT_EQ(ColumnIndexOfField(*window->grAdresar(), rf::kDiscardEmail), 0);
    // The icon column is in view, not scrolled away.
    QHeaderView* header = window->grAdresar()->Header();
    EXPECT_FALSE(header->isSectionHidden(0));
    EXPECT_GE(header->sectionSize(0), 19);
    EXPECT_EQ(header->sectionViewportPosition(0), 0);
    EXPECT_EQ(ColumnIndexOfField(*window->grDokladyFirem(), rd::kIsRemark), 1);

    auto morality = Open(ReportKind::PaymentMorality);
    // In the payment morality report the emailing and help buttons are hidden.
    EXPECT_FALSE(morality->btnEmailing()->isVisible());
    EXPECT_FALSE(morality->btnHelp()->isVisible());
    // Unpaid documents are green, paid ones keep the grid's colour.
    MemTable& documents = report->ReportDocuments();
    const int paid = documents.FieldIndex(rd::kUhrazeno);
    MemTableModel& model = morality->grDokladyFirem()->Model();
    const int column = model.ColumnOfField(rd::kDoklad);
    for (int row = 0; row < std::min(documents.RecordCount(), 50); ++row) {
        // A document counts as unpaid when its paid date is the empty DateSerial, and only those
        // rows get a foreground colour; at most 50 rows are checked.
        const bool unpaid = documents.DateAt(row, paid) == DateSerial{};
        EXPECT_EQ(model.data(model.index(row, column), Qt::ForegroundRole).isValid(), unpaid) << row;
    }
}

TEST_F(ReportWindowTest, TitleClicksSortWithTheirDirectionsAndTheSearchFindsAPrefix)
{
    auto window = Open(ReportKind::Debtors);
    GridView& grid = *window->grAdresar();
    MemTable& firms = report->ReportFirms();
    const int name = grid.Model().ColumnOfField(rf::kNazevFirmy);
    // The icon column cannot be sorted, so the click is refused.
    EXPECT_FALSE(grid.SortByColumn(grid.Model().ColumnOfField(rf::kDiscardEmail)));
    ASSERT_TRUE(grid.SortByColumn(name));
    EXPECT_EQ(window->FirmSortField(), "NazevFirmy");
    // The sorted column moves to the front, just after the icon column, which stays at 0.
    EXPECT_EQ(ColumnIndexOfField(grid, rf::kNazevFirmy), 1);
    EXPECT_EQ(firms.GetSortOrder(), SortOrder::Ascending);

    // A prefix of the last row's name guarantees that the search has a match.
    const std::string last = firms.StringAt(firms.RecordCount() - 1, firms.FieldIndex(rf::kNazevFirmy));
    const QString prefix = QString::fromStdString(last).left(3).toLower();
    grid.View()->setFocus();
    // Typing in the grid opens the search strip and moves the current record to a firm whose name
    // starts with the typed text, ignoring case.
    QTest::keyClicks(grid.View(), prefix);
    EXPECT_TRUE(grid.SearchStrip()->isVisible());
    EXPECT_EQ(grid.SearchEdit()->text(), prefix);
    EXPECT_TRUE(QString::fromStdString(firms.FieldByName(rf::kNazevFirmy).AsString())
                    .startsWith(prefix, Qt::CaseInsensitive));
    // Return closes the search strip.
    QTest::keyClick(grid.SearchEdit(), Qt::Key_Return);
    EXPECT_FALSE(grid.SearchStrip()->isVisible());

    // The next report opens on the last sort field.
    auto next = Open(ReportKind::Debtors, window->FirmSortField());
    // report now points at the second report, which opened on the first window's sort field.
    EXPECT_EQ(report->ReportFirms().SortField(), "NazevFirmy");
}

TEST_F(ReportWindowTest, TheDocumentsToggleLinksAndUnlinksKeepingTheFirm)
{
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    MemTable& firms = report->ReportFirms();
    MemTable& documents = report->ReportDocuments();
    const std::int64_t id = firms.FieldByName(rf::kID).AsInteger();
    // While linked, the documents table holds only the current firm's documents.
    EXPECT_EQ(documents.RecordCount(), firms.FieldByName(rf::kPocetDokladu).AsInteger());
    window->btnVisibleDoklady()->click();
    EXPECT_FALSE(window->panDokladyFirem()->isVisible());
    EXPECT_EQ(window->btnVisibleDoklady()->text(), QStringLiteral("Zobrazit doklady"));
    // While hidden, the link is dropped and every document row is visible, so the count equals the
    // table's total rows.
    EXPECT_EQ(documents.RecordCount(), documents.TotalRowCount());
    window->btnVisibleDoklady()->click();
    EXPECT_TRUE(window->panDokladyFirem()->isVisible());
    EXPECT_GT(window->panDokladyFirem()->height(), 20);
    // Shown again, the panel relinks to the same firm that was current before.
    EXPECT_EQ(firms.FieldByName(rf::kID).AsInteger(), id);
    EXPECT_EQ(documents.RecordCount(), firms.FieldByName(rf::kPocetDokladu).AsInteger());
}

TEST_F(ReportWindowTest, RemovingFirmsLowersTheTotalAndTheLastOneDisablesTheActions)
{
    auto window = Open(ReportKind::Debtors);
    // Hiding the documents first makes the document count cover all firms, so it can be compared
    // before and after the removal.
    window->HideDocuments();
    MemTable& firms = report->ReportFirms();
    MemTable& documents = report->ReportDocuments();
    GoToFirmWithDocuments();
    const Money before = report->TotalRemaining();
    const Money firmDebt = firms.FieldByName(rf::kZbyvaUhrPoSpl).AsMoney();
    const int allDocuments = documents.RecordCount();
    const auto firmDocuments = static_cast<int>(firms.FieldByName(rf::kPocetDokladu).AsInteger());
    // The shortcut reaches the grid only when the window is active and the grid has focus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->grAdresar()->View()->setFocus();
    // Ctrl+Delete removes the current firm together with its documents.
    QTest::keyClick(window->grAdresar()->View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(report->TotalRemaining(), before - firmDebt);
    EXPECT_EQ(documents.RecordCount(), allDocuments - firmDocuments);
    EXPECT_EQ(window->lblFooter()->text().toStdString(),
              report->TotalRemaining().Format(kMoneyDisplayFormat) + " ");

    // Each RemoveFirm call takes the current firm, until none is left.
    while (firms.RecordCount() > 0) {
        window->RemoveFirm();
    }
    EXPECT_EQ(documents.RecordCount(), 0);
    EXPECT_EQ(report->TotalRemaining(), Money());
    EXPECT_FALSE(window->btnAnalyzovat()->isEnabled());
    EXPECT_FALSE(window->btnExcel()->isEnabled());
    EXPECT_FALSE(window->btnEmailing()->isEnabled());
    // Every firm-menu action that excludes, lists or removes must be disabled once the table is
    // empty.
    for (QAction* action : window->FirmMenu()->actions()) {
        if (action->text().startsWith(QStringLiteral("Vyřadit")) ||
            action->text().startsWith(QStringLiteral("Seznam")) ||
            action->text().startsWith(QStringLiteral("Odstranit"))) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    // Without firms the firm actions do nothing; the web pages say there is no address.
    window->ChangeEmail();
    window->VisitWebPages();
    EXPECT_EQ(driver.Messages(), std::vector<std::string>{"U této firmy není WWW adresa uvedena."});
}

TEST_F(ReportWindowTest, ADocumentIsExcludedAndIncludedAgainOnTheYearsList)
{
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    MemTable& documents = report->ReportDocuments();
    const std::string doklad = documents.FieldByName(rd::kDoklad).AsString();
    const std::string folder = session.context.YearFolderOf(documents.FieldByName(rd::kCisloRoku).AsString());
    for (bool excluded : {true, false}) {
        SCOPED_TRACE(excluded);
        // The menu sets this action's caption when it is about to show, so the signal is emitted
        // by hand before the caption is read.
        emit window->DocumentMenu()->aboutToShow();
        // The caption offers what the trigger will do: exclude on the first pass, include on the
        // second.
        EXPECT_EQ(window->ZaraditVyraditDoklad()->text(),
                  excluded ? QStringLiteral("Vyřadit doklad z e-mailingu")
                           : QStringLiteral("Zařadit doklad do e-mailingu"));
        // Each trigger flips the current document's flag and saves the year's list.
        window->ZaraditVyraditDoklad()->trigger();
        EXPECT_EQ(documents.FieldByName(rd::kDiscardDoklad).AsBoolean(), excluded);
        MemTableModel& model = window->grDokladyFirem()->Model();
        const QModelIndex icon = model.index(documents.CurrentRow(), model.ColumnOfField(rd::kDiscardDoklad));
        // The icon is drawn only for an excluded document.
        EXPECT_EQ(!model.data(icon, Qt::DecorationRole).value<QPixmap>().isNull(), excluded);
        // A fresh builder loads the saved list from the document's year folder, so the check reads
        // the file rather than the window.
        TDiscardDokladBuilder list(folder);
        ASSERT_TRUE(list.LoadList());
        EXPECT_EQ(list.IsExcluded(doklad), excluded);
    }
    // A rebuilt report still marks an excluded document.
    window->ZaraditVyraditDoklad()->trigger();
    // The document was excluded again just above, and a newly built report must read the list and
    // mark the same document.
    TReportFirem rebuilt(session.context, session.ui);
    ASSERT_EQ(rebuilt.Build(ReportKind::Debtors, session.ui), 0);
    ASSERT_TRUE(rebuilt.ReportDocuments().Locate(rd::kDoklad, doklad));
    EXPECT_TRUE(rebuilt.ReportDocuments().FieldByName(rd::kDiscardDoklad).AsBoolean());
}

TEST_F(ReportWindowTest, AddressesAndDomainsAreExcludedThroughTheMenuAndTheEditor)
{
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    MemTable& firms = report->ReportFirms();
    const std::string email = firms.FieldByName(rf::kEmail).AsString();
    const std::int64_t id = firms.FieldByName(rf::kID).AsInteger();
    // Excludes the current firm's address; the current firm stays the same.
    window->ExcludeEmail();
    EXPECT_TRUE(firms.FieldByName(rf::kDiscardEmail).AsBoolean());
    EXPECT_EQ(firms.FieldByName(rf::kID).AsInteger(), id);
    {
        TDiscardEmailBuilder list(session.context.AgendaFolder());
        ASSERT_TRUE(list.LoadList());
        EXPECT_TRUE(list.IsAnyExcluded(email));
    }

    // In the editor: the address removed, the firm's whole domain added.
    const std::string domain = email.substr(email.find('@'));
    driver.Expect(QStringLiteral("TfrmDiscardEmailBuilder"), [&](QWidget* widget) {
        auto* editor = static_cast<TfrmDiscardEmailBuilder*>(widget);
        // Removing the selected entry, the only one in the list, empties it.
        editor->btnOdstranit()->click();
        MemTable& table = editor->grSeznam()->Table();
        EXPECT_EQ(table.RecordCount(), 0);
        table.Append();
        // The domain, "@" included, is added in upper case. The checks below still find it in the
        // addresses as written, so matching ignores case.
        table.FieldByName("Value").SetString(UpperCaseCz(domain));
        table.Post();
        editor->btnOK()->click();
    });
    // OK saves the list, and the report then rechecks every firm against it.
    window->EditExcludedAddresses();
    EXPECT_TRUE(firms.FieldByName(rf::kDiscardEmail).AsBoolean());
    int excluded = 0;
    // Every firm whose address contains the domain is flagged and no other, so the removed address
    // entry no longer counts by itself.
    for (int row = 0; row < firms.RecordCount(); ++row) {
        const std::string address = firms.StringAt(row, firms.FieldIndex(rf::kEmail));
        const bool sameDomain = address.find(domain) != std::string::npos;
        EXPECT_EQ(firms.BooleanAt(row, firms.FieldIndex(rf::kDiscardEmail)), sameDomain) << address;
        excluded += sameDomain ? 1 : 0;
    }
    EXPECT_GE(excluded, 1);

    // "Zpět" keeps the list as it was.
    driver.Expect(QStringLiteral("TfrmDiscardEmailBuilder"), [](QWidget* widget) {
        auto* editor = static_cast<TfrmDiscardEmailBuilder*>(widget);
        editor->btnOdstranit()->click();
        // The back button leaves without saving, so the file still holds the domain entry.
        editor->btnZpet()->click();
    });
    window->EditExcludedAddresses();
    TDiscardEmailBuilder list(session.context.AgendaFolder());
    ASSERT_TRUE(list.LoadList());
    EXPECT_TRUE(list.IsExcluded(domain));
}

TEST_F(ReportWindowTest, AnUnreadableAddressListIsNeitherEditedNorOverwritten)
{
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    const std::filesystem::path file = std::filesystem::path(session.context.AgendaFolder()) / "qrplsv_e.tld";
    // Content the list cannot load.
    const std::string damaged = "TPF0\x03\xFB";
    {
        std::ofstream out(file, std::ios::binary);
        out << damaged;
    }
    // The editor and the exclusion both fail to load the list; each shows a message instead of
    // opening the editor or saving.
    window->EditExcludedAddresses();
    window->ExcludeEmail();
    ASSERT_EQ(driver.Messages().size(), 2u);
    std::ifstream in(file, std::ios::binary);
    // The file still holds exactly the bytes written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

TEST_F(ReportWindowTest, ARemarkIsAddedEditedAndRemoved)
{
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    MemTable& documents = report->ReportDocuments();
    const std::string doklad = documents.FieldByName(rd::kDoklad).AsString();
    const std::string folder = session.context.YearFolderOf(documents.FieldByName(rd::kCisloRoku).AsString());
    // The text put in the editor, whether it is accepted, the expected remark flag, and the text
    // expected in the saved list.
    struct Step
    {
        QString text;
        bool ok;
        bool isRemark;
        std::string stored;
    };
    // Multi-line text is stored with its line break, and a rejected edit keeps the previous
    // remark. Accepting empty text removes the remark, clearing both the flag and the list entry.
    const Step steps[] = {
        {QStringLiteral("Zavolat účetní\npo 15. dni"), true, true, "Zavolat účetní\npo 15. dni"},
        {QStringLiteral("zahozeno"), false, true, "Zavolat účetní\npo 15. dni"},
        {QStringLiteral("Splátkový kalendář"), true, true, "Splátkový kalendář"},
        {QString(), true, false, ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        driver.Expect(QStringLiteral("TfrmRemarkBuilder"), [&step](QWidget* widget) {
            auto* editor = static_cast<TfrmRemarkBuilder*>(widget);
            editor->edtRemark()->setPlainText(step.text);
            step.ok ? editor->accept() : editor->reject();
        });
        window->EditRemark();
        EXPECT_EQ(documents.FieldByName(rd::kIsRemark).AsBoolean(), step.isRemark);
        TRemarkBuilder list(folder);
        ASSERT_TRUE(list.LoadList());
        // An entry exists for the document only while a non-empty remark is stored.
        EXPECT_EQ(list.FindRemark(doklad), !step.stored.empty());
        if (!step.stored.empty()) {
            EXPECT_EQ(list.RemarkText(), step.stored);
        }
    }
}

TEST_F(ReportWindowTest, TheEmailChangeStaysInTheReportAndRechecksTheList)
{
    {
        TDiscardEmailBuilder list(session.context.AgendaFolder());
        // The excluded domain is saved before the report opens, so the report starts with it in
        // force.
        ASSERT_TRUE(list.SetEntry("@vyrazena.cz", true, true));
    }
    auto window = Open(ReportKind::Debtors);
    GoToFirmWithDocuments();
    MemTable& firms = report->ReportFirms();
    const std::string name = firms.FieldByName(rf::kNazevFirmy).AsString();
    driver.Expect(QStringLiteral("InputBox"), [&](QWidget* widget) {
        auto* box = static_cast<QInputDialog*>(widget);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Změna hodnoty"));
        // The prompt names the current firm.
        EXPECT_EQ(box->labelText().toStdString(), "Zadejte e-mailovu adresu firmy " + name);
        // The new address differs in letter case from the saved domain entry.
        box->setTextValue(QStringLiteral("platby@Vyrazena.cz"));
        box->accept();
    });
    window->ChangeEmail();
    EXPECT_EQ(firms.FieldByName(rf::kEmail).AsString(), "platby@Vyrazena.cz");
    // The changed address is checked against the list at once and found excluded despite the
    // letter case.
    EXPECT_TRUE(firms.FieldByName(rf::kDiscardEmail).AsBoolean());
}

TEST_F(ReportWindowTest, TheSidePanelAnalysesTheFirmAndItsGroupsWriteTheSettings)
{
    auto window = Open(ReportKind::PaymentMorality);
    GoToFirmWithDocuments();
    TAnalyzaNastaveni& settings = session.context.AnalysisSettings();
    // Only the first group starts checked.
    settings.SetFiltrUhrPoSpl(true);
    settings.SetFiltrNeuhrPoSpl(false);
    settings.SetFiltrUhrVeSpl(false);
    settings.SetFiltrNeuhrVeSpl(false);
    window->btnAnalyzovat()->click();
    ASSERT_NE(window->Analysis(), nullptr);
    EXPECT_TRUE(window->panDoklady()->isVisible());
    EXPECT_TRUE(window->btnZavritPanel()->isVisible());
    // The side panel holds the analysis view for the current firm.
    auto* analysis = window->panDoklady()->findChild<TfrmDoklady*>();
    ASSERT_NE(analysis, nullptr);
    MemTable& result = window->Analysis()->ResultTable();

    for (int group = 0; group < 4; ++group) {
        // Checks the three other groups; each click writes its group to the analysis settings.
        if (!analysis->GroupCheckBox(group)->isChecked()) {
            analysis->GroupCheckBox(group)->click();
        }
    }
    EXPECT_TRUE(settings.FiltrNeuhrPoSpl() && settings.FiltrUhrVeSpl() && settings.FiltrNeuhrVeSpl());
    // With all four groups checked, the filtered rows equal the summary's total count.
    EXPECT_EQ(result.RecordCount(), window->Analysis()->Summary().PocetSuma);
    EXPECT_TRUE(analysis->panDoklady()->isVisible());
    for (int group = 0; group < 4; ++group) {
        // Unchecking all four leaves a filter that matches nothing, so the document list is hidden
        // and the empty-filter label is shown instead.
        analysis->GroupCheckBox(group)->click();
    }
    EXPECT_FALSE(settings.FiltrUhrPoSpl());
    EXPECT_EQ(result.Filter(), "IntFiltr = -1");
    EXPECT_EQ(result.RecordCount(), 0);
    EXPECT_FALSE(analysis->panDoklady()->isVisible());
    EXPECT_TRUE(analysis->lblPrazdnyFiltr()->isVisible());

    // The sort choice: "data uhrazení" descending, stored as DokladyTriditDle.
    for (int group = 0; group < 4; ++group) {
        analysis->GroupCheckBox(group)->click();
    }
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand to reach the handler.
    analysis->cbxTriditDle()->setCurrentIndex(3);
    emit analysis->cbxTriditDle()->activated(3);
    // Index 3 is stored as DokladyTriditDle and sorts the result by Uhrazeno, descending.
    EXPECT_EQ(settings.DokladyTriditDle(), 3);
    EXPECT_EQ(result.SortField(), "Uhrazeno");
    EXPECT_EQ(result.GetSortOrder(), SortOrder::Descending);

    // Closing the panel discards the analysis.
    window->btnZavritPanel()->click();
    EXPECT_EQ(window->Analysis(), nullptr);
    EXPECT_FALSE(window->panDoklady()->isVisible());
    EXPECT_FALSE(window->btnZavritPanel()->isVisible());
}

TEST_F(ReportWindowTest, FitRowsFollowsTheListHeight)
{
    auto window = Open(ReportKind::PaymentMorality);
    GoToFirmWithDocuments();
    // AnalyzeFirm opens the same panel as the button.
    window->AnalyzeFirm();
    auto* analysis = window->panDoklady()->findChild<TfrmDoklady*>();
    ASSERT_NE(analysis, nullptr);
    DocumentPanelList* list = analysis->cgrDoklady();
    // List heights and the row counts expected to fit: whole rows only, never fewer than one and
    // never more than 100. For example 300 fits 2 rows, 100 still gives 1, and 20000 is capped at
    // 100.
    const std::pair<int, int> cases[] = {{300, 2}, {100, 1}, {126, 1}, {252, 2}, {20000, 100}};
    for (const auto& [height, rows] : cases) {
        SCOPED_TRACE(height);
        list->setFixedHeight(height);
        // FitRows works from the fixed height set just before it.
        list->FitRows();
        EXPECT_EQ(list->RowCount(), rows);
    }
}

TEST_F(ReportWindowTest, TheReminderAndExportButtonsSayWhatIsAvailable)
{
    auto morality = Open(ReportKind::PaymentMorality);
    // The payment morality report answers that reminders exist only in the debtors mode; the
    // debtors report answers that the function is not available yet.
    morality->SendReminders();
    auto debtors = Open(ReportKind::Debtors);
    debtors->SendReminders();
    ASSERT_EQ(driver.Messages().size(), 2u);
    EXPECT_NE(driver.Messages()[0].find("pouze v režimu \"Dlužníci\""), std::string::npos);
    EXPECT_EQ(driver.Messages()[1], "Tato funkce zatím není k dispozici.");
}

// "Do Excelu": the dialog refuses an empty name, writes the workbook, offers the accepted name and
// check state again next time, and "Ne" to replacing the file keeps the old one.
TEST_F(ReportWindowTest, TheExportDialogWritesTheWorkbookAndRemembersItsOptions)
{
    TempFolder folder;
    const std::filesystem::path output = folder.Path() / "dlužníci.xlsx";
    auto window = Open(ReportKind::Debtors);
    driver.Expect(QStringLiteral("TfrmExcelExporter"), [](QWidget* widget) {
        auto* dialog = static_cast<TfrmExcelExporter*>(widget);
        // A name of spaces only counts as empty and is refused.
        dialog->edtExportFileName()->setText(QStringLiteral("  "));
        dialog->btnOk()->click();
    });
    // The refusal box; after it the dialog opens again for the next handler.
    driver.ExpectMessage();
    driver.Expect(QStringLiteral("TfrmExcelExporter"), [&output](QWidget* widget) {
        auto* dialog = static_cast<TfrmExcelExporter*>(widget);
        dialog->edtExportFileName()->setText(QString::fromStdString(output.string()));
        // The cleared check box is what the next dialog must offer again.
        dialog->chckRunAssociatedProgram()->setChecked(false);
        dialog->btnOk()->click();
    });
    window->btnExcel()->click();
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0], "Zadejte jméno souboru.");
    const std::optional<std::string> written = ReadWholeFile(output);
    ASSERT_TRUE(written.has_value());
    // An xlsx workbook is a zip container, and a zip file begins with "PK".
    EXPECT_EQ(written->substr(0, 2), "PK");

    // The temporary stream writes and closes at the end of the statement, replacing the workbook
    // with known content so that a refused overwrite can be detected.
    std::ofstream(output, std::ios::binary | std::ios::trunc) << "old";
    bool offered = false;
    driver.Expect(QStringLiteral("TfrmExcelExporter"), [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmExcelExporter*>(widget);
        // The dialog must offer the last accepted name and the cleared check box.
        offered = dialog->edtExportFileName()->text().toStdString() == output.string() &&
                  !dialog->chckRunAssociatedProgram()->isChecked();
        dialog->btnOk()->click();
    });
    // The replace question is answered with its "Ne" button; the dialog then opens again and is
    // closed without exporting.
    driver.ExpectMessage(QStringLiteral("Ne"));
    driver.Expect(QStringLiteral("TfrmExcelExporter"),
                  [](QWidget* widget) { static_cast<TfrmExcelExporter*>(widget)->btnClose()->click(); });
    window->btnExcel()->click();
    EXPECT_TRUE(offered);
    ASSERT_EQ(driver.Messages().size(), 2u);
    EXPECT_NE(driver.Messages()[1].find("již existuje"), std::string::npos);
    // The old content is still there.
    EXPECT_EQ(ReadWholeFile(output), std::optional<std::string>("old"));
}

} // namespace
} // namespace solvenda
