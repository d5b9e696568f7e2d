/*
 * Installs an application-wide event filter that reacts when a top-level window becomes minimised.
 * It then minimises every other visible, not yet minimised top-level window that has a frame.
 * m_busy stops the state changes it causes from starting the sweep again, and the filter never
 * consumes an event.
 */
#include "ui/ApplicationMinimizer.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace solvenda {

ApplicationMinimizer::ApplicationMinimizer(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool ApplicationMinimizer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange || m_busy || !watched->isWidgetType()) {
        return false;
    }
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isMinimized()) {
        return false;
    }
    m_busy = true;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && !other->isMinimized() &&
            !(other->windowFlags() & Qt::FramelessWindowHint)) {
            other->showMinimized();
        }
    }
    m_busy = false;
    return false;
}

} // namespace solvenda
