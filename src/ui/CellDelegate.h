// Draws the grid's cells: the row's background (selected or not), the icon of an icon column and
// the text in one line, cut with an ellipsis when it does not fit. Lighter than Qt's general item
// delegate, which lays each text out as a paragraph; a screen of a large grid paints at once.
#pragma once

#include <QStyledItemDelegate>

namespace solvenda {

class CellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void
    paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace solvenda
