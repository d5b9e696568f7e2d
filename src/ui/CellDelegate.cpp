/*
 * Paints one grid cell in three passes: the selection background, an optional pixmap, then one
 * line of elided text. The row colour comes from the model's ForegroundRole and changes meaning
 * with selection and focus.
 */
#include "ui/CellDelegate.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace solvenda {

void CellDelegate::paint(QPainter* painter,
                         const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool active = (option.state & QStyle::State_Active) != 0;
    // Colours follow whether the window is active, so a grid in an inactive window uses the
    // inactive highlight.
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // A row colour counts only when the model gives a QColor that is valid; an empty role leaves
    // the palette colours.
    const bool coloured = foreground.canConvert<QColor>() && foreground.value<QColor>().isValid();
    // A coloured row selected while its grid has no focus keeps its colour as the background.
    const bool colouredSelection =
        selected && coloured && option.widget != nullptr && !option.widget->hasFocus();
    if (colouredSelection) {
        painter->fillRect(option.rect, foreground.value<QColor>());
    } else if (selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>()) {
        const QPixmap picture = decoration.value<QPixmap>();
        if (!picture.isNull()) {
            // 1 pixel from the cell's left edge, at its top.
            painter->drawPixmap(option.rect.topLeft() + QPoint(1, 1), picture);
        }
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return;
    }
    // The text sits 3 pixels in from each side, and elision is measured against that narrower
    // width.
    const QRect area = option.rect.adjusted(3, 0, -3, 0);
    const Qt::Alignment alignment =
        Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
    if (colouredSelection) {
        // White text on the coloured fill replaces the row colour, which would be invisible on
        // itself.
        painter->setPen(Qt::white);
    } else if (selected) {
        painter->setPen(option.palette.color(group, QPalette::HighlightedText));
    } else {
        painter->setPen(coloured ? foreground.value<QColor>() : option.palette.color(group, QPalette::Text));
    }
    painter->setFont(option.font);
    painter->drawText(
        area, static_cast<int>(alignment), option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
}

} // namespace solvenda
