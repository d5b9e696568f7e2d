/*
 * Implements the scripted test interface: each call first checks that it runs on the owner thread,
 * then appends one line to the event log, and a message box also adds a RecordedMessage. Answers
 * and inputs are taken from the front of their queues, so tests script them in the order the code
 * under test asks.
 */
#include "app/ScriptedUserInterface.h"

namespace solvenda {

std::string_view MessageIconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return "error";
    case MessageIcon::Warning:
        return "warning";
    case MessageIcon::Information:
        return "information";
    case MessageIcon::Question:
        return "question";
    }
    // Reached only for a value outside the four named icons.
    return "?";
}

MessageAnswer
ScriptedUserInterface::ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    RequireOwnerThread();
    MessageAnswer answer = MessageAnswer::Ok;
    if (buttons == MessageButtons::YesNo) {
        answer = m_defaultAnswer;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
    }
    m_messages.push_back({std::string(text), icon, buttons, answer});
    m_events.push_back("message " + std::string(MessageIconName(icon)) +
                       (buttons == MessageButtons::YesNo ? " yes/no: " : " ok: ") + std::string(text));
    return answer;
}

void ScriptedUserInterface::ShowBusy(std::string_view text, bool withInterruptLink)
{
    RequireOwnerThread();
    m_busyVisible = true;
    m_busyText = text;
    m_events.push_back((withInterruptLink ? "busy with interrupt: " : "busy: ") + std::string(text));
}

void ScriptedUserInterface::HideBusy()
{
    RequireOwnerThread();
    m_busyVisible = false;
    m_events.emplace_back("hide busy");
}

void ScriptedUserInterface::ProcessEvents()
{
    RequireOwnerThread();
    ++m_processEventsCalls;
    // The decrement runs only while the countdown is positive, so it reaches zero once: after the
    // interrupt it stays at 0 and no later call requests another. Example: a count of 3 requests
    // it on the third call.
    if (m_interruptCountdown > 0 && --m_interruptCountdown == 0) {
        RequestInterrupt();
    }
}

std::optional<std::string>
ScriptedUserInterface::InputBox(std::string_view, std::string_view prompt, std::string_view)
{
    RequireOwnerThread();
    m_events.push_back("input: " + std::string(prompt));
    if (m_inputs.empty()) {
        return std::nullopt;
    }
    // Moved out before pop_front, which destroys the front element.
    auto value = std::move(m_inputs.front());
    m_inputs.pop_front();
    return value;
}

int ScriptedUserInterface::OpenWithShell(std::string_view pathOrAddress)
{
    RequireOwnerThread();
    m_opened.emplace_back(pathOrAddress);
    m_events.push_back("open: " + std::string(pathOrAddress));
    return m_openStatus;
}

std::vector<std::string> ScriptedUserInterface::MessageTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_messages.size());
    for (const auto& message : m_messages) {
        texts.push_back(message.text);
    }
    return texts;
}

// Queued answers and inputs, the default answer, the open status, the interrupt countdown and the
// busy state are left as they are.
void ScriptedUserInterface::ClearRecords()
{
    m_messages.clear();
    m_events.clear();
    m_opened.clear();
    m_processEventsCalls = 0;
}

} // namespace solvenda
