// The wizard: page flow, captions and enabled states, the compatibility warning and the access
// step in the order of their messages, the report settings standing in for the analysis settings
// while a report runs, close-when-done and closing with the settings saved.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "UiTestSupport.h"
#include "engine/ReportFirem.h"
#include "platform/IniFile.h"
#include "settings/ProgramSettings.h"
#include "ui/LinkButton.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNastaveniAnalyzy.h"
#include "ui/TfrmWorking.h"
#include "ui/WizardTexts.h"

namespace solvenda {
namespace {

// The exact refusal text the access check shows; two tests compare whole messages against it, so
// any change to that wording in the program must be made here too.
const std::string kRefusal =
    "Litujeme, ale pro zobrazení požadované funkce nemáte potřebná přístupová práva. Požádejte "
    "administrátora "
    "(uživatele s povolenou funkcí \"Přístupová práva\" v Money) o zpřístupnění funkce Účetnictví/Kontrola "
    "úhrad/Dlužníci.";

TEST(CompatibilityDate, BuildDatesAroundTheCompatibilityDate)
{
    // One build string and whether it must count as on or after the compatibility date.
    struct Case
    {
        const char* build;
        bool after;
    };
    // The boundary is inclusive, so 20181001 itself counts as after. Text past the eighth digit is
    // ignored. Fewer than eight characters or a non-digit gives false. The date must also be real,
    // so month 13, 31 February and the empty string are all false.
    const Case cases[] = {{"20180930", false},
                          {"20181001", true},
                          {"20181001.5", true},
                          {"2018100", false},
                          {"2018x001", false},
                          {"20181301", false},
                          {"20180231", false},
                          {"", false},
                          {"20250101", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        EXPECT_EQ(IsBuildAfterCompatibilityDate(c.build), c.after);
    }
}

class MainWindowTest : public testing::Test
{
protected:
    // The running test's name becomes the configuration name, so each test gets its own settings
    // file and none sees what another saved.
    std::string ConfigName() const { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
};

TEST_F(MainWindowTest, FirstStartWalksToTheChoiceAndBack)
{
    UiSession session(ConfigName());
    // A startup result other than 0 means the session could not be opened, and nothing after it
    // would be meaningful.
    ASSERT_EQ(session.startup, 0);
    TfrmMain window(session.context, session.ui);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Solvenda"));
    ExpectAccessible(window);
    ExpectAccessible(session.ui.BusyWindow());
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_TRUE(window.rbReportDluznici()->isChecked());
    EXPECT_FALSE(window.chckZavritOkno()->isChecked());
    EXPECT_FALSE(window.btnZpet()->isEnabled());
    EXPECT_EQ(window.btnDalsi()->text(), QStringLiteral("Další >"));
    EXPECT_FALSE(window.btnPrerusit()->isVisible());
    // Once shown, the window has a pending bring-to-front request; the first click on the Next
    // button settles it, as the check after the click shows.
    EXPECT_TRUE(window.BringToFrontPending());

    // The driver exists before the click so that any modal box the click opens is recorded; none
    // is expected here, so the default user passes the access check silently.
    ModalDriver driver;
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    EXPECT_FALSE(window.BringToFrontPending());
    EXPECT_TRUE(driver.Messages().empty());
    EXPECT_EQ(window.CurrentPage(), 1);
    // On the last page the Next button carries the finishing caption, and the progress bar stays
    // hidden until a report starts.
    EXPECT_EQ(window.btnDalsi()->text(), QStringLiteral("Dokončit"));
    EXPECT_TRUE(window.btnZpet()->isEnabled());
    EXPECT_FALSE(window.pbMain()->isVisible());
    EXPECT_EQ(window.lblStatus()->text(),
              QStringLiteral("Klepnutím na tlačítko [Dokončit] zahájíte zpracování sestavy."));

    // Going back restores the first page's state: Back is disabled again and Next has its original
    // caption.
    QTest::mouseClick(window.btnZpet(), Qt::LeftButton);
    EXPECT_EQ(window.CurrentPage(), 0);
    EXPECT_FALSE(window.btnZpet()->isEnabled());
    EXPECT_EQ(window.btnDalsi()->text(), QStringLiteral("Další >"));
}

TEST_F(MainWindowTest, AccessIsRefusedWithoutTheDebtorsRight)
{
    // The second argument names the user whose access rights are checked; this one lacks the right
    // the wizard needs.
    UiSession session(ConfigName(), "asistent");
    ASSERT_EQ(session.startup, 0);
    TfrmMain window(session.context, session.ui);
    window.show();
    ModalDriver driver;
    // Each ExpectMessage answers one message box in the order the boxes appear; one is queued
    // because a refused right produces only the warning.
    driver.ExpectMessage();
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0], kRefusal);
    EXPECT_EQ(driver.Icons()[0], QMessageBox::Warning);
    // A refusal keeps the wizard on the first page.
    EXPECT_EQ(window.CurrentPage(), 0);
}

TEST_F(MainWindowTest, AnUnknownUserSeesBothMessagesInOrder)
{
    // A user absent from the rights data gives two boxes in a row: first that the user was not
    // found, then a critical error about loading the rights.
    UiSession session(ConfigName(), "nikdo");
    ASSERT_EQ(session.startup, 0);
    TfrmMain window(session.context, session.ui);
    window.show();
    ModalDriver driver;
    driver.ExpectMessage();
    driver.ExpectMessage();
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    ASSERT_EQ(driver.Messages().size(), 2u);
    EXPECT_EQ(driver.Messages()[0], "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.");
    EXPECT_EQ(driver.Messages()[1], "Při načítání přístupových práv došlo k chybě.");
    EXPECT_EQ(driver.Icons()[1], QMessageBox::Critical);
    EXPECT_EQ(window.CurrentPage(), 0);
}

TEST_F(MainWindowTest, ALaterHostBuildWarnsOnEveryPassAndStillChecksAccess)
{
    UiSession session(ConfigName(), "asistent");
    ASSERT_EQ(session.startup, 0);
    // The host build lives in data.ini of the shared demo data and is replaced only for this test.
    const std::filesystem::path dataIni = Demo().dataRoot / "data.ini";
    const std::string oldBuild = IniFile(dataIni).ReadString("Version", "ProgBuild", "");
    // 20181001 is the compatibility date itself, which counts as later, so the warning appears.
    IniFile(dataIni).WriteString("Version", "ProgBuild", "20181001");
    TfrmMain window(session.context, session.ui);
    window.show();
    ModalDriver driver;
    // Two passes over the Next button each give the warning followed by the refusal, hence four
    // queued answers.
    for (int i = 0; i < 4; ++i) {
        driver.ExpectMessage();
    }
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    // The old build is written back before any ASSERT can end the test, so a failure does not
    // leave the shared demo data changed.
    IniFile(dataIni).WriteString("Version", "ProgBuild", oldBuild);
    ASSERT_EQ(driver.Messages().size(), 4u);
    // rfind with position 0 is a prefix test: it returns 0 only when the message starts with that
    // text.
    EXPECT_EQ(driver.Messages()[0].rfind("Datum vydání aktuálně používané verze Money je vyšší", 0), 0u);
    EXPECT_NE(driver.Messages()[0].find("\n\nKontaktní e-mail: "), std::string::npos);
    EXPECT_EQ(driver.Messages()[1], kRefusal);
    // The warning is not remembered between passes; the second click shows the same text again
    // before the access check refuses once more.
    EXPECT_EQ(driver.Messages()[2], driver.Messages()[0]);
    EXPECT_EQ(driver.Messages()[3], kRefusal);
}

// Runs a report from the choice page with the given report window.
void RunReport(TfrmMain& window, QRadioButton* option)
{
    ModalDriver driver;
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), 1);
    option->click();
    // The second click, now on the finishing button, starts the report and returns only after the
    // report-window callback has run, so callers can check its effects straight after.
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
}

