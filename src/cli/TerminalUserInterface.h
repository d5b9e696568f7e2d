// The terminal as the core's user interface, for solvenda-cli. Messages go to stderr as they are;
// questions are answered by the command line's --yes / --no policy (no by default) and the answer
// is printed under them; input boxes are cancelled. The busy text and a progress bar are drawn on
// one line of stderr, only when stderr is a terminal, and erased before anything else is printed.
// Ctrl+C while a command runs requests an interrupt, which the core sees at its next
// ProcessEvents; a second Ctrl+C ends the program.
#pragma once

#include <ostream>
#include <string>

#include "app/ProgressSink.h"
#include "app/UserInterface.h"

namespace solvenda {

class TerminalUserInterface final : public UserInterface, public ProgressSink
{
public:
    TerminalUserInterface(std::ostream& err, bool errIsTerminal, MessageAnswer questionAnswer);

    MessageAnswer ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons) override;
    void ShowBusy(std::string_view text, bool withInterruptLink) override;
    void HideBusy() override;
    void ProcessEvents() override;
    std::optional<std::string>
    InputBox(std::string_view caption, std::string_view prompt, std::string_view defaultValue) override;
    int OpenWithShell(std::string_view pathOrAddress) override;

    void SetStatusText(std::string_view text) override;
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;

    // Turns the first SIGINT into an interrupt request for the whole process.
    static void CatchInterruptSignal();

private:
    void Draw();
    void Erase();

    std::ostream& m_err;
    bool m_terminal;
    MessageAnswer m_questionAnswer;
    bool m_busy = false;
    std::string m_busyText;
    std::string m_status;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
    bool m_progress = false;
    bool m_lineDrawn = false;
};

} // namespace solvenda
