// The code-list picker, the list editor and the firm picker on the demo agenda's real tables.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "UiTestSupport.h"
#include "engine/AnalyzaDokladu.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "platform/FilePaths.h"
#include "ui/GridView.h"
#include "ui/TfrmEditorPol.h"
#include "ui/TfrmFirmy.h"
#include "ui/TfrmSeznam1.h"

namespace solvenda {
namespace {

TEST(CodeListText, SplitsAndJoins)
{
    // A list text, the codes split from it, and the text rebuilt from those codes.
    struct Case
    {
        const char* text;
        std::vector<std::string> codes;
        const char* joined;
    };
    // Every code must end with a semicolon. In "A;B" the B is dropped, so it rebuilds as "A;", and
    // text without any semicolon gives no codes. An empty code between two semicolons is kept, and
    // joining writes a semicolon after each code.
    const Case cases[] = {{"A;B;C;", {"A", "B", "C"}, "A;B;C;"},
                          {"A;B", {"A"}, "A;"},
                          {"", {}, ""},
                          {"A;;B;", {"A", "", "B"}, "A;;B;"},
                          {"bez stredniku", {}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCodeList(c.text), c.codes);
        // Joining the split result shows the round trip a stored text goes through.
        EXPECT_EQ(JoinCodeList(SplitCodeList(c.text)), c.joined);
    }
}

class PickersTest : public testing::Test
{
protected:
    // Each test opens its own session named after it, so settings written by one test do not reach
    // the next.
    PickersTest()
        : session(testing::UnitTest::GetInstance()->current_test_info()->name())
    {}

    // The codes the picker shows, in grid order.
    static std::vector<std::string> Codes(TfrmSeznam1& picker)
    {
        std::vector<std::string> codes;
        // Reads the first column row by row through StringAt, without moving the table's current
        // record.
        for (int row = 0; row < picker.mtSeznam1().RecordCount(); ++row) {
            codes.push_back(picker.mtSeznam1().StringAt(row, 0));
        }
        return codes;
    }

    // Declared before the driver, so the session is built first and destroyed last.
    UiSession session;
    // Shared by all steps of a test; each Expect queues a handler for the next modal window with
    // that object name.
    ModalDriver driver;
};

TEST_F(PickersTest, ThePickerShowsTheListSortedAndReturnsTheChosenCode)
{
    std::vector<std::string> codes;
    std::string current;
    // The handler runs while the picker is modal, so it reads the picker's state before making the
    // choice.
    driver.Expect(QStringLiteral("TfrmSeznam1"), [&](QWidget* widget) {
        auto* picker = static_cast<TfrmSeznam1*>(widget);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Seznam činností"));
        EXPECT_TRUE(picker->btnOk()->isEnabled());
        codes = Codes(*picker);
        // The current record right after opening shows which row the preselection landed on.
        current = picker->mtSeznam1().FieldByName("Zkratka").AsString();
        // Moving to the last record and pressing Return in the grid chooses that row.
        picker->mtSeznam1().Last();
        QTest::keyClick(picker->grSeznam1()->View(), Qt::Key_Return);
    });
    // This preselection is not in the list.
    const std::string chosen = PickCode(kListCinnosti, "nic takoveho", session.context, session.ui, nullptr);
    // At least two codes are needed, because the second one is the case-insensitive preselection
    // below.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(current, codes.front()) << "an unknown preselection starts on the first row";
    EXPECT_EQ(chosen, codes.back());

    // The preselection is found ignoring case; closing returns nothing.
    QString lower = QString::fromStdString(codes[1]).toLower();
    driver.Expect(QStringLiteral("TfrmSeznam1"), [&](QWidget* widget) {
        auto* picker = static_cast<TfrmSeznam1*>(widget);
        current = picker->mtSeznam1().FieldByName("Zkratka").AsString();
        // Escape closes the picker without a choice, so PickCode returns an empty string.
        QTest::keyClick(picker->grSeznam1()->View(), Qt::Key_Escape);
    });
    EXPECT_EQ(PickCode(kListCinnosti, lower.toStdString(), session.context, session.ui, nullptr), "");
    // The lower-case preselection still landed on the matching code.
    EXPECT_EQ(current, codes[1]);
}

TEST_F(PickersTest, AddressKeysComeFromTheAgendaFolder)
{
    driver.Expect(QStringLiteral("TfrmSeznam1"), [&](QWidget* widget) {
        auto* picker = static_cast<TfrmSeznam1*>(widget);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Seznam adresních klíčů"));
        // The address keys are read from the demo agenda's folder, so the list has rows with
        // names.
        EXPECT_GT(picker->mtSeznam1().RecordCount(), 0);
        EXPECT_FALSE(picker->mtSeznam1().FieldByName("Nazev").AsString().empty());
        // The picker is closed without a choice; the result is not checked here.
        picker->btnZavrit()->click();
    });
    PickCode(kListAdrKlice, "", session.context, session.ui, nullptr);
}

TEST_F(PickersTest, AnEmptyOrMissingListGivesNothing)
{
    TempFolder folder;
    // A separate agenda with one year folder is built in a temporary folder, away from the demo
    // data.
    const std::filesystem::path year = folder.Path() / "AGENDA.001" / "ROK.2025";
    std::filesystem::create_directories(year);
    // Commit writes the table file with its definition but no rows.
    HostTableWriter(year, *FindHostTableDef("SZSTRED")).Commit();
    // A fresh context points at that year folder, not at the session's data.
    SessionContext context;
    context.SetYearFolder(year.string());

    driver.Expect(QStringLiteral("TfrmSeznam1"), [](QWidget* widget) {
        auto* picker = static_cast<TfrmSeznam1*>(widget);
        EXPECT_EQ(picker->mtSeznam1().RecordCount(), 0);
        // With no rows the OK button is disabled and Return in the grid chooses nothing, so only
        // the Close button ends the picker.
        EXPECT_FALSE(picker->btnOk()->isEnabled());
        QTest::keyClick(picker->grSeznam1()->View(), Qt::Key_Return);
        picker->btnZavrit()->click();
    });
    EXPECT_EQ(PickCode(kListStrediska, "", context, session.ui, nullptr), "");

    // This list has no table file in the year folder, so PickCode shows one error box and returns
    // an empty string.
    driver.ExpectMessage();
    EXPECT_EQ(PickCode(kListZakazky, "", context, session.ui, nullptr), "");
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0],
              "Nastala chyba při otevírání databáze " + context.YearFolder() + "ZAKAZKY.DAT");
}

