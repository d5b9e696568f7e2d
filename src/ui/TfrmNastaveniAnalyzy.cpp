/*
 * Edits a TAnalyzaNastaveni in place through a modal dialog with four groups: address lookup, the
 * document filter, tolerances and e-mail recipients. The constructor builds the groups, connects
 * every check and radio toggle to UpdateControls, fills the controls from the settings, hides what
 * the mode excludes and then sets the enabled and visible states. OK runs Validate and, if it
 * passes, SaveControls writes every control back before the dialog accepts. Zpět rejects without
 * writing anything, except that the custom e-mail sub-dialog saves into the settings as soon as it
 * is accepted. EditSettings wraps the dialog and returns 0 or -1.
 */
#include "ui/TfrmNastaveniAnalyzy.h"

#include <cmath>
#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/SessionContext.h"
#include "platform/Locale.h"
#include "settings/AnalyzaNastaveni.h"
#include "ui/FitToWidth.h"
#include "ui/Help.h"
#include "ui/LinkButton.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmCustomEmailSetting.h"
#include "ui/TfrmEditorPol.h"

namespace solvenda {

namespace {

// Creates a check box with an object name, so the front end and tests can find it by name.
QCheckBox* CheckBox(const QString& name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// Creates a word-wrapped footnote label whose font is scaled to 90% of the inherited point size.
QLabel* Note(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

// A date edit's value: the date serial, or 0 when the text is empty or no valid date.
DateSerial DateOf(const QLineEdit* edit)
{
    // Surrounding whitespace is trimmed before parsing. The 0 result is the marker that Validate
    // treats as "not entered or wrong format".
    return ParseShortDate(edit->text().trimmed().toStdString()).value_or(0);
}

} // namespace

// Formats the absolute value with two decimals, groups the integer digits in threes with spaces,
// and joins the parts with the program locale's decimal separator. Example: -1234567.891 becomes
// "1234567.89", then "1 234 567" plus the separator and "89", with a leading "-".
QString FormatAmountText(double amount)
{
    const QString plain = QString::number(std::fabs(amount), 'f', 2);
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    QString whole = plain.left(dot);
    // Inserts from the right end leftwards, so each space lands before the positions still to be
    // visited and does not shift them. For "1234567", i=4 gives "1234 567" and i=1 gives "1 234
    // 567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) {
        whole.insert(i, QLatin1Char(' '));
    }
    // A negative amount that rounds to "0.00", such as -0.004, gets no minus sign, so it never
    // shows as "-0,00".
    const QString sign = amount < 0 && plain != QStringLiteral("0.00") ? QStringLiteral("-") : QString();
    return sign + whole + QLatin1Char(ProgramLocale().decimalSeparator) + plain.mid(dot + 1);
}

// Accepts what FormatAmountText produces or the user types. Ordinary and no-break spaces are
// stripped first, so digit grouping never reaches the number parser.
std::optional<double> ParseAmountText(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    // An empty or all-space field counts as zero, not as a parse failure.
    if (plain.isEmpty()) {
        return 0.0;
    }
    return ParsePlainNumber(plain.toStdString());
}

// The order of steps matters. The groups must exist before the connects use their pointers.
// LoadControls must run before ApplyMode, so the mode's forced unchecking overrides the loaded
// value. UpdateControls runs last because loading only fires toggled for values that actually
// change.
TfrmNastaveniAnalyzy::TfrmNastaveniAnalyzy(TAnalyzaNastaveni& settings,
                                           bool debtorsMode,
                                           bool hideAddressKeys,
                                           SessionContext& context,
                                           UserInterface& ui,
                                           QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_debtorsMode(debtorsMode)
    , m_hideAddressKeys(hideAddressKeys)
    , m_context(context)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TfrmNastaveniAnalyzy"));
    setWindowTitle(QStringLiteral("Nastavení"));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK takes Enter. The other buttons turn auto-default off, so focusing them does not steal
    // Enter from OK.
    m_btnOK->setDefault(true);
    m_btnZpet = new QPushButton(QStringLiteral("Zpět"), this);
    m_btnZpet->setObjectName(QStringLiteral("btnZpet"));
    m_btnZpet->setAutoDefault(false);
    bar->addWidget(m_btnOK);
    bar->addWidget(m_btnZpet);
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(CreateAddressGroup());
    layout->addWidget(CreateFilterGroup());
    layout->addWidget(CreateOtherGroup());
    layout->addWidget(CreateEmailGroup());
    layout->addStretch(1);

    connect(m_btnOK, &QPushButton::clicked, this, &TfrmNastaveniAnalyzy::OnOk);
    connect(m_btnZpet, &QPushButton::clicked, this, &QDialog::reject);
    for (QCheckBox* box : {m_chckNacitatDokladyOd,
                           m_chckNacitatDokladyDo,
                           m_chckVcetneDoSplatnosti,
                           m_chckPocetDniPoSplat,
                           m_chckIgnorovatNedoplatky}) {
        connect(box, &QCheckBox::toggled, this, &TfrmNastaveniAnalyzy::UpdateControls);
    }
    for (CodeFilterRow& row : m_rows) {
        connect(row.check, &QCheckBox::toggled, this, &TfrmNastaveniAnalyzy::UpdateControls);
        // The row is captured by reference. m_rows is a member array, so the reference stays valid
        // for as long as the dialog and its connections exist.
        connect(row.pick, &QPushButton::clicked, this, [this, &row] { PickCodes(row); });
    }
    // Toggling between the three recipient options decides whether the custom-configuration link
    // is enabled.
    for (QRadioButton* button : {m_rbEmailFiremni, m_rbEmailJednatel, m_rbEmailVlastni}) {
        connect(button, &QRadioButton::toggled, this, &TfrmNastaveniAnalyzy::UpdateControls);
    }
    connect(m_lblEmailVlastni, &QPushButton::clicked, this, &TfrmNastaveniAnalyzy::EditCustomEmail);

    AddHelpKey(*this, m_ui, QStringLiteral("nastaveni.html"));
    LoadControls();
    ApplyMode();
    UpdateControls();
    FitToWidth(*this, 560);
}

QWidget* TfrmNastaveniAnalyzy::CreateAddressGroup()
{
    // Both radio buttons share the group box as parent, which makes them mutually exclusive.
    // LoadControls and SaveControls map them to the values 0 and 1.
    auto* group = new QGroupBox(QStringLiteral("Adresy na dokladech vyhledávat dle"), this);
    auto* layout = new QVBoxLayout(group);
    m_rbHledatDleCisla = new QRadioButton(QStringLiteral("čísla adresy"), group);
    m_rbHledatDleCisla->setObjectName(QStringLiteral("rbHledatDleCisla"));
    m_rbHledatDleICO =
        new QRadioButton(QStringLiteral("IČO (použijte, pokud existuje více adres se stejným IČO)"), group);
    m_rbHledatDleICO->setObjectName(QStringLiteral("rbHledatDleICO"));
    layout->addWidget(m_rbHledatDleCisla);
    layout->addWidget(m_rbHledatDleICO);
    return group;
}

QWidget* TfrmNastaveniAnalyzy::CreateFilterGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Filtr načítání dokladů"), this);
    auto* grid = new QGridLayout(group);
    m_chckNacitatDokladyOd =
        CheckBox(QStringLiteral("chckNacitatDokladyOd"), QStringLiteral("jen s datumem vystavení od"), group);
    m_edtNacitatDokladyOdDatum = new QLineEdit(group);
    m_edtNacitatDokladyOdDatum->setObjectName(QStringLiteral("edtNacitatDokladyOdDatum"));
    m_edtNacitatDokladyOdDatum->setAccessibleName(QStringLiteral("Datum vystavení od"));
    m_chckNacitatDokladyDo = CheckBox(QStringLiteral("chckNacitatDokladyDo"), QStringLiteral("do"), group);
    m_edtNacitatDokladyDoDatum = new QLineEdit(group);
    m_edtNacitatDokladyDoDatum->setObjectName(QStringLiteral("edtNacitatDokladyDoDatum"));
    m_edtNacitatDokladyDoDatum->setAccessibleName(QStringLiteral("Datum vystavení do"));
    // Both date edits take at most 10 characters. Their width is the sample text's pixel width
    // plus 12 for the frame.
    for (QLineEdit* edit : {m_edtNacitatDokladyOdDatum, m_edtNacitatDokladyDoDatum}) {
        edit->setMaxLength(10);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_chckNacitatDokladyOd);
    dates->addWidget(m_edtNacitatDokladyOdDatum);
    dates->addSpacing(12);
    dates->addWidget(m_chckNacitatDokladyDo);
    dates->addWidget(m_edtNacitatDokladyDoDatum);
    dates->addStretch(1);
    grid->addLayout(dates, 0, 0, 1, 4);

