/*
 * Builds the document-analysis page of one firm and a custom-painted list of its documents.
 * TfrmDoklady lays out a heading with the evaluation sentences and a star rating, a table of the
 * four document groups with a checkbox each, and the document list. Every checkbox click or sort
 * choice stores the setting and re-runs ApplyFilterAndSort, which filters and sorts the analysis
 * result table in place and makes the list re-read it. DocumentPanelList draws one fixed-height
 * panel per table row, keeps a scroll offset into the table and moves the table's current row on
 * keys, wheel and clicks. That current row is the state the list and LocateHighestDelayDocument
 * share.
 */
#include "ui/TfrmDoklady.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "engine/AnalyzaDokladu.h"
#include "platform/Helpers.h"
#include "settings/AnalyzaNastaveni.h"
#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

namespace {

// One entry of the sort combo: the item text and the result-table field it sorts on. The combo
// index equals the array index.
struct SortChoice
{
    const char* item;
    std::string_view field;
};

// Combo items are added in this order and the stored setting is the index, so reordering changes
// what saved settings select.
const SortChoice kSortChoices[] = {
    {"čísla dokladu", analysis::kDoklad},
    {"data vystavení", analysis::kVystaveno},
    {"data splatnosti", analysis::kSplatno},
    {"data uhrazení", analysis::kUhrazeno},
    {"celkové částky", analysis::kCelkemSDPH},
    {"částky zbývá uhr.", analysis::kZbyvaUhr},
    {"dnů po splatnosti", analysis::kDniPoSplat},
};

// Ties a document group to its checkbox object name and to the caption shown in the group table.
struct GroupRow
{
    DocumentGroup group;
    const char* name;
    const char* caption;
};

// In the order of the table's rows; paid groups have no remainder.
const GroupRow kGroupRows[] = {
    {DocumentGroup::UhrPoSpl, "chckFiltrUhrPoSpl", "uhrazené s překročenou dobou splatnosti"},
    {DocumentGroup::UhrVeSpl, "chckFiltrUhrVeSpl", "uhrazené ve splatnosti"},
    {DocumentGroup::NeuhrPoSpl, "chckFiltrNeuhrPoSpl", "dosud neuhrazené s překročenou splatností"},
    {DocumentGroup::NeuhrVeSpl, "chckFiltrNeuhrVeSpl", "dosud neuhrazené ve splatnosti"},
};

// One caption per delay range of the timeline strip; flag n uses index n - 1.
const char* const kTimelineCaptions[] = {"do týdne",
                                         "do 2 týdnů",
                                         "do 3 týdnů",
                                         "do 30 dnů",
                                         "do 60 dnů",
                                         "do 90 dnů",
                                         "do 180 dnů",
                                         "do 1 roku",
                                         "> 1 rok"};
// The green part of each range's bar colour falls from 225 to 0 while red stays at 214.
const int kTimelineGreen[] = {225, 200, 175, 150, 125, 100, 75, 50, 0};

// Fill colours for rating indexes 0 to 4; every lit star of one picture takes the colour at that
// index.
const QColor kStarColours[] = {{193, 75, 59}, {193, 75, 59}, {189, 193, 59}, {59, 191, 193}, {59, 193, 74}};

// Builds a five-pointed star from ten vertices that alternate outer and inner radius, 36 degrees
// apart, starting straight up at -90 degrees; for example, vertex 1 sits at -54 degrees on the
// inner radius.
QPainterPath StarPath(QPointF centre, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

// Formats money with the program's display format, for the remainder cells and the total.
QString MoneyText(Money value)
{
    return ToQString(value.Format(kMoneyDisplayFormat));
}

// A table cell: a padded, vertically centred label that fills its background, so the row colour
// set through its palette shows.
QLabel* CellLabel(const QString& text, const char* name, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setContentsMargins(6, 0, 6, 0);
    label->setAutoFillBackground(true);
    return label;
}

} // namespace

// Example: index 2 fills stars 0 to 2 with kStarColours[2] and leaves stars 3 and 4 grey. An index
// outside 0 to 4 is drawn as 0, which gives one lit star.
QPixmap RatingPicture(int index)
{
    if (index < 0 || index > 4) {
        index = 0;
    }
    const qreal ratio = 2.0; // drawn at twice the size so the stars stay smooth on dense screens
    // The 81 by 19 logical size fits five star cells 16.2 wide, the first centred at 8.1; the
    // pixmap holds twice that in pixels.
    QPixmap picture(QSize(81, 19) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int star = 0; star < 5; ++star) {
        const QColor fill = star <= index ? kStarColours[index] : QColor(217, 217, 217);
        painter.setPen(QPen(fill.darker(115), 0.8));
        painter.setBrush(fill);
        painter.drawPath(StarPath(QPointF(8.1 + star * 16.2, 10.0), 7.8, 3.2));
    }
    return picture;
}

// Argument position i becomes IntFiltr = i. Example: only the first and third true gives (IntFiltr
// = 0) OR (IntFiltr = 2).
std::string GroupFilterText(bool uhrPoSpl, bool neuhrPoSpl, bool uhrVeSpl, bool neuhrVeSpl)
{
    std::string text;
    const bool boxes[] = {uhrPoSpl, neuhrPoSpl, uhrVeSpl, neuhrVeSpl};
    for (int group = 0; group < 4; ++group) {
        if (boxes[group]) {
            text += (text.empty() ? "" : " OR ") + std::string("(IntFiltr = ") + std::to_string(group) + ")";
        }
    }
    // With no box ticked the filter asks for group -1, which none of the four positions produce,
    // instead of an empty filter text.
    return text.empty() ? "IntFiltr = -1" : text;
}

// ---- DocumentPanelList ------------------------------------------------------------------------

DocumentPanelList::DocumentPanelList(MemTable& table, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_scroll(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("cgrDoklady"));
    setAccessibleName(QStringLiteral("Seznam dokladů"));
    // Strong focus lets the list take the focus by tab and by click, so the arrow and page keys
    // reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(60);
    // Scrolling moves only the view offset, so a repaint is all it needs.
    connect(m_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

void DocumentPanelList::FitRows()
{
    // The number of panels that fit: at least one, so the divisions by m_rowCount elsewhere stay
    // defined, and at most 100.
    m_rowCount = std::clamp(height() / kPanelHeight, 1, 100);
    const int rows = m_table.RecordCount();
    // Example: 10 rows with 3 panels visible give a range of 0 to 7, so the last position shows
    // rows 7 to 9; the bar hides when every row fits.
    m_scroll->setRange(0, std::max(0, rows - m_rowCount));
    m_scroll->setPageStep(m_rowCount);
    m_scroll->setVisible(rows > m_rowCount);
    ScrollToCurrent();
    update();
}

void DocumentPanelList::Reread()
{
    // Goes back to the top before fitting, since a new filter or sort can leave fewer rows than
    // the old offset.
    m_scroll->setValue(0);
    FitRows();
}

void DocumentPanelList::ScrollToCurrent()
{
    const int current = m_table.CurrentRow();
    if (current < 0) {
        return;
    }
    // Scrolls no more than needed. Example: with offset 4, 3 panels and current row 9, the offset
    // becomes 7, so row 9 is the last panel shown.
    if (current < m_scroll->value()) {
        m_scroll->setValue(current);
    } else if (current >= m_scroll->value() + m_rowCount) {
        m_scroll->setValue(current - m_rowCount + 1);
    }
}

void DocumentPanelList::MoveCurrent(int delta)
{
    const int rows = m_table.RecordCount();
    if (rows == 0) {
        return;
    }
    // The target is clamped to the table, so PageDown near the end lands on the last row instead
    // of overshooting.
    m_table.MoveTo(std::clamp(m_table.CurrentRow() + delta, 0, rows - 1));
    ScrollToCurrent();
    update();
}

void DocumentPanelList::resizeEvent(QResizeEvent* /*event*/)
{
    // The scroll bar is not in a layout; it is placed by hand along the right edge at its
    // preferred width.
    const int width = m_scroll->sizeHint().width();
    m_scroll->setGeometry(this->width() - width, 0, width, height());
    FitRows();
}

void DocumentPanelList::wheelEvent(QWheelEvent* event)
{
    // One document per notch: away from the user moves up, toward the user down.
    MoveCurrent(event->angleDelta().y() < 0 ? 1 : -1);
    // Accepting keeps the wheel event from also reaching the parent widgets.
    event->accept();
}

void DocumentPanelList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        MoveCurrent(1);
        break;
    case Qt::Key_Up:
        MoveCurrent(-1);
        break;
    case Qt::Key_PageDown:
        MoveCurrent(m_rowCount);
        break;
    case Qt::Key_PageUp:
        MoveCurrent(-m_rowCount);
        break;
    default:
        // Other keys go to the base class, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void DocumentPanelList::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    // Uses the same panel height as paintEvent, so a click lands on the panel drawn under it; max
    // keeps the next line from dividing by zero.
    const int panelHeight = std::max(1, height() / m_rowCount);
    const int row = m_scroll->value() + static_cast<int>(event->position().y()) / panelHeight;
    // A click on the empty space below the last panel changes nothing.
    if (row < m_table.RecordCount()) {
        m_table.MoveTo(row);
        update();
    }
}

void DocumentPanelList::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const int rows = m_table.RecordCount();
    const int panelHeight = height() / m_rowCount;
    // Panels stop short of the scroll bar only while it is shown.
    const int width = m_scroll->isVisible() ? this->width() - m_scroll->width() : this->width();
    for (int i = 0; i < m_rowCount; ++i) {
        const int row = m_scroll->value() + i;
        if (row >= rows) {
            break;
        }
        PaintPanel(painter, row, QRect(0, i * panelHeight, width, panelHeight));
    }
}

void DocumentPanelList::PaintPanel(QPainter& painter, int row, const QRect& area)
{
    using namespace analysis;
    const MemTable& t = m_table;
    auto text = [&](std::string_view field) { return ToQString(t.DisplayTextAt(row, t.FieldIndex(field))); };
    const bool current = row == t.CurrentRow();
    // The current row gets a tinted background, and a stronger one once MarkCurrent has been
    // called.
    QColor background = current ? (m_markCurrent ? QColor(255, 179, 179) : QColor(232, 240, 252)) : Qt::white;
    painter.fillRect(area, background);
    painter.setPen(QColor(200, 200, 200));
    painter.drawLine(area.bottomLeft(), area.bottomRight());

    const QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics metrics(normal);
    const int line = metrics.height() + 1;
    const int top = area.top() + 4;
    // Every caption cell takes the width of this sample caption plus 8 pixels, so the values in
    // each column start at the same offset.
    const int captionWidth = metrics.horizontalAdvance(QStringLiteral("Datum splatnosti:")) + 8;
    // Two columns of captions and values, the firm's address at the right when there is room.
    const bool firmShown = area.width() >= 1000;
    const int firmWidth = firmShown ? 250 : 0;
    // Example: a 1200-pixel panel shows the firm and gives each column (1200 - 250) / 2 = 475
    // pixels; an 800-pixel panel hides the firm and uses 400. Columns never go below 240.
    const int column = std::max(240, (area.width() - firmWidth) / 2);
    auto pair =
        [&](int x, int y, const QString& caption, const QString& value, const QColor& colour, bool strong) {
            painter.setFont(normal);
            painter.setPen(QColor(90, 90, 90));
            painter.drawText(QRect(x, y, captionWidth, line), Qt::AlignLeft | Qt::AlignVCenter, caption);
            painter.setFont(strong ? bold : normal);
            painter.setPen(colour);
            // Values are cut with an ellipsis to what is left of the column after the caption and
            // a 12-pixel gap.
            const int valueWidth = column - captionWidth - 12;
            painter.drawText(QRect(x + captionWidth, y, valueWidth, line),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(painter.font()).elidedText(value, Qt::ElideRight, valueWidth));
        };
    QString stav;
    QColor stavColour;
    const std::pair<std::string_view, QColor> stavy[] = {{kStavUhrPoSpl, QColor(128, 0, 0)},
                                                         {kStavNeuhrPoSpl, QColor(255, 0, 0)},
                                                         {kStavUhrVeSpl, QColor(0, 128, 0)},
                                                         {kStavNeuhrVeSpl, QColor(0, 0, 128)}};
    // All four status fields are checked, and the last non-empty one in this order wins, together
    // with its colour.
    for (const auto& [field, colour] : stavy) {
        if (!text(field).isEmpty()) {
            stav = text(field);
            stavColour = colour;
        }
    }
    // The currency code is appended after a space to both amounts.
    const QString mena = QLatin1Char(' ') + text(kMena);
    const int x0 = area.left() + 8;
    const int x1 = x0 + column;
    pair(x0, top, QStringLiteral("Číslo dokladu:"), text(kDoklad), Qt::black, true);
    pair(x1, top, QStringLiteral("Stav:"), stav, stavColour, true);
    pair(x0, top + line, QStringLiteral("Datum vystavení:"), text(kVystaveno), Qt::black, false);
    pair(x1, top + line, QStringLiteral("Popis:"), text(kPopis), Qt::black, false);
    pair(x0, top + 2 * line, QStringLiteral("Datum splatnosti:"), text(kSplatno), Qt::black, false);
    pair(x1, top + 2 * line, QStringLiteral("Celkem s DPH:"), text(kCelkemSDPH) + mena, Qt::black, false);
    pair(x0, top + 3 * line, QStringLiteral("Datum uhrazení:"), text(kUhrazeno), Qt::black, false);
    pair(x1, top + 3 * line, QStringLiteral("Zbývá uhradit:"), text(kZbyvaUhr) + mena, Qt::black, false);
    pair(x0, top + 4 * line, QStringLiteral("Dnů po splatnosti:"), text(kDniPoSplat), Qt::black, false);
    painter.setPen(Qt::red);
    // The reminders text takes the whole width of the right column, in red, with no caption.
    painter.drawText(
        QRect(x1, top + 4 * line, column, line), Qt::AlignLeft | Qt::AlignVCenter, text(kUpominkyTxt));

    const int x2 = x1 + column;
    if (firmShown) {
        painter.setFont(normal);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(
            QRect(x2, top, 50, line), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Firma:"));
        painter.setPen(Qt::black);
        // The firm's name, its street, and its postcode with the town fill three lines, each
        // elided at the panel's right edge.
        const QString lines[] = {
            text(kNazevFirmy), text(kUliceFirmy), text(kPSCFirmy) + "  " + text(kMistoFirmy)};
        for (int i = 0; i < 3; ++i) {
            painter.drawText(QRect(x2 + 50, top + i * line, area.right() - x2 - 58, line),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(lines[i], Qt::ElideRight, area.right() - x2 - 58));
        }
    }

    // The timeline strip: one column per delay range, a bar where the document reached it.
    const int stripHeight = std::min(area.bottom() - top - 5 * line - 6, 2 * line + 14);
    // The strip sits below the five text lines. It is at most nine cells of 82 pixels wide and at
    // most two lines plus 14 pixels tall, and it is skipped when less than one line of height
    // remains.
    const QRect strip(x0, top + 5 * line + 2, std::min(area.width() - 16, 9 * 82), stripHeight);
    if (strip.height() < line) {
        return;
    }
    painter.fillRect(strip, QColor(238, 238, 238));
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(QRect(strip.left() + 4, strip.top(), strip.width(), line / 2 + 6),
                     Qt::AlignLeft | Qt::AlignTop,
                     text(kGrafNadpis));
    // Nine equal cells; the integer division can leave up to 8 pixels unused at the right.
    const int cellWidth = strip.width() / 9;
    // All bars share one height a little above the strip's middle, clear of the captions drawn at
    // the bottom.
    const int barTop = strip.top() + strip.height() / 2 - 3;
    for (int flag = 1; flag <= 9; ++flag) {
        const QRect cell(strip.left() + (flag - 1) * cellWidth, strip.top(), cellWidth, strip.height());
        QFont small = normal;
        small.setPointSizeF(normal.pointSizeF() * 0.85);
        painter.setFont(small);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(cell.adjusted(2, 0, -2, -1),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QString::fromUtf8(kTimelineCaptions[flag - 1]));
        // A bar is drawn wherever the field named by GrafFlagName for this range has any display
        // text.
        if (!text(GrafFlagName(flag)).isEmpty()) {
            painter.fillRect(QRect(cell.left() + 3, barTop, cellWidth - 6, 8),
                             QColor(214, kTimelineGreen[flag - 1], 0));
        }
    }
}

// ---- TfrmDoklady ------------------------------------------------------------------------------

TfrmDoklady::TfrmDoklady(TAnalyzaDokladu& analysis, TAnalyzaNastaveni& settings, QWidget* parent)
    : QWidget(parent)
    , m_analysis(analysis)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TfrmDoklady"));
    setWindowTitle(QStringLiteral("Solvika"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // Order matters: CreateInfoArea builds the group checkboxes, CreateListArea builds the combo
    // and the list, and ApplyFilterAndSort reads all of them.
    layout->addWidget(CreateInfoArea());
    layout->addWidget(CreateListArea(), 1);
    ApplyFilterAndSort();
}

QWidget* TfrmDoklady::CreateInfoArea()
{
    const AnalysisSummary& s = m_analysis.Summary();
    const AnalysisEvaluation evaluation = m_analysis.Evaluation();
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("panInfo"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* headingRow = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // The firm name is HTML-escaped because the heading uses rich text for its bold part.
    auto* heading = new QLabel(
        QStringLiteral("Analýza firmy <b>%1</b>").arg(ToQString(m_analysis.FirmName()).toHtmlEscaped()),
        area);
    heading->setObjectName(QStringLiteral("lblNadpisNazevFirmy"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    heading->setFont(big);
    left->addWidget(heading);
    auto* resultRow = new QHBoxLayout;
    auto* imgInfo = new QLabel(area);
    imgInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    resultRow->addWidget(imgInfo, 0, Qt::AlignTop);
    auto* sentences = new QVBoxLayout;
    const EvaluationSentence* texts[] = {&evaluation.firstSentence, &evaluation.secondSentence};
    const char* names[] = {"lblResult1", "lblResult2"};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(ToQString(texts[i]->text), area);
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setWordWrap(true);
        // Each evaluation sentence is coloured through a style sheet built from the colour's hex
        // text.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ToQString(texts[i]->colour.Hex())));
        sentences->addWidget(label);
    }
    resultRow->addLayout(sentences, 1);
    left->addLayout(resultRow);
    headingRow->addLayout(left, 1);
    headingRow->addWidget(CreateRatingPanel(), 0, Qt::AlignTop);
    layout->addLayout(headingRow);

    layout->addWidget(CreateGroupTable());

    auto* info = new QHBoxLayout;
    auto* info1 = new QLabel(ToQString(evaluation.averageText.value_or("")), area);
    info1->setObjectName(QStringLiteral("lblInfoText1"));
    auto* info2 = new QLabel(ToQString(evaluation.highestDelayText.value_or("")), area);
    info2->setObjectName(QStringLiteral("lblInfoText2"));
    // A link with a dummy target: clicking it emits linkActivated, which locates the document with
    // the longest delay.
    m_lblInfoText3 = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>").arg(ToQString(evaluation.highestDelayDoklad).toHtmlEscaped()),
        area);
    m_lblInfoText3->setObjectName(QStringLiteral("lblInfoText3"));
    m_lblInfoText3->setCursor(Qt::PointingHandCursor);
    m_lblInfoText3->setToolTip(QStringLiteral("Vyhledat doklad v seznamu"));
    connect(m_lblInfoText3, &QLabel::linkActivated, this, &TfrmDoklady::LocateHighestDelayDocument);
    // The average line, the longest-delay line and its link appear only when some document is past
    // due.
    const bool late = s.MaxDniPoSplat > 0;
    auto* lines = new QVBoxLayout;
    lines->addWidget(info1);
    auto* second = new QHBoxLayout;
    second->setSpacing(5);
    second->addWidget(info2);
    second->addWidget(m_lblInfoText3);
    second->addStretch(1);
    lines->addLayout(second);
    info->addLayout(lines);
    for (QLabel* label : {info1, info2, m_lblInfoText3}) {
        label->setVisible(late);
    }
    layout->addLayout(info);
    return area;
}

QWidget* TfrmDoklady::CreateGroupTable()
{
    const AnalysisSummary& s = m_analysis.Summary();
    auto* table = new QWidget(this);
    table->setObjectName(QStringLiteral("panFiltr"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 6, 0, 6);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const Qt::Alignment right = Qt::AlignRight;
    const QString heading = ToQString(m_analysis.Evaluation().remainderHeading);
    const QString headers[] = {QStringLiteral("Název skupiny dokladů"),
                               QStringLiteral("Počet"),
                               QStringLiteral("Zasláno upomínek"),
                               heading};
    const char* headerNames[] = {"lblNazevSkupNadpis", "lblPocetNadpis", "Label7", "lblZbyvaUhrNadpis"};
    for (int c = 0; c < 4; ++c) {
        QLabel* label = CellLabel(headers[c], headerNames[c], c == 0 ? Qt::AlignLeft : right, table);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setMinimumHeight(22);
        grid->addWidget(label, 0, c);
    }
    struct Values
    {
        int count;
        int reminders;
        QString remainder;
        const char* suffix;
    };
    // Paid groups show --- instead of a remainder. NeuhrVeSpl, and any value outside the switch,
    // falls through to the unpaid-in-time figures.
    auto valuesOf = [&](DocumentGroup group) -> Values {
        switch (group) {
        case DocumentGroup::UhrPoSpl:
            return {s.UhrPoSplPocet, s.UhrPoSplUpominek, QStringLiteral("---"), "UhrPoSpl"};
        case DocumentGroup::NeuhrPoSpl:
            return {s.NeuhrPoSplPocet, s.NeuhrPoSplUpominek, MoneyText(s.NeuhrPoSplZbyvaUhr), "NeuhrPoSpl"};
        case DocumentGroup::UhrVeSpl:
            return {s.UhrVeSplPocet, s.UhrVeSplUpominek, QStringLiteral("---"), "UhrVeSpl"};
        case DocumentGroup::NeuhrVeSpl:
            break;
        }
        return {s.NeuhrVeSplPocet, s.NeuhrVeSplUpominek, MoneyText(s.NeuhrVeSplZbyvaUhr), "NeuhrVeSpl"};
    };
    // Indexed by the group's integer value, like m_groupBoxes and the arguments of
    // GroupFilterText, so this order must follow DocumentGroup's numbering.
    const bool states[] = {m_settings.FiltrUhrPoSpl(),
                           m_settings.FiltrNeuhrPoSpl(),
                           m_settings.FiltrUhrVeSpl(),
                           m_settings.FiltrNeuhrVeSpl()};
    int row = 1;
    for (const GroupRow& groupRow : kGroupRows) {
        const int group = static_cast<int>(groupRow.group);
        const Values v = valuesOf(groupRow.group);
        // Rows alternate between light and darker grey, starting light on row 1.
        const QColor background = row % 2 == 1 ? QColor(243, 243, 243) : QColor(224, 224, 224);
        auto* box = new QCheckBox(QString::fromUtf8(groupRow.caption), table);
        box->setObjectName(QString::fromLatin1(groupRow.name));
        box->setChecked(states[group]);
        auto* boxCell = new QWidget(table);
        boxCell->setAutoFillBackground(true);
        auto* boxLayout = new QHBoxLayout(boxCell);
        boxLayout->setContentsMargins(6, 2, 6, 2);
        boxLayout->addWidget(box);
        m_groupBoxes[static_cast<std::size_t>(group)] = box;
        // clicked fires only on user clicks, so the setChecked above neither refilters nor writes
        // the setting.
        connect(
            box, &QCheckBox::clicked, this, [this, group](bool checked) { OnGroupClicked(group, checked); });
        const QString prefix = QStringLiteral("lblFiltr") + QString::fromLatin1(v.suffix);
        // Object names are built from the suffix, such as lblFiltrNeuhrPoSplPocet. CellLabel
        // copies the name at once, so the temporary Latin-1 buffer only has to outlive the call.
        QWidget* cells[] = {
            boxCell,
            CellLabel(QString::number(v.count), (prefix + "Pocet").toLatin1().constData(), right, table),
            CellLabel(
                QString::number(v.reminders), (prefix + "Upominek").toLatin1().constData(), right, table),
            CellLabel(v.remainder, (prefix + "ZbyvaUhr").toLatin1().constData(), right, table)};
        for (int c = 0; c < 4; ++c) {
            // Each cell gets the row colour through its palette; the checkbox cell and CellLabel
            // fill their background, so the colour shows.
            QPalette p = cells[c]->palette();
            p.setColor(QPalette::Window, background);
            cells[c]->setPalette(p);
            grid->addWidget(cells[c], row, c);
        }
        ++row;
    }
    // The total row: a bold Celkem indented under the checkboxes, followed by the count, reminder
    // and unpaid-remainder totals.
    auto* sum = new QLabel(table);
    sum->setText(QStringLiteral("Celkem"));
    sum->setContentsMargins(30, 2, 6, 2);
    QFont bold = sum->font();
    bold.setBold(true);
    sum->setFont(bold);
    grid->addWidget(sum, row, 0);
    QLabel* totals[] = {CellLabel(QString::number(s.PocetSuma), "lblFiltrPocetSuma", right, table),
                        CellLabel(QString::number(s.UpominekSuma), "lblFiltrUpominekSuma", right, table),
                        CellLabel(MoneyText(s.NeuhrZbyvaUhr), "lblFiltrNeuhrZbyvaUhr", right, table)};
    for (int c = 0; c < 3; ++c) {
        totals[c]->setFont(bold);
        totals[c]->setMinimumHeight(22);
        grid->addWidget(totals[c], row, c + 1);
    }
    // The name column takes the spare width, while the number columns keep fixed minimum widths.
    grid->setColumnStretch(0, 3);
    grid->setColumnMinimumWidth(1, 70);
    grid->setColumnMinimumWidth(2, 130);
    grid->setColumnMinimumWidth(3, 150);
    return table;
}

QWidget* TfrmDoklady::CreateRatingPanel()
{
    m_panHodnoceni = new QWidget(this);
    m_panHodnoceni->setObjectName(QStringLiteral("panHodnoceni"));
    m_panHodnoceni->setMinimumWidth(150);
    auto* layout = new QVBoxLayout(m_panHodnoceni);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* heading = new QLabel(QStringLiteral("Hodnocení"), m_panHodnoceni);
    heading->setObjectName(QStringLiteral("Label22"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_imgHodnoceni = new QLabel(m_panHodnoceni);
    m_imgHodnoceni->setObjectName(QStringLiteral("imgHodnoceni"));
    auto* text = new QLabel(m_panHodnoceni);
    text->setObjectName(QStringLiteral("lblHodnoceniText"));
    // Without a rating the picture and text stay empty; the whole panel is hidden when there are
    // no documents at all.
    const std::optional<AnalysisRating> rating = m_analysis.Evaluation().rating;
    if (rating) {
        m_imgHodnoceni->setPixmap(RatingPicture(rating->picture));
        // The chosen index is also kept as a dynamic property of the label.
        m_imgHodnoceni->setProperty("ratingIndex", rating->picture);
        text->setText(ToQString(rating->text));
    }
    for (QWidget* widget : {static_cast<QWidget*>(heading),
                            static_cast<QWidget*>(m_imgHodnoceni),
                            static_cast<QWidget*>(text)}) {
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    }
    m_panHodnoceni->setVisible(m_analysis.Summary().PocetSuma > 0);
    return m_panHodnoceni;
}

QWidget* TfrmDoklady::CreateListArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("panGrid"));
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_lblPrazdnyFiltr = new QLabel(
        QStringLiteral("Chcete-li zobrazit doklady, aktivujte příslušný přepínač u skupiny dokladů výše."),
        area);
    m_lblPrazdnyFiltr->setObjectName(QStringLiteral("lblPrazdnyFiltr"));
    m_lblPrazdnyFiltr->setAlignment(Qt::AlignCenter);
    m_lblPrazdnyFiltr->setWordWrap(true);
    // With no documents at all the hint stays hidden, and ApplyFilterAndSort hides the empty list
    // too, leaving the area blank.
    m_lblPrazdnyFiltr->setVisible(m_analysis.Summary().PocetSuma > 0);

    m_panDoklady = new QWidget(area);
    m_panDoklady->setObjectName(QStringLiteral("panDoklady"));
    // It covers the hint below it while it is shown.
    m_panDoklady->setAutoFillBackground(true);
    auto* list = new QVBoxLayout(m_panDoklady);
    list->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(m_panDoklady);
    header->setObjectName(QStringLiteral("panDokladyHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 4, 0, 4);
    auto* title =
        new QLabel(QStringLiteral("Seznam dokladů (pouze skupiny s výše aktivovaným přepínačem)"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerLayout->addWidget(title, 1);
    auto* sortLabel = new QLabel(QStringLiteral("Třídit dle"), header);
    headerLayout->addWidget(sortLabel);
    m_cbxTriditDle = new QComboBox(header);
    m_cbxTriditDle->setObjectName(QStringLiteral("cbxTriditDle"));
    m_cbxTriditDle->setAccessibleName(QStringLiteral("Třídit dle"));
    for (const SortChoice& choice : kSortChoices) {
        m_cbxTriditDle->addItem(QString::fromUtf8(choice.item));
    }
    // The saved index selects the sort; ApplyFilterAndSort handles an index outside the choices.
    m_cbxTriditDle->setCurrentIndex(m_settings.DokladyTriditDle());
    sortLabel->setBuddy(m_cbxTriditDle);
    // activated fires only on a user's choice, so setting the saved index above does not write it
    // back.
    connect(m_cbxTriditDle, &QComboBox::activated, this, &TfrmDoklady::OnSortChosen);
    headerLayout->addWidget(m_cbxTriditDle);
    list->addWidget(header);
    m_cgrDoklady = new DocumentPanelList(m_analysis.ResultTable(), m_panDoklady);
    list->addWidget(m_cgrDoklady, 1);

    // Both widgets share cell 0,0. The list panel, added last, lies over the hint, and hiding the
    // panel reveals it.
    stack->addWidget(m_lblPrazdnyFiltr, 0, 0);
    stack->addWidget(m_panDoklady, 0, 0);
    return area;
}

void TfrmDoklady::ApplyFilterAndSort()
{
    MemTable& table = m_analysis.ResultTable();
    // Box i becomes IntFiltr = i, in the same argument order as GroupFilterText.
    table.SetFilter(GroupFilterText(m_groupBoxes[0]->isChecked(),
                                    m_groupBoxes[1]->isChecked(),
                                    m_groupBoxes[2]->isChecked(),
                                    m_groupBoxes[3]->isChecked()));
    table.SetFiltered(true);
    // An empty filtered table hides the list, so the hint underneath shows.
    m_panDoklady->setVisible(table.RecordCount() > 0);
    const int index = m_cbxTriditDle->currentIndex();
    const bool valid = index >= 0 && index < static_cast<int>(std::size(kSortChoices));
    // Every choice sorts descending; an out-of-range index passes an empty field name.
    table.SortBy(valid ? kSortChoices[index].field : std::string_view(), SortOrder::Descending);
    if (table.RecordCount() > 0) {
        // The cursor starts on the first row after each refilter.
        table.First();
    }
    // Reread scrolls back to the top and refits the panels to the new row count.
    m_cgrDoklady->Reread();
}

void TfrmDoklady::OnGroupClicked(int group, bool checked)
{
    // The filter reads the checkboxes themselves, so it can run before the setting is stored.
    ApplyFilterAndSort();
    switch (static_cast<DocumentGroup>(group)) {
    case DocumentGroup::UhrPoSpl:
        m_settings.SetFiltrUhrPoSpl(checked);
        break;
    case DocumentGroup::NeuhrPoSpl:
        m_settings.SetFiltrNeuhrPoSpl(checked);
        break;
    case DocumentGroup::UhrVeSpl:
        m_settings.SetFiltrUhrVeSpl(checked);
        break;
    case DocumentGroup::NeuhrVeSpl:
        m_settings.SetFiltrNeuhrVeSpl(checked);
        break;
    }
}

void TfrmDoklady::OnSortChosen(int index)
{
    // The index is stored first, then the sort is applied, which reads the choice from the combo
    // rather than from the setting.
    m_settings.SetDokladyTriditDle(index);
    ApplyFilterAndSort();
}

void TfrmDoklady::LocateHighestDelayDocument()
{
    const std::string doklad = m_analysis.Evaluation().highestDelayDoklad;
    MemTable& table = m_analysis.ResultTable();
    // When Locate reports no match, nothing is marked or scrolled.
    if (table.Locate(analysis::kDoklad, doklad, LocateOptions{true, false})) {
        m_cgrDoklady->MarkCurrent();
        // FitRows scrolls the located row into view and repaints, showing it in the marked colour.
        m_cgrDoklady->FitRows();
    }
}

} // namespace solvenda