TEST_F(MainWindowTest, AReportReadsTheReportSettingsAndPutsTheAnalysisSettingsBack)
{
    UiSession session(ConfigName());
    ASSERT_EQ(session.startup, 0);
    // Distinct texts in the two settings objects show which one is live while a report runs.
    session.context.AnalysisSettings().SetCinnostiText("ANALYZA;");
    session.context.ReportSettings().SetCinnostiText("REPORT;");
    TfrmMain window(session.context, session.ui);
    window.show();
    bool sawRunning = false;
    // The callback stands in for the report window and runs while the report is in progress, so it
    // sees the wizard's controls in their running state.
    window.SetReportWindow([&](TReportFirem&) {
        // During a run AnalysisSettings() yields the report settings, so reading it gives
        // "REPORT;" and writing it changes the report settings.
        TAnalyzaNastaveni& current = session.context.AnalysisSettings();
        EXPECT_EQ(current.CinnostiText(), "REPORT;");
        // While running, Next and Close are disabled, the interrupt button and progress bar are
        // shown, the choices and the settings link are locked, and only the close-when-done box
        // stays usable.
        sawRunning = !window.btnDalsi()->isEnabled() && !window.btnZavrit()->isEnabled() &&
                     window.btnPrerusit()->isVisible() && window.pbMain()->isVisible() &&
                     !window.rbAnalyzaFirmy()->isEnabled() && !window.lblNastaveniReportu()->isEnabled() &&
                     window.chckZavritOkno()->isEnabled();
        current.SetCinnostiText("ZMENA;");
        // A result of 0 counts as success, which sets the completed status text.
        return 0;
    });
    RunReport(window, window.rbReportMoralka());
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(window.lblStatus()->text(), QStringLiteral("Dokončeno."));
    // After the run the analysis settings hold their own value again, while the change made during
    // the run stays in the report settings.
    EXPECT_EQ(session.context.AnalysisSettings().CinnostiText(), "ANALYZA;");
    EXPECT_EQ(session.context.ReportSettings().CinnostiText(), "ZMENA;");
    EXPECT_FALSE(window.btnPrerusit()->isVisible());
    EXPECT_TRUE(window.btnDalsi()->isEnabled());
    EXPECT_FALSE(window.ProgramClosed());
}

