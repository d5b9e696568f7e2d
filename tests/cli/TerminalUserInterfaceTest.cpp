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
        ui.ShowBusy("Pracuji\nčekejte", true);
        ui.SetRange(0, 200);
        ui.SetPosition(50);
        EXPECT_EQ(ui.ShowMessage("Otázka?", MessageIcon::Question, MessageButtons::YesNo), MessageAnswer::No);
        ui.HideBusy();
        const std::string expectedMessage = "Otázka?\n-> no (--no, the default)\n";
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

TEST(TerminalUserInterfaceTest, QuestionsFollowThePolicyAndInputIsCancelled)
{
    std::ostringstream err;
    TerminalUserInterface ui(err, false, MessageAnswer::Yes);
    EXPECT_EQ(ui.ShowMessage("Pokračovat?", MessageIcon::Question, MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(ui.ShowMessage("Hotovo.", MessageIcon::Information, MessageButtons::Ok), MessageAnswer::Ok);
    EXPECT_EQ(ui.InputBox("Poznámka", "Text:", "x"), std::nullopt);
    EXPECT_EQ(err.str(), "Pokračovat?\n-> yes (--yes)\nHotovo.\n");
}

} // namespace
} // namespace solvenda
