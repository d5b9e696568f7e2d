/*
 * Shows a firm report's results: a grid of firms above a grid of their documents, a toolbar, a
 * legend and a side panel that can hold one firm's detailed analysis. The window works directly on
 * the two MemTables returned by TReportFirem. ShowDocuments ties the documents to the current firm
 * with a master link (firm ID to document ParentID), and HideDocuments removes it and suspends the
 * documents' notifications. Context-menu actions edit rows in place and store exclusion flags and
 * remarks through the discard and remark list builders. ShowReportWindow runs the sequence:
 * construct, Prepare (sorting and grid layouts), exec, then SaveLayouts and store the sort fields
 * in the program settings.
 */
#include "ui/TfrmReport.h"

#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/ReportFirem.h"
#include "lists/DiscardDokladBuilder.h"
#include "lists/DiscardEmailBuilder.h"
#include "lists/ListText.h"
#include "lists/RemarkBuilder.h"
#include "platform/Encoding.h"
#include "platform/Helpers.h"
#include "ui/GridView.h"
#include "ui/Help.h"
#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmDiscardEmailBuilder.h"
#include "ui/TfrmDoklady.h"
#include "ui/TfrmExcelExporter.h"
#include "ui/TfrmFirmy.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmRemarkBuilder.h"
#include "workbook/ExcelExporter.h"

