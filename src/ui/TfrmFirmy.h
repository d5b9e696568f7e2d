// The firm picker "Analýza firmy": the agenda's address book in a grid, from which the user runs
// the analysis of one firm. The analysis is shown in the right panel by a window that plugs in
// through SetAnalysisPanel; until one does, the panel shows the analysis' counts.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "memtable/MemTable.h"

class QLabel;
class QPushButton;

namespace solvenda {

class GridView;
class SessionContext;
class TAnalyzaDokladu;
class UserInterface;

class TfrmFirmy : public QDialog
{
    Q_OBJECT
public:
    TfrmFirmy(SessionContext& context, UserInterface& ui, QWidget* parent = nullptr);
    ~TfrmFirmy() override;

    // Loads the address book (the cache allowed, or not): 0, or -1 when it failed or was interrupted.
    int LoadFirms(bool useCache);
    // "Analyzovat" on the current firm; "Zavřít panel"; "Nastavení"; "Obnovit seznam firem".
    void Analyze();
    void ClosePanel();
    void EditAnalysisSettings();
    void RefreshFirms();

    // Builds the panel that shows a finished analysis (the single-firm window). The panel is
    // placed in panDoklady and freed with it.
    using AnalysisPanel = std::function<QWidget*(TAnalyzaDokladu& analysis, QWidget* parent)>;
    static void SetAnalysisPanel(AnalysisPanel panel);

    const std::string& FirmListSortField() const;
    MemTable& mtAdresar() { return m_table; }
    GridView* grAdresar() const { return m_grid; }
    QWidget* panDoklady() const { return m_panDoklady; }
    TAnalyzaDokladu* Analysis() const { return m_analysis.get(); }
    QPushButton* btnZavrit() const { return m_btnZavrit; }
    QPushButton* btnAnalyzovat() const { return m_btnAnalyzovat; }
    QPushButton* btnNastaveni() const { return m_btnNastaveni; }
    QPushButton* btnRefreshAdr() const { return m_btnRefreshAdr; }
    QPushButton* btnZavritPanel() const { return m_btnZavritPanel; }

private:
    SessionContext& m_context;
    UserInterface& m_ui;
    MemTable m_table;
    GridView* m_grid = nullptr;
    QWidget* m_panDoklady = nullptr;
    QWidget* m_panel = nullptr;
    std::unique_ptr<TAnalyzaDokladu> m_analysis;
    QPushButton* m_btnZavrit = nullptr;
    QPushButton* m_btnAnalyzovat = nullptr;
    QPushButton* m_btnNastaveni = nullptr;
    QPushButton* m_btnRefreshAdr = nullptr;
    QPushButton* m_btnZavritPanel = nullptr;
};

// The single-firm operation of the main window: loads the address book into the picker, sorts it
// by LastIndexAdresar, restores the grid layout "GF…", shows the picker modally, then saves the
// layout and keeps the sort field as LastIndexAdresar. 0, or -1 when the address book could not be
// loaded.
int OpenFirmPicker(SessionContext& context, UserInterface& ui, QWidget* parent);

// The layout file of a grid ("GF", "GRF", "GRDF") for the session's configuration and agenda.
std::string GridLayoutFile(const SessionContext& context, std::string_view prefix);

} // namespace solvenda
