// The program's grid: a read-only, row-selecting table view over a MemTable (MemTableModel) with
// the shared behaviour of all its grids:
// - frozen columns at the left that cannot be moved and in which the cursor never rests;
// - icon columns (a picture where a boolean field is true) and the money display of the table;
// - an incremental search strip: typing a character opens it above the grid and every change
//   locates the text as a prefix, ignoring letter case, in the current sort field ("ANO"/"NE" for
//   a boolean field); Enter or Tab closes it and gives the focus back to the grid;
// - a click on a sortable column's title moves that column to the first place after the frozen
//   ones and sorts the table by its field (direction by the grid's rule), keeping the current row
//   and the filter;
// - the grid's current row is the table's cursor, both ways.
//
// Grid layouts (column order, visibility and widths) are saved to and restored from a MemTable
// file with SaveGridLayout / LoadGridLayout.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "memtable/MemTable.h"
#include "ui/MemTableModel.h"

class QHeaderView;
class QLabel;
class QLineEdit;
class QTableView;

namespace solvenda {

class GridView : public QWidget
{
    Q_OBJECT
public:
    GridView(MemTable& table, std::vector<GridColumn> columns, int frozenColumns, QWidget* parent = nullptr);
    ~GridView() override;

    MemTable& Table() const { return m_model->Table(); }
    MemTableModel& Model() const { return *m_model; }
    QTableView* View() const { return m_view; }
    QHeaderView* Header() const;
    int FrozenColumns() const { return m_frozen; }

    // The direction a title click sorts a field in; ascending unless set.
    void SetSortDirectionRule(std::function<SortOrder(const std::string& field)> rule)
    {
        m_directionRule = std::move(rule);
    }
    // The field of the last title click or SortByField.
    const std::string& SortField() const { return m_sortField; }
    void SetSortField(std::string field) { m_sortField = std::move(field); }

    // What a title click does; also for tests and benchmarks. False for a column that does not sort.
    bool SortByColumn(int modelColumn);
    // Puts the model column at a position of the grid (0 = leftmost).
    void MoveColumnTo(int modelColumn, int position);
    // Puts the frozen columns back in front, in their order.
    void KeepFrozenInFront();

    // The column's width, also while it is hidden (the width it had when last shown).
    int ColumnWidth(int modelColumn) const;

    QWidget* SearchStrip() const { return m_strip; }
    QLineEdit* SearchEdit() const { return m_edit; }
    QLabel* SearchHint() const { return m_hint; }
    void OpenSearch(const QString& firstText);
    void CloseSearch();

signals:
    // Enter or a double click on a row.
    void rowActivated();
    // The sort field changed by a title click.
    void sortFieldChanged(const QString& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSearchTextChanged(const QString& text);
    void OnCurrentChanged(const QModelIndex& current);
    void FollowTableCursor(int row);
    void OnSectionMoved(int logical, int oldVisual, int newVisual);

    MemTableModel* m_model;
    QTableView* m_view;
    QWidget* m_strip;
    QLineEdit* m_edit;
    QLabel* m_hint;
    int m_frozen;
    std::string m_sortField;
    std::function<SortOrder(const std::string&)> m_directionRule;
    std::vector<int> m_widths;
    bool m_syncing = false;
    bool m_restoringOrder = false;
};

// Writes the grid's columns (Index = position, FieldName, Visible, Width) in position order to the
// file, replacing it; errors are ignored. Returns 0.
int SaveGridLayout(const GridView& grid, const std::filesystem::path& file);
// Applies a saved layout: 0 (also when there is no file), -1 when the file exists but cannot be
// read (the grid keeps its layout). Rows for fields the grid lacks are ignored; frozen columns stay
// in front.
int LoadGridLayout(GridView& grid, const std::filesystem::path& file);
// Sorts the table by the field in its current sort order and marks that column's title: 0, or -1
// when the table has no such field (nothing changes).
int SortByField(GridView& grid, MemTable& table, std::string_view field);
// The position of the first column showing the field (letter case ignored), -1 when none.
int ColumnIndexOfField(const GridView& grid, std::string_view field);
// Every money field of the table shown as "# ### ### ##0.00". Returns 0.
int SetMoneyDisplay(MemTable& table);

} // namespace solvenda