namespace solvenda {

namespace {

namespace rf = reportfirms;
namespace rd = reportdocuments;

// The icon file names are shared by the grids' icon columns and the legend rows, so both show the
// same picture.
const QString kEmailIcon = QStringLiteral("email_vyrazen.png");
const QString kDokladIcon = QStringLiteral("doklad_vyrazen.png");
const QString kRemarkIcon = QStringLiteral("poznamka.png");
// The text colour the documents grid uses for rows picked by the colour rule in
// CreateDocumentArea.
const QColor kTextGreen(0, 128, 0);

// SendReminders shows this message in debtors mode.
constexpr const char* kNotAvailable = "Tato funkce zatím není k dispozici.";

// Both sides go through UpperCaseCz, so field names match regardless of case. An empty names list
// gives false.
bool IsOneOf(std::string_view field, std::initializer_list<std::string_view> names)
{
    const std::string upper = UpperCaseCz(field);
    return std::any_of(
        names.begin(), names.end(), [&](std::string_view name) { return UpperCaseCz(name) == upper; });
}

// A text column: the flag that IconColumn sets to false is true here and the icon is empty. A zero
// width and an empty title are passed on unchanged.
GridColumn Column(std::string_view field, const char* title = "", int width = 0)
{
    return {std::string(field), QString::fromUtf8(title), width, true, {}};
}

// Icon columns get a fixed width of 19 and no text flag, and they carry the picture drawn in their
// cells.
GridColumn IconColumn(std::string_view field, const QString& icon, const char* title)
{
    return {std::string(field), QString::fromUtf8(title), 19, false, icon};
}

QPushButton* ToolButton(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Turning off auto-default keeps Enter in the window, for example in a grid's search edit,
    // from pressing a toolbar button.
    button->setAutoDefault(false);
    return button;
}

// A vertical sunken line that separates groups of toolbar buttons.
QFrame* Bevel(QWidget* parent)
{
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

// A bold, empty label; the constructor or the caller sets its text later.
QLabel* Title(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Splits at ";" outside double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitQuoted(std::string_view text)
{
    // Worked example: a;"b;c";d gives "a", "b;c" and "d". An empty text gives one empty piece, a
    // trailing ";" gives an empty last piece, and an unclosed quote keeps every later ";" inside
    // the last piece.
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            // The string is cleared after the move because a moved-from string is only guaranteed
            // to be valid, not empty.
            pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The final push runs after every loop, so the result always has at least one piece, even when
    // it is empty.
    pieces.push_back(std::move(piece));
    return pieces;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The length check rejects a text shorter than the prefix. Otherwise only the first
    // prefix.size() bytes are compared, case-insensitively.
    return text.size() >= prefix.size() && UpperCaseCz(text.substr(0, prefix.size())) == UpperCaseCz(prefix);
}

} // namespace

std::vector<std::string> WebAddresses(std::string_view internet, std::vector<std::string>* refused)
{
    std::vector<std::string> addresses;
    for (std::string& piece : SplitQuoted(RemoveBlanks(internet))) {
        if (piece.empty()) {
            continue;
        }
        if (StartsWithNoCase(piece, "http://") || StartsWithNoCase(piece, "https://")) {
            addresses.push_back(piece);
            continue;
        }
        // A scheme of another kind ("file:", "ftp:", "javascript:"), a drive letter or a path is
        // never handed to the system's opener.
        const std::size_t colon = piece.find(':');
        const std::size_t slash = piece.find_first_of("/\\");
        // A colon before the first slash counts as a scheme. "C:" (colon at 1, no slash) and
        // "file:c" are refused, while "a.cz/x:y" (slash at 4, colon at 6) is not.
        const bool otherScheme = colon != std::string::npos && (slash == std::string::npos || colon < slash);
        const bool path = piece.front() == '/' || piece.front() == '\\' || piece.front() == '.' ||
                          piece.front() == '~' || piece.find('\\') != std::string::npos;
        if (otherScheme || path) {
            if (refused != nullptr) {
                refused->push_back(piece);
            }
            continue;
        }
        // A bare host with no scheme is opened as a plain http address.
        addresses.push_back("http://" + piece);
    }
    return addresses;
}

SortOrder FirmSortOrder(std::string_view field)
{
    // The three listed fields sort descending. Any other field, including an empty or unknown
    // name, sorts ascending.
    return IsOneOf(field, {rf::kNejDnuPoSpl, rf::kPrumerDnuPoSpl, rf::kZbyvaUhrPoSpl}) ? SortOrder::Descending
                                                                                       : SortOrder::Ascending;
}

SortOrder DocumentSortOrder(std::string_view field)
{
    // The same rule for the documents grid: the three listed fields sort descending and all others
    // ascending.
    return IsOneOf(field, {rd::kDnuPoSpl, rd::kZbyvaUhr, rd::kCenaCelkem}) ? SortOrder::Descending
                                                                           : SortOrder::Ascending;
}

TfrmReport::TfrmReport(SessionContext& context, UserInterface& ui, TReportFirem& report, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_ui(ui)
    , m_report(report)
{
    setObjectName(QStringLiteral("TfrmReport"));
    setWindowTitle(QStringLiteral("Report"));

    // The right-hand side panel that AnalyzeFirm fills with a firm's analysis. Its layout is
    // created here so AnalyzeFirm can add to layout(). It starts hidden.
    m_panDoklady = new QWidget(this);
    m_panDoklady->setObjectName(QStringLiteral("panDoklady"));
    auto* sideLayout = new QVBoxLayout(m_panDoklady);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_panDoklady->hide();

    auto* panFirmy = new QWidget(this);
    panFirmy->setObjectName(QStringLiteral("panFirmy"));
    auto* main = new QVBoxLayout(panFirmy);
    main->setContentsMargins(0, 0, 0, 0);
    // Firms sit above documents. Children cannot collapse, so neither grid can be dragged down to
    // nothing. The equal stretch splits extra height evenly.
    m_split = new QSplitter(Qt::Vertical, panFirmy);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(CreateFirmArea());
    m_split->addWidget(CreateDocumentArea());
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    main->addWidget(m_split, 1);

    // The report takes the left side and the analysis panel the right, growing in a 3:2 ratio.
    m_sideSplit = new QSplitter(Qt::Horizontal, this);
    m_sideSplit->addWidget(panFirmy);
    m_sideSplit->addWidget(m_panDoklady);
    m_sideSplit->setStretchFactor(0, 3);
    m_sideSplit->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(CreateToolbar());
    layout->addWidget(m_sideSplit, 1);
    layout->addWidget(CreateLegend());
    // CreateMenus must come after CreateFirmArea because it adds the remove action to m_grAdresar.
    CreateMenus();
    resize(1200, 760);

    // Titles, colours and the visibility of the emailing and help buttons are set only now, after
    // the Create functions have made those widgets. Emailing, help and their bevels appear only in
    // debtors mode.
    const bool debtors = m_report.Kind() == ReportKind::Debtors;
    m_lblSeznamFiremNadpis->setText(debtors
                                        ? QStringLiteral("Seznam dlužníků")
                                        : QStringLiteral("Odběratelé, kteří hradili nebo dosud neuhradili po "
                                                         "splatnosti"));
    m_lblSeznamDokladuFirem->setText(debtors ? QStringLiteral("Seznam neuhrazených dokladů firmy")
                                             : QStringLiteral("Seznam dokladů firmy"));
    const QString colour =
        debtors ? QStringLiteral("color: rgb(128, 128, 128);") : QStringLiteral("color: rgb(0, 128, 0);");
    for (QLabel* title : {m_lblSeznamFiremNadpis, m_lblSeznamDokladuFirem, m_lblNazevFirmyDoklady}) {
        title->setStyleSheet(colour);
    }
    for (QWidget* widget : {static_cast<QWidget*>(m_btnEmailing),
                            static_cast<QWidget*>(m_btnHelp),
                            m_bevelEmailing,
                            m_bevelHelp}) {
        widget->setVisible(debtors);
    }
    AddHelpKey(*this, m_ui, QStringLiteral("report.html"));
}

TfrmReport::~TfrmReport()
{
    // Hidden while the whole window still exists: QDialog's destructor would hide it otherwise, and
    // the grids' headers would then call the footer's placement on a window half destroyed.
    hide();
    // The analysis window and its analysis are deleted here, in that order, while the window's
    // members still exist.
    ClosePanel();
    // The report's datasets outlive the window: they must not keep the detail link, the grids or
    // suspended notifications.
    if (m_documentsSuspended) {
        m_report.ReportDocuments().EnableControls();
    }
    m_report.ReportDocuments().ClearMasterLink();
}

QWidget* TfrmReport::CreateToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("panBtn"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 4);
    m_btnZavrit = ToolButton("btnZavrit", "Zpět", bar);
    m_btnAnalyzovat = ToolButton("btnAnalyzovat", "Detailně analyzovat", bar);
    m_btnVisibleDoklady = ToolButton("btnVisibleDoklady", "Skrýt doklady", bar);
    m_btnExcel = ToolButton("btnExcel", "Do Excelu", bar);
    m_btnEmailing = ToolButton("btnEmailing", "Hromadné odeslání upomínek", bar);
    m_btnHelp = ToolButton("btnHelp", "Nápověda", bar);
    m_btnZavritPanel = ToolButton("btnZavritPanel", "Zavřít panel", bar);
    // The close-panel button stays hidden until AnalyzeFirm shows a panel, and ClosePanel hides it
    // again.
    m_btnZavritPanel->hide();
    // These two bevels are kept as members so the constructor can hide them together with the
    // emailing and help buttons. The other bevels are not referenced again.
    m_bevelEmailing = Bevel(bar);
    m_bevelHelp = Bevel(bar);
    layout->addWidget(m_btnZavrit);
    layout->addWidget(Bevel(bar));
    layout->addWidget(m_btnAnalyzovat);
    layout->addWidget(m_btnVisibleDoklady);
    layout->addWidget(Bevel(bar));
    layout->addWidget(m_btnExcel);
    layout->addWidget(m_bevelEmailing);
    layout->addWidget(m_btnEmailing);
    layout->addWidget(m_bevelHelp);
    layout->addWidget(m_btnHelp);
    // The stretch pushes "Zavřít panel" to the right end of the bar.
    layout->addStretch(1);
    layout->addWidget(m_btnZavritPanel);
    // Zpět accepts the dialog. ShowReportWindow ignores exec's result and saves layouts and sort
    // fields in any case.
    connect(m_btnZavrit, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnAnalyzovat, &QPushButton::clicked, this, &TfrmReport::AnalyzeFirm);
    connect(m_btnVisibleDoklady, &QPushButton::clicked, this, &TfrmReport::ToggleDocuments);
    connect(m_btnExcel, &QPushButton::clicked, this, &TfrmReport::ExportToExcel);
    connect(m_btnEmailing, &QPushButton::clicked, this, &TfrmReport::SendReminders);
    connect(
        m_btnHelp, &QPushButton::clicked, this, [this] { OpenHelp(m_ui, QStringLiteral("report.html")); });
    connect(m_btnZavritPanel, &QPushButton::clicked, this, &TfrmReport::ClosePanel);
    return bar;
}

QWidget* TfrmReport::CreateFirmArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_lblSeznamFiremNadpis = Title("lblSeznamFiremNadpis", area);
    layout->addWidget(m_lblSeznamFiremNadpis);
    m_grAdresar = new GridView(m_report.ReportFirms(),
                               {IconColumn(rf::kDiscardEmail, kEmailIcon, "Vyřazený e-mail"),
                                Column(rf::kZbyvaUhrPoSpl, "Zbývá uhradit celkem", 130),
                                Column(rf::kNazevFirmy, "Název firmy", 240),
                                Column(rf::kNejDnuPoSpl, "Dnů po splat. (max.)"),
                                Column(rf::kPrumerDnuPoSpl, "Průměr. dnů po spl."),
                                Column(rf::kICO, "IČO"),
                                Column(rf::kCisloFirmy, "Číslo firmy"),
                                Column(rf::kEmail, "E-mail", 180),
                                Column(rf::kTelefon),
                                Column(rf::kMobil),
                                Column(rf::kInternet, "", 140),
                                Column(rf::kStat, "Stát"),
                                Column(rf::kStrediska, "Střediska"),
                                Column(rf::kZakazky, "Zakázky"),
                                Column(rf::kCinnosti, "Činnosti")},
                               1,
                               area);
    m_grAdresar->setObjectName(QStringLiteral("grAdresar"));
    m_grAdresar->SearchStrip()->setObjectName(QStringLiteral("panAdresarFind"));
    m_grAdresar->SearchEdit()->setObjectName(QStringLiteral("edtAdresarFind"));
    // GridView gets FirmSortOrder as its direction rule, the same rule Prepare applies to the
    // stored sort field.
    m_grAdresar->SetSortDirectionRule([](const std::string& field) { return FirmSortOrder(field); });
    layout->addWidget(m_grAdresar, 1);

    // The footer row: the report total under the column "Zbývá uhradit celkem", wherever it is.
    auto* footer = new QWidget(area);
    footer->setObjectName(QStringLiteral("panFooter"));
    // The footer is one text line high plus 8 pixels.
    footer->setFixedHeight(m_grAdresar->fontMetrics().height() + 8);
    footer->setAutoFillBackground(true);
    m_lblFooter = new QLabel(footer);
    m_lblFooter->setObjectName(QStringLiteral("lblFooter"));
    m_lblFooter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = m_lblFooter->font();
    bold.setBold(true);
    m_lblFooter->setFont(bold);
    // The label's x is the section's position in the viewport, plus the viewport's offset in the
    // view, plus the view's offset in the grid. Example: section at 150, viewport at 2, view at 0
    // gives x 152 at the section's width. A hidden column hides the total as well.
    auto place = [this, footer] {
        QHeaderView* header = m_grAdresar->Header();
        const int column = m_grAdresar->Model().ColumnOfField(rf::kZbyvaUhrPoSpl);
        const int x = header->sectionViewportPosition(column) + m_grAdresar->View()->viewport()->x() +
                      m_grAdresar->View()->x();
        m_lblFooter->setGeometry(x, 0, header->sectionSize(column), footer->height());
        m_lblFooter->setVisible(!header->isSectionHidden(column));
    };
    QHeaderView* header = m_grAdresar->Header();
    // The label is placed again whenever a section is resized or moved, the header geometry
    // changes or the grid scrolls sideways. The footer is the receiver, so these connections end
    // when the footer is destroyed.
    connect(header, &QHeaderView::sectionResized, footer, place);
    connect(header, &QHeaderView::sectionMoved, footer, place);
    connect(header, &QHeaderView::geometriesChanged, footer, place);
    connect(m_grAdresar->View()->horizontalScrollBar(), &QScrollBar::valueChanged, footer, place);
    layout->addWidget(footer);

    connect(m_grAdresar->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu opens at the click point, mapped from viewport coordinates to global ones.
        m_firmMenu->exec(m_grAdresar->View()->viewport()->mapToGlobal(at));
    });
    m_grAdresar->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The firm name above the documents follows both moving the current row and rereading the
    // rows.
    connect(&m_grAdresar->Model(), &MemTableModel::currentRowMoved, this, [this] { RefreshFirmName(); });
    connect(&m_grAdresar->Model(), &MemTableModel::rowsReread, this, [this] { RefreshFirmName(); });
    return area;
}

QWidget* TfrmReport::CreateDocumentArea()
{
    m_panDokladyFirem = new QWidget(this);
    m_panDokladyFirem->setObjectName(QStringLiteral("panDokladyFirem"));
    auto* layout = new QVBoxLayout(m_panDokladyFirem);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* titles = new QHBoxLayout;
    titles->setSpacing(4);
    m_lblSeznamDokladuFirem = Title("lblSeznamDokladuFirem", m_panDokladyFirem);
    m_lblNazevFirmyDoklady = Title("lblNazevFirmyDoklady", m_panDokladyFirem);
    titles->addWidget(m_lblSeznamDokladuFirem);
    titles->addWidget(m_lblNazevFirmyDoklady);
    titles->addStretch(1);
    layout->addLayout(titles);
    m_grDokladyFirem = new GridView(m_report.ReportDocuments(),
                                    {IconColumn(rd::kDiscardDoklad, kDokladIcon, "Vyřazený doklad"),
                                     IconColumn(rd::kIsRemark, kRemarkIcon, "Poznámka"),
                                     Column(rd::kZbyvaUhr, "Zbývá uhr.", 100),
                                     Column(rd::kDoklad, "", 90),
                                     Column(rd::kVystaveno, "", 69),
                                     Column(rd::kSplatno),
                                     Column(rd::kUhrazeno, "Datum uhr."),
                                     Column(rd::kDnuPoSpl, "Dnů po spl."),
                                     Column(rd::kCenaCelkem, "Cena celkem", 100),
                                     Column(rd::kMena, "Měna"),
                                     Column(rd::kNazevFirmy, "Název firmy", 200),
                                     Column(rd::kUliceFirmy, "Ulice", 140),
                                     Column(rd::kPSCFirmy, "PSČ"),
                                     Column(rd::kMistoFirmy, "Místo", 120),
                                     Column(rd::kStredisko, "Středisko"),
                                     Column(rd::kZakazka, "Zakázka"),
                                     Column(rd::kCinnost, "Činnost"),
                                     Column(rd::kPopis, "", 200)},
                                    2,
                                    m_panDokladyFirem);
    m_grDokladyFirem->setObjectName(QStringLiteral("grDokladyFirem"));
    m_grDokladyFirem->SearchStrip()->setObjectName(QStringLiteral("panDokladyFiremFind"));
    m_grDokladyFirem->SearchEdit()->setObjectName(QStringLiteral("edtDokladyFiremFind"));
    m_grDokladyFirem->SetSortDirectionRule([](const std::string& field) { return DocumentSortOrder(field); });
    const bool debtors = m_report.Kind() == ReportKind::Debtors;
    const MemTable& documents = m_report.ReportDocuments();
    // The field indexes are looked up once and captured by value, so the colour rule does not
    // search field names for every row it paints.
    const int days = documents.FieldIndex(rd::kDnuPoSpl);
    const int paid = documents.FieldIndex(rd::kUhrazeno);
    // Debtors: documents after their due date; payment morality: documents not paid yet.
    m_grDokladyFirem->Model().SetRowTextColour([debtors, days, paid](const MemTable& table, int row) {
        // Example: in debtors mode a row with 5 days is green and one with 0 is not. In
        // payment-morality mode a null payment date, or one equal to a default DateSerial, makes
        // the row green. Every other row gets an invalid QColor.
        const bool green = debtors ? table.IntegerAt(row, days) > 0
                                   : table.IsNullAt(row, paid) || table.DateAt(row, paid) == DateSerial{};
        return green ? kTextGreen : QColor();
    });
    layout->addWidget(m_grDokladyFirem, 1);
    m_grDokladyFirem->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grDokladyFirem->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_documentMenu->exec(m_grDokladyFirem->View()->viewport()->mapToGlobal(at));
    });
    // Activating a document row opens the remark editor, the same action as the menu item
    // "Poznámka k dokladu".
    connect(m_grDokladyFirem, &GridView::rowActivated, this, &TfrmReport::EditRemark);
    return m_panDokladyFirem;
}

