/*
 * Builds GridView from a QTableView over MemTableModel and a hidden search strip above it.
 * FollowTableCursor and OnCurrentChanged keep the table cursor and the view's current index in
 * step, with m_syncing stopping each from re-triggering the other. Column moves pass through
 * OnSectionMoved, which undoes a move touching the frozen positions unless OrderGuard has set
 * m_restoringOrder for a programmatic move. Keys reaching the view either activate the row or open
 * the search strip, whose text changes locate rows in the table. Widths are tracked in m_widths,
 * so a saved layout keeps a hidden column's last width.
 */
#include "ui/GridView.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/Helpers.h"
#include "ui/CellDelegate.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

namespace {

// Used when a column definition gives no positive width.
constexpr int kDefaultWidth = 100;
// Saved widths that are not positive or are above this are ignored on load.
constexpr int kMaxWidth = 4000;

// The four fields of a layout file.
void DefineLayoutFields(MemTable& layout)
{
    // The order matters: LoadGridLayout reads these fields by position 0 to 3.
    layout.AddField("Index", FieldType::Integer);
    layout.AddString("FieldName", 255);
    layout.AddField("Visible", FieldType::Boolean);
    layout.AddField("Width", FieldType::Integer);
}

// Programmatic column moves may cross the frozen columns; the user's may not.
class OrderGuard
{
public:
    // Saves the flag's previous value and sets it; the destructor restores that value, so nested
    // guards do not clear it early.
    explicit OrderGuard(bool& flag)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = true;
    }
    ~OrderGuard() { m_flag = m_old; }
    OrderGuard(const OrderGuard&) = delete;
    OrderGuard& operator=(const OrderGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

GridView::GridView(MemTable& table, std::vector<GridColumn> columns, int frozenColumns, QWidget* parent)
    : QWidget(parent)
    , m_model(new MemTableModel(table, std::move(columns), this))
    , m_view(new QTableView(this))
    , m_strip(new QWidget(this))
    , m_edit(new QLineEdit(m_strip))
    , m_hint(new QLabel(QStringLiteral("vyhledávací políčko zavřete klávesou Tab"), m_strip))
    , m_frozen(std::clamp(frozenColumns, 0, m_model->columnCount()))
{
    m_strip->setObjectName(QStringLiteral("panFind"));
    m_edit->setObjectName(QStringLiteral("edtFind"));
    m_edit->setAccessibleName(QStringLiteral("Vyhledat"));
    m_hint->setBuddy(m_edit);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(0, 2, 0, 2);
    strip->setSpacing(5);
    strip->addWidget(m_edit);
    strip->addWidget(m_hint);
    strip->addStretch(1);
    m_strip->hide();

    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    // Tab leaves the grid instead of moving between cells.
    m_view->setTabKeyNavigation(false);
    m_view->setAlternatingRowColors(false);
    // Scrolling by whole columns would scroll the frozen columns away when the cursor follows the
    // table into the first column after them.
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = m_view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height of the font's height plus 6 pixels.
    rows->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    rows->setFixedWidth(14);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const GridColumn& def = m_model->Column(column);
        // Example: a text column with width 0 and a 120-pixel title gets max(100, 144) = 144; icon
        // columns keep the defined or default width.
        int width = def.width > 0 ? def.width : kDefaultWidth;
        if (def.icon.isEmpty()) {
            // Room for the whole title and the sort marker.
            width = std::max(width, header->fontMetrics().horizontalAdvance(def.title) + 24);
        }
        m_widths.push_back(width);
        header->resizeSection(column, m_widths.back());
    }
    // A hidden section reports size 0; skipping that keeps the width it had when last shown, for
    // ColumnWidth and saved layouts.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (size > 0) {
            m_widths[static_cast<std::size_t>(logical)] = size;
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(m_view, 1);
    // Focusing the GridView focuses the table.
    setFocusProxy(m_view);

    // Both filters lead into eventFilter below.
    m_view->installEventFilter(this);
    m_edit->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { SortByColumn(logical); });
    connect(header, &QHeaderView::sectionMoved, this, &GridView::OnSectionMoved);
    // Only columns from visual position m_frozen onward are listed, in visual order, so frozen
    // columns cannot be hidden here; each toggle takes effect at once.
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& at) {
        QMenu menu(this);
        for (int column = m_frozen; column < m_model->columnCount(); ++column) {
            const int logical = header->logicalIndex(column);
            QAction* action = menu.addAction(m_model->Column(logical).title);
            action->setCheckable(true);
            action->setChecked(!header->isSectionHidden(logical));
            connect(action, &QAction::toggled, this, [header, logical](bool shown) {
                header->setSectionHidden(logical, !shown);
            });
        }
        menu.exec(header->mapToGlobal(at));
    });
    connect(m_view, &QTableView::doubleClicked, this, &GridView::rowActivated);
    connect(m_view->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });
    connect(m_model, &MemTableModel::currentRowMoved, this, &GridView::FollowTableCursor);
    // After a reread, the selection is set again from the table's current row.
    connect(m_model, &MemTableModel::rowsReread, this, [this] {
        if (m_model->rowCount() > 0) {
            FollowTableCursor(Table().CurrentRow());
        }
    });
    connect(m_edit, &QLineEdit::textChanged, this, &GridView::OnSearchTextChanged);
    if (m_model->rowCount() > 0) {
        FollowTableCursor(table.CurrentRow());
    }
}

