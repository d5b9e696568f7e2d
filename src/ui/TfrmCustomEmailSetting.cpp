/*
 * Builds the dialog that chooses which addresses feed a reminder: a firm-address source and a
 * contact-person source, each with its own filter box below it. LoadFrom copies the eight settings
 * into the controls, and SaveTo copies them back. UpdateControls runs on every toggle of the three
 * controlling boxes and enables only the filters that belong to a ticked source. No setting is
 * written until SaveTo is called.
 */
#include "ui/TfrmCustomEmailSetting.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/AnalyzaNastaveni.h"
#include "ui/FitToWidth.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

namespace {

// Creates an unchecked box owned by parent; bold marks the two source boxes that head each group.
QCheckBox* CheckBox(const QString& name, const QString& text, QWidget* parent, bool bold = false)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    if (bold) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
    }
    return box;
}

} // namespace

// All controls are created in the initialiser list with this dialog as parent, so Qt deletes them
// with it; the body only names, arranges and connects them.
TfrmCustomEmailSetting::TfrmCustomEmailSetting(QWidget* parent)
    : QDialog(parent)
    , m_chckFiremni(CheckBox(QStringLiteral("chckFiremni"),
                             QStringLiteral("vložit firemní (obecnou) e-mailovou adresu"),
                             this,
                             true))
    , m_chckFiremniPosilatPostu(CheckBox(QStringLiteral("chckFiremniPosilatPostu"),
                                         QStringLiteral("jen adresy s příznakem \"posílat poštu\""),
                                         this))
    , m_chckKontOsoby(CheckBox(QStringLiteral("chckKontOsoby"),
                               QStringLiteral("vložit e-mailové adresy kontaktních osob"),
                               this,
                               true))
    , m_chckKontOsobyJednatel(CheckBox(QStringLiteral("chckKontOsobyJednatel"),
                                       QStringLiteral("jen osoby s přepínačem \"jednatel\""),
                                       this))
    , m_chckKontOsobyPosilatPostu(CheckBox(QStringLiteral("chckKontOsobyPosilatPostu"),
                                           QStringLiteral("jen osoby s příznakem \"posílat poštu\""),
                                           this))
    , m_chckKontOsobyFunkce(
          CheckBox(QStringLiteral("chckKontOsobyFunkce"),
                   QStringLiteral("jen osoby, u kterých kolonka \"funkce\" obsahuje řetězec"),
                   this))
    , m_edtKontOsobyFunkceText(new QLineEdit(this))
    , m_chckKontOsobyFunkceNegace(
          CheckBox(QStringLiteral("chckKontOsobyFunkceNegace"), QStringLiteral("negace"), this))
{
    setObjectName(QStringLiteral("TfrmCustomEmailSetting"));
    setWindowTitle(QStringLiteral("Zdroj e-mailových adres"));
    m_edtKontOsobyFunkceText->setObjectName(QStringLiteral("edtKontOsobyFunkceText"));
    // The line edit has no caption of its own, so the accessible name tells screen readers what it
    // holds.
    m_edtKontOsobyFunkceText->setAccessibleName(QStringLiteral("Řetězec v kolonce funkce"));

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter accepts the dialog.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Zpět"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnZpet"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(m_chckFiremni);
    auto* firmFilter = new QGroupBox(QStringLiteral("Filtr"), this);
    auto* firmLayout = new QVBoxLayout(firmFilter);
    firmLayout->addWidget(m_chckFiremniPosilatPostu);
    layout->addWidget(firmFilter);

    layout->addWidget(m_chckKontOsoby);
    auto* personFilter = new QGroupBox(QStringLiteral("Filtr"), this);
    auto* personLayout = new QVBoxLayout(personFilter);
    personLayout->addWidget(m_chckKontOsobyJednatel);
    personLayout->addWidget(m_chckKontOsobyPosilatPostu);
    personLayout->addWidget(m_chckKontOsobyFunkce);
    auto* function = new QHBoxLayout;
    // The spacing indents the text box and its negation under the function checkbox they refine.
    function->addSpacing(20);
    function->addWidget(m_edtKontOsobyFunkceText, 1);
    function->addWidget(m_chckKontOsobyFunkceNegace);
    personLayout->addLayout(function);
    layout->addWidget(personFilter);
    layout->addWidget(buttons);

    // Only these three boxes decide what is enabled; toggling any other box changes no enabling.
    for (QCheckBox* box : {m_chckFiremni, m_chckKontOsoby, m_chckKontOsobyFunkce}) {
        connect(box, &QCheckBox::toggled, this, &TfrmCustomEmailSetting::UpdateControls);
    }
    // Sets the initial enabling, because toggled has not fired for the boxes' starting state.
    UpdateControls();
    FitToWidth(*this, 460);
}