    struct RowText
    {
        const char* name;
        const char* caption;
        const char* listName;
    };
    // The index order is a contract. LoadControls and SaveControls map indices 0 to 3 to the
    // activities, centres, orders and address-key settings, and ApplyMode hides index 3.
    const RowText texts[] = {{"Cinnosti", "jen činnosti", "činnosti"},
                             {"Strediska", "jen střediska", "střediska"},
                             {"Zakazky", "jen zakázky", "zakázky"},
                             {"AdrKlice", "jen adresní klíče", "adresní klíče"}};
    for (int i = 0; i < 4; ++i) {
        CodeFilterRow& row = m_rows[i];
        const QString name = QString::fromLatin1(texts[i].name);
        const QString listName = QString::fromUtf8(texts[i].listName);
        // List kinds run from 1 to 4 in row order, and PickCodes passes them to EditCodeList.
        row.listKind = i + 1;
        row.check = CheckBox(QStringLiteral("chck") + name, QString::fromUtf8(texts[i].caption), group);
        row.edit = new QLineEdit(group);
        row.edit->setObjectName(QStringLiteral("edt") + name);
        // The code list is read-only here. It changes only through the "..." button, which runs
        // PickCodes.
        row.edit->setReadOnly(true);
        row.edit->setAccessibleName(QStringLiteral("Seznam: ") + listName);
        row.pick = new QPushButton(QStringLiteral("..."), group);
        row.pick->setObjectName(QStringLiteral("btnVyber") + name);
        row.pick->setAccessibleName(QStringLiteral("Vybrat ") + listName);
        row.pick->setAutoDefault(false);
        row.pick->setFixedWidth(32);
        row.negation =
            CheckBox(QStringLiteral("chck") + name + QStringLiteral("Neg"), QStringLiteral("negace"), group);
        row.negation->setAccessibleName(QStringLiteral("negace: ") + listName);
        grid->addWidget(row.check, i + 1, 0);
        grid->addWidget(row.edit, i + 1, 1);
        grid->addWidget(row.pick, i + 1, 2);
        grid->addWidget(row.negation, i + 1, 3);
    }
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* TfrmNastaveniAnalyzy::CreateOtherGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Ostatní"), this);
    auto* layout = new QVBoxLayout(group);
    m_chckVcetneDoSplatnosti = CheckBox(QStringLiteral("chckVcetneDoSplatnosti"),
                                        QStringLiteral("včetně neuhrazených dokladů v době splatnosti"),
                                        group);
    layout->addWidget(m_chckVcetneDoSplatnosti);