GridView::~GridView() = default;

QHeaderView* GridView::Header() const
{
    return m_view->horizontalHeader();
}

int GridView::ColumnWidth(int modelColumn) const
{
    // Indexed by model column; modelColumn must lie between 0 and columnCount() - 1.
    return m_widths[static_cast<std::size_t>(modelColumn)];
}

bool GridView::SortByColumn(int modelColumn)
{
    if (modelColumn < 0 || modelColumn >= m_model->columnCount()) {
        return false;
    }
    const GridColumn& column = m_model->Column(modelColumn);
    // Icon columns and columns whose field the table lacks never sort.
    if (!column.sortable || !column.icon.isEmpty() || Table().FieldIndex(column.field) < 0) {
        return false;
    }
    MemTable& table = Table();
    // Taken before sorting so the same record stays current afterwards.
    const Bookmark current = table.GetBookmark();
    // Example: with 2 frozen columns, the clicked column moves to visual position 2.
    MoveColumnTo(modelColumn, m_frozen);
    // The direction is asked from the rule on each click; clicking again does not reverse it.
    table.SetSortOrder(m_directionRule ? m_directionRule(column.field) : SortOrder::Ascending);
    SortByField(*this, table, column.field);
    if (current.IsSet()) {
        table.GotoBookmark(current);
    }
    // Emitted on every successful click, even when the field was already the sort field.
    emit sortFieldChanged(ToQString(m_sortField));
    return true;
}

void GridView::MoveColumnTo(int modelColumn, int position)
{
    QHeaderView* header = Header();
    // Set so OnSectionMoved lets this move through, even into or out of frozen positions.
    OrderGuard guard(m_restoringOrder);
    // Example: position 10 with 6 columns becomes 5.
    position = std::clamp(position, 0, m_model->columnCount() - 1);
    header->moveSection(header->visualIndex(modelColumn), position);
}

void GridView::KeepFrozenInFront()
{
    // Model column i goes to position i in ascending order, so later moves land right of the ones
    // already placed; any hidden frozen column is shown again.
    for (int column = 0; column < m_frozen; ++column) {
        MoveColumnTo(column, column);
        Header()->setSectionHidden(column, false);
    }
}

void GridView::OnSectionMoved(int /*logical*/, int oldVisual, int newVisual)
{
    // Only a move with an end among the frozen positions is reversed; example: with 2 frozen, a
    // move from 4 to 1 is moved back from 1 to 4.
    if (m_restoringOrder || (oldVisual >= m_frozen && newVisual >= m_frozen)) {
        return;
    }
    OrderGuard guard(m_restoringOrder);
    // Moving back emits sectionMoved again; the guard makes that nested call return at once.
    Header()->moveSection(newVisual, oldVisual);
}

