// The report window: a built report (TReportFirem) as firms above and the current firm's documents
// below. Both grids read the report's datasets in place; sorting, searching and the documents
// toggle (a master/detail link) work on the MemTables themselves, so a report of any size opens
// and switches at once. From the window the user removes firms from the report, keeps addresses
// and documents out of the reminders, writes remarks, changes a firm's e-mail for this report,
// opens its web pages and analyses the current firm in a side panel.
//
// Changes stay in the report's datasets, except the exclusion and remark lists, which are saved at
// once through the list classes (a list that could not be read in full is never overwritten).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;

namespace solvenda {

class GridView;
class SessionContext;
class TAnalyzaDokladu;
class TReportFirem;
class UserInterface;
enum class SortOrder : std::uint8_t;

// The web addresses of a firm's Internet field that may be opened: blanks removed, split at ";"
// (double quotes quoting), "http://" put in front of an address without a scheme. `refused` gets
// the pieces that name another scheme or a file path; they are never opened.
std::vector<std::string> WebAddresses(std::string_view internet, std::vector<std::string>* refused);

// The direction a title click sorts a field of the firm grid and of the document grid in.
SortOrder FirmSortOrder(std::string_view field);
SortOrder DocumentSortOrder(std::string_view field);

class TfrmReport : public QDialog
{
    Q_OBJECT
public:
    TfrmReport(SessionContext& context, UserInterface& ui, TReportFirem& report, QWidget* parent = nullptr);
    ~TfrmReport() override;

    // The opening steps: sort fields and layouts of the last report, the documents shown.
    void Prepare(const std::string& firmSortField, const std::string& documentSortField);
    // The closing steps: layouts saved. The sort fields then are FirmSortField/DocumentSortField.
    void SaveLayouts();
    std::string FirmSortField() const;
    std::string DocumentSortField() const;

    // The window's actions, as its buttons and menus run them.
    void ToggleDocuments();
    void ShowDocuments();
    void HideDocuments();
    void AnalyzeFirm();
    void ClosePanel();
    void ExcludeEmail();
    void EditExcludedAddresses();
    void ChangeEmail();
    void VisitWebPages();
    void RemoveFirm();
    void ToggleDocumentExclusion();
    void EditRemark();
    void ExportToExcel();
    void SendReminders();
    // Every firm row's DiscardEmail recomputed from the excluded-address list.
    void RefreshEmailFlags();

    GridView* grAdresar() const { return m_grAdresar; }
    GridView* grDokladyFirem() const { return m_grDokladyFirem; }
    QWidget* panDokladyFirem() const { return m_panDokladyFirem; }
    QWidget* panDoklady() const { return m_panDoklady; }
    QPushButton* btnAnalyzovat() const { return m_btnAnalyzovat; }
    QPushButton* btnVisibleDoklady() const { return m_btnVisibleDoklady; }
    QPushButton* btnExcel() const { return m_btnExcel; }
    QPushButton* btnEmailing() const { return m_btnEmailing; }
    QPushButton* btnHelp() const { return m_btnHelp; }
    QPushButton* btnZavritPanel() const { return m_btnZavritPanel; }
    QLabel* lblFooter() const { return m_lblFooter; }
    QLabel* lblNazevFirmyDoklady() const { return m_lblNazevFirmyDoklady; }
    QMenu* FirmMenu() const { return m_firmMenu; }
    QMenu* DocumentMenu() const { return m_documentMenu; }
    QAction* ZaraditVyraditDoklad() const { return m_zaraditVyraditDoklad; }
    TAnalyzaDokladu* Analysis() const { return m_analysis.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreateToolbar();
    QWidget* CreateFirmArea();
    QWidget* CreateDocumentArea();
    QWidget* CreateLegend();
    void CreateMenus();
    void RefreshFooter();
    void RefreshEnabledStates();
    void RefreshFirmName();
    std::string DocumentYearFolder();

    SessionContext& m_context;
    UserInterface& m_ui;
    TReportFirem& m_report;
    std::unique_ptr<TAnalyzaDokladu> m_analysis;
    QWidget* m_analysisWindow = nullptr;
    // While the documents are hidden their grid's notifications are suspended.
    bool m_documentsSuspended = false;

    GridView* m_grAdresar = nullptr;
    GridView* m_grDokladyFirem = nullptr;
    QSplitter* m_split = nullptr;
    QSplitter* m_sideSplit = nullptr;
    QWidget* m_panDokladyFirem = nullptr;
    QWidget* m_panDoklady = nullptr;
    QLabel* m_lblSeznamFiremNadpis = nullptr;
    QLabel* m_lblSeznamDokladuFirem = nullptr;
    QLabel* m_lblNazevFirmyDoklady = nullptr;
    QLabel* m_lblFooter = nullptr;
    QPushButton* m_btnZavrit = nullptr;
    QPushButton* m_btnAnalyzovat = nullptr;
    QPushButton* m_btnVisibleDoklady = nullptr;
    QPushButton* m_btnExcel = nullptr;
    QPushButton* m_btnEmailing = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QPushButton* m_btnZavritPanel = nullptr;
    QWidget* m_bevelEmailing = nullptr;
    QWidget* m_bevelHelp = nullptr;
    QMenu* m_firmMenu = nullptr;
    QMenu* m_documentMenu = nullptr;
    QAction* m_vyraditEmail = nullptr;
    QAction* m_seznamVyrazenych = nullptr;
    QAction* m_odstranitFirmu = nullptr;
    QAction* m_zaraditVyraditDoklad = nullptr;
};

// The report operation's window: opens the report (sort fields of the last report, layouts "GRF…"
// and "GRDF…"), shows it modally, then saves the layouts and keeps the sort fields in the
// settings. Returns 0.
int ShowReportWindow(SessionContext& context, UserInterface& ui, TReportFirem& report, QWidget* parent);

class TfrmMain;
// Plugs the report window into the wizard's reports and the single-firm window into the firm
// picker's analysis panel.
void InstallResultWindows(TfrmMain& window, SessionContext& context, UserInterface& ui);

// The single-firm window for the firm picker's analysis panel and the report's side panel.
QWidget* ShowFirmAnalysis(SessionContext& context, TAnalyzaDokladu& analysis, QWidget* host);

} // namespace solvenda