QWidget* TfrmReport::CreateLegend()
{
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("panLegenda"));
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(2, 4, 2, 0);
    auto* title = Title("lblLegenda", legend);
    title->setText(QStringLiteral("Legenda"));
    auto* items = new QVBoxLayout;
    items->setSpacing(1);
    // The legend uses the same icon constants as the grid columns, so each description matches the
    // icon the grid shows.
    const std::pair<QString, const char*> texts[] = {
        {kEmailIcon,
         "- jedna nebo více e-mailových adres je vyřazena z hromadného e-mailingu upomínek (nabídku lze "
         "vyvolat "
         "pravým tlačítkem myši)"},
        {kDokladIcon,
         "- doklad je vyřazen z hromadného e-mailingu upomínek (nabídku lze vyvolat pravým tlačítkem myši)"},
        {kRemarkIcon,
         "- k dokladu je připojena interní poznámka (nabídku lze vyvolat pravým tlačítkem myši nebo "
         "dvojklikem "
         "na dokladu)"}};
    for (const auto& [icon, text] : texts) {
        auto* row = new QHBoxLayout;
        auto* picture = new QLabel(legend);
        picture->setPixmap(ProgramPicture(icon));
        // The fixed picture width lines up the three description texts.
        picture->setFixedWidth(20);
        row->addWidget(picture);
        row->addWidget(new QLabel(QString::fromUtf8(text), legend), 1);
        items->addLayout(row);
    }
    layout->addWidget(title, 0, Qt::AlignTop);
    layout->addLayout(items, 1);
    return legend;
}