    m_chckPocetDniPoSplat = CheckBox(QStringLiteral("chckPocetDniPoSplat"),
                                     QStringLiteral("počet tolerovaných dní po datu splatnosti *"),
                                     group);
    m_edtPocetDniPoSplatHodnota = new QSpinBox(group);
    m_edtPocetDniPoSplatHodnota->setObjectName(QStringLiteral("edtPocetDniPoSplatHodnota"));
    // The tolerated-days count is limited to 0 to 999999. SaveControls stores the spin value as it
    // is.
    m_edtPocetDniPoSplatHodnota->setRange(0, 999999);
    m_edtPocetDniPoSplatHodnota->setAccessibleName(QStringLiteral("Počet tolerovaných dní"));
    auto* days = new QHBoxLayout;
    days->addWidget(m_chckPocetDniPoSplat);
    days->addWidget(m_edtPocetDniPoSplatHodnota);
    days->addStretch(1);
    layout->addLayout(days);

    m_chckIgnorovatNedoplatky = CheckBox(QStringLiteral("chckIgnorovatNedoplatky"),
                                         QStringLiteral("ignorovat nedoplatky maximálně do výše **"),
                                         group);
    m_edtIgnorovatNedoplatkyCastka = new QLineEdit(group);
    m_edtIgnorovatNedoplatkyCastka->setObjectName(QStringLiteral("edtIgnorovatNedoplatkyCastka"));
    m_edtIgnorovatNedoplatkyCastka->setAccessibleName(QStringLiteral("Nejvyšší ignorovaný nedoplatek v Kč"));
    m_edtIgnorovatNedoplatkyCastka->setAlignment(Qt::AlignRight);
    // Accepts an optional minus sign, up to 16 digits, spaces or no-break spaces, then an optional
    // "." or "," with up to 4 decimals. Partial input such as "-" also passes, so ParseAmountText
    // must still cope with text that is not a number.
    m_edtIgnorovatNedoplatkyCastka->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9 \\x00A0]{0,16}([.,][0-9]{0,4})?")),
        m_edtIgnorovatNedoplatkyCastka));
    auto* amount = new QHBoxLayout;
    amount->addWidget(m_chckIgnorovatNedoplatky);
    amount->addWidget(m_edtIgnorovatNedoplatkyCastka);
    auto* unit = new QLabel(QStringLiteral("Kč"), group);
    unit->setBuddy(m_edtIgnorovatNedoplatkyCastka);
    amount->addWidget(unit);
    amount->addStretch(1);
    layout->addLayout(amount);

    m_lblPocetDniPoSplatInfo =
        Note(QStringLiteral("lblPocetDniPoSplatInfo"),
             QStringLiteral(
                 "* na doklady s překročenou dobou splatnosti do tohoho čísla (včetně) bude nahlíženo jako "
                 "na doklady uhrazené v době splatnosti"),
             group);
    layout->addWidget(m_lblPocetDniPoSplatInfo);
    layout->addWidget(
        Note(QStringLiteral("Label2"),
             QStringLiteral(
                 "** pokud bude zbývající částka k úhradě nižší než zadaná hodnota a zároveň bude k dokladu "
                 "existovat alespoň jedna úhrada, bude na doklad nahlíženo jako na plně uhrazený (jako "
                 "datum uhrazení se dosadí datum poslední úhrady). Tímto přepínačem je možné odfiltrovat "
                 "např. haléřové nedoplatky."),
             group));
    return group;
}

