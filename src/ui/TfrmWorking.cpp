/*
 * Builds the busy window as a frameless tool window that stays on top, with a wrapped, centred
 * text and the Přerušit link, whose click is forwarded as interruptRequested. ShowText sets the
 * text, shows or hides the link, then sizes and centres the window before showing it.
 */
#include "ui/TfrmWorking.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/LinkButton.h"

namespace solvenda {

TfrmWorking::TfrmWorking()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_lblInfo(new QLabel(this))
    , m_lblPrerusit(new LinkButton(QStringLiteral("Přerušit"), this))
{
    setObjectName(QStringLiteral("TfrmWorking"));
    setWindowTitle(QStringLiteral("Pracuji..."));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setAlignment(Qt::AlignCenter);
    m_lblInfo->setWordWrap(true);
    m_lblInfo->setMinimumWidth(329);
    m_lblPrerusit->setObjectName(QStringLiteral("lblPrerusit"));
    m_lblPrerusit->setAccessibleName(QStringLiteral("Přerušit operaci"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    layout->addWidget(m_lblInfo);
    layout->addWidget(m_lblPrerusit, 0, Qt::AlignHCenter);
    setMinimumSize(346, 46);

    connect(m_lblPrerusit, &QPushButton::clicked, this, &TfrmWorking::interruptRequested);
}

void TfrmWorking::ShowText(const QString& text, bool withInterruptLink)
{
    m_lblInfo->setText(text);
    m_lblPrerusit->setVisible(withInterruptLink);
    // The size is recomputed before centring, since the text and the link's visibility change the
    // window's height.
    adjustSize();
    // With no primary screen the window keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    raise();
}

} // namespace solvenda