void TfrmReport::CreateMenus()
{
    m_firmMenu = new QMenu(this);
    m_firmMenu->setObjectName(QStringLiteral("pmAdresar"));
    // These three actions are stored so RefreshEnabledStates can disable them when there are no
    // firms. "Změnit e-mail" and the web action are not stored; ChangeEmail and VisitWebPages
    // check for an empty table themselves.
    m_vyraditEmail = m_firmMenu->addAction(
        QStringLiteral("Vyřadit e-mail z hromadného e-mailingu"), this, &TfrmReport::ExcludeEmail);
    m_seznamVyrazenych = m_firmMenu->addAction(
        QStringLiteral("Seznam vyřazených adres a domén"), this, &TfrmReport::EditExcludedAddresses);
    m_firmMenu->addAction(QStringLiteral("Změnit e-mail"), this, &TfrmReport::ChangeEmail);
    m_firmMenu->addAction(QStringLiteral("Navštívit internetové stránky"), this, &TfrmReport::VisitWebPages);
    m_firmMenu->addSeparator();
    m_odstranitFirmu =
        m_firmMenu->addAction(QStringLiteral("Odstranit firmu ze sestavy"), this, &TfrmReport::RemoveFirm);
    m_odstranitFirmu->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Ctrl+Del works in the firm grid without opening the menu.
    m_odstranitFirmu->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the grid makes its shortcut work while the focus is anywhere inside the
    // grid.
    m_grAdresar->addAction(m_odstranitFirmu);

    m_documentMenu = new QMenu(this);
    m_documentMenu->setObjectName(QStringLiteral("pmDokladyFirem"));
    m_zaraditVyraditDoklad = m_documentMenu->addAction(
        QStringLiteral("Vyřadit doklad z e-mailingu"), this, &TfrmReport::ToggleDocumentExclusion);
    m_zaraditVyraditDoklad->setObjectName(QStringLiteral("ZaraditVyraditDoklad"));
    m_documentMenu->addAction(QStringLiteral("Poznámka k dokladu"), this, &TfrmReport::EditRemark);
    // The item's text is set just before the menu opens, from the current document's flag. With no
    // documents it reads "Vyřadit".
    connect(m_documentMenu, &QMenu::aboutToShow, this, [this] {
        MemTable& documents = m_report.ReportDocuments();
        const bool excluded =
            documents.RecordCount() > 0 && documents.FieldByName(rd::kDiscardDoklad).AsBoolean();
        m_zaraditVyraditDoklad->setText(excluded ? QStringLiteral("Zařadit doklad do e-mailingu")
                                                 : QStringLiteral("Vyřadit doklad z e-mailingu"));
    });
}