QWidget* TfrmNastaveniAnalyzy::CreateEmailGroup()
{
    m_grpEmail = new QGroupBox(QStringLiteral("Hromadné odesílání upomínek e-mailem"), this);
    m_grpEmail->setObjectName(QStringLiteral("grpEmail"));
    auto* layout = new QVBoxLayout(m_grpEmail);
    auto* label4 = new QLabel(QStringLiteral("Do pole \"příjemce\" vložit e-mailovou adresu:"), m_grpEmail);
    label4->setObjectName(QStringLiteral("Label4"));
    layout->addWidget(label4);
    m_rbEmailFiremni = new QRadioButton(QStringLiteral("firemní (obecnou)"), m_grpEmail);
    m_rbEmailFiremni->setObjectName(QStringLiteral("rbEmailFiremni"));
    m_rbEmailJednatel = new QRadioButton(QStringLiteral("kontaktní osoby \"jednatel\""), m_grpEmail);
    m_rbEmailJednatel->setObjectName(QStringLiteral("rbEmailJednatel"));
    m_rbEmailVlastni =
        new QRadioButton(QStringLiteral("podle vlastní konfigurace - nastavení provedete"), m_grpEmail);
    m_rbEmailVlastni->setObjectName(QStringLiteral("rbEmailVlastni"));
    // The button ids 0, 1 and 2 are the stored EmailTyp values. LoadControls selects a button by
    // id and SaveControls stores checkedId.
    m_emailGroup = new QButtonGroup(this);
    m_emailGroup->addButton(m_rbEmailFiremni, 0);
    m_emailGroup->addButton(m_rbEmailJednatel, 1);
    m_emailGroup->addButton(m_rbEmailVlastni, 2);
    auto* label5 =
        Note(QStringLiteral("Label5"),
             QStringLiteral("(kolonka \"E-mail\" na kartě firmy odběratele) pokud není uvedena, použít "
                            "e-mail kontaktní osoby \"jednatel\""),
             m_grpEmail);
    auto* label6 =
        Note(QStringLiteral("Label6"),
             QStringLiteral("(kolonka \"E-mail\" na kartě kontaktní osoby s přepínačem \"jednatel\") "
                            "pokud není uvedena, použít firemní (obecný) e-mail"),
             m_grpEmail);
    label5->setContentsMargins(20, 0, 0, 0);
    label6->setContentsMargins(20, 0, 0, 0);
    m_rbEmailFiremni->setAccessibleDescription(label5->text());
    m_rbEmailJednatel->setAccessibleDescription(label6->text());
    m_lblEmailVlastni = new LinkButton(QStringLiteral("klepnutím zde"), m_grpEmail);
    m_lblEmailVlastni->setObjectName(QStringLiteral("lblEmailVlastni"));
    m_lblEmailVlastni->setAccessibleName(QStringLiteral("Nastavit vlastní konfiguraci adres"));
    layout->addWidget(m_rbEmailFiremni);
    layout->addWidget(label5);
    layout->addWidget(m_rbEmailJednatel);
    layout->addWidget(label6);
    auto* own = new QHBoxLayout;
    own->addWidget(m_rbEmailVlastni);
    own->addWidget(m_lblEmailVlastni);
    own->addStretch(1);
    layout->addLayout(own);
    return m_grpEmail;
}

