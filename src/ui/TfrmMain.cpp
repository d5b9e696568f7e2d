/*
 * Runs the program's two-page wizard window. Page 0 shows the module, agenda and year; Další there
 * checks the host's compatibility and access rights before page 1 appears. On page 1 the chosen
 * operation and the close-after option go straight into the session settings. Dokončit runs the
 * chosen operation synchronously, while m_running locks the controls and blocks closing. Reports
 * run with the report settings swapped into the analysis settings' place, the firm analysis opens
 * the firm picker, and CloseProgram saves the settings once, however the window is closed.
 */
#include "ui/TfrmMain.h"

#include <exception>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/PristupPrava.h"
#include "engine/ReportFirem.h"
#include "platform/DateSerial.h"
#include "platform/FilePaths.h"
#include "platform/IniFile.h"
#include "settings/ProgramSettings.h"
#include "ui/FitToWidth.h"
#include "ui/Help.h"
#include "ui/LinkButton.h"
#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmFirmy.h"
#include "ui/TfrmNastaveniAnalyzy.h"
#include "ui/WizardTexts.h"

namespace solvenda {

namespace {

// The start timer fires once, this long after a non-spontaneous show, and brings the window
// forward; any Další click stops it first.
constexpr int kStartTimerMs = 2000;
constexpr std::string_view kSupportEmail = "podpora@solvenda.example";

// The text ends with the contact caption because CheckHostCompatibility appends the contact
// address to it.
const char* const kCompatibilityWarning =
    "Datum vydání aktuálně používané verze Money je vyšší, než tzv. datum kompatibility tohoto doplňku. "
    "Stávající verze doplňku nemusí být kompatibilní s novějšími verzemi Money, což může mít za následek "
    "nepředvídatelné chování celého programu (v krajním případě i poškození databáze).\n\n Doporučujeme Vám "
    "co nejdříve provést upgrade na vyšší verzi doplňku, která je kompatibilní i s novějšími verzemi Money. "
    "Informujte se, prosím, na naší e-mailové adrese, za jakých podmínek můžete vyšší verzi získat."
    "\n\nKontaktní e-mail: ";

// For the time of a report the report settings stand in the place of the analysis settings, so
// whatever reads the current settings reads them; what was changed there meanwhile stays in the
// report settings, and the analysis settings come back, also when the report fails or throws.
class ReportSettingsInPlace
{
public:
    // m_analysis is copied in the initialiser list, before the body overwrites the same settings
    // object.
    explicit ReportSettingsInPlace(SessionContext& context)
        : m_context(context)
        , m_analysis(context.AnalysisSettings())
    {
        m_context.AnalysisSettings() = m_context.ReportSettings();
    }
    ~ReportSettingsInPlace()
    {
        // The current settings go to the report settings first and only then is the copy restored;
        // in the reverse order the report's changes would be lost.
        m_context.ReportSettings() = m_context.AnalysisSettings();
        m_context.AnalysisSettings() = m_analysis;
    }
    // Copying is deleted so that each swap is restored exactly once.
    ReportSettingsInPlace(const ReportSettingsInPlace&) = delete;
    ReportSettingsInPlace& operator=(const ReportSettingsInPlace&) = delete;

private:
    SessionContext& m_context;
    TAnalyzaNastaveni m_analysis;
};

QLabel* BoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* WrappedLabel(const QString& richText, QWidget* parent)
{
    auto* label = new QLabel(richText, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

void CheckHostCompatibility(const std::string& dataRoot, UserInterface& ui)
{
    std::string build;
    try {
        // Any exception while reading data.ini skips the check silently; otherwise the ProgBuild
        // value, empty by default, decides.
        build = IniFile(std::filesystem::path(dataRoot) / "data.ini").ReadString("Version", "ProgBuild", "");
    } catch (const std::exception&) {
        return;
    }
    // Only a build after the compatibility date warns; the user is told, but the wizard goes on.
    if (IsBuildAfterCompatibilityDate(build)) {
        ui.ShowMessage(std::string(kCompatibilityWarning) + std::string(kSupportEmail),
                       MessageIcon::Warning,
                       MessageButtons::Ok);
    }
}

TfrmMain::TfrmMain(SessionContext& context, QtUserInterface& ui)
    : QWidget(nullptr,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("Solvenda"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    // The page order fixes the indexes used everywhere: 0 is the welcome page and 1 the choice
    // page, the only two ShowPage accepts.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(CreateWelcomePage());
    m_pages->addWidget(CreateChoicePage());

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("panBottom"));
    bottom->setFrameShape(QFrame::NoFrame);
    bottom->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 8, 8, 8);
    auto makeButton = [bottom](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, bottom);
        button->setObjectName(name);
        button->setMinimumSize(75, 25);
        return button;
    };
    m_btnPrerusit = makeButton(QStringLiteral("btnPrerusit"), QStringLiteral("Přerušit"));
    m_btnZpet = makeButton(QStringLiteral("btnZpet"), QStringLiteral("< Zpět"));
    m_btnDalsi = makeButton(QStringLiteral("btnDalsi"), QStringLiteral("Další >"));
    m_btnZavrit = makeButton(QStringLiteral("btnZavrit"), QStringLiteral("Zavřít"));
    m_btnDalsi->setDefault(true);
    m_btnPrerusit->hide();
    buttons->addWidget(m_btnPrerusit);
    buttons->addStretch(1);
    buttons->addWidget(m_btnZpet);
    buttons->addWidget(m_btnDalsi);
    buttons->addSpacing(8);
    buttons->addWidget(m_btnZavrit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(bottom);

    connect(m_btnDalsi, &QPushButton::clicked, this, &TfrmMain::OnDalsi);
    connect(m_btnZpet, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(m_btnZavrit, &QPushButton::clicked, this, &TfrmMain::CloseProgram);
    connect(m_btnPrerusit, &QPushButton::clicked, this, [this] { m_context.SetInterruptRequested(true); });
    // Each option writes its code only when it becomes checked; the others' unchecking is ignored,
    // so the stored code is always the checked option's.
    connect(m_rbAnalyzaFirmy, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_context.Settings().TypSestavy = kOperationAnalyzaFirmy;
        }
    });
    connect(m_rbReportMoralka, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_context.Settings().TypSestavy = kOperationReportMoralka;
        }
    });
    connect(m_rbReportDluznici, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_context.Settings().TypSestavy = kOperationReportDluznici;
        }
    });
    // The flag goes into the settings at once, so CloseProgram saves it whether or not an
    // operation ran.
    connect(m_chckZavritOkno, &QCheckBox::toggled, this, [this](bool on) {
        m_context.Settings().ZavritOkno = on;
    });
    connect(m_lblNastaveniReportuDluznici, &QPushButton::clicked, this, [this] { EditReportSettings(true); });
    connect(m_lblNastaveniReportu, &QPushButton::clicked, this, [this] { EditReportSettings(false); });

    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(kStartTimerMs);
    connect(&m_startTimer, &QTimer::timeout, this, &TfrmMain::BringToFront);

    AddHelpKey(*this, m_ui, QStringLiteral("index.html"));
    // This runs after the toggled connections exist, so checking the stored option also writes it
    // back; an unknown TypSestavy selects the debtors report and is stored as
    // kOperationReportDluznici.
    SelectStoredOperation();
    // The progress bar and the interrupt button keep their place while hidden, so the page does
    // not jump when an operation starts; the window is as tall as its texts need.
    for (QWidget* control : {static_cast<QWidget*>(m_pbMain), static_cast<QWidget*>(m_btnPrerusit)}) {
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
    FitToWidth(*this, 580);
    ShowPage(0);
}