TEST_F(PickersTest, TheEditorEditsTheListText)
{
    // Queues a handler for the editor and then opens the editor on the given text; the handler
    // must be queued first because EditCodeList blocks until the editor closes.
    auto edit = [&](const std::string& text, const std::function<void(TfrmEditorPol&)>& act) {
        driver.Expect(QStringLiteral("TfrmEditorPol"),
                      [&](QWidget* widget) { act(*static_cast<TfrmEditorPol*>(widget)); });
        return EditCodeList(text, kListCinnosti, session.context, session.ui, nullptr);
    };
    EXPECT_EQ(edit("A;B;C;",
                   [](TfrmEditorPol& e) {
                       EXPECT_EQ(e.mtSeznamPol().RecordCount(), 3);
                       EXPECT_EQ(e.windowTitle(), QStringLiteral("Seznam položek"));
                       ExpectAccessible(e);
                       // OK without a change returns the text as it came in.
                       e.btnOK()->click();
                   }),
              "A;B;C;");
    EXPECT_EQ(edit("A;B;C;",
                   [](TfrmEditorPol& e) {
                       e.btnVyjmout()->click();
                       // Leaving through the back button discards the cut and returns the original
                       // text.
                       e.btnZpet()->click();
                   }),
              "A;B;C;");
    // "A;B" loads as a single item, because the B without a semicolon is dropped.
    EXPECT_EQ(edit("A;B",
                   [](TfrmEditorPol& e) {
                       EXPECT_TRUE(e.btnVyjmout()->isEnabled());
                       e.btnVyjmout()->click();
                       // Cutting the only item leaves the list empty and disables the cut button,
                       // and OK then returns an empty text.
                       EXPECT_FALSE(e.btnVyjmout()->isEnabled());
                       e.btnOK()->click();
                   }),
              "");

    // "Přidat": a new code is appended; one already there in other letter case is refused.
    std::string picked;
    // The handler queues pickers for the add button itself, while the editor is still modal.
    const std::string result = edit("X;", [&](TfrmEditorPol& e) {
        driver.Expect(QStringLiteral("TfrmSeznam1"), [&](QWidget* widget) {
            auto* picker = static_cast<TfrmSeznam1*>(widget);
            picked = picker->mtSeznam1().FieldByName("Zkratka").AsString();
            // The picker's OK takes its current row, which is recorded first.
            picker->btnOk()->click();
        });
        e.btnPridat()->click();
        ASSERT_EQ(e.mtSeznamPol().RecordCount(), 2);
        // The added code is rewritten in lower case, so the second add meets the same code in a
        // different letter case.
        e.mtSeznamPol().Edit();
        e.mtSeznamPol().FieldByName("Zkratka").SetString(
            QString::fromStdString(picked).toLower().toStdString());
        e.mtSeznamPol().Post();
        // The second add picks the same row; the duplicate is refused with a message and the row
        // count stays at two.
        driver.Expect(QStringLiteral("TfrmSeznam1"),
                      [](QWidget* widget) { static_cast<TfrmSeznam1*>(widget)->btnOk()->click(); });
        driver.ExpectMessage();
        e.btnPridat()->click();
        EXPECT_EQ(e.mtSeznamPol().RecordCount(), 2);
        e.btnOK()->click();
    });
    ASSERT_FALSE(driver.Messages().empty());
    EXPECT_EQ(driver.Messages().back(), "Zkratka \"" + picked + "\" již v seznamu existuje.");
    // The result keeps the codes in list order, including the lower-case edit, each followed by a
    // semicolon.
    EXPECT_EQ(result, "X;" + QString::fromStdString(picked).toLower().toStdString() + ";");
}

