/*
 * Tests of the terminal user interface, which writes everything to the stream it is given.
 * Messages are always written, but the busy line and the progress bar appear only when it is told
 * it runs on a terminal. Questions get the answer passed to its constructor, and the message names
 * the option that answer came from. The same calls are made in both modes, and the text is checked
 * together with the control sequences that return to the start of the line and erase it.
 */
#include "cli/TerminalUserInterface.h"

#include <sstream>

#include <gtest/gtest.h>

namespace solvenda {
namespace {

TEST(TerminalUserInterfaceTest, MessagesAlwaysBusyLineAndBarOnlyOnATerminal)
{
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream err;
        TerminalUserInterface ui(err, terminal, MessageAnswer::No);
        // The newline inside the busy text is expected to show as a space on the single status
        // line.
        ui.ShowBusy("Pracuji\nčekejte", true);
        ui.SetRange(0, 200);
        // Position 50 in the range 0 to 200 is 25%. That fills 7 of the 30 bar cells, since 7.5 is
        // rounded down.
        ui.SetPosition(50);
        EXPECT_EQ(ui.ShowMessage("Otázka?", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
        ui.HideBusy();
        const std::string expectedMessage = "Otázka?\n-> no (--no, the default)\n";
        // On a pipe only the question and its chosen answer are written; the busy text and the bar
        // leave nothing.
        if (!terminal) {
            EXPECT_EQ(err.str(), expectedMessage);
            continue;
        }
        const std::string text = err.str();
        EXPECT_NE(text.find("\r\033[KPracuji čekejte"), std::string::npos) << text;
        EXPECT_NE(text.find("[#######.......................] 25% Pracuji čekejte"), std::string::npos)
            << text;
        EXPECT_NE(text.find("\r\033[K" + expectedMessage), std::string::npos) << "the line is erased first";
    }
}

// After a run the terminal line is left clean: neither the last busy text nor a finished bar
// is drawn again by a later busy window or message.
TEST(TerminalUserInterfaceTest, NothingOfAFinishedRunStaysOnTheLine)
{
    std::ostringstream err;
    TerminalUserInterface ui(err, true, MessageAnswer::No);
    ui.ShowBusy("Ověření přístupových práv", false);
    ui.HideBusy();
    ui.SetStatusText("Procházím doklady");
    ui.SetRange(0, 10);
    ui.SetPosition(10);
    ui.SetStatusText("");
    // Only what is written after this point is checked.
    const std::size_t endOfRun = err.str().size();
    ui.ShowBusy("Další", false);
    ui.HideBusy();
    const std::string after = err.str().substr(endOfRun);
    EXPECT_EQ(after.find("Ověření"), std::string::npos) << after;
    EXPECT_EQ(after.find("%"), std::string::npos) << after;
    // Even with nothing left to redraw, the later busy window still leaves the line erased.
    EXPECT_TRUE(after.ends_with("\r\033[K")) << "the line ends erased";
}

TEST(TerminalUserInterfaceTest, QuestionsFollowThePolicyAndInputIsCancelled)
{
    std::ostringstream err;
    TerminalUserInterface ui(err, false, MessageAnswer::Yes);
    EXPECT_EQ(ui.ShowMessage("Pokračovat?", MessageIcon::Question, MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(ui.ShowMessage("Hotovo.", MessageIcon::Information, MessageButtons::Ok), MessageAnswer::Ok);
    // Text input is cancelled, so no value comes back even though a default is given.
    EXPECT_EQ(ui.InputBox("Poznámka", "Text:", "x"), std::nullopt);
    // The Ok message only echoes its text; only the question adds a line with the chosen answer
    // and the option it came from.
    EXPECT_EQ(err.str(), "Pokračovat?\n-> yes (--yes)\nHotovo.\n");
}

} // namespace
} // namespace solvenda
