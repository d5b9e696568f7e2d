// `solvenda-cli remind` and `settings email` on a small demo agenda against the test server: what
// the answers to the questions decide and the exit status of a run.
#include <sstream>

#include <gtest/gtest.h>

#include "SmtpTestServer.h"
#include "cli/RunCli.h"
#include "demo/DemoAgenda.h"
#include "host/TempFolder.h"
#include "platform/DateSerial.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh demo agenda in its own temporary folder and drives the command line
// in-process. Cli records stdout and stderr in out and err for the assertions that follow.
class RemindCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The date is pinned so that the generated agenda and its overdue documents do not depend
        // on the day the test runs. TearDown clears it so later tests see the real clock again.
        Clock::SetFixedToday(EncodeDate(2025, 6, 30));
        DemoOptions options;
        options.dataRoot = folder.Path() / "data";
        // Fixed seed and sizes, so that the demo agenda generated for each test is the same.
        options.seed = 7;
        options.firms = 12;
        options.documents = 160;
        options.firstYear = 2025;
        options.lastYear = 2025;
        const DemoResult result = CreateDemoAgenda(options);
        ASSERT_EQ(result.status, 0) << result.message;
        yearFolder = result.yearFolder.string();
    }
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    int Cli(std::vector<std::string> arguments)
    {
        // Each command gets the agenda's year folder and the demo password in front, so the tests
        // pass only the command and its options.
        arguments.insert(arguments.begin(), {"--year-folder", yearFolder, "--password", "demo"});
        std::ostringstream outStream;
        std::ostringstream errStream;
        CliEnvironment environment;
        // The program folder lies inside the temporary folder, so nothing outside it is read or
        // written.
        environment.programFolder = (folder.Path() / "program").string();
        const int status = RunCli(arguments, outStream, errStream, environment);
        out = outStream.str();
        err = errStream.str();
        return status;
    }

    // Points the email settings at the local test server. TimeoutSending=0 keeps runs from pausing
    // between messages, and extra options are added after the base ones. The ASSERT ends only this
    // helper, so the calling test goes on after a failure.
    void Configure(int port, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"settings",
                                              "email",
                                              "--set",
                                              "SMTPHost=127.0.0.1",
                                              "--set",
                                              "SMTPPort=" + std::to_string(port),
                                              "--set",
                                              "SMTPSenderName=Účtárna",
                                              "--set",
                                              "SMTPSenderEmail=ucetni@demo.cz",
                                              "--set",
                                              "TimeoutSending=0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_EQ(Cli(arguments), 0) << err;
    }

    TempFolder folder;
    std::string yearFolder;
    std::string out;
    std::string err;
};

