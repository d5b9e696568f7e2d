// A UserInterface and ProgressSink for tests: records every message box (text, icon, buttons and
// the answer given), the busy window, input boxes and opened files, answers Yes/No questions from a
// queue (then with a configurable default) and can request an interrupt after a number of
// ProcessEvents calls, as a click on an interrupt control would.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgressSink.h"
#include "app/UserInterface.h"
#include "platform/Shell.h"

namespace solvenda {

struct RecordedMessage
{
    std::string text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer answer = MessageAnswer::Ok;
};

class ScriptedUserInterface final : public UserInterface
{
public:
    MessageAnswer ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons) override;
    void ShowBusy(std::string_view text, bool withInterruptLink) override;
    void HideBusy() override;
    void ProcessEvents() override;
    std::optional<std::string>
    InputBox(std::string_view caption, std::string_view prompt, std::string_view defaultValue) override;
    int OpenWithShell(std::string_view pathOrAddress) override;

    // Answers for Yes/No boxes, used in order; an OK box always answers Ok and takes none.
    void QueueAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
    // The answer once the queue is empty; No unless set.
    void SetDefaultAnswer(MessageAnswer answer) { m_defaultAnswer = answer; }
    // Results of input boxes, used in order; nullopt is a cancel. An empty queue cancels.
    void QueueInput(std::optional<std::string> value) { m_inputs.push_back(std::move(value)); }
    // The status OpenWithShell returns; kShellOpened unless set.
    void SetOpenStatus(int status) { m_openStatus = status; }
    // The count-th ProcessEvents call from now requests an interrupt; 0 switches this off.
    void InterruptAfterProcessEvents(int count) { m_interruptCountdown = count; }

    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    std::vector<std::string> MessageTexts() const;
    // Every call in order, one line each: "message <icon> <buttons>: <text>", "busy: <text>",
    // "busy with interrupt: <text>", "hide busy", "input: <prompt>", "open: <path>".
    const std::vector<std::string>& Events() const { return m_events; }
    const std::vector<std::string>& Opened() const { return m_opened; }
    bool BusyVisible() const { return m_busyVisible; }
    const std::string& BusyText() const { return m_busyText; }
    int ProcessEventsCalls() const { return m_processEventsCalls; }
    void ClearRecords();

private:
    std::vector<RecordedMessage> m_messages;
    std::vector<std::string> m_events;
    std::vector<std::string> m_opened;
    std::deque<MessageAnswer> m_answers;
    std::deque<std::optional<std::string>> m_inputs;
    MessageAnswer m_defaultAnswer = MessageAnswer::No;
    int m_openStatus = kShellOpened;
    int m_interruptCountdown = 0;
    int m_processEventsCalls = 0;
    bool m_busyVisible = false;
    std::string m_busyText;
};

// Records what long work reports.
class RecordingProgressSink final : public ProgressSink
{
public:
    void SetStatusText(std::string_view text) override { statusTexts.emplace_back(text); }
    void SetRange(int min, int max) override
    {
        minimum = min;
        maximum = max;
    }
    void SetPosition(int value) override { positions.push_back(value); }

    std::vector<std::string> statusTexts;
    std::vector<int> positions;
    int minimum = 0;
    int maximum = 0;
};

std::string_view MessageIconName(MessageIcon icon);

} // namespace solvenda