// In debtors mode everything stays visible. Otherwise the "within due date" option is forced off
// and hidden, so SaveControls writes false and UpdateControls shows the tolerance controls. The
// e-mail group is hidden too, and with hideAddressKeys the whole address-key row is hidden as
// well.
void TfrmNastaveniAnalyzy::ApplyMode()
{
    if (m_debtorsMode) {
        return;
    }
    m_chckVcetneDoSplatnosti->setChecked(false);
    m_chckVcetneDoSplatnosti->hide();
    m_grpEmail->hide();
    if (m_hideAddressKeys) {
        const CodeFilterRow& row = m_rows[3];
        for (QWidget* control : {static_cast<QWidget*>(row.check),
                                 static_cast<QWidget*>(row.edit),
                                 static_cast<QWidget*>(row.pick),
                                 static_cast<QWidget*>(row.negation)}) {
            control->hide();
        }
    }
}

void TfrmNastaveniAnalyzy::LoadControls()
{
    const TAnalyzaNastaveni& s = m_settings;
    (s.AdresyHledatDle() == 0 ? m_rbHledatDleCisla : m_rbHledatDleICO)->setChecked(true);
    m_chckNacitatDokladyOd->setChecked(s.NacitatDokladyOd());
    // Both date texts are loaded even when their check box is off, so re-enabling a filter brings
    // back the last date.
    m_edtNacitatDokladyOdDatum->setText(ToQString(FormatShortDate(s.NacitatDokladyOdDatum())));
    m_chckNacitatDokladyDo->setChecked(s.NacitatDokladyDo());
    m_edtNacitatDokladyDoDatum->setText(ToQString(FormatShortDate(s.NacitatDokladyDoDatum())));
    const struct
    {
        bool on;
        const std::string& text;
        bool negation;
    } codes[] = {{s.Cinnosti(), s.CinnostiText(), s.CinnostiNegace()},
                 {s.Strediska(), s.StrediskaText(), s.StrediskaNegace()},
                 {s.Zakazky(), s.ZakazkyText(), s.ZakazkyNegace()},
                 {s.AdrKlice(), s.AdrKliceText(), s.AdrKliceNegace()}};
    for (int i = 0; i < 4; ++i) {
        m_rows[i].check->setChecked(codes[i].on);
        m_rows[i].edit->setText(ToQString(codes[i].text));
        m_rows[i].negation->setChecked(codes[i].negation);
    }
    m_chckVcetneDoSplatnosti->setChecked(s.VcetneDoSplatnosti());
    m_chckPocetDniPoSplat->setChecked(s.PocetDniPoSplat());
    m_edtPocetDniPoSplatHodnota->setValue(s.PocetDniPoSplatHodnota());
    m_chckIgnorovatNedoplatky->setChecked(s.IgnorovatNedoplatky());
    // The field shows the stored money only to two decimals, although SaveControls keeps
    // four-decimal units.
    m_edtIgnorovatNedoplatkyCastka->setText(FormatAmountText(s.IgnorovatNedoplatkyCastka().ToDouble()));
    // An EmailTyp outside 0 to 2 finds no button, so no radio is checked. SaveControls then sees
    // checkedId -1 and keeps the stored value.
    if (QAbstractButton* button = m_emailGroup->button(s.EmailTyp())) {
        button->setChecked(true);
    }
}