void TfrmReport::Prepare(const std::string& firmSortField, const std::string& documentSortField)
{
    // Showing the documents first puts the master link in place before the documents are sorted
    // and their layout is loaded.
    ShowDocuments();
    MemTable& firms = m_report.ReportFirms();
    MemTable& documents = m_report.ReportDocuments();
    // Each table's sort direction is set from the field's rule before SortByField sorts by that
    // field.
    firms.SetSortOrder(FirmSortOrder(firmSortField));
    SortByField(*m_grAdresar, firms, firmSortField);
    LoadGridLayout(*m_grAdresar, GridLayoutFile(m_context, "GRF"));
    m_grAdresar->KeepFrozenInFront();
    documents.SetSortOrder(DocumentSortOrder(documentSortField));
    SortByField(*m_grDokladyFirem, documents, documentSortField);
    LoadGridLayout(*m_grDokladyFirem, GridLayoutFile(m_context, "GRDF"));
    m_grDokladyFirem->KeepFrozenInFront();
    // Moving to the first firm makes the detail grid start with that firm's documents.
    if (firms.RecordCount() > 0) {
        firms.First();
    }
}

void TfrmReport::SaveLayouts()
{
    // GRF and GRDF are the same layout keys Prepare loads from, so each grid gets its own layout
    // back next time.
    SaveGridLayout(*m_grAdresar, GridLayoutFile(m_context, "GRF"));
    SaveGridLayout(*m_grDokladyFirem, GridLayoutFile(m_context, "GRDF"));
}

std::string TfrmReport::FirmSortField() const
{
    return m_grAdresar->SortField();
}