TEST_F(MainWindowTest, AFailedOrThrowingReportLeavesTheWizardOpenWithTheSettingsBack)
{
    UiSession session(ConfigName());
    ASSERT_EQ(session.startup, 0);
    session.context.AnalysisSettings().SetCinnostiText("ANALYZA;");
    // Close-when-done is on, yet a failed report must still leave the window open.
    session.context.Settings().ZavritOkno = true;
    TfrmMain window(session.context, session.ui);
    window.show();
    EXPECT_TRUE(window.chckZavritOkno()->isChecked());
    // The report window returns -1 on one pass and throws on the other; both passes must end the
    // same way.
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        window.SetReportWindow([&](TReportFirem&) -> int {
            // The interrupt button can be clicked during the run and sets the session's interrupt
            // flag.
            QTest::mouseClick(window.btnPrerusit(), Qt::LeftButton);
            EXPECT_TRUE(session.context.InterruptRequested());
            if (throws) {
                throw std::runtime_error("chyba hostitele");
            }
            // A negative result is treated as an error or an interruption, which gives the error
            // status text.
            return -1;
        });
        ModalDriver driver;
        if (throws) {
            // A thrown exception is reported in exactly one message box whose text is the
            // exception's message.
            driver.ExpectMessage();
        }
        // The previous pass left the wizard on the second page, so it goes back to the first
        // before RunReport clicks Next.
        window.ShowPage(0);
        RunReport(window, window.rbReportDluznici());
        EXPECT_EQ(window.lblStatus()->text(),
                  QStringLiteral("Došlo k chybě nebo byla operace přerušena uživatelem."));
        EXPECT_EQ(session.context.AnalysisSettings().CinnostiText(), "ANALYZA;");
        EXPECT_FALSE(window.ProgramClosed());
        if (throws) {
            ASSERT_EQ(driver.Messages().size(), 1u);
            EXPECT_EQ(driver.Messages()[0], "chyba hostitele");
        }
    }
}

TEST_F(MainWindowTest, ASuccessfulReportWithCloseWhenDoneClosesAndSaves)
{
    UiSession session(ConfigName());
    ASSERT_EQ(session.startup, 0);
    TfrmMain window(session.context, session.ui);
    window.show();
    // The box starts unchecked for a fresh configuration, so this click turns close-when-done on.
    window.chckZavritOkno()->click();
    int firms = -1;
    window.SetReportWindow([&](TReportFirem& report) {
        // The report is built from the demo data before the callback runs, so its firm table is
        // already filled.
        firms = report.ReportFirms().RecordCount();
        return 0;
    });
    RunReport(window, window.rbReportMoralka());
    EXPECT_GT(firms, 0);
    // A success with close-when-done closes the program and hides the window, and closing writes
    // the settings file.
    EXPECT_TRUE(window.ProgramClosed());
    EXPECT_FALSE(window.isVisible());
    IniFile settings(session.context.SettingsFile());
    // The saved values: the check box as "1", and the report kind chosen through rbReportMoralka
    // also stored as "1".
    EXPECT_EQ(settings.ReadString("MAIN", "ZavritOkno", ""), "1");
    EXPECT_EQ(settings.ReadString("MAIN", "TypSestavy", ""), "1");
}

