/*
 * Serves a MemTable to Qt views without copying it, so each cell is read from the table only when
 * a view asks for it. The constructor resolves every GridColumn to a field index and an alignment
 * once, then registers the model as the table's listener. The listener callbacks turn table
 * notifications into dataChanged, model resets and the currentRowMoved and rowsReread signals. The
 * row count is cached in m_rows and changes only in DataChanged or TableDestroyed, so views learn
 * of a new count only through a reset.
 */
#include "ui/MemTableModel.h"

#include <algorithm>

#include <QPixmap>

#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

MemTableModel::MemTableModel(MemTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(&table)
    , m_columns(std::move(columns))
{
    for (GridColumn& column : m_columns) {
        // An unknown field gives -1. Such a column keeps its place but shows nothing, stays
        // left-aligned and keeps an empty title if none was given.
        const int field = table.FieldIndex(column.field);
        m_fieldIndex.push_back(field);
        bool numeric = false;
        if (field >= 0) {
            const FieldType type = table.FieldDef(field).type;
            // Every other field type counts as numeric and is right-aligned, so a type not named
            // here lands on the right.
            numeric = type != FieldType::String && type != FieldType::Memo && type != FieldType::Boolean &&
                      type != FieldType::DateTime;
            if (column.title.isEmpty()) {
                column.title = ToQString(column.field);
            }
        }
        m_rightAligned.push_back(numeric);
    }
    m_rows = table.RecordCount();
    table.AddListener(this);
}

MemTableModel::~MemTableModel()
{
    // After TableDestroyed the pointer is null and the table is gone, so there is nothing left to
    // unregister from.
    if (m_table != nullptr) {
        m_table->RemoveListener(this);
    }
}

int MemTableModel::ColumnOfField(std::string_view field) const
{
    // Both sides are upper-cased through QString, so the match ignores letter case; the first
    // matching column wins.
    const QString wanted = ToQString(field).toUpper();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (ToQString(m_columns[i].field).toUpper() == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int MemTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_table == nullptr ? 0 : m_rows;
}

int MemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const
{
    // While the table's notifications are held back it may have fewer rows than the view knows.
    if (m_table == nullptr || !index.isValid() || index.row() >= std::min(m_rows, m_table->RecordCount())) {
        return {};
    }
    const auto column = static_cast<std::size_t>(index.column());
    const int field = m_fieldIndex[column];
    if (field < 0) {
        return {};
    }
    const GridColumn& def = m_columns[column];
    switch (role) {
    case Qt::DisplayRole:
        if (!def.icon.isEmpty()) {
            return {};
        }
        return ToQString(m_table->DisplayTextAt(index.row(), field));
    case Qt::DecorationRole:
        // Icon columns show the picture only where the field reads true and leave the cell blank
        // otherwise.
        if (!def.icon.isEmpty() && m_table->BooleanAt(index.row(), field)) {
            return ProgramPicture(def.icon);
        }
        return {};
    case Qt::ForegroundRole:
        if (m_rowColour) {
            const QColor colour = m_rowColour(*m_table, index.row());
            if (colour.isValid()) {
                return colour;
            }
        }
        return {};
    case Qt::TextAlignmentRole:
        return m_rightAligned[column] ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const GridColumn& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        // An icon column's header shows no text, yet its title stays available as tooltip and
        // accessible text.
        return column.icon.isEmpty() ? column.title : QString();
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        return column.title;
    }
    return {};
}

void MemTableModel::RowChanged(const MemTable& /*table*/, int row)
{
    // Rows beyond the cached count are not yet known to the views, so signalling them would name
    // invalid indexes.
    if (row < 0 || row >= m_rows) {
        return;
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void MemTableModel::DataChanged(const MemTable& table)
{
    const int rows = table.RecordCount();
    // The rows > 0 test keeps an empty table out of this branch, where rows - 1 would give an
    // invalid index; an empty table takes the reset instead.
    if (rows == m_rows && rows > 0) {
        // Same number of rows (a new order, an edit of many): the views keep their layout and
        // only repaint, which spares re-initialising every row of a large grid.
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    } else {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    emit rowsReread();
}

void MemTableModel::CurrentRowMoved(const MemTable& table)
{
    emit currentRowMoved(table.CurrentRow());
}

void MemTableModel::TableDestroyed(const MemTable& /*table*/)
{
    // The reset brackets the null pointer, so views re-query and get rowCount 0 from a model that
    // no longer reads the table.
    beginResetModel();
    m_table = nullptr;
    m_rows = 0;
    endResetModel();
}

} // namespace solvenda