void TfrmCustomEmailSetting::LoadFrom(const TAnalyzaNastaveni& settings)
{
    m_chckFiremni->setChecked(settings.VlastniEmailFiremni());
    m_chckFiremniPosilatPostu->setChecked(settings.VlastniEmailFiremniPosilatPostu());
    m_chckKontOsoby->setChecked(settings.VlastniEmailKontOsoby());
    m_chckKontOsobyJednatel->setChecked(settings.VlastniEmailKontOsobyJednatel());
    m_chckKontOsobyPosilatPostu->setChecked(settings.VlastniEmailKontOsobyPosilatPostu());
    m_chckKontOsobyFunkce->setChecked(settings.VlastniEmailKontOsobyFunkce());
    m_edtKontOsobyFunkceText->setText(ToQString(settings.VlastniEmailKontOsobyFunkceText()));
    m_chckKontOsobyFunkceNegace->setChecked(settings.VlastniEmailKontOsobyFunkceNegace());
    // setChecked emits toggled only when a state changes, so this call covers settings that leave
    // every box as it was.
    UpdateControls();
}

void TfrmCustomEmailSetting::SaveTo(TAnalyzaNastaveni& settings) const
{
    settings.SetVlastniEmailFiremni(m_chckFiremni->isChecked());
    settings.SetVlastniEmailFiremniPosilatPostu(m_chckFiremniPosilatPostu->isChecked());
    settings.SetVlastniEmailKontOsoby(m_chckKontOsoby->isChecked());
    settings.SetVlastniEmailKontOsobyJednatel(m_chckKontOsobyJednatel->isChecked());
    settings.SetVlastniEmailKontOsobyPosilatPostu(m_chckKontOsobyPosilatPostu->isChecked());
    settings.SetVlastniEmailKontOsobyFunkce(m_chckKontOsobyFunkce->isChecked());
    // toStdString gives UTF-8, the encoding ToQString reads in LoadFrom, so the text survives a
    // round trip.
    settings.SetVlastniEmailKontOsobyFunkceText(m_edtKontOsobyFunkceText->text().toStdString());
    settings.SetVlastniEmailKontOsobyFunkceNegace(m_chckKontOsobyFunkceNegace->isChecked());
}

void TfrmCustomEmailSetting::UpdateControls()
{
    const bool persons = m_chckKontOsoby->isChecked();
    // The firm filter depends on the firm source alone, and the person filters depend on the
    // person source.
    m_chckFiremniPosilatPostu->setEnabled(m_chckFiremni->isChecked());
    m_chckKontOsobyJednatel->setEnabled(persons);
    m_chckKontOsobyPosilatPostu->setEnabled(persons);
    m_chckKontOsobyFunkce->setEnabled(persons);
    // Example: with persons ticked and the function box clear, the text and negation stay
    // disabled; clearing persons disables them whatever the function box says.
    const bool function = persons && m_chckKontOsobyFunkce->isChecked();
    m_edtKontOsobyFunkceText->setEnabled(function);
    m_chckKontOsobyFunkceNegace->setEnabled(function);
}

} // namespace solvenda
