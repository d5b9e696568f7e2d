// The editor of excluded addresses and domains: the list of a TDiscardEmailBuilder in a grid, with
// "Přidat", "Odstranit" and "Najít". It edits the builder's table only; the builder saves on "OK".
#pragma once

#include <QDialog>

class QPushButton;

namespace solvenda {

class GridView;
class TDiscardEmailBuilder;
class UserInterface;

class TfrmDiscardEmailBuilder : public QDialog
{
    Q_OBJECT
public:
    TfrmDiscardEmailBuilder(TDiscardEmailBuilder& list, UserInterface& ui, QWidget* parent = nullptr);

    void Add();
    void Remove();
    void Find();

    GridView* grSeznam() const { return m_grid; }
    QPushButton* btnPridat() const { return m_btnPridat; }
    QPushButton* btnOdstranit() const { return m_btnOdstranit; }
    QPushButton* btnNajit() const { return m_btnNajit; }
    QPushButton* btnOK() const { return m_btnOK; }
    QPushButton* btnZpet() const { return m_btnZpet; }

private:
    TDiscardEmailBuilder& m_list;
    UserInterface& m_ui;
    GridView* m_grid;
    QPushButton* m_btnPridat;
    QPushButton* m_btnOdstranit;
    QPushButton* m_btnNajit;
    QPushButton* m_btnOK;
    QPushButton* m_btnZpet;
};

} // namespace solvenda
