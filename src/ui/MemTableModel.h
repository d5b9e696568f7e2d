// A Qt table model that reads a MemTable in place: no copy of the rows, so a grid over a large
// list opens at once and only the cells on screen are ever formatted. It follows the table's
// notifications (rows changed, everything changed, the cursor moved). Sorting and filtering are
// done by the MemTable itself; the model only re-reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include "memtable/MemTable.h"

namespace solvenda {

// One grid column over a field of the table.
struct GridColumn
{
    std::string field;
    QString title; // empty: the field's name
    int width = 0; // pixels; 0: the grid's default
    bool sortable = true;
    QString icon; // an icon column: this picture is drawn where the (boolean) field is true
};

class MemTableModel final : public QAbstractTableModel, public MemTableListener
{
    Q_OBJECT
public:
    MemTableModel(MemTable& table, std::vector<GridColumn> columns, QObject* parent = nullptr);
    ~MemTableModel() override;

    MemTable& Table() const { return *m_table; }
    const GridColumn& Column(int column) const { return m_columns[static_cast<std::size_t>(column)]; }
    // The model column showing the field (letter case ignored), -1 when none.
    int ColumnOfField(std::string_view field) const;
    // The text colour of a whole row (Qt::ForegroundRole); an invalid colour keeps the grid's own.
    void SetRowTextColour(std::function<QColor(const MemTable& table, int row)> colour)
    {
        m_rowColour = std::move(colour);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void RowChanged(const MemTable& table, int row) override;
    void DataChanged(const MemTable& table) override;
    void CurrentRowMoved(const MemTable& table) override;
    void TableDestroyed(const MemTable& table) override;

signals:
    void currentRowMoved(int row);
    // The table's rows were read anew (after a sort, a filter, a load): views put their cursor back.
    void rowsReread();

private:
    MemTable* m_table;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndex;
    std::vector<bool> m_rightAligned;
    int m_rows = 0;
    std::function<QColor(const MemTable&, int)> m_rowColour;
};

} // namespace solvenda
