// What the e-mail windows decide without being windows: the settings check before a run, the
// test-mode dialog's check, and the status texts and colours after a run.
#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "host/TempFolder.h"
#include "mailing/Emailing.h"

namespace solvenda {
namespace {

TEST(EmailingWindows, SmtpSettingsCheckAsksAndOpensTheOutgoingMailPage)
{
    TempFolder folder;
    TEmailingSetting settings(folder.Path() / "qrplsv_s.tld");
    ScriptedUserInterface ui;
    std::vector<int> pages;
    // The dialog callback records the page it was asked to open. It then saves a host and a sender
    // through a second settings object on the same file.
    const auto dialog = [&](int page) {
        pages.push_back(page);
        TEmailingSetting edited(folder.Path() / "qrplsv_s.tld");
        edited.ReadSettings();
        edited.SMTPHost = "smtp.example.cz";
        edited.SMTPSenderName = "Účtárna";
        edited.SMTPSenderEmail = "ucetni@example.cz";
        edited.WriteSettings();
        return true;
    };

    // Answering No to the incomplete-settings question ends the check with false and opens no
    // page.
    ui.QueueAnswer(MessageAnswer::No);
    EXPECT_FALSE(CheckSmtpSettings(settings, ui, dialog));
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0], kSmtpIncompleteQuestion);
    EXPECT_TRUE(pages.empty());

    ui.QueueAnswer(MessageAnswer::Yes);
    // Answering Yes but having the dialog return false also ends the check with false.
    EXPECT_FALSE(CheckSmtpSettings(settings, ui, [](int) { return false; }));

    ui.QueueAnswer(MessageAnswer::Yes);
    // After the dialog saves, settings holds the new host, so the check rereads the file. Page 1
    // is the one requested.
    EXPECT_TRUE(CheckSmtpSettings(settings, ui, dialog));
    EXPECT_EQ(pages, std::vector<int>{1});
    EXPECT_EQ(settings.SMTPHost, "smtp.example.cz");

    // With authentication the account name is needed as well.
    settings.SMTPAuth = true;
    settings.WriteSettings();
    // With SMTPAuth on and no account name saved, the settings count as incomplete again, and the
    // No answer ends the check with false.
    ui.QueueAnswer(MessageAnswer::No);
    EXPECT_FALSE(CheckSmtpSettings(settings, ui, dialog));
}

TEST(EmailingWindows, TestDialogRefusesOnlyABlankAddress)
{
    TTestEmailing test;
    EXPECT_EQ(test.TestCount, 5);
    // A blank address returns the prompt text and leaves TestAddress and TestCount unchanged.
    EXPECT_EQ(test.Confirm("   ", 3), std::optional<std::string_view>("Zadejte vaši e-mailovou adresu."));
    EXPECT_EQ(test.TestAddress, "");
    EXPECT_EQ(test.TestCount, 5);
    // Any other text is accepted exactly as typed, even with no @ and with spaces kept. The count
    // is taken along with it.
    EXPECT_EQ(test.Confirm(" bez zavinace ", 100), std::nullopt);
    EXPECT_EQ(test.TestAddress, " bez zavinace ");
    EXPECT_EQ(test.TestCount, 100);
}

TEST(EmailingWindows, StatusAfterARun)
{
    struct Case
    {
        bool ok;
        int sent;
        int failed;
        const char* text;
        EmailingStatusStyle style;
        std::string_view panel;
        std::string_view textColour;
    };
    // Success needs ok and no failures, even with nothing sent. ok with both sent and failed mails
    // is partial. ok with failures and nothing sent is an error, as is any run that was not ok.
    // Each style has one panel colour and one text colour.
    const Case cases[] = {
        {true, 3, 0, "Operace skončila úspěšně", EmailingStatusStyle::Success, "#F0FFF0", "#008000"},
        {true, 0, 0, "Operace skončila úspěšně", EmailingStatusStyle::Success, "#F0FFF0", "#008000"},
        {true,
         2,
         1,
         "Operace byla dokončena, některé e-maily však nebylo možné odeslat",
         EmailingStatusStyle::Partial,
         "#FFFFD2",
         "#FF8040"},
        {true, 0, 2, "Při provádění operace došlo k chybě", EmailingStatusStyle::Error, "#FEF0E0", "#FF0000"},
        {false,
         2,
         0,
         "Při provádění operace došlo k chybě",
         EmailingStatusStyle::Error,
         "#FEF0E0",
         "#FF0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const EmailingStatus status = RunOutcomeStatus(c.ok, c.sent, c.failed);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.style, c.style);
        EXPECT_EQ(ColoursOf(status.style).panel, c.panel);
        EXPECT_EQ(ColoursOf(status.style).text, c.textColour);
    }
    EXPECT_EQ(ColoursOf(WorkingStatus().style).panel, "#E1DDFF");
    const TProtokol protocol{"c", "t", true};
    // A protocol built with true as its third value is shown in the error style.
    EXPECT_EQ(protocol.Style(), EmailingStatusStyle::Error);
}

} // namespace
} // namespace solvenda
