/*
 * A modal dialog for editing a list of codes, held as a one-column in-memory table shown in a
 * grid. EditCodeList splits the given text into codes, loads them with SetCodes and runs the
 * dialog. If the dialog is accepted, it joins the table's rows back into text. Add gets a code
 * from PickCode and refuses duplicates, and Remove deletes the current row. UpdateButtons runs
 * after every change, so the remove button is enabled only while the table has rows.
 */
#include "ui/TfrmEditorPol.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/UserInterface.h"
#include "ui/GridView.h"
#include "ui/Help.h"
#include "ui/TfrmSeznam1.h"

namespace solvenda {

TfrmEditorPol::TfrmEditorPol(int listKind, SessionContext& context, UserInterface& ui, QWidget* parent)
    : QDialog(parent)
    , m_listKind(listKind)
    , m_context(context)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TfrmEditorPol"));
    setWindowTitle(QStringLiteral("Seznam položek"));
    m_table.AddString("Zkratka", 255);
    // The grid has one column over the table's only field "Zkratka", 226 pixels wide; its headers
    // are hidden below.
    m_grid = new GridView(m_table, {{"Zkratka", QStringLiteral("Zkratka"), 226, false, {}}}, 0, this);
    m_grid->setObjectName(QStringLiteral("grSeznamPol"));
    m_grid->View()->horizontalHeader()->hide();
    m_grid->View()->verticalHeader()->hide();
    m_grid->View()->setAccessibleName(QStringLiteral("Položky seznamu"));
    m_grid->setMinimumWidth(230);

    // Buttons are not auto-default, so with OK set as default the Enter key accepts the dialog
    // rather than pressing whichever button has focus.
    auto makeButton = [this](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        return button;
    };
    m_btnOK = makeButton(QStringLiteral("btnOK"), QStringLiteral("OK"));
    m_btnOK->setDefault(true);
    m_btnZpet = makeButton(QStringLiteral("btnZpet"), QStringLiteral("Zpět"));
    m_btnPridat = makeButton(QStringLiteral("btnPridat"), QStringLiteral("Přidat"));
    m_btnVyjmout = makeButton(QStringLiteral("btnVyjmout"), QStringLiteral("Vyjmout"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnZpet);
    buttons->addSpacing(12);
    buttons->addWidget(m_btnPridat);
    buttons->addWidget(m_btnVyjmout);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(360, 300);

    AddHelpKey(*this, m_ui, QStringLiteral("seznamy.html"));
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnZpet, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnPridat, &QPushButton::clicked, this, &TfrmEditorPol::AddCode);
    connect(m_btnVyjmout, &QPushButton::clicked, this, &TfrmEditorPol::RemoveCode);
    // Activating a row in the grid accepts the dialog just like OK.
    connect(m_grid, &GridView::rowActivated, this, &QDialog::accept);
    UpdateButtons();
}

void TfrmEditorPol::SetCodes(const std::vector<std::string>& codes)
{
    // Controls stay disabled while the table is refilled, so the grid is not updated for each
    // appended row; First then makes the top row current.
    m_table.DisableControls();
    m_table.EmptyTable();
    for (const std::string& code : codes) {
        m_table.Append();
        m_table.FieldByName("Zkratka").SetString(code);
        m_table.Post();
    }
    m_table.First();
    m_table.EnableControls();
    UpdateButtons();
}

std::vector<std::string> TfrmEditorPol::Codes()
{
    std::vector<std::string> codes;
    for (int row = 0; row < m_table.RecordCount(); ++row) {
        // Reads by row index and column 0, so the codes come out in table order and the current
        // row is left where it is.
        codes.push_back(m_table.StringAt(row, 0));
    }
    return codes;
}

void TfrmEditorPol::AddCode()
{
    // With an empty table the picker starts from an empty code.
    const std::string current = m_table.RecordCount() > 0 ? m_table.FieldByName("Zkratka").AsString() : "";
    const std::string code = PickCode(m_listKind, current, m_context, m_ui, this);
    // An empty result from the picker changes nothing.
    if (!code.empty()) {
        const Bookmark before = m_table.GetBookmark();
        if (m_table.Locate("Zkratka", code, LocateOptions{true, false})) {
            m_ui.ShowMessage("Zkratka \"" + code + "\" již v seznamu existuje.",
                             MessageIcon::Information,
                             MessageButtons::Ok);
            // Returns to the row that was current before the duplicate search, when one was set.
            if (before.IsSet()) {
                m_table.GotoBookmark(before);
            }
        } else {
            m_table.Append();
            m_table.FieldByName("Zkratka").SetString(code);
            m_table.Post();
        }
    }
    UpdateButtons();
}

void TfrmEditorPol::RemoveCode()
{
    m_table.Delete();
    UpdateButtons();
}

void TfrmEditorPol::UpdateButtons()
{
    m_btnVyjmout->setEnabled(m_table.RecordCount() > 0);
}

std::string EditCodeList(
    const std::string& text, int listKind, SessionContext& context, UserInterface& ui, QWidget* parent)
{
    TfrmEditorPol editor(listKind, context, ui, parent);
    editor.SetCodes(SplitCodeList(text));
    // On cancel the original text is returned untouched rather than re-joined from the split
    // codes.
    if (editor.exec() != QDialog::Accepted) {
        return text;
    }
    return JoinCodeList(editor.Codes());
}

} // namespace solvenda
