// The list editor "Seznam položek": edits a code-list text of the analysis settings ("A;B;") as a
// list of rows, adding codes through the code-list picker and removing the current one.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "memtable/MemTable.h"
#include "ui/WizardTexts.h"

class QPushButton;

namespace solvenda {

class GridView;
class SessionContext;
class UserInterface;

class TfrmEditorPol : public QDialog
{
    Q_OBJECT
public:
    TfrmEditorPol(int listKind, SessionContext& context, UserInterface& ui, QWidget* parent = nullptr);

    void SetCodes(const std::vector<std::string>& codes);
    std::vector<std::string> Codes();
    // "Přidat": picks a code and appends it unless the list has it (letter case ignored).
    void AddCode();
    // "Vyjmout": deletes the current row.
    void RemoveCode();
    void UpdateButtons();

    MemTable& mtSeznamPol() { return m_table; }
    GridView* grSeznamPol() const { return m_grid; }
    QPushButton* btnOK() const { return m_btnOK; }
    QPushButton* btnZpet() const { return m_btnZpet; }
    QPushButton* btnPridat() const { return m_btnPridat; }
    QPushButton* btnVyjmout() const { return m_btnVyjmout; }

private:
    int m_listKind;
    SessionContext& m_context;
    UserInterface& m_ui;
    MemTable m_table;
    GridView* m_grid = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnZpet = nullptr;
    QPushButton* m_btnPridat = nullptr;
    QPushButton* m_btnVyjmout = nullptr;
};

// The edited text after OK; the given text after "Zpět".
std::string EditCodeList(
    const std::string& text, int listKind, SessionContext& context, UserInterface& ui, QWidget* parent);

} // namespace solvenda
