// Minimising one of the program's windows minimises the whole program: every visible top-level
// window goes down with it and comes back with it.
#pragma once

#include <QObject>

namespace solvenda {

class ApplicationMinimizer : public QObject
{
    Q_OBJECT
public:
    // Installs itself on the application.
    explicit ApplicationMinimizer(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_busy = false;
};

} // namespace solvenda