TfrmMain::~TfrmMain() = default;

QWidget* TfrmMain::CreateWelcomePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsVitejte"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* strip = new QLabel(page);
    strip->setObjectName(QStringLiteral("imgStrip"));
    strip->setFixedWidth(154);
    strip->setPixmap(ProgramPicture(QStringLiteral("strip.png")));
    strip->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    strip->setScaledContents(true);
    strip->setAccessibleName(QStringLiteral("Obrázek"));
    layout->addWidget(strip);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(16, 16, 16, 12);
    text->setSpacing(10);
    auto* title = new QHBoxLayout;
    QLabel* name = BoldLabel(QStringLiteral("Solvenda"), page);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    name->setFont(big);
    title->addWidget(name);
    title->addWidget(new QLabel(QStringLiteral("(zásuvný modul pro Money S3)"), page), 1, Qt::AlignBottom);
    text->addLayout(title);
    text->addWidget(WrappedLabel(
        QStringLiteral(
            "Pomocí tohoto externího modulu Money můžete okamžitě zjistit aktuální <b>dlužníky</b>, "
            "jedním kliknutím hromadně <b>odeslat upomínky</b> a rychlým způsobem analyzovat "
            "platební morálku vašich odběratelů."),
        page));
    text->addWidget(
        WrappedLabel(QStringLiteral("Chcete-li pokračovat, klepněte myší na tlačítko [Další]"), page));
    text->addStretch(1);

    auto* table = new QFrame(page);
    table->setObjectName(QStringLiteral("panInfo"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Verze modulu:"), ToQString(kModuleVersion)},
        {QStringLiteral("Agenda:"), ToQString(m_context.AgendaFirmName())},
        {QStringLiteral("Účetní rok:"), ToQString(m_context.CurrentYearNumber())},
    };
    int row = 0;
    for (const auto& [caption, value] : rows) {
        // Rows alternate two shades by index: rows 0 and 2 get #eeeeee and row 1 gets #f8f8f8.
        const QString colour = row % 2 == 0 ? QStringLiteral("#eeeeee") : QStringLiteral("#f8f8f8");
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QLabel(column == 0 ? caption : value, table);
            cell->setStyleSheet(QStringLiteral("background: %1; padding: 3px 6px;").arg(colour));
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(cell, row, column);
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    text->addWidget(table);
    layout->addLayout(text, 1);
    return page;
}

QWidget*
TfrmMain::CreateBand(QRadioButton* option, const QString& icon, const QString& description, LinkButton* link)
{
    auto* band = new QFrame(this);
    band->setFrameShape(QFrame::StyledPanel);
    // The selector matches the object name set next, e.g. rbReportDluzniciBand, so only the band
    // frame itself is styled and not the labels inside it, which are QFrames too.
    band->setStyleSheet(QStringLiteral("QFrame#%1 { background: #f4f6fb; border: 1px solid #d8dde8; }")
                            .arg(option->objectName() + QStringLiteral("Band")));
    band->setObjectName(option->objectName() + QStringLiteral("Band"));
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* picture = new QLabel(band);
    picture->setPixmap(ProgramPicture(icon));
    picture->setFixedSize(36, 36);
    picture->setScaledContents(true);
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QFont bold = option->font();
    bold.setBold(true);
    option->setFont(bold);
    text->addWidget(option);
    QLabel* label = WrappedLabel(description, band);
    // The accessible description is the description text with its bold tags removed, so screen
    // readers get it without those tags.
    option->setAccessibleDescription(
        label->text().remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")));
    text->addWidget(label);
    if (link != nullptr) {
        text->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addLayout(text, 1);
    return band;
}

QWidget* TfrmMain::CreateChoicePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsFinal"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 6);
    layout->setSpacing(6);
    QLabel* heading =
        BoldLabel(QStringLiteral("Vyberte požadovanou operaci a klepněte na tlačítko [Dokončit]"), page);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    m_rbReportDluznici = new QRadioButton(QStringLiteral("zobrazit aktuální dlužníky"), page);
    m_rbReportDluznici->setObjectName(QStringLiteral("rbReportDluznici"));
    m_rbReportMoralka = new QRadioButton(
        QStringLiteral("vypsat odběratele, kteří hradili nebo dosud neuhradili po splatnosti"), page);
    m_rbReportMoralka->setObjectName(QStringLiteral("rbReportMoralka"));
    m_rbAnalyzaFirmy = new QRadioButton(QStringLiteral("analyzovat konkrétní firmu"), page);
    m_rbAnalyzaFirmy->setObjectName(QStringLiteral("rbAnalyzaFirmy"));
    // The group keeps the three options exclusive even though each sits in its own band frame with
    // a different parent.
    auto* group = new QButtonGroup(page);
    group->addButton(m_rbReportDluznici);
    group->addButton(m_rbReportMoralka);
    group->addButton(m_rbAnalyzaFirmy);

    m_lblNastaveniReportuDluznici = new LinkButton(QStringLiteral("klepnutím zde."), page);
    m_lblNastaveniReportuDluznici->setObjectName(QStringLiteral("lblNastaveniReportuDluznici"));
    m_lblNastaveniReportuDluznici->setAccessibleName(QStringLiteral("Nastavit filtr reportu dlužníků"));
    m_lblNastaveniReportu = new LinkButton(QStringLiteral("klepnutím zde."), page);
    m_lblNastaveniReportu->setObjectName(QStringLiteral("lblNastaveniReportu"));
    m_lblNastaveniReportu->setAccessibleName(QStringLiteral("Nastavit filtr reportu platební morálky"));

    layout->addWidget(CreateBand(
        m_rbReportDluznici,
        QStringLiteral("dluznici.png"),
        QStringLiteral(
            "Report dosud neuhrazených dokladů sumovaný dle firem. Sestavu je možné třídit podle "
            "celkové zbývající částky k úhradě a rychle tak zjistit největší dlužníky. Modul obsahuje "
            "aparát na <b>hromadné odesílání e-mailových upomínek</b> a analytickou funkci na "
            "hodnocení platební morálky. Nastavit filtr můžete"),
        m_lblNastaveniReportuDluznici));
    layout->addWidget(CreateBand(
        m_rbReportMoralka,
        QStringLiteral("moralka.png"),
        QStringLiteral(
            "Zobrazí všechny odběratele, kteří měli v minulosti problém s úhradou v termínu splatnosti "
            "nebo jsou aktuálně evidováni jako dlužníci. Nastavit filtr můžete"),
        m_lblNastaveniReportu));
    layout->addWidget(CreateBand(
        m_rbAnalyzaFirmy,
        QStringLiteral("analyza.png"),
        QStringLiteral("Detailně analyzuje vybranou firmu z adresáře. Přehled obsahuje pohled do historie "
                       "(uhrazené doklady ve splatnosti a po splatnosti) a také aktuální stav neuhrazených "
                       "dokladů (ve splatnosti i po splatnosti)."),
        nullptr));
    layout->addStretch(1);

    m_pbMain = new QProgressBar(page);
    m_pbMain->setObjectName(QStringLiteral("pbMain"));
    m_pbMain->setRange(0, 100);
    m_pbMain->setTextVisible(false);
    m_pbMain->setAccessibleName(QStringLiteral("Průběh operace"));
    m_pbMain->hide();
    layout->addWidget(m_pbMain);
    auto* statusLine = new QHBoxLayout;
    m_lblStatus = new QLabel(page);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);
    m_chckZavritOkno = new QCheckBox(QStringLiteral("po skončení zavřít"), page);
    m_chckZavritOkno->setObjectName(QStringLiteral("chckZavritOkno"));
    statusLine->addWidget(m_lblStatus, 1);
    statusLine->addWidget(m_chckZavritOkno);
    layout->addLayout(statusLine);
    return page;
}

void TfrmMain::SelectStoredOperation()
{
    switch (m_context.Settings().TypSestavy) {
    case kOperationAnalyzaFirmy:
        m_rbAnalyzaFirmy->setChecked(true);
        break;
    case kOperationReportMoralka:
        m_rbReportMoralka->setChecked(true);
        break;
    // Any other stored value falls back to the debtors report.
    default:
        m_rbReportDluznici->setChecked(true);
        break;
    }
    m_chckZavritOkno->setChecked(m_context.Settings().ZavritOkno);
}

void TfrmMain::ShowPage(int index)
{
    // Any index other than 0 or 1 is ignored and leaves the page unchanged.
    if (index != 0 && index != 1) {
        return;
    }
    // All three buttons are re-enabled on each page change; Zpět is then disabled again on page 0,
    // where there is nothing to go back to.
    m_btnZavrit->setEnabled(true);
    m_btnDalsi->setEnabled(true);
    m_btnZpet->setEnabled(true);
    m_btnDalsi->setText(QStringLiteral("Další >"));
    if (index == 0) {
        m_btnZpet->setEnabled(false);
    } else {
        // Going to page 1 hides the progress parts and resets the status text, replacing a result
        // message from an earlier run.
        m_btnPrerusit->hide();
        m_pbMain->hide();
        m_btnDalsi->setText(QStringLiteral("Dokončit"));
        m_lblStatus->setText(QStringLiteral("Klepnutím na tlačítko [Dokončit] zahájíte zpracování sestavy."));
    }
    m_pages->setCurrentIndex(index);
    m_btnDalsi->setFocus();
}

int TfrmMain::CurrentPage() const
{
    return m_pages->currentIndex();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring from minimised; only
    // shows that the program requests start the timer.
    if (!event->spontaneous()) {
        m_startTimer.start();
    }
}

void TfrmMain::BringToFront()
{
    // Stay-on-top for a moment brings the window in front of the host's window without taking
    // the focus from it.
    QCoreApplication::processEvents();
    // Changing window flags hides the window, which is why show is called after each flag change;
    // the attribute keeps both shows from taking the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    QCoreApplication::processEvents();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void TfrmMain::OnDalsi()
{
    // Any click cancels a pending bring-to-front, so the window is not pulled forward after the
    // user has moved on.
    m_startTimer.stop();
    if (m_running) {
        return;
    }
    if (CurrentPage() == 0) {
        CheckHostCompatibility(m_context.DataRoot(), m_ui);
        // Page 1 opens only when AccessStep returns true; an exception shows its text followed by
        // a general error, and the wizard stays on page 0.
        bool granted = false;
        try {
            TPristupPrava access(m_context, m_ui);
            granted = AccessStep(access, m_ui);
        } catch (const std::exception& e) {
            m_ui.HideBusy();
            m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
            m_ui.ShowMessage(
                "Při načítání přístupových práv došlo k chybě.", MessageIcon::Error, MessageButtons::Ok);
        }
        if (granted) {
            ShowPage(1);
        }
        return;
    }
    RunChosenOperation();
}

void TfrmMain::SetRunning(bool running)
{
    // m_running also makes OnDalsi ignore clicks and closeEvent refuse to close until
    // SetRunning(false).
    m_running = running;
    m_btnDalsi->setEnabled(!running);
    m_btnZpet->setEnabled(!running);
    m_btnZavrit->setEnabled(!running);
    m_btnPrerusit->setVisible(running);
    m_pbMain->setVisible(running);
    for (QWidget* control : {static_cast<QWidget*>(m_rbReportDluznici),
                             static_cast<QWidget*>(m_rbReportMoralka),
                             static_cast<QWidget*>(m_rbAnalyzaFirmy),
                             static_cast<QWidget*>(m_lblNastaveniReportuDluznici),
                             static_cast<QWidget*>(m_lblNastaveniReportu)}) {
        control->setEnabled(!running);
    }
}

void TfrmMain::RunChosenOperation()
{
    SetRunning(true);
    // The flag is cleared before each run, so a Přerušit from an earlier run cannot stop this one;
    // it takes effect only where the operation reads it.
    m_context.SetInterruptRequested(false);
    m_pbMain->setRange(0, 100);
    m_pbMain->setValue(0);
    m_lblStatus->setText(QStringLiteral("Prosím čekejte..."));
    m_btnPrerusit->setFocus();
    const int result = RunOperation();
    // 0 is success; any other value, whether an error or an interruption, gets the same message.
    m_lblStatus->setText(result == 0
                             ? QStringLiteral("Dokončeno.")
                             : QStringLiteral("Došlo k chybě nebo byla operace přerušena uživatelem."));
    SetRunning(false);
    m_btnDalsi->setFocus();
    // A successful run with the close-after option closes the window, which saves the settings; a
    // failed run keeps it open.
    if (result == 0 && m_context.Settings().ZavritOkno) {
        CloseProgram();
    }
}

int TfrmMain::RunOperation()
{
    // The status label and progress bar are attached only for the run and detached afterwards,
    // after an exception too, because the catch does not rethrow.
    m_ui.AttachProgress(m_lblStatus, m_pbMain);
    int result = -1;
    try {
        const int operation = m_context.Settings().TypSestavy;
        // TypSestavy is read when the run starts; kOperationAnalyzaFirmy opens the firm picker and
        // every other code is treated as a report.
        result = operation == kOperationAnalyzaFirmy ? RunFirmPicker() : RunReport(operation);
    } catch (const std::exception& e) {
        // Nothing may pass a window's handler: a failure the core did not report is shown here.
        m_ui.HideBusy();
        m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
        result = -1;
    }
    m_ui.AttachProgress(nullptr, nullptr);
    return result;
}

int TfrmMain::RunReport(int operation)
{
    // The guard spans both Build and the report window, so both see the report settings as the
    // current analysis settings; its destructor restores them on return or throw.
    ReportSettingsInPlace inPlace(m_context);
    TReportFirem report(m_context, m_ui);
    // Only kOperationReportDluznici builds the debtors report; any other code here builds the
    // payment-morality report.
    const ReportKind kind =
        operation == kOperationReportDluznici ? ReportKind::Debtors : ReportKind::PaymentMorality;
    int result = report.Build(kind, m_ui);
    // The report window runs only after a successful build and only if one is set; otherwise the
    // build result is returned.
    if (result == 0 && m_reportWindow) {
        result = m_reportWindow(report);
    }
    return result;
}

int TfrmMain::RunFirmPicker()
{
    return OpenFirmPicker(m_context, m_ui, this);
}

void TfrmMain::EditReportSettings(bool debtorsMode)
{
    try {
        // The report settings are edited directly, and the dialog's result is not used.
        EditSettings(m_context.ReportSettings(), debtorsMode, false, m_context, m_ui, this);
    } catch (const std::exception& e) {
        m_ui.HideBusy();
        m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
    }
}

void TfrmMain::CloseProgram()
{
    // m_closed makes the save happen once, whether the call comes from Zavřít, from the
    // close-after option or from closeEvent.
    if (m_closed) {
        return;
    }
    m_startTimer.stop();
    std::string error;
    // A failed save is reported but does not stop the window from closing.
    if (SaveSettings(m_context.SettingsFile(), m_context.Settings(), error) != 0) {
        m_ui.ShowMessage(error, MessageIcon::Error, MessageButtons::Ok);
    }
    m_closed = true;
    // close() sends a closeEvent, which accepts it without a second save because m_closed is
    // already set.
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A close request from the title bar during an operation is ignored, so the window stays up.
    if (m_running) {
        // The operation returns first; its window is still open.
        event->ignore();
        return;
    }
    if (!m_closed) {
        CloseProgram();
    }
    event->accept();
}

} // namespace solvenda
