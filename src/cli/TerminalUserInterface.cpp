/*
 * Draws the core's busy text and progress on a single stderr line that is redrawn in place and
 * erased before any message is printed. Draw composes that line from the progress range and
 * position, the status text and the busy text; Erase clears it only if something was drawn. Each
 * core-facing method first checks the owner thread. Yes/no questions are answered from the fixed
 * policy, input boxes return nothing, and a SIGINT caught by the static handler becomes an
 * interrupt request at the next ProcessEvents.
 */
#include "cli/TerminalUserInterface.h"

#include <algorithm>
#include <csignal>

#include "platform/Shell.h"

namespace solvenda {

namespace {

// A signal handler may only write a volatile sig_atomic_t; ProcessEvents reads the flag back on
// the owner thread.
volatile std::sig_atomic_t g_interruptSignal = 0;

void OnInterruptSignal(int)
{
    g_interruptSignal = 1;
    // The handler is reset to the default, so a second Ctrl+C terminates the process before the
    // first one is seen.
    std::signal(SIGINT, SIG_DFL);
}

// Line breaks become spaces, so the text stays on the one line that the carriage return can
// overwrite.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

constexpr int kBarWidth = 30;

} // namespace

TerminalUserInterface::TerminalUserInterface(std::ostream& err,
                                             bool errIsTerminal,
                                             MessageAnswer questionAnswer)
    : m_err(err)
    , m_terminal(errIsTerminal)
    , m_questionAnswer(questionAnswer)
{}

void TerminalUserInterface::CatchInterruptSignal()
{
    std::signal(SIGINT, OnInterruptSignal);
}

MessageAnswer TerminalUserInterface::ShowMessage(std::string_view text, MessageIcon, MessageButtons buttons)
{
    RequireOwnerThread();
    // The progress line is erased before the message and redrawn after it, so the message stands
    // on its own lines with the bar below it.
    Erase();
    m_err << text << '\n';
    MessageAnswer answer = MessageAnswer::Ok;
    // Only yes/no questions take the command line's policy; every other message is answered Ok.
    if (buttons == MessageButtons::YesNo) {
        answer = m_questionAnswer;
        m_err << (answer == MessageAnswer::Yes ? "-> yes (--yes)" : "-> no (--no, the default)") << '\n';
    }
    m_err.flush();
    Draw();
    return answer;
}

void TerminalUserInterface::ShowBusy(std::string_view text, bool)
{
    RequireOwnerThread();
    m_busy = true;
    m_busyText = OneLine(text);
    Draw();
}

void TerminalUserInterface::HideBusy()
{
    RequireOwnerThread();
    m_busy = false;
    Erase();
    Draw();
}

void TerminalUserInterface::ProcessEvents()
{
    RequireOwnerThread();
    if (g_interruptSignal != 0) {
        // The flag is cleared before the request, so each Ctrl+C caught yields one interrupt
        // request.
        g_interruptSignal = 0;
        RequestInterrupt();
    }
}

std::optional<std::string>
TerminalUserInterface::InputBox(std::string_view, std::string_view, std::string_view)
{
    RequireOwnerThread();
    return std::nullopt;
}

int TerminalUserInterface::OpenWithShell(std::string_view pathOrAddress)
{
    RequireOwnerThread();
    return solvenda::OpenWithShell(std::string(pathOrAddress));
}

void TerminalUserInterface::SetStatusText(std::string_view text)
{
    RequireOwnerThread();
    m_status = OneLine(text);
    // A cleared status ends a run's progress (the builders clear it last); nothing of it may
    // stay on the line afterwards.
    m_progress = !m_status.empty();
    if (!m_progress) {
        m_minimum = m_maximum = m_position = 0;
        Erase();
    }
    Draw();
}

void TerminalUserInterface::SetRange(int minimum, int maximum)
{
    RequireOwnerThread();
    m_minimum = minimum;
    m_maximum = maximum;
    // Nothing is drawn here; the next SetPosition or SetStatusText draws the new range.
    m_progress = true;
}

void TerminalUserInterface::SetPosition(int position)
{
    RequireOwnerThread();
    m_position = position;
    m_progress = true;
    Draw();
}

void TerminalUserInterface::Draw()
{
    if (!m_terminal || (!m_busy && !m_progress)) {
        return;
    }
    std::string line;
    // The bar needs a non-empty range, which also keeps span from being zero. With the range
    // 0..200 and position 50: done is 50, filled is 50*30/200 = 7 and the percentage is 25.
    if (m_progress && m_maximum > m_minimum) {
        const int span = m_maximum - m_minimum;
        const int done = std::clamp(m_position - m_minimum, 0, span);
        // The product is computed in long long, so large spans cannot overflow int before the
        // division.
        const int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / span);
        // Appended piece by piece: GCC 12 warns (-Wrestrict) about operator+ chains in release builds.
        line += '[';
        line.append(static_cast<size_t>(filled), '#');
        line.append(static_cast<size_t>(kBarWidth - filled), '.');
        line += "] ";
        line += std::to_string(static_cast<long long>(done) * 100 / span);
        line += "% ";
    }
    // The status text is preferred over the busy text; with neither, only the bar is shown.
    line += !m_status.empty() ? m_status : m_busy ? m_busyText : std::string();
    if (line.empty()) {
        Erase();
        return;
    }
    // The carriage return goes back to column 0 and ESC[K clears to the end of the line, so a
    // shorter line leaves nothing of the longer one before it.
    m_err << "\r\033[K" << line;
    m_err.flush();
    m_lineDrawn = true;
}

void TerminalUserInterface::Erase()
{
    // Nothing is written when no line was drawn, so off a terminal Erase prints nothing.
    if (m_lineDrawn) {
        m_err << "\r\033[K";
        m_err.flush();
        m_lineDrawn = false;
    }
}

} // namespace solvenda