void TfrmNastaveniAnalyzy::SaveControls()
{
    TAnalyzaNastaveni& s = m_settings;
    s.SetAdresyHledatDle(m_rbHledatDleCisla->isChecked() ? 0 : 1);
    s.SetNacitatDokladyOd(m_chckNacitatDokladyOd->isChecked());
    // The dates are stored even when their filters are off. Text that does not parse is stored as
    // 0, which Validate allows only while the "od" filter is off.
    s.SetNacitatDokladyOdDatum(DateOf(m_edtNacitatDokladyOdDatum));
    s.SetNacitatDokladyDo(m_chckNacitatDokladyDo->isChecked());
    s.SetNacitatDokladyDoDatum(DateOf(m_edtNacitatDokladyDoDatum));
    auto text = [this](int i) { return m_rows[i].edit->text().toStdString(); };
    s.SetCinnosti(m_rows[0].check->isChecked());
    s.SetCinnostiText(text(0));
    s.SetCinnostiNegace(m_rows[0].negation->isChecked());
    s.SetStrediska(m_rows[1].check->isChecked());
    s.SetStrediskaText(text(1));
    s.SetStrediskaNegace(m_rows[1].negation->isChecked());
    s.SetZakazky(m_rows[2].check->isChecked());
    s.SetZakazkyText(text(2));
    s.SetZakazkyNegace(m_rows[2].negation->isChecked());
    s.SetAdrKlice(m_rows[3].check->isChecked());
    s.SetAdrKliceText(text(3));
    s.SetAdrKliceNegace(m_rows[3].negation->isChecked());
    s.SetVcetneDoSplatnosti(m_chckVcetneDoSplatnosti->isChecked());
    s.SetPocetDniPoSplat(m_chckPocetDniPoSplat->isChecked());
    s.SetPocetDniPoSplatHodnota(m_edtPocetDniPoSplatHodnota->value());
    s.SetIgnorovatNedoplatky(m_chckIgnorovatNedoplatky->isChecked());
    // Text that does not parse falls back to 0. The amount is stored in ten-thousandths, rounded
    // to the nearest unit: 12.5 becomes 125000 units and 0.00005 becomes 1.
    const double amount = ParseAmountText(m_edtIgnorovatNedoplatkyCastka->text()).value_or(0.0);
    s.SetIgnorovatNedoplatkyCastka(Money::FromUnits(std::llround(amount * 10000.0)));
    if (m_emailGroup->checkedId() >= 0) {
        s.SetEmailTyp(m_emailGroup->checkedId());
    }
}