std::string TfrmReport::DocumentSortField() const
{
    return m_grDokladyFirem->SortField();
}

void TfrmReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The footer, button states and firm name are refreshed each time the window is shown, after
    // all widgets and the report's data are in place.
    RefreshFooter();
    RefreshEnabledStates();
    RefreshFirmName();
}

void TfrmReport::RefreshFooter()
{
    // The trailing space keeps the right-aligned amount off the label's edge.
    m_lblFooter->setText(ToQString(m_report.TotalRemaining().Format(kMoneyDisplayFormat)) + QLatin1Char(' '));
    m_lblFooter->setToolTip(QStringLiteral("Zbývá uhradit celkem"));
}

void TfrmReport::RefreshEnabledStates()
{
    // With no firms, analysis, export, emailing and the three stored firm actions are disabled.
    const bool any = m_report.ReportFirms().RecordCount() > 0;
    for (QPushButton* button : {m_btnAnalyzovat, m_btnExcel, m_btnEmailing}) {
        button->setEnabled(any);
    }
    for (QAction* action : {m_vyraditEmail, m_seznamVyrazenych, m_odstranitFirmu}) {
        action->setEnabled(any);
    }
}

void TfrmReport::RefreshFirmName()
{
    MemTable& firms = m_report.ReportFirms();
    // The name is empty when there are no firms or no current row.
    m_lblNazevFirmyDoklady->setText(firms.RecordCount() > 0 && firms.CurrentRow() >= 0
                                        ? ToQString(firms.FieldByName(rf::kNazevFirmy).AsString())
                                        : QString());
}

void TfrmReport::ToggleDocuments()
{
    if (m_panDokladyFirem->isVisible()) {
        HideDocuments();
    } else {
        ShowDocuments();
    }
}

void TfrmReport::ShowDocuments()
{
    m_ui.ShowBusy("Nastavení detailu\nčekejte prosím...", false);
    m_btnVisibleDoklady->setText(QStringLiteral("Skrýt doklady"));
    MemTable& documents = m_report.ReportDocuments();
    // The master link is set only when the documents have none. HideDocuments clears it, so it is
    // set again after each hide.
    if (documents.Master() == nullptr) {
        documents.SetMasterLink(m_report.ReportFirms(), rf::kID, rd::kParentID);
    }
    if (m_documentsSuspended) {
        m_documentsSuspended = false;
        documents.EnableControls();
    }
    if (m_panDokladyFirem->isHidden()) {
        m_panDokladyFirem->show();
        // A pane 20 pixels high or less (for example never laid out) gets half the splitter.
        // Height 701 gives half = 350 and sizes {351, 350}.
        if (m_panDokladyFirem->height() <= 20) {
            const int half = m_split->height() / 2;
            m_split->setSizes({m_split->height() - half, half});
        }
    }
    m_ui.HideBusy();
}

void TfrmReport::HideDocuments()
{
    m_ui.ShowBusy("Nastavení detailu\nčekejte prosím...", false);
    m_btnVisibleDoklady->setText(QStringLiteral("Zobrazit doklady"));
    MemTable& documents = m_report.ReportDocuments();
    // The hidden grid does not follow the documents: the view over all of them is built only when
    // someone reads it, not at every switch.
    if (!m_documentsSuspended) {
        m_documentsSuspended = true;
        documents.DisableControls();
    }
    // Without the link, the documents table is no longer limited to the current firm.
    documents.ClearMasterLink();
    m_panDokladyFirem->hide();
    m_ui.HideBusy();
}

void TfrmReport::AnalyzeFirm()
{
    // Any earlier analysis and its window are closed first, so the panel holds at most one.
    ClosePanel();
    MemTable& firms = m_report.ReportFirms();
    if (firms.RecordCount() == 0) {
        return;
    }
    m_analysis = std::make_unique<TAnalyzaDokladu>(m_context, m_ui);
    m_analysis->SetFirm(firms.FieldByName(rf::kCisloFirmy).AsInteger(),
                        firms.FieldByName(rf::kICO).AsString(),
                        firms.FieldByName(rf::kNazevFirmy).AsString());
    // The result starts at -1, so a thrown exception counts as a failure. Any non-zero result
    // drops the analysis and leaves the panel closed.
    int result = -1;
    try {
        result = m_analysis->AnalyzeFirm();
    } catch (const std::exception& e) {
        // HideBusy comes before the message because a busy note may still be up when the analysis
        // throws.
        m_ui.HideBusy();
        m_ui.ShowMessage(e.what(), MessageIcon::Error, MessageButtons::Ok);
    }
    if (result != 0) {
        m_analysis.reset();
        return;
    }
    // m_analysis stays alive as long as this window, since the window is built on the analysis.
    // The window is created with m_panDoklady as its parent.
    m_analysisWindow = ShowFirmAnalysis(m_context, *m_analysis, m_panDoklady);
    m_panDoklady->layout()->addWidget(m_analysisWindow);
    m_panDoklady->show();
    m_btnZavritPanel->show();
}

void TfrmReport::ClosePanel()
{
    // The window goes before the analysis it refers to. Deleting a null pointer does nothing.
    delete m_analysisWindow;
    m_analysisWindow = nullptr;
    m_analysis.reset();
    if (m_panDoklady != nullptr) {
        m_panDoklady->hide();
        m_btnZavritPanel->hide();
    }
}

