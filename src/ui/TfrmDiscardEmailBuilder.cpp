/*
 * Shows the builder's table in a one-column grid and edits it in place. Přidat keeps asking for an
 * address or domain until the text contains an @ or the user cancels, and Odstranit deletes
 * through the table. Najít walks the rows for a case-blind substring and asks after each hit
 * whether to go on. OK and Zpět only close the dialog with accept or reject.
 */
#include "ui/TfrmDiscardEmailBuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/UserInterface.h"
#include "lists/DiscardEmailBuilder.h"
#include "platform/Encoding.h"
#include "ui/GridView.h"

namespace solvenda {

namespace {

constexpr const char* kAddPrompt =
    "Zadejte e-mailovou adresu nebo doménu, kterou chcete vyřadit z hromadného "
    "e-mailingu upomínek (např. jan.novak@firma.cz nebo @firma.cz):";

} // namespace

// Only the title, system menu and close button window hints are requested for this dialog.
TfrmDiscardEmailBuilder::TfrmDiscardEmailBuilder(TDiscardEmailBuilder& list,
                                                 UserInterface& ui,
                                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_list(list)
    , m_ui(ui)
    , m_grid(
          new GridView(list.Table(),
                       {{std::string(TDiscardEmailBuilder::kValue), QStringLiteral("Adresa"), 360, true, {}}},
                       0,
                       this))
    , m_btnPridat(new QPushButton(QStringLiteral("Přidat"), this))
    , m_btnOdstranit(new QPushButton(QStringLiteral("Odstranit"), this))
    , m_btnNajit(new QPushButton(QStringLiteral("Najít"), this))
    , m_btnOK(new QPushButton(QStringLiteral("OK"), this))
    , m_btnZpet(new QPushButton(QStringLiteral("Zpět"), this))
{
    setObjectName(QStringLiteral("TfrmDiscardEmailBuilder"));
    setWindowTitle(QStringLiteral("Seznam vyřazených adres a domén"));
    m_grid->setObjectName(QStringLiteral("grSeznam"));
    m_btnPridat->setObjectName(QStringLiteral("btnPridat"));
    m_btnOdstranit->setObjectName(QStringLiteral("btnOdstranit"));
    m_btnNajit->setObjectName(QStringLiteral("btnNajit"));
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnZpet->setObjectName(QStringLiteral("btnZpet"));
    // With auto-default off, a button does not become the Enter button when it takes the focus, so
    // Enter pressed in the grid triggers none of them.
    for (QPushButton* button : {m_btnPridat, m_btnOdstranit, m_btnNajit, m_btnOK, m_btnZpet}) {
        button->setAutoDefault(false);
    }
    auto* note = new QLabel(
        QStringLiteral(
            "E-mailové adresy uvedené v tomto seznamu budou vyřazeny z hromadného e-mailingu upomínek. "
            "Tlačítkem [Přidat] můžete zadat novou e-mailovou adresu odběratele, kterému nechcete "
            "upomínky zasílat, odstraněním dané adresy ze seznamu je naopak možné blokaci zrušit."),
        this);
    note->setWordWrap(true);
    auto* edits = new QHBoxLayout;
    edits->addWidget(m_btnPridat);
    edits->addWidget(m_btnOdstranit);
    edits->addWidget(m_btnNajit);
    edits->addStretch(1);
    edits->addWidget(m_btnOK);
    edits->addWidget(m_btnZpet);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(note);
    layout->addLayout(edits);
    resize(520, 420);
    connect(m_btnPridat, &QPushButton::clicked, this, &TfrmDiscardEmailBuilder::Add);
    connect(m_btnOdstranit, &QPushButton::clicked, this, &TfrmDiscardEmailBuilder::Remove);
    connect(m_btnNajit, &QPushButton::clicked, this, &TfrmDiscardEmailBuilder::Find);
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnZpet, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDiscardEmailBuilder::Add()
{
    std::string text;
    // Each retry reopens the box prefilled with the rejected text, so firma.cz comes back for the
    // user to add the @; cancelling at any point adds nothing.
    for (;;) {
        const std::optional<std::string> entered = m_ui.InputBox("Přidání hodnoty", kAddPrompt, text);
        if (!entered) {
            return;
        }
        text = *entered;
        if (text.find('@') != std::string::npos) {
            break;
        }
        m_ui.ShowMessage("Řetězec musí obsahovat znak @", MessageIcon::Information, MessageButtons::Ok);
    }
    m_list.SetEntries(text, true, false);
    m_grid->setFocus();
}

void TfrmDiscardEmailBuilder::Remove()
{
    MemTable& table = m_list.Table();
    // Nothing is deleted from an empty table.
    if (table.RecordCount() > 0) {
        table.Delete();
    }
}

void TfrmDiscardEmailBuilder::Find()
{
    const std::optional<std::string> entered = m_ui.InputBox("Hledání", "Zadejte hledaný řetězec:", "");
    // A blank or whitespace-only search string is dropped without a message.
    if (!entered || TrimText(*entered).empty()) {
        return;
    }
    // Both the wanted text and each value go through UpperCaseCz, so the match ignores letter
    // case.
    const std::string wanted = UpperCaseCz(*entered);
    MemTable& table = m_list.Table();
    // Kept so the cursor can go back when nothing matches; a negative value is not restored.
    const int before = table.CurrentRow();
    const int field = table.FieldIndex(TDiscardEmailBuilder::kValue);
    bool found = false;
    for (int row = 0; row < table.RecordCount(); ++row) {
        if (UpperCaseCz(table.StringAt(row, field)).find(wanted) == std::string::npos) {
            continue;
        }
        found = true;
        table.MoveTo(row);
        // Answering No leaves the cursor on this match, and Yes goes on with the following rows.
        if (m_ui.ShowMessage("Byl nalezen hledaný záznam. Chcete hledat další výskyt řetězce?",
                             MessageIcon::Question,
                             MessageButtons::YesNo) != MessageAnswer::Yes) {
            return;
        }
    }
    if (!found) {
        m_ui.ShowMessage("Hledaný řetězec nebyl nalezen.", MessageIcon::Information, MessageButtons::Ok);
        if (before >= 0) {
            table.MoveTo(before);
        }
    } else if (table.RecordCount() > 0) {
        table.Last();
    }
}

} // namespace solvenda