void TfrmNastaveniAnalyzy::UpdateControls()
{
    // The "do" check box and its date are usable only while the "od" filter is on.
    const bool from = m_chckNacitatDokladyOd->isChecked();
    m_edtNacitatDokladyOdDatum->setEnabled(from);
    m_chckNacitatDokladyDo->setEnabled(from);
    m_edtNacitatDokladyDoDatum->setEnabled(from);
    // The "do" date edit is shown only while its own check box is ticked, whether or not it is
    // enabled.
    m_edtNacitatDokladyDoDatum->setVisible(m_chckNacitatDokladyDo->isChecked());
    for (CodeFilterRow& row : m_rows) {
        const bool on = row.check->isChecked();
        row.edit->setEnabled(on);
        row.pick->setEnabled(on);
        row.negation->setEnabled(on);
    }
    // The tolerated-days row and its footnote disappear while unpaid documents within the due
    // period are included, and they reappear when that option is off.
    const bool tolerance = !m_chckVcetneDoSplatnosti->isChecked();
    m_chckPocetDniPoSplat->setVisible(tolerance);
    m_edtPocetDniPoSplatHodnota->setVisible(tolerance);
    m_lblPocetDniPoSplatInfo->setVisible(tolerance);
    m_edtPocetDniPoSplatHodnota->setEnabled(m_chckPocetDniPoSplat->isChecked());
    m_edtIgnorovatNedoplatkyCastka->setEnabled(m_chckIgnorovatNedoplatky->isChecked());
    m_lblEmailVlastni->setEnabled(m_rbEmailVlastni->isChecked());
}

// Checks the dates only while the "od" filter is on. The "od" date must parse; if "do" is also on,
// it must parse and must not be earlier. Equal dates pass. Example: from 10.05 and to 01.05 fails
// with focus on the "do" edit.
bool TfrmNastaveniAnalyzy::Validate()
{
    if (!m_chckNacitatDokladyOd->isChecked()) {
        return true;
    }
    const DateSerial from = DateOf(m_edtNacitatDokladyOdDatum);
    const char* problem = nullptr;
    // The offending edit starts as the "od" field and switches to the "do" field only once the
    // "do" date is being checked, so the focus lands on whichever field produced the message.
    QLineEdit* wrong = m_edtNacitatDokladyOdDatum;
    if (from == 0) {
        problem = "Datum vystavení OD nebyl zadán nebo má chybný formát.";
    } else if (m_chckNacitatDokladyDo->isChecked()) {
        const DateSerial to = DateOf(m_edtNacitatDokladyDoDatum);
        wrong = m_edtNacitatDokladyDoDatum;
        if (to == 0) {
            problem = "Datum vystavení DO nebyl zadán nebo má chybný formát.";
        } else if (from > to) {
            problem = "Datum vystavení DO je menší než datum OD.";
        }
    }
    if (problem == nullptr) {
        return true;
    }
    m_ui.ShowMessage(problem, MessageIcon::Warning, MessageButtons::Ok);
    wrong->setFocus();
    return false;
}

void TfrmNastaveniAnalyzy::OnOk()
{
    // SaveControls runs only after validation passes, so a rejected OK leaves the settings as they
    // were.
    if (Validate()) {
        SaveControls();
        accept();
    }
}

void TfrmNastaveniAnalyzy::PickCodes(CodeFilterRow& row)
{
    // Hands the current list text and the row's list kind to the code-list editor, then replaces
    // the field with whatever text comes back.
    const std::string edited =
        EditCodeList(row.edit->text().toStdString(), row.listKind, m_context, m_ui, this);
    row.edit->setText(ToQString(edited));
}

void TfrmNastaveniAnalyzy::EditCustomEmail()
{
    // Works on m_settings directly and saves on accept. The change is kept even if this dialog is
    // then left with Zpět.
    TfrmCustomEmailSetting dialog(this);
    dialog.LoadFrom(m_settings);
    if (dialog.exec() == QDialog::Accepted) {
        dialog.SaveTo(m_settings);
    }
}

int EditSettings(TAnalyzaNastaveni& settings,
                 bool debtorsMode,
                 bool hideAddressKeys,
                 SessionContext& context,
                 UserInterface& ui,
                 QWidget* parent)
{
    // Runs the dialog modally and maps accept to 0 and any other ending to -1. Apart from the
    // custom e-mail setting, the settings change only on accept.
    TfrmNastaveniAnalyzy dialog(settings, debtorsMode, hideAddressKeys, context, ui, parent);
    return dialog.exec() == QDialog::Accepted ? 0 : -1;
}

} // namespace solvenda