void TfrmReport::RefreshEmailFlags()
{
    m_ui.ShowBusy("Probíhá nastavení, čekejte prosím...", false);
    TDiscardEmailBuilder list(m_context.AgendaFolder(), &m_ui);
    list.LoadList();
    MemTable& firms = m_report.ReportFirms();
    // The current firm's ID is remembered because the loop below moves the cursor. -1 for an empty
    // table skips the Locate.
    const std::int64_t id = firms.RecordCount() > 0 ? firms.FieldByName(rf::kID).AsInteger() : -1;
    // Controls are disabled so the grid does not follow each step of the walk over all firms.
    firms.DisableControls();
    for (firms.First(); !firms.Eof(); firms.Next()) {
        const bool excluded = list.IsAnyExcluded(firms.FieldByName(rf::kEmail).AsString());
        // The flag is written only where it differs from the list, which keeps unchanged rows
        // unedited.
        if (excluded != firms.FieldByName(rf::kDiscardEmail).AsBoolean()) {
            firms.Edit();
            firms.FieldByName(rf::kDiscardEmail).SetBoolean(excluded);
            firms.Post();
        }
    }
    if (id >= 0) {
        firms.Locate(rf::kID, id);
    }
    firms.EnableControls();
    m_ui.HideBusy();
}

void TfrmReport::ExcludeEmail()
{
    MemTable& firms = m_report.ReportFirms();
    if (firms.RecordCount() == 0) {
        return;
    }
    TDiscardEmailBuilder list(m_context.AgendaFolder(), &m_ui);
    list.LoadList();
    // The current firm's e-mail goes into the list. RefreshEmailFlags then rereads the list and
    // updates every firm, because other firms may match the same addresses or domains.
    list.SetEntries(firms.FieldByName(rf::kEmail).AsString(), true, true);
    RefreshEmailFlags();
}

void TfrmReport::EditExcludedAddresses()
{
    TDiscardEmailBuilder list(m_context.AgendaFolder(), &m_ui);
    // ShowEditor calls the lambda with the loaded list. The lambda's result (the editor accepted)
    // decides whether the list is saved.
    const bool saved = list.ShowEditor([this](TDiscardEmailBuilder& builder) {
        TfrmDiscardEmailBuilder editor(builder, m_ui, this);
        return editor.exec() == QDialog::Accepted;
    });
    if (saved) {
        RefreshEmailFlags();
    } else if (!list.LastError().empty()) {
        // The editor is not shown over a list it could not read in full; the user learns why.
        m_ui.ShowMessage(list.LastError(), MessageIcon::Error, MessageButtons::Ok);
    }
}

void TfrmReport::ChangeEmail()
{
    MemTable& firms = m_report.ReportFirms();
    if (firms.RecordCount() == 0) {
        return;
    }
    const std::string name = firms.FieldByName(rf::kNazevFirmy).AsString();
    // Cancelling the input box gives nullopt and leaves the row untouched.
    const std::optional<std::string> email = m_ui.InputBox(
        "Změna hodnoty", "Zadejte e-mailovu adresu firmy " + name, firms.FieldByName(rf::kEmail).AsString());
    if (!email) {
        return;
    }
    TDiscardEmailBuilder list(m_context.AgendaFolder(), &m_ui);
    list.LoadList();
    firms.Edit();
    firms.FieldByName(rf::kEmail).SetString(*email);
    // The exclusion flag is recomputed from the list for the new address, for this row only.
    firms.FieldByName(rf::kDiscardEmail).SetBoolean(list.IsAnyExcluded(*email));
    firms.Post();
}

