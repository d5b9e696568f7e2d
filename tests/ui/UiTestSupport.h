// What the UI tests share: one small demo agenda per test run (real host tables), a started
// session on it with the desktop program's user interface, and ModalDriver, which answers the
// modal windows a test opens, in order, and records the text of every message box.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/SessionContext.h"
#include "app/Startup.h"
#include "demo/DemoAgenda.h"
#include "host/TempFolder.h"
#include "platform/DateSerial.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

inline const DemoResult& Demo()
{
    static TempFolder folder;
    static const DemoResult demo = [] {
        Clock::SetFixedToday(EncodeDate(2025, 6, 30));
        DemoOptions options;
        options.dataRoot = folder.Path() / "data";
        options.firms = 40;
        options.documents = 400;
        DemoResult result = CreateDemoAgenda(options);
        return result;
    }();
    return demo;
}

// A session started on the demo agenda as the desktop program starts it. Each test uses its own
// configuration name, so its settings and layout files are its own.
struct UiSession
{
    SessionContext context;
    QtUserInterface ui;
    int startup = -1;

    explicit UiSession(const std::string& config, const std::string& password = "demo")
    {
        const DemoResult& demo = Demo();
        EXPECT_EQ(demo.status, 0) << demo.message;
        Clock::SetFixedToday(EncodeDate(2025, 6, 30));
        const std::vector<LaunchParameter> parameters = {{"MAIN", demo.dataRoot.string()},
                                                         {"AKTROK", demo.yearFolder.string()},
                                                         {"MVERZE", "18.000"},
                                                         {"AKTHESLO", password},
                                                         {"AKTCFGNAME", config}};
        startup = RunStartup(context, ui, parameters);
    }
    ~UiSession() { Clock::SetFixedToday(std::nullopt); }
};

// Answers modal windows. Each step waits for a modal window with the object name (message boxes
// are "MessageBox") and then runs its action on it, from the event loop, so an action may open
// further modal windows. Message boxes nobody expects are answered with their default button and
// recorded as well; any other unexpected modal window is rejected after a while and fails the test.
class ModalDriver
{
public:
    ModalDriver()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    ~ModalDriver()
    {
        m_timer.stop();
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " expected modal window(s) never came, next: "
                                     << m_steps.front().name.toStdString();
    }

    void Expect(const QString& objectName, std::function<void(QWidget*)> action)
    {
        m_steps.push_back({objectName, std::move(action)});
    }
    // A message box, answered with its default button (or with the button of that text).
    void ExpectMessage(const QString& buttonText = {})
    {
        Expect(QStringLiteral("MessageBox"), [buttonText](QWidget* widget) {
            auto* box = static_cast<QMessageBox*>(widget);
            for (QAbstractButton* button : box->buttons()) {
                if (!buttonText.isEmpty() && button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
            box->defaultButton()->click();
        });
    }

    // Texts of the message boxes seen, in order.
    const std::vector<std::string>& Messages() const { return m_messages; }
    std::vector<QMessageBox::Icon> Icons() const { return m_icons; }

private:
    struct Step
    {
        QString name;
        std::function<void(QWidget*)> action;
    };

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || m_acting) {
            m_waited = 0;
            return;
        }
        if (modal->objectName() == QStringLiteral("MessageBox") && !Seen(modal)) {
            m_seen.push_back(modal);
            auto* box = static_cast<QMessageBox*>(modal);
            m_messages.push_back(box->text().toStdString());
            m_icons.push_back(box->icon());
        }
        if (!m_steps.empty() && m_steps.front().name == modal->objectName()) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            m_acting = true;
            QPointer<QWidget> target(modal);
            QTimer::singleShot(0, [this, step = std::move(step), target] {
                m_acting = false;
                if (target) {
                    step.action(target);
                }
            });
            m_waited = 0;
            return;
        }
        if (++m_waited < 400) {
            return;
        }
        m_waited = 0;
        if (modal->objectName() == QStringLiteral("MessageBox")) {
            static_cast<QMessageBox*>(modal)->defaultButton()->click();
        } else {
            ADD_FAILURE() << "unexpected modal window " << modal->objectName().toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    }

    bool Seen(QWidget* widget) const
    {
        for (const QPointer<QWidget>& seen : m_seen) {
            if (seen == widget) {
                return true;
            }
        }
        return false;
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    std::vector<std::string> m_messages;
    std::vector<QMessageBox::Icon> m_icons;
    std::vector<QPointer<QWidget>> m_seen;
    bool m_acting = false;
    int m_waited = 0;
};

// Every edit and spin box of the window has a name a screen reader can say (its own or a label's
// that names it as buddy), and every button without text has an accessible name.
inline void ExpectAccessible(QWidget& window)
{
    std::vector<QWidget*> named;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            named.push_back(label->buddy());
        }
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool field =
            qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QAbstractSpinBox*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString text = button != nullptr ? button->text() : QString();
        const bool bare = button != nullptr && button->focusPolicy() != Qt::NoFocus &&
                          std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        if ((field || bare) && widget->accessibleName().isEmpty() &&
            std::find(named.begin(), named.end(), widget) == named.end()) {
            if (qobject_cast<QLineEdit*>(widget->parentWidget()) == nullptr &&
                qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) == nullptr) {
                ADD_FAILURE() << window.objectName().toStdString() << ": "
                              << widget->objectName().toStdString() << " has no accessible name";
            }
        }
    }
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace solvenda