void GridView::OpenSearch(const QString& firstText)
{
    if (m_strip->isVisible()) {
        // Keys that reached the grid before the focus moved belong to the same search.
        m_edit->insert(firstText);
        m_edit->setFocus();
        return;
    }
    // The edit takes the width of the leftmost visual column, at least 40 pixels.
    const int first = Header()->logicalIndex(0);
    m_edit->setFixedWidth(std::max(Header()->sectionSize(first), 40));
    m_strip->show();
    // setText fires textChanged, so the first typed character is already searched.
    m_edit->setText(firstText);
    m_edit->setCursorPosition(static_cast<int>(firstText.size()));
    m_edit->setFocus();
}

void GridView::CloseSearch()
{
    if (m_strip->isHidden()) {
        return;
    }
    m_strip->hide();
    // Clearing the edit emits no textChanged, so no search runs.
    const QSignalBlocker blocker(m_edit);
    m_edit->clear();
    m_view->setFocus();
}

void GridView::OnSearchTextChanged(const QString& text)
{
    // Deleting all the text leaves the cursor where it is.
    if (text.isEmpty()) {
        return;
    }
    MemTable& table = Table();
    // The search always runs in the table's current sort field, not in the column holding the
    // cursor; with no such field nothing happens.
    const std::string& field = table.SortField();
    const int index = table.FieldIndex(field);
    if (index < 0) {
        return;
    }
    std::string key = text.toStdString();
    // Example: "ano" in any letter case becomes "True" for a boolean sort field; other text is
    // searched as typed.
    if (table.FieldDef(index).type == FieldType::Boolean) {
        const QString upper = text.toUpper();
        if (upper == QStringLiteral("ANO")) {
            key = "True";
        } else if (upper == QStringLiteral("NE")) {
            key = "False";
        }
    }
    try {
        table.Locate(field, key, LocateOptions{true, true});
    } catch (const std::exception&) {
        // A search that cannot run leaves the cursor where it is.
    }
}

void GridView::OnCurrentChanged(const QModelIndex& current)
{
    // m_syncing is set while the grid itself moves the table cursor, so its own selection changes
    // are not sent back.
    if (m_syncing || !current.isValid()) {
        return;
    }
    const int visual = Header()->visualIndex(current.column());
    // Only when a non-frozen column exists; example: with 2 frozen of 5 columns, a click on
    // position 1 moves the current index to the column at position 2.
    if (visual < m_frozen && m_frozen < m_model->columnCount()) {
        const QModelIndex moved = m_model->index(current.row(), Header()->logicalIndex(m_frozen));
        // Called again for the new index, which is outside the frozen columns.
        m_view->selectionModel()->setCurrentIndex(
            moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    m_syncing = true;
    // The view's row number is used directly as the table row.
    Table().MoveTo(current.row());
    m_syncing = false;
}

void GridView::FollowTableCursor(int row)
{
    // Out-of-range rows, such as -1, are ignored.
    if (m_syncing || row < 0 || row >= m_model->rowCount()) {
        return;
    }
    m_syncing = true;
    const QModelIndex current = m_view->currentIndex();
    // Keeps the user's column; without one, or in a frozen one, it takes position m_frozen, or the
    // last column when all are frozen (5 frozen of 5 gives position 4).
    int column = current.isValid() ? current.column() : -1;
    if (column < 0 || Header()->visualIndex(column) < m_frozen) {
        column = Header()->logicalIndex(std::min(m_frozen, m_model->columnCount() - 1));
    }
    const QModelIndex target = m_model->index(row, column);
    m_view->selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
    if (Header()->visualIndex(column) <= m_frozen) {
        // The first column after the frozen ones is shown with them, never scrolled past them
        // (a grid that is not laid out yet would otherwise scroll them away).
        m_view->horizontalScrollBar()->setValue(0);
    }
    m_syncing = false;
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_view) {
            // Enter is consumed and reported as an activation of the current row.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                emit rowActivated();
                return true;
            }
            const QString text = key->text();
            const bool command = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
            // A printable character without Ctrl or Alt opens the search, while Shift is allowed;
            // control characters below 32 and DEL stay with the view.
            if (!command && !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
                OpenSearch(text);
                return true;
            }
        } else if (watched == m_edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                         key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // Enter, Tab and Shift+Tab in the edit close the strip and are consumed.
            CloseSearch();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_edit) {
        // Losing focus, for example by a click in the grid, also closes it; the event is still
        // passed on.
        CloseSearch();
    }
    return QWidget::eventFilter(watched, event);
}

