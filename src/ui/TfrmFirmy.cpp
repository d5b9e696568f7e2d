/*
 * Shows the agenda's address book in a grid and runs the document analysis of the current firm
 * into a right-hand panel. LoadFirms fills the in-memory table through TSeznamFirem. Analyze reads
 * the current row, runs TAnalyzaDokladu and, on success, asks the registered factory or the
 * built-in summary for a widget placed in panDoklady. The analysis and its panel live together:
 * ClosePanel frees both, and it runs before each analysis and in the destructor. OpenFirmPicker
 * drives the dialog modally and keeps its grid layout and sort field between runs.
 */
#include "ui/TfrmFirmy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/SessionContext.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/SeznamFirem.h"
#include "ui/GridView.h"
#include "ui/Help.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmNastaveniAnalyzy.h"

namespace solvenda {

namespace {

// A function-local static holds the one factory shared by every picker; it starts empty, so
// Analyze uses SummaryPanel until SetAnalysisPanel stores one.
TfrmFirmy::AnalysisPanel& PanelFactory()
{
    static TfrmFirmy::AnalysisPanel factory;
    return factory;
}

// Until the single-firm window plugs in: the analysis' counts in plain words.
QWidget* SummaryPanel(TAnalyzaDokladu& analysis, QWidget* parent)
{
    const AnalysisSummary& s = analysis.Summary();
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The firm name is HTML-escaped because the text carries tags; a name containing '<' or '&'
    // would otherwise be read as markup.
    label->setText(QStringLiteral("<b>%1</b><br>Dokladů celkem: %2<br>uhrazeno po splatnosti: %3<br>"
                                  "neuhrazeno po splatnosti: %4<br>uhrazeno ve splatnosti: %5<br>"
                                  "neuhrazeno ve splatnosti: %6<br>nejvíce dnů po splatnosti: %7")
                       .arg(ToQString(analysis.FirmName()).toHtmlEscaped())
                       .arg(s.PocetSuma)
                       .arg(s.UhrPoSplPocet)
                       .arg(s.NeuhrPoSplPocet)
                       .arg(s.UhrVeSplPocet)
                       .arg(s.NeuhrVeSplPocet)
                       .arg(s.MaxDniPoSplat));
    return label;
}

} // namespace

std::string GridLayoutFile(const SessionContext& context, std::string_view prefix)
{
    // Plain concatenation with no separator: for prefix "GF" the result is the settings folder,
    // then GF, the configuration name, the agenda number and ".dat", so the folder text must end
    // with a separator for the file to land inside it.
    return context.SettingsFolder() + std::string(prefix) + context.ConfigName() + context.AgendaNumber() +
           ".dat";
}

void TfrmFirmy::SetAnalysisPanel(AnalysisPanel panel)
{
    // Replaces the factory for all pickers, open ones included; it takes effect at their next
    // Analyze.
    PanelFactory() = std::move(panel);
}

TfrmFirmy::TfrmFirmy(SessionContext& context, UserInterface& ui, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TfrmFirmy"));
    setWindowTitle(QStringLiteral("Analýza firmy"));
    // The table gets the address book's fields before the grid binds its columns to them by field
    // name.
    TSeznamFirem::DefineFields(m_table);
    m_grid = new GridView(m_table,
                          {{"ObchNazev", QStringLiteral("Název - obchodní jméno"), 220, true, {}},
                           {"ObchUlice", QStringLiteral("Ulice - obchodní jméno"), 160, true, {}},
                           {"ObchPsc", QStringLiteral("PSČ"), 60, true, {}},
                           {"ObchMisto", QStringLiteral("Místo - obchodní jméno"), 140, true, {}},
                           {"ObchStat", QStringLiteral("Stát - obchodní jméno"), 110, true, {}},
                           {"ICO", QStringLiteral("IČO"), 80, true, {}},
                           {"DIC", QStringLiteral("DIČ"), 100, true, {}},
                           {"KodPartn", QStringLiteral("Kód partnera"), 90, true, {}},
                           {"Cislo", QStringLiteral("Číslo"), 60, true, {}}},
                          0,
                          this);
    m_grid->setObjectName(QStringLiteral("grAdresar"));
    m_grid->SearchStrip()->setObjectName(QStringLiteral("panAdresarFind"));
    m_grid->SearchEdit()->setObjectName(QStringLiteral("edtAdresarFind"));

    auto makeButton = [this](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        return button;
    };
    m_btnZavrit = makeButton(QStringLiteral("btnZavrit"), QStringLiteral("Zpět"));
    m_btnAnalyzovat = makeButton(QStringLiteral("btnAnalyzovat"), QStringLiteral("Analyzovat"));
    m_btnNastaveni = makeButton(QStringLiteral("btnNastaveni"), QStringLiteral("Nastavení"));
    m_btnRefreshAdr = makeButton(QStringLiteral("btnRefreshAdr"), QStringLiteral("Obnovit seznam firem"));
    m_btnZavritPanel = makeButton(QStringLiteral("btnZavritPanel"), QStringLiteral("Zavřít panel"));
    m_btnZavritPanel->hide();
    auto* bar = new QHBoxLayout;
    for (QPushButton* button : {m_btnZavrit, m_btnAnalyzovat, m_btnNastaveni, m_btnRefreshAdr}) {
        bar->addWidget(button);
    }
    bar->addStretch(1);
    bar->addWidget(m_btnZavritPanel);

    auto* title =
        new QLabel(QStringLiteral("Seznam firem - vyberte firmu a klepněte na tlačítko [Analyzovat]"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* firms = new QWidget(this);
    auto* firmsLayout = new QVBoxLayout(firms);
    firmsLayout->setContentsMargins(0, 0, 0, 0);
    firmsLayout->addWidget(title);
    firmsLayout->addWidget(m_grid, 1);
    m_panDoklady = new QWidget(this);
    m_panDoklady->setObjectName(QStringLiteral("panDoklady"));
    m_panDoklady->setLayout(new QVBoxLayout);
    m_panDoklady->hide();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(firms);
    split->addWidget(m_panDoklady);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    resize(1000, 640);

    AddHelpKey(*this, m_ui, QStringLiteral("analyza.html"));
    connect(m_btnZavrit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAnalyzovat, &QPushButton::clicked, this, &TfrmFirmy::Analyze);
    connect(m_grid, &GridView::rowActivated, this, &TfrmFirmy::Analyze);
    connect(m_btnNastaveni, &QPushButton::clicked, this, &TfrmFirmy::EditAnalysisSettings);
    connect(m_btnRefreshAdr, &QPushButton::clicked, this, &TfrmFirmy::RefreshFirms);
    connect(m_btnZavritPanel, &QPushButton::clicked, this, &TfrmFirmy::ClosePanel);
}

TfrmFirmy::~TfrmFirmy()
{
    ClosePanel();
}

const std::string& TfrmFirmy::FirmListSortField() const
{
    return m_grid->SortField();
}

int TfrmFirmy::LoadFirms(bool useCache)
{
    // The controls are reattached on the error path as well, because the catch does not return;
    // result then stays -1.
    m_table.DisableControls();
    int result = -1;
    try {
        TSeznamFirem list(m_context, m_ui);
        result = list.LoadFirms(useCache, m_table);
    } catch (const std::exception& e) {
        m_ui.HideBusy();
        m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
    }
    m_table.EnableControls();
    return result;
}

void TfrmFirmy::Analyze()
{
    // Any previous analysis and its panel are dropped first, so at most one is held; with an empty
    // table the panel simply stays closed.
    ClosePanel();
    if (m_table.RecordCount() == 0) {
        return;
    }
    m_analysis = std::make_unique<TAnalyzaDokladu>(m_context, m_ui);
    m_analysis->SetFirm(m_table.FieldByName("Cislo").AsInteger(),
                        m_table.FieldByName("ICO").AsString(),
                        m_table.FieldByName("ObchNazev").AsString());
    int result = -1;
    try {
        result = m_analysis->AnalyzeFirm();
    } catch (const std::exception& e) {
        m_ui.HideBusy();
        m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
    }
    // A non-zero result and an exception, which leaves result at -1, both drop the analysis
    // without showing a panel.
    if (result != 0) {
        m_analysis.reset();
        return;
    }
    const AnalysisPanel& factory = PanelFactory();
    // The widget is parented to panDoklady and added to its layout, so ClosePanel's delete removes
    // it from both.
    m_panel = factory ? factory(*m_analysis, m_panDoklady) : SummaryPanel(*m_analysis, m_panDoklady);
    m_panDoklady->layout()->addWidget(m_panel);
    m_panDoklady->show();
    m_btnZavritPanel->show();
}

void TfrmFirmy::ClosePanel()
{
    // The panel is freed before the analysis it was built from, since the factory received a
    // reference to that analysis.
    delete m_panel;
    m_panel = nullptr;
    m_analysis.reset();
    if (m_panDoklady != nullptr) {
        m_panDoklady->hide();
        m_btnZavritPanel->hide();
    }
}

void TfrmFirmy::EditAnalysisSettings()
{
    // Only a zero result reruns the current firm's analysis with the edited settings; any other
    // result leaves the open panel as it is.
    if (EditSettings(m_context.AnalysisSettings(), false, true, m_context, m_ui, this) == 0) {
        Analyze();
    }
}

void TfrmFirmy::RefreshFirms()
{
    // The current firm's Cislo is taken before the reload so Locate can return to the same firm;
    // with an empty table there is nothing to find.
    const bool any = m_table.RecordCount() > 0;
    const std::int64_t cislo = any ? m_table.FieldByName("Cislo").AsInteger() : 0;
    m_grid->hide();
    m_table.DisableControls();
    // False bypasses the cache; the grid stays hidden and detached until after Locate.
    LoadFirms(false);
    if (any) {
        m_table.Locate("Cislo", cislo);
    }
    m_table.EnableControls();
    m_grid->show();
    m_grid->setFocus();
}

int OpenFirmPicker(SessionContext& context, UserInterface& ui, QWidget* parent)
{
    TfrmFirmy picker(context, ui, parent);
    // Any non-zero load result ends the operation with -1 before the window is shown.
    if (picker.LoadFirms(true) != 0) {
        return -1;
    }
    MemTable& firms = picker.mtAdresar();
    firms.SetSortOrder(SortOrder::Ascending);
    // The stored sort field orders the list ascending, and First moves to the top of the sorted
    // list.
    SortByField(*picker.grAdresar(), firms, context.Settings().LastIndexAdresar);
    firms.First();
    const std::string layout = GridLayoutFile(context, "GF");
    LoadGridLayout(*picker.grAdresar(), layout);
    picker.setWindowState(Qt::WindowMaximized);
    picker.grAdresar()->setFocus();
    picker.exec();
    // The layout is saved after the modal loop, whichever button closed it; an empty sort field
    // keeps the previous LastIndexAdresar.
    SaveGridLayout(*picker.grAdresar(), layout);
    if (!picker.FirmListSortField().empty()) {
        context.Settings().LastIndexAdresar = picker.FirmListSortField();
    }
    return 0;
}

} // namespace solvenda