TEST_F(MainWindowTest, AReportFilterChangedThroughItsLinkIsSavedAsAReportSetting)
{
    UiSession session(ConfigName());
    ASSERT_EQ(session.startup, 0);
    TfrmMain window(session.context, session.ui);
    window.show();
    ModalDriver driver;
    QTest::mouseClick(window.btnDalsi(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), 1);
    bool debtorsMode = false;
    // The settings dialog opens modally from the link; its e-mail group is visible only in the
    // debtors mode, which this link must open.
    driver.Expect(QStringLiteral("TfrmNastaveniAnalyzy"), [&](QWidget* widget) {
        auto* dialog = static_cast<TfrmNastaveniAnalyzy*>(widget);
        debtorsMode = dialog->grpEmail()->isVisibleTo(dialog);
        // Turning the filter on and setting 12 days gives values unlike the saved defaults, so the
        // settings file shows which section received them.
        dialog->chckPocetDniPoSplat()->setChecked(true);
        dialog->edtPocetDniPoSplatHodnota()->setValue(12);
        QTest::mouseClick(dialog->btnOK(), Qt::LeftButton);
    });
    QTest::mouseClick(window.lblNastaveniReportuDluznici(), Qt::LeftButton);
    EXPECT_TRUE(debtorsMode);
    // Closing through the Close button ends the program and saves the settings.
    QTest::mouseClick(window.btnZavrit(), Qt::LeftButton);
    EXPECT_TRUE(window.ProgramClosed());
    IniFile settings(session.context.SettingsFile());
    EXPECT_EQ(settings.ReadString(kSectionReport, "PocetDniPoSplatHodnota", ""), "12");
    EXPECT_EQ(settings.ReadString(kSectionReport, "PocetDniPoSplat", ""), "1");
    // The analysis section keeps its 0, so the dialog changed only the report settings.
    EXPECT_EQ(settings.ReadString(kSectionAnalyza, "PocetDniPoSplatHodnota", ""), "0");
}

} // namespace
} // namespace solvenda

namespace solvenda {
namespace {

TEST(QtUserInterfaceTest, TheBusyLinkInterruptsAndBoxesAnswerEnterAndEscape)
{
    UiSession session("QtUserInterface");
    ASSERT_EQ(session.startup, 0);
    TfrmWorking& busy = session.ui.BusyWindow();
    // With false as the second argument the interrupt link stays hidden.
    session.ui.ShowBusy("Načtení adresáře, čekejte prosím...", false);
    EXPECT_TRUE(busy.isVisible());
    EXPECT_FALSE(busy.lblPrerusit()->isVisible());
    // Showing again with true only updates the window that is already visible.
    session.ui.ShowBusy("Načtení adresáře, čekejte prosím...", true);
    EXPECT_EQ(busy.lblInfo()->text(), QStringLiteral("Načtení adresáře, čekejte prosím..."));
    // The flag is cleared first, so only the click below can set it.
    session.context.SetInterruptRequested(false);
    QTest::mouseClick(busy.lblPrerusit(), Qt::LeftButton);
    EXPECT_TRUE(session.context.InterruptRequested());
    session.ui.HideBusy();
    EXPECT_FALSE(busy.isVisible());

    // A button set, the key pressed on the box, and the answer ShowMessage must return.
    struct Case
    {
        MessageButtons buttons;
        Qt::Key key;
        MessageAnswer answer;
    };
    // Return takes the default button, Yes or Ok; Escape gives No on a Yes/No box and still gives
    // Ok on a box with one button.
    const Case cases[] = {{MessageButtons::YesNo, Qt::Key_Return, MessageAnswer::Yes},
                          {MessageButtons::YesNo, Qt::Key_Escape, MessageAnswer::No},
                          {MessageButtons::Ok, Qt::Key_Return, MessageAnswer::Ok},
                          {MessageButtons::Ok, Qt::Key_Escape, MessageAnswer::Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ModalDriver driver;
        // The box is found by its object name and answered with a single key press.
        driver.Expect(QStringLiteral("MessageBox"), [&](QWidget* box) { QTest::keyClick(box, c.key); });
        EXPECT_EQ(session.ui.ShowMessage("Chcete zobrazit nápovědu?", MessageIcon::Question, c.buttons),
                  c.answer);
        ASSERT_EQ(driver.Messages().size(), 1u);
        EXPECT_EQ(driver.Icons()[0], QMessageBox::Question);
    }
}

} // namespace
} // namespace solvenda
