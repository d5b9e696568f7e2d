/*
 * Without a layout, the window takes the width and its own hinted height. With one, the width is
 * raised to the layout's minimum and the height is taken from height-for-width when the layout
 * supports it.
 */
#include "ui/FitToWidth.h"

#include <algorithm>

#include <QLayout>
#include <QWidget>

namespace solvenda {

void FitToWidth(QWidget& window, int width)
{
    QLayout* layout = window.layout();
    if (layout == nullptr) {
        window.resize(width, window.sizeHint().height());
        return;
    }
    // Activated first so that the minimum size and height-for-width reflect the current contents.
    layout->activate();
    width = std::max(width, layout->minimumSize().width());
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    window.setMinimumWidth(width);
    window.resize(width, height);
}

} // namespace solvenda