TEST_F(RemindCommand, SettingsEmailShowsAndSetsKeysWithThePasswordMasked)
{
    // "a\\nb" is the two-character escape written on the command line. The listing shows the
    // stored body with a line break added at the end and prints breaks escaped again. The password
    // is shown only as asterisks and never as plain text.
    ASSERT_EQ(Cli({"settings", "email", "--set", "SMTPUserPwd=tajne", "--set", "Body=a\\nb"}), 0) << err;
    EXPECT_NE(out.find("SMTPUserPwd=********\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Body=a\\nb\\n\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("tajne"), std::string::npos);
    // Exit status 2 means the --set was rejected. Here that happens for this security type value
    // and for an unknown key.
    EXPECT_EQ(Cli({"settings", "email", "--set", "SMTPSecurityType=2"}), 2);
    EXPECT_EQ(Cli({"settings", "email", "--set", "NoSuchKey=1"}), 2);
}

TEST_F(RemindCommand, AnswersDecideAndTheExitStatusTellsTheOutcome)
{
    SmtpServer server({"--refuse", "nobody@nowhere.cz"}, folder.Path() / "mail");
    ASSERT_NE(server.port, 0);
    // Incomplete parameters: nothing is tried.
    EXPECT_EQ(Cli({"--yes", "remind"}), 1);
    Configure(server.port);

    // Without --yes the real run is not confirmed (and the address check not passed).
    EXPECT_EQ(Cli({"remind"}), 1);
    EXPECT_TRUE(server.Messages().empty());

    // No attachment template: the run stops before anything is sent.
    EXPECT_EQ(Cli({"--yes", "remind", "--test", "ja@moje.cz"}), 1);
    EXPECT_NE(out.find("CHYBA: Soubor \""), std::string::npos) << out;
    // The agenda looks for the attachment template in this folder under the data root. Copying the
    // shipped one here lets the following runs get past the template check.
    const fs::path printForms = folder.Path() / "data" / "QRP" / "Solvaz" / "PrintFrm";
    fs::create_directories(printForms);
    fs::copy_file(fs::path(SOLVENDA_PRINT_FORMS_DIR) / "_attach.dat", printForms / "_attach.dat");

    // In test mode --count 2 sends exactly two messages, all to the test address.
    EXPECT_EQ(Cli({"--yes", "remind", "--test", "ja@moje.cz", "--count", "2"}), 0) << err << out;
    EXPECT_NE(out.find("--- TESTOVACÍ REŽIM ---"), std::string::npos) << out;
    ASSERT_EQ(server.Messages().size(), 2u);
    // A test address made only of blanks is rejected with exit 2.
    EXPECT_EQ(Cli({"--yes", "remind", "--test", "  "}), 2);

    // One refused copy address makes every message fail: nothing sent, exit 1.
    Configure(server.port, {"--set", "CarbonCopy=nobody@nowhere.cz"});
    EXPECT_EQ(Cli({"--yes", "remind"}), 1);
    EXPECT_NE(err.find("Při provádění operace došlo k chybě"), std::string::npos) << err;

    Configure(server.port, {"--set", "CarbonCopy="});
    // Messages from earlier runs are still on the server, so only the growth is checked.
    const std::size_t before = server.Messages().size();
    EXPECT_EQ(Cli({"--yes", "remind"}), 0) << err << out;
    EXPECT_NE(out.find("Dokončeno."), std::string::npos);
    EXPECT_GT(server.Messages().size(), before);
    EXPECT_NE(err.find("Operace skončila úspěšně"), std::string::npos) << err;

    // A server that refuses the first debtor's address: the others go out, exit 3.
    const std::string marker = "• odesílám e-mail na ";
    const std::size_t at = out.find(marker) + marker.size();
    const std::string first = out.substr(at, out.find_first_of(" ;(", at) - at);
    // A second server refuses only that address, and Configure moves the settings to its port, so
    // the first server gets no more traffic.
    SmtpServer refusing({"--refuse", first}, folder.Path() / "mail2");
    Configure(refusing.port);
    EXPECT_EQ(Cli({"--yes", "remind"}), 3) << out;
    EXPECT_NE(err.find("Operace byla dokončena, některé e-maily však nebylo možné odeslat"),
              std::string::npos);
}

// The stored password "stare" does not match the server account "ucet:spravne", so the first run
// fails at login with exit 1.
TEST_F(RemindCommand, TheEnvironmentsPasswordReplacesTheStoredOne)
{
    SmtpServer server({"--auth", "ucet:spravne"}, folder.Path() / "mail");
    const fs::path printForms = folder.Path() / "data" / "QRP" / "Solvaz" / "PrintFrm";
    fs::create_directories(printForms);
    fs::copy_file(fs::path(SOLVENDA_PRINT_FORMS_DIR) / "_attach.dat", printForms / "_attach.dat");
    Configure(server.port,
              {"--set", "SMTPAuth=1", "--set", "SMTPUserName=ucet", "--set", "SMTPUserPwd=stare"});
    EXPECT_EQ(Cli({"--yes", "remind", "--test", "ja@moje.cz", "--count", "1"}), 1);
    EXPECT_NE(out.find("Error: SMTP.Login Failed"), std::string::npos) << out;
    // The variable is set only around the second run and removed before the status is checked, so
    // later tests never see it.
    setenv("SOLVENDA_SMTP_PASSWORD", "spravne", 1);
    const int status = Cli({"--yes", "remind", "--test", "ja@moje.cz", "--count", "1"});
    unsetenv("SOLVENDA_SMTP_PASSWORD");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(server.Messages().size(), 1u);
    // The password taken from the environment must not be printed.
    EXPECT_EQ(out.find("spravne"), std::string::npos);
}

} // namespace
} // namespace solvenda
