// What the core asks of a front end. The core never shows a window itself: it asks for message
// boxes, the busy window, pending-event processing, input boxes and opening files, and reports
// long work to a ProgressSink. The desktop program implements this with windows, solvenda-cli with
// the terminal and the tests with ScriptedUserInterface.
//
// Texts are UTF-8; a line break inside a message is "\n".
//
// Threads: every call comes from the thread that made the object, the one that owns the windows.
// Where the core reads in parallel, its workers hand results and progress back to that thread and
// never call here; implementations check it with RequireOwnerThread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace solvenda {

enum class MessageIcon
{
    Error,
    Warning,
    Information,
    Question
};

enum class MessageButtons
{
    Ok,
    YesNo
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No
};

class UserInterface
{
public:
    virtual ~UserInterface() = default;

    // A modal message box. Returns the button the user chose: Ok for MessageButtons::Ok, Yes or No
    // for MessageButtons::YesNo.
    virtual MessageAnswer ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons) = 0;

    // The non-modal busy window with a text; withInterruptLink shows its "Přerušit" link, whose
    // use calls the interrupt action. Pending events are processed so it shows at once.
    virtual void ShowBusy(std::string_view text, bool withInterruptLink) = 0;
    virtual void HideBusy() = 0;

    // Lets the front end handle what is pending (repaints, a click on an interrupt control).
    virtual void ProcessEvents() = 0;

    // A one-line input box; nullopt when the user cancelled.
    virtual std::optional<std::string>
    InputBox(std::string_view caption, std::string_view prompt, std::string_view defaultValue) = 0;

    // Opens a file or web address with the program associated with it; the status of
    // platform/Shell.h (kShellOpened, kShellNoAssociation = 31 when no program is associated).
    virtual int OpenWithShell(std::string_view pathOrAddress) = 0;

    // What a use of an interrupt control does; the owner of the interrupt flag connects it.
    void SetInterruptAction(std::function<void()> action) { m_interruptAction = std::move(action); }

protected:
    // Ends the program with a message when called on another thread than the owner's: a window
    // touched from a worker would otherwise break in ways no test could pin down.
    void RequireOwnerThread() const
    {
        if (std::this_thread::get_id() != m_ownerThread) {
            std::fputs("solvenda: the user interface was called from a worker thread\n", stderr);
            std::abort();
        }
    }

    void RequestInterrupt()
    {
        if (m_interruptAction) {
            m_interruptAction();
        }
    }

private:
    std::thread::id m_ownerThread = std::this_thread::get_id();
    std::function<void()> m_interruptAction;
};

} // namespace solvenda