int SaveGridLayout(const GridView& grid, const std::filesystem::path& file)
{
    try {
        MemTable layout;
        DefineLayoutFields(layout);
        const QHeaderView* header = grid.Header();
        // Walks visual positions, so Index records each column's position and the rows come out in
        // position order.
        for (int position = 0; position < header->count(); ++position) {
            const int logical = header->logicalIndex(position);
            const bool hidden = header->isSectionHidden(logical);
            // ColumnWidth keeps the last shown width of hidden columns.
            const int width = grid.ColumnWidth(logical);
            layout.Append();
            layout.FieldByName("Index").SetInteger(position);
            layout.FieldByName("FieldName").SetString(grid.Model().Column(logical).field);
            layout.FieldByName("Visible").SetBoolean(!hidden);
            layout.FieldByName("Width").SetInteger(width);
            layout.Post();
        }
        layout.SaveToFile(file);
    } catch (const std::exception&) {
        // A layout that cannot be written is designed again next time.
    }
    return 0;
}

int LoadGridLayout(GridView& grid, const std::filesystem::path& file)
{
    std::error_code error;
    // An error while checking counts as no file.
    if (!std::filesystem::exists(file, error)) {
        return 0;
    }
    MemTable layout;
    DefineLayoutFields(layout);
    // A nonzero result from LoadFromFile is taken as an unreadable file, and nothing is applied.
    if (layout.LoadFromFile(file)) {
        return -1;
    }
    QHeaderView* header = grid.Header();
    const int count = header->count();
    for (int row = 0; row < layout.RecordCount(); ++row) {
        // Rows naming an unknown field, and rows for frozen columns, are skipped, so frozen
        // columns keep their width, visibility and place.
        const int logical = grid.Model().ColumnOfField(layout.StringAt(row, 1));
        if (logical < 0 || logical < grid.FrozenColumns()) {
            continue;
        }
        const std::int64_t width = layout.IntegerAt(row, 3);
        // Example: a width of 0 or 5000 keeps the current width, but visibility and position are
        // still applied.
        if (width > 0 && width <= kMaxWidth) {
            header->resizeSection(logical, static_cast<int>(width));
        }
        header->setSectionHidden(logical, !layout.BooleanAt(row, 2));
        // Example: Index 12 with 8 columns becomes 7; rows are applied in file order.
        const std::int64_t position = std::clamp<std::int64_t>(layout.IntegerAt(row, 0), 0, count - 1);
        grid.MoveColumnTo(logical, static_cast<int>(position));
    }
    // Later moves may have pushed frozen columns aside, so they are put back in front.
    grid.KeepFrozenInFront();
    return 0;
}

int SortByField(GridView& grid, MemTable& table, std::string_view field)
{
    if (table.FieldIndex(field) < 0) {
        return -1;
    }
    // Sorts in the table's current order; the field is recorded and marked only after the sort.
    table.SortBy(field);
    grid.SetSortField(std::string(field));
    // When no column shows the field, the index is -1 and no sort indicator is shown.
    grid.Header()->setSortIndicator(grid.Model().ColumnOfField(field),
                                    table.GetSortOrder() == SortOrder::Descending ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder);
    return 0;
}

int ColumnIndexOfField(const GridView& grid, std::string_view field)
{
    const int logical = grid.Model().ColumnOfField(field);
    // Converts the model column to its current visual position.
    return logical < 0 ? -1 : grid.Header()->visualIndex(logical);
}

int SetMoneyDisplay(MemTable& table)
{
    for (int field = 0; field < table.FieldCount(); ++field) {
        // Only Money-type fields change; other fields keep their display format.
        if (table.FieldDef(field).type == FieldType::Money) {
            table.SetDisplayFormat(field, std::string(kMoneyDisplayFormat));
        }
    }
    return 0;
}

} // namespace solvenda
