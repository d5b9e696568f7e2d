/*
 * Fills and runs the code-list picker. A kind from 1 to 4 selects a row of kCodeLists, whose host
 * table is opened in the agenda or year folder and copied, code and name, into the picker's
 * MemTable, which the grid reads. FillCodeList does the reading with the table's controls
 * disabled, sorts by Zkratka when rows arrived and sets the OK button by the row count. PickCode
 * wraps it between the busy window, puts the preselected code current and returns the chosen code
 * once the dialog is accepted. A failed read gives -1 (PickCode: empty) after its error has been
 * shown; a kind out of range gives the same results without a message.
 */
#include "ui/TfrmSeznam1.h"

#include <exception>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/SessionContext.h"
#include "host/TBFTable.h"
#include "ui/GridView.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

namespace {

// One selectable list: its window caption, whether its table lives in the agenda folder rather
// than the year folder, the table name, and the two fields copied into the picker.
struct CodeList
{
    const char* caption;
    bool agendaFolder;
    const char* table;
    const char* codeField;
    const char* nameField;
};

// Indexed by list kind minus one, so kinds 1 to 4 map to these four rows in this order, as
// kListCinnosti to kListAdrKlice number them.
constexpr CodeList kCodeLists[] = {
    {"Seznam činností", false, "SZCINN", "Zkrat", "Nazev"},
    {"Seznam středisek", false, "SZSTRED", "Zkrat", "Nazev"},
    {"Seznam zakázek", false, "ZAKAZKY", "Zkrat", "Nazev"},
    {"Seznam adresních klíčů", true, "ADKLICE", "Klic", "Popis"},
};

// The grid columns, ReadCodeList and PickCode all look fields up by the names Zkratka and Nazev,
// so these must stay in step.
void DefinePickerFields(MemTable& table)
{
    table.AddString("Zkratka", 255);
    table.AddString("Nazev", 255);
    table.AddField("intFree", FieldType::Integer);
}

// Reads the host table's code and name of every record into the picker's rows; -1 after showing the
// error when the table cannot be opened.
int ReadCodeList(const CodeList& list, const std::string& path, MemTable& rows, UserInterface& ui)
{
    TBFTable table;
    // The busy window is hidden before the error message is shown.
    if (table.Open(path) != kBfOk) {
        ui.HideBusy();
        ui.ShowMessage(
            "Nastala chyba při otevírání databáze " + path + ".DAT", MessageIcon::Error, MessageButtons::Ok);
        return -1;
    }
    // An empty table skips the loop, because the do-while appends a row before it checks Next.
    if (table.RecordCount() >= 1 && table.First() == kBfOk) {
        // The field handles are looked up once, outside the loop.
        const FieldHandle code = table.Field(list.codeField);
        const FieldHandle name = table.Field(list.nameField);
        do {
            rows.Append();
            rows.FieldByName("Zkratka").SetString(table.Value(code).AsString());
            rows.FieldByName("Nazev").SetString(table.Value(name).AsString());
            rows.Post();
        } while (table.Next() == kBfOk);
    }
    table.Close();
    return 0;
}

} // namespace

TfrmSeznam1::TfrmSeznam1(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSeznam1"));
    DefinePickerFields(m_table);
    m_grid = new GridView(m_table,
                          {{"Zkratka", QStringLiteral("Zkratka"), 125, true, {}},
                           {"Nazev", QStringLiteral("Název"), 346, true, {}}},
                          0,
                          this);
    m_grid->setObjectName(QStringLiteral("grSeznam1"));
    m_grid->SearchStrip()->setObjectName(QStringLiteral("panSeznam1Find"));
    m_grid->SearchEdit()->setObjectName(QStringLiteral("edtSeznam1Find"));
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setAutoDefault(false);
    m_btnZavrit = new QPushButton(QStringLiteral("Zavřít"), this);
    m_btnZavrit->setObjectName(QStringLiteral("btnZavrit"));
    m_btnZavrit->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_btnOk);
    bar->addWidget(m_btnZavrit);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    resize(520, 420);

    // A row activation clicks OK through the connection below, so this check keeps an empty list
    // from being accepted.
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        if (m_btnOk->isEnabled()) {
            accept();
        }
    });
    connect(m_btnZavrit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &GridView::rowActivated, m_btnOk, &QPushButton::click);
}

void TfrmSeznam1::UpdateButtons()
{
    m_btnOk->setEnabled(m_table.RecordCount() > 0);
}

int FillCodeList(TfrmSeznam1& picker, int listKind, SessionContext& context, UserInterface& ui)
{
    // Kinds outside 1 to 4 would index past kCodeLists.
    if (listKind < 1 || listKind > 4) {
        return -1;
    }
    const CodeList& list = kCodeLists[listKind - 1];
    picker.setWindowTitle(QString::fromUtf8(list.caption));
    const std::string path = (list.agendaFolder ? context.AgendaFolder() : context.YearFolder()) + list.table;
    MemTable& rows = picker.mtSeznam1();
    // Rows are appended with controls disabled; EnableControls below runs on every path, including
    // after a caught exception.
    rows.DisableControls();
    int status = -1;
    try {
        status = ReadCodeList(list, path, rows, ui);
    } catch (const std::exception& e) {
        ui.HideBusy();
        ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
    }
    // Sorting is skipped when the read failed or gave no rows; the order is set to ascending
    // before SortByField runs.
    if (status == 0 && rows.RecordCount() > 0) {
        rows.SetSortOrder(SortOrder::Ascending);
        SortByField(*picker.grSeznam1(), rows, "Zkratka");
    }
    rows.EnableControls();
    picker.UpdateButtons();
    return status;
}

std::string PickCode(
    int listKind, const std::string& preselected, SessionContext& context, UserInterface& ui, QWidget* parent)
{
    if (listKind < 1 || listKind > 4) {
        return {};
    }
    // HideBusy after FillCodeList closes the busy window on success; the error paths have already
    // hidden it before their message.
    ui.ShowBusy("Načtení seznamu\nčekejte prosím...", false);
    TfrmSeznam1 picker(parent);
    const int status = FillCodeList(picker, listKind, context, ui);
    ui.HideBusy();
    if (status != 0) {
        return {};
    }
    MemTable& rows = picker.mtSeznam1();
    // When the preselected code is absent, the first row becomes current; for example "vyr" finds
    // "VYR".
    if (rows.RecordCount() > 0 && !rows.Locate("Zkratka", preselected, LocateOptions{true, false})) {
        rows.First();
    }
    picker.grSeznam1()->setFocus();
    // The RecordCount check keeps the field from being read on an empty table.
    if (picker.exec() != QDialog::Accepted || rows.RecordCount() == 0) {
        return {};
    }
    return rows.FieldByName("Zkratka").AsString();
}

} // namespace solvenda
