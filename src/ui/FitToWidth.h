// Sizes a window with word-wrapped texts to a width and the height its layout needs at that width,
// so no wrapped text is cut off (a window's own size hint does not know about wrapping).
#pragma once

class QWidget;

namespace solvenda {

void FitToWidth(QWidget& window, int width);

} // namespace solvenda
