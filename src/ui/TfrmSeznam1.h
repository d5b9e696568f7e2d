// The code-list picker: one host code list (activities, centres, jobs or address keys) in a grid
// sorted by code, from which the user picks one code.
#pragma once

#include <string>

#include <QDialog>

#include "memtable/MemTable.h"

class QPushButton;

namespace solvenda {

class GridView;
class SessionContext;
class UserInterface;

// List kinds.
inline constexpr int kListCinnosti = 1;
inline constexpr int kListStrediska = 2;
inline constexpr int kListZakazky = 3;
inline constexpr int kListAdrKlice = 4;

class TfrmSeznam1 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSeznam1(QWidget* parent = nullptr);

    MemTable& mtSeznam1() { return m_table; }
    GridView* grSeznam1() const { return m_grid; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnZavrit() const { return m_btnZavrit; }
    // Enables "OK" by the rows of the list; called before showing.
    void UpdateButtons();

private:
    MemTable m_table;
    GridView* m_grid = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnZavrit = nullptr;
};

// Reads the code list of the kind (1 to 4) into the picker, sets its caption and sorts it by code:
// 0, or -1 after showing the error when the host table cannot be read.
int FillCodeList(TfrmSeznam1& picker, int listKind, SessionContext& context, UserInterface& ui);

// Reads the code list of the kind (1 to 4) and lets the user pick a code, the preselected one
// current when the list has it (letter case ignored). The chosen code, or empty when the user
// closed the picker or the list could not be read (its error has been shown).
std::string PickCode(int listKind,
                     const std::string& preselected,
                     SessionContext& context,
                     UserInterface& ui,
                     QWidget* parent);

} // namespace solvenda
