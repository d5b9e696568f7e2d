// A button drawn as a link: blue, underlined, with a hand cursor, as the wizard's settings links and
// the busy window's "Přerušit" are drawn. It stays a push button underneath, so it takes the focus,
// answers Space and Enter and is announced as a button by screen readers.
#pragma once

#include <QPushButton>

namespace solvenda {

class LinkButton : public QPushButton
{
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
};

} // namespace solvenda
