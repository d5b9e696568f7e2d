// The main window: a two-page wizard. The welcome page says what the module does; the first
// "Další >" runs the host compatibility check and the access check, and the second page offers the
// three operations (the debtors report, the payment-morality report and the analysis of one firm)
// with links to their settings. "Dokončit" runs the chosen operation inside the window, which keeps
// only the interrupt controls and "po skončení zavřít" usable until it returns. Closing the window
// saves the settings and ends the program.
//
// The window owns nothing of the session: start-up fills the SessionContext and the window works
// on it. The report window and the single-firm analysis plug in through SetReportWindow and the
// firm picker's analysis hook.
#pragma once

#include <functional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "app/SessionContext.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace solvenda {

class LinkButton;
class QtUserInterface;
class TReportFirem;

// Reads ProgBuild of section Version from data.ini in the data root and shows the compatibility
// warning when the build is later than the compatibility date. Never fails.
void CheckHostCompatibility(const std::string& dataRoot, UserInterface& ui);

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    TfrmMain(SessionContext& context, QtUserInterface& ui);
    ~TfrmMain() override;

    // Shows page 0 (welcome) or 1 (choice); any other index is ignored.
    void ShowPage(int index);
    int CurrentPage() const;
    // Runs the chosen operation: 0 when it ended without error and was not interrupted.
    int RunOperation();
    // Saves the settings and closes the window (which ends the program).
    void CloseProgram();
    bool ProgramClosed() const { return m_closed; }

    // Shows a built report and returns when its window is closed: the operation's result. Without
    // it a report operation ends after building its result.
    using ReportWindow = std::function<int(TReportFirem& report)>;
    void SetReportWindow(ReportWindow window) { m_reportWindow = std::move(window); }

    bool BringToFrontPending() const { return m_startTimer.isActive(); }

    // Controls, for the front end's own use and the tests.
    QPushButton* btnZavrit() const { return m_btnZavrit; }
    QPushButton* btnDalsi() const { return m_btnDalsi; }
    QPushButton* btnZpet() const { return m_btnZpet; }
    QPushButton* btnPrerusit() const { return m_btnPrerusit; }
    QRadioButton* rbReportDluznici() const { return m_rbReportDluznici; }
    QRadioButton* rbReportMoralka() const { return m_rbReportMoralka; }
    QRadioButton* rbAnalyzaFirmy() const { return m_rbAnalyzaFirmy; }
    LinkButton* lblNastaveniReportuDluznici() const { return m_lblNastaveniReportuDluznici; }
    LinkButton* lblNastaveniReportu() const { return m_lblNastaveniReportu; }
    QProgressBar* pbMain() const { return m_pbMain; }
    QLabel* lblStatus() const { return m_lblStatus; }
    QCheckBox* chckZavritOkno() const { return m_chckZavritOkno; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* CreateWelcomePage();
    QWidget* CreateChoicePage();
    QWidget*
    CreateBand(QRadioButton* option, const QString& icon, const QString& description, LinkButton* link);
    void SelectStoredOperation();
    void OnDalsi();
    void RunChosenOperation();
    void SetRunning(bool running);
    int RunReport(int operation);
    int RunFirmPicker();
    void EditReportSettings(bool debtorsMode);
    void BringToFront();

    SessionContext& m_context;
    QtUserInterface& m_ui;
    QTimer m_startTimer;
    bool m_closed = false;
    bool m_running = false;
    ReportWindow m_reportWindow;

    QStackedWidget* m_pages = nullptr;
    QPushButton* m_btnZavrit = nullptr;
    QPushButton* m_btnDalsi = nullptr;
    QPushButton* m_btnZpet = nullptr;
    QPushButton* m_btnPrerusit = nullptr;
    QRadioButton* m_rbReportDluznici = nullptr;
    QRadioButton* m_rbReportMoralka = nullptr;
    QRadioButton* m_rbAnalyzaFirmy = nullptr;
    LinkButton* m_lblNastaveniReportuDluznici = nullptr;
    LinkButton* m_lblNastaveniReportu = nullptr;
    QProgressBar* m_pbMain = nullptr;
    QLabel* m_lblStatus = nullptr;
    QCheckBox* m_chckZavritOkno = nullptr;
};

} // namespace solvenda