void TfrmReport::VisitWebPages()
{
    MemTable& firms = m_report.ReportFirms();
    const std::string internet = firms.RecordCount() > 0 ? firms.FieldByName(rf::kInternet).AsString() : "";
    // A blank or whitespace-only field gets the message and opens nothing.
    if (TrimText(internet).empty()) {
        m_ui.ShowMessage(
            "U této firmy není WWW adresa uvedena.", MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    std::vector<std::string> refused;
    for (const std::string& address : WebAddresses(internet, &refused)) {
        m_ui.OpenWithShell(address);
    }
    // Each refused piece gets its own warning after the accepted addresses have been opened.
    for (const std::string& piece : refused) {
        m_ui.ShowMessage("Adresu \"" + piece +
                             "\" nelze otevřít: otevřít lze jen internetové stránky (adresy http a https).",
                         MessageIcon::Warning,
                         MessageButtons::Ok);
    }
}

void TfrmReport::RemoveFirm()
{
    MemTable& firms = m_report.ReportFirms();
    if (firms.RecordCount() == 0) {
        return;
    }
    // The firm's remaining amount is taken off the report total first, while the firm's row is
    // still current.
    m_report.SetTotalRemaining(m_report.TotalRemaining() - firms.FieldByName(rf::kZbyvaUhrPoSpl).AsMoney());
    RefreshFooter();
    const std::int64_t id = firms.FieldByName(rf::kID).AsInteger();
    MemTable& documents = m_report.ReportDocuments();
    // Only this firm's documents, whether or not the detail link is on; the filter is put back.
    const std::string filter = documents.Filter();
    const bool filtered = documents.Filtered();
    documents.DisableControls();
    // Example: ID 42 gives a filter of the form "<ParentID field> = 42", whatever filter or master
    // link was active before.
    documents.SetFilter(std::string(rd::kParentID) + " = " + std::to_string(id));
    documents.SetFiltered(true);
    // The first remaining record is deleted until the filtered view is empty. Then the earlier
    // filter and its on/off state are restored.
    while (documents.RecordCount() > 0) {
        documents.First();
        documents.Delete();
    }
    documents.SetFilter(filter);
    documents.SetFiltered(filtered);
    documents.EnableControls();
    // The firm row is deleted only after its documents are gone. The button states and the firm
    // name are then brought up to date.
    firms.Delete();
    RefreshEnabledStates();
    RefreshFirmName();
}

std::string TfrmReport::DocumentYearFolder()
{
    // The discard and remark lists are kept per year folder, found from the current document's
    // year number.
    return m_context.YearFolderOf(m_report.ReportDocuments().FieldByName(rd::kCisloRoku).AsString());
}

void TfrmReport::ToggleDocumentExclusion()
{
    MemTable& documents = m_report.ReportDocuments();
    if (documents.RecordCount() == 0) {
        return;
    }
    // The flag is flipped in the report row first and then written into that year's discard list
    // under the document's number.
    const bool exclude = !documents.FieldByName(rd::kDiscardDoklad).AsBoolean();
    documents.Edit();
    documents.FieldByName(rd::kDiscardDoklad).SetBoolean(exclude);
    documents.Post();
    TDiscardDokladBuilder list(DocumentYearFolder(), &m_ui);
    list.LoadList();
    list.SetEntry(documents.FieldByName(rd::kDoklad).AsString(), exclude, true);
}

void TfrmReport::EditRemark()
{
    MemTable& documents = m_report.ReportDocuments();
    if (documents.RecordCount() == 0) {
        return;
    }
    TRemarkBuilder list(DocumentYearFolder(), &m_ui);
    // TRemarkBuilder.EditRemark shows the editor through the callback with the document number and
    // its current text.
    const bool saved = list.EditRemark(documents.FieldByName(rd::kDoklad).AsString(),
                                       [this](std::string_view doklad, std::string_view text) {
                                           return EditRemarkText(doklad, text, this);
                                       });
    if (!saved) {
        if (!list.LastError().empty()) {
            m_ui.ShowMessage(list.LastError(), MessageIcon::Error, MessageButtons::Ok);
        }
        return;
    }
    documents.Edit();
    // An empty saved text clears the remark icon, and any other text sets it.
    documents.FieldByName(rd::kIsRemark).SetBoolean(!list.TextInProgress().empty());
    documents.Post();
}

void TfrmReport::ExportToExcel()
{
    // The export is told whether the documents grid is visible. The callback shows the exporter
    // dialog modally over this window.
    ExportReport(m_context,
                 m_report.Kind(),
                 m_report.ReportFirms(),
                 m_report.ReportDocuments(),
                 m_panDokladyFirem->isVisible(),
                 [this](TExcelExporter& exporter) {
                     TfrmExcelExporter dialog(exporter, m_ui, this);
                     dialog.exec();
                 });
}

void TfrmReport::SendReminders()
{
    // Outside debtors mode the user is told to restart in debtors mode. In debtors mode only
    // kNotAvailable is shown.
    if (m_report.Kind() != ReportKind::Debtors) {
        m_ui.ShowMessage("Tato funkce je dostupná pouze v režimu \"Dlužníci\". Klepněte na tlačítko [Zpět] a "
                         "spusťte doplněk s volbou \"zobrazit aktuální dlužníky\".",
                         MessageIcon::Information,
                         MessageButtons::Ok);
        return;
    }
    m_ui.ShowMessage(kNotAvailable, MessageIcon::Information, MessageButtons::Ok);
}

int ShowReportWindow(SessionContext& context, UserInterface& ui, TReportFirem& report, QWidget* parent)
{
    ProgramSettings& settings = context.Settings();
    TfrmReport window(context, ui, report, parent);
    window.Prepare(settings.LastIndexReportAdresar, settings.LastIndexReportDokladyFirem);
    window.setWindowState(Qt::WindowMaximized);
    window.grAdresar()->setFocus();
    window.exec();
    window.SaveLayouts();
    // Only non-empty sort fields are stored, so an unsorted grid keeps the field saved earlier.
    // The function returns 0 in every case.
    if (!window.FirmSortField().empty()) {
        settings.LastIndexReportAdresar = window.FirmSortField();
    }
    if (!window.DocumentSortField().empty()) {
        settings.LastIndexReportDokladyFirem = window.DocumentSortField();
    }
    return 0;
}

void InstallResultWindows(TfrmMain& window, SessionContext& context, UserInterface& ui)
{
    // The callbacks keep references to context, ui and window, so all three must outlive any later
    // call.
    window.SetReportWindow([&context, &ui, &window](TReportFirem& report) {
        return ShowReportWindow(context, ui, report, &window);
    });
    TfrmFirmy::SetAnalysisPanel([&context](TAnalyzaDokladu& analysis, QWidget* parent) {
        return ShowFirmAnalysis(context, analysis, parent);
    });
}

QWidget* ShowFirmAnalysis(SessionContext& context, TAnalyzaDokladu& analysis, QWidget* host)
{
    // Returns a new TfrmDoklady parented on host. The analysis is passed by reference and must
    // live as long as the window.
    return new TfrmDoklady(analysis, context.AnalysisSettings(), host);
}

} // namespace solvenda