TEST_F(PickersTest, TheFirmPickerSortsAnalysesRefreshesAndKeepsItsLayout)
{
    ASSERT_EQ(session.startup, 0);
    // The stored sort field makes the picker open sorted by it.
    session.context.Settings().LastIndexAdresar = "ICO";
    std::int64_t before = 0;
    std::int64_t after = -1;
    driver.Expect(QStringLiteral("TfrmFirmy"), [&](QWidget* widget) {
        auto* picker = static_cast<TfrmFirmy*>(widget);
        ExpectAccessible(*picker);
        MemTable& firms = picker->mtAdresar();
        // The demo agenda has 40 firms, and the ICO column's header carries the sort indicator at
        // section 5.
        EXPECT_EQ(firms.RecordCount(), 40);
        EXPECT_EQ(firms.SortField(), "ICO");
        EXPECT_EQ(picker->grAdresar()->Header()->sortIndicatorSection(), 5);
        EXPECT_FALSE(picker->panDoklady()->isVisible());

        // The number of the eighth row is read before the refresh and must still be current after
        // the reload.
        firms.MoveTo(7);
        before = firms.FieldByName("Cislo").AsInteger();
        picker->btnRefreshAdr()->click();
        after = firms.FieldByName("Cislo").AsInteger();

        // Analysing opens the side panel with an analysis of the current firm.
        picker->btnAnalyzovat()->click();
        EXPECT_TRUE(picker->panDoklady()->isVisible());
        EXPECT_TRUE(picker->btnZavritPanel()->isVisible());
        ASSERT_NE(picker->Analysis(), nullptr);
        EXPECT_EQ(picker->Analysis()->FirmNumber(), before);
        picker->btnZavritPanel()->click();
        EXPECT_FALSE(picker->panDoklady()->isVisible());

        // Sorting by another column and hiding one change both the stored sort field and the grid
        // layout, and closing the picker saves both.
        picker->grAdresar()->SortByColumn(picker->grAdresar()->Model().ColumnOfField("ObchMisto"));
        picker->grAdresar()->Header()->setSectionHidden(picker->grAdresar()->Model().ColumnOfField("DIC"),
                                                        true);
        picker->btnZavrit()->click();
    });
    EXPECT_EQ(OpenFirmPicker(session.context, session.ui, nullptr), 0);
    EXPECT_EQ(before, after);
    EXPECT_EQ(session.context.Settings().LastIndexAdresar, "ObchMisto");
    const std::string layout = GridLayoutFile(session.context, "GF");
    EXPECT_TRUE(FileExists(layout));

    driver.Expect(QStringLiteral("TfrmFirmy"), [](QWidget* widget) {
        auto* picker = static_cast<TfrmFirmy*>(widget);
        EXPECT_EQ(picker->mtAdresar().SortField(), "ObchMisto");
        // After reopening, the sorted column is first in view and the hidden column is still
        // hidden.
        EXPECT_EQ(ColumnIndexOfField(*picker->grAdresar(), "ObchMisto"), 0);
        EXPECT_TRUE(picker->grAdresar()->Header()->isSectionHidden(
            picker->grAdresar()->Model().ColumnOfField("DIC")));
        // reject closes the picker just as the Close button does, and OpenFirmPicker still returns
        // 0.
        picker->reject();
    });
    EXPECT_EQ(OpenFirmPicker(session.context, session.ui, nullptr), 0);
}

} // namespace
} // namespace solvenda
