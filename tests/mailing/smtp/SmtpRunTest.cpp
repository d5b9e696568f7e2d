// The reminder run against aiosmtpd on 127.0.0.1. Each test starts its own server on a free port
// (tests/mailing/smtp/smtp_server.py), which decodes every accepted message with Python's email
// package into a JSON file; the test reads those back. Replies are awaited 10 s at most and the
// server is ended with the test, so nothing can hang.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SmtpTestServer.h"
#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "engine/ReportFirem.h"
#include "host/TempFolder.h"
#include "lists/DiscardEmailBuilder.h"
#include "mailing/Emailing.h"
#include "platform/DateSerial.h"
#include "platform/Files.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Collects protocol lines in memory. Text puts a "\n" after every line, the last one included, so
// an empty line shows up as two breaks in a row; the expectations below rely on that.
class VectorProtocol final : public ProtocolSink
{
public:
    void AddLine(std::string_view line) override { lines.emplace_back(line); }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
    std::vector<std::string> lines;
};

// One open document of a debtor. The remaining amount becomes both ZbyvaUhr and CenaCelkem.
struct Document
{
    const char* number;
    double remaining;
    const char* currency;
};

// A debtor and its documents. email may hold several addresses separated by ';', blank or invalid
// ones included.
struct Firm
{
    const char* name;
    const char* email;
    std::vector<Document> documents;
};

// An agenda folder with the shipped attachment template, the report datasets of a few debtors and
// the run on them.
class ReminderRun : public ::testing::Test
{
protected:
    // The firm name holds "<&>" so that escaping in the attachment can be checked. The trailing
    // slash on the year folder is part of the path the session is given. The report datasets have
    // to exist before AddFirms fills them.
    void SetUp() override
    {
        const fs::path year = folder.Path() / "DATA" / "AGENDA.001" / "ROK.2025";
        fs::create_directories(year);
        session.SetYearFolder(year.string() + "/");
        session.SetAgendaFirmName("Dodavatel <&> s.r.o.");
        session.SetAgendaEmail("info@dodavatel.cz");
        fs::create_directories(session.PrintFormsFolder());
        fs::copy_file(fs::path(SOLVENDA_PRINT_FORMS_DIR) / "_attach.dat",
                      fs::path(session.PrintFormsFolder()) / "_attach.dat");
        fs::create_directories(folder.Path() / "tmp");
        report.CreateReportDatasets();
    }

    // Appends each firm and then its documents under the firm's ID. The ID is read after Post,
    // which is why Post comes first. CisloRadku numbers documents from 1 across all firms. Every
    // document has the same dates and 30 days past due.
    void AddFirms(const std::vector<Firm>& firms)
    {
        MemTable& f = report.ReportFirms();
        MemTable& d = report.ReportDocuments();
        int record = 1;
        for (const Firm& firm : firms) {
            f.Append();
            f.FieldByName("NazevFirmy").SetString(firm.name);
            f.FieldByName("Email").SetString(firm.email);
            f.Post();
            const std::int64_t id = f.FieldByName("ID").AsInteger();
            for (const Document& document : firm.documents) {
                d.Append();
                d.FieldByName("ParentID").SetInteger(id);
                d.FieldByName("Doklad").SetString(document.number);
                d.FieldByName("Vystaveno").SetDate(EncodeDate(2025, 1, 10));
                d.FieldByName("Splatno").SetDate(EncodeDate(2025, 1, 24));
                d.FieldByName("ZbyvaUhr").SetMoney(Money::FromDouble(document.remaining));
                d.FieldByName("CenaCelkem").SetMoney(Money::FromDouble(document.remaining));
                d.FieldByName("Mena").SetString(document.currency);
                d.FieldByName("DnuPoSpl").SetInteger(30);
                d.FieldByName("CisloRoku").SetString("2025");
                d.FieldByName("MoneyModule").SetInteger(0);
                d.FieldByName("CisloRadku").SetInteger(record++);
                d.FieldByName("DiscardDoklad").SetBoolean(false);
                d.Post();
            }
        }
        // The master link and the filter are set only after all rows are in. From then on the
        // document table shows only the current firm's documents that are not discarded. Both
        // calls are expected to return a value that tests as false.
        ASSERT_FALSE(d.SetMasterLink(f, "ID", "ParentID"));
        ASSERT_FALSE(d.SetFilter("DiscardDoklad = False"));
        d.SetFiltered(true);
    }

    // Reads the settings file first so that keys stored earlier are kept, then points it at the
    // given server. The subject placeholders give, for example, "Upomínka pro Alfa <a.s.> ke dni
    // 5.3.2025". Extra keys go through SetValue, which must return nullopt for each; the ASSERT
    // ends only this helper on failure.
    void Configure(const SmtpServer& server,
                   const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        TEmailingSetting settings(session.EmailSettingsFile());
        settings.ReadSettings();
        settings.SMTPHost = "127.0.0.1";
        settings.SMTPPort = std::to_string(server.port);
        settings.SMTPSenderName = "Účtárna Dodavatele";
        settings.SMTPSenderEmail = "ucetni@dodavatel.cz";
        settings.Subject = "Upomínka pro %ODBERATEL% ke dni %DATUM%";
        settings.TimeoutSending = 0;
        for (const auto& [key, value] : extra) {
            ASSERT_EQ(settings.SetValue(key, value), std::nullopt) << key;
        }
        settings.WriteSettings();
    }

    // The pause hook records the requested seconds instead of waiting, and the write-back hook
    // stores how many sent-log records it was given. handedOver keeps -1 when the run never calls
    // the write-back.
    bool Run(const std::string& testAddress = "", int testCount = 5)
    {
        emailing.SetAttachmentFolder((folder.Path() / "tmp").string());
        emailing.SetReplyTimeout(10);
        emailing.SetPause([this](int seconds) { pauses.push_back(seconds); });
        emailing.SetWriteBack(
            [this](MemTable& sentLog, const TEmailingSetting&) { handedOver = sentLog.RecordCount(); });
        return emailing.RunReminders(testAddress, testCount, protocol);
    }

    TempFolder folder;
    SessionContext session;
    ScriptedUserInterface ui;
    TReportFirem report{session, ui};
    // Members are built in declaration order. report needs session and ui, and emailing needs
    // report's datasets, so this order must be kept.
    TEmailing emailing{session, ui, report.ReportDocuments(), report.ReportFirms(), session.ReportSettings()};
    VectorProtocol protocol;
    std::vector<int> pauses;
    int handedOver = -1;
};

// Collects 6 bits per alphabet character and emits a byte whenever 8 or more bits have built up.
// Four characters make 24 bits, which is three bytes. Characters outside the alphabet, such as '='
// padding or line breaks, are skipped, and leftover bits under 8 are dropped.
std::string Base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t index = alphabet.find(c);
        if (index == std::string::npos) {
            continue;
        }
        value = value << 6 | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

// Alfa has one valid and one invalid address, Beta has no address and must not appear in the
// protocol, and Gama has two valid ones. Two messages go out, and the write-back gets Alfa's 3
// documents plus Gama's 1, which makes 4.
TEST_F(ReminderRun, RealRunDeliversOneDecodableMessagePerDebtor)
{
    SmtpServer server({}, folder.Path() / "mail");
    ASSERT_NE(server.port, 0);
    Clock::SetFixedToday(EncodeDate(2025, 3, 5));
    AddFirms({{"Alfa <a.s.>",
               "alfa@example.cz; spatna-adresa",
               {{"FV-1", 1210.5, "Kč"}, {"FV-2", 100, "EUR"}, {"FV-3", 9.5, "kč"}}},
              {"Beta", "", {{"FV-4", 50, "Kč"}}},
              {"Gama", "gama@example.cz;gama2@example.cz", {{"FV-5", 2000, "Kč"}}}});
    // A copy address of blanks only must lead to no Cc header.
    Configure(server, {{"CarbonCopy", "  "}});

    ASSERT_TRUE(Run()) << protocol.Text();
    // The fixed date is cleared as soon as the run ends, so a failed assertion below cannot leave
    // it set.
    Clock::SetFixedToday(std::nullopt);
    EXPECT_EQ(emailing.SentCount, 2);
    EXPECT_EQ(emailing.FailedCount, 0);
    EXPECT_EQ(handedOver, 4);
    EXPECT_EQ(RunOutcomeStatus(true, 2, 0).text, "Operace skončila úspěšně");
    const std::string text = protocol.Text();
    EXPECT_NE(text.find("• odesílám e-mail na alfa@example.cz (Alfa <a.s.>)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Beta"), std::string::npos);
    EXPECT_NE(text.find("Probíhá aktualizace dokladů...\n\nDokončeno.\n"), std::string::npos) << text;

    const std::vector<json> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // Messages are expected in firm order, so the first one is Alfa's.
    const json& alfa = messages[0];
    EXPECT_EQ(alfa["mail_from"], "ucetni@dodavatel.cz");
    EXPECT_EQ(alfa["rcpt_tos"], json::array({"alfa@example.cz"}));
    EXPECT_EQ(alfa["headers"]["Subject"], "Upomínka pro Alfa <a.s.> ke dni 5.3.2025");
    EXPECT_EQ(alfa["headers"]["From"], "Účtárna Dodavatele <ucetni@dodavatel.cz>");
    EXPECT_EQ(alfa["headers"]["Return-Path"], "<ucetni@dodavatel.cz>");
    EXPECT_EQ(alfa["headers"]["Cc"], nullptr);
    EXPECT_EQ(messages[1]["rcpt_tos"], json::array({"gama@example.cz", "gama2@example.cz"}));
    EXPECT_EQ(messages[1]["headers"]["To"], "gama@example.cz, gama2@example.cz");
    bool sizeSent = false;
    // The client must pass SIZE= with MAIL FROM.
    for (const auto& option : alfa["mail_options"]) {
        sizeSent |= option.get<std::string>().rfind("SIZE=", 0) == 0;
    }
    EXPECT_TRUE(sizeSent) << alfa["mail_options"];
    EXPECT_NE(alfa["headers"]["Message-ID"], messages[1]["headers"]["Message-ID"]);

    ASSERT_EQ(alfa["parts"].size(), 2u);
    const json& textPart = alfa["parts"][0];
    EXPECT_EQ(textPart["transfer_encoding"], "quoted-printable");
    const std::string body = textPart["text"];
    EXPECT_NE(body.find("Odesilatel: Dodavatel <&> s.r.o."), std::string::npos) << body;
    const json& attachment = alfa["parts"][1];
    EXPECT_EQ(attachment["filename"], "doklady.html");
    EXPECT_EQ(attachment["disposition"], "attachment");
    const std::string html = Base64Decode(attachment["bytes"]);
    EXPECT_EQ(html.rfind("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                         "charset=windows-1250\">\r\n</head>\r\n",
                         0),
              0u);
    EXPECT_NE(html.find("Dodavatel &lt;&amp;&gt; s.r.o."), std::string::npos);
    // Two currencies, two totals, in the order they first occur; "kč" adds to "Kč".
    const std::size_t czk = html.find("1 220,00 K\xE8");
    const std::size_t eur = html.find("100,00 EUR");
    EXPECT_NE(czk, std::string::npos);
    EXPECT_NE(eur, std::string::npos);
    EXPECT_LT(czk, eur);
    // The run marked the sent documents as remarked.
    EXPECT_EQ(emailing.SentLog().RecordCount(), 4);
}

// Six firms without addresses still yield messages in test mode, because every message goes to the
// test address. The count of 3 caps the run.
TEST_F(ReminderRun, TestModeSendsTheCountToTheTestAddressAndRecordsNothing)
{
    SmtpServer server({}, folder.Path() / "mail");
    std::vector<Firm> firms;
    static const char* const names[] = {"F1", "F2", "F3", "F4", "F5", "F6"};
    for (const char* name : names) {
        firms.push_back({name, "", {{"FV", 10, "Kč"}}});
    }
    AddFirms(firms);
    Configure(server, {{"TimeoutSending", "5"}});
    ASSERT_TRUE(Run("test@moje.cz", 3)) << protocol.Text();
    EXPECT_EQ(emailing.SentCount, 3);
    EXPECT_EQ(server.Messages().size(), 3u);
    for (const json& message : server.Messages()) {
        EXPECT_EQ(message["rcpt_tos"], json::array({"test@moje.cz"}));
    }
    // The pause comes between messages and not after the last one, so three messages give two
    // 5-second pauses.
    EXPECT_EQ(pauses, (std::vector<int>{5, 5}));
    EXPECT_EQ(handedOver, -1);
    EXPECT_TRUE(emailing.SentLog().IsEmpty());
    MemTable& documents = report.ReportDocuments();
    // Without the master link RecordCount covers every firm's documents, so the loop checks that
    // IsRemark is false on all of them.
    documents.ClearMasterLink();
    for (int row = 0; row < documents.RecordCount(); ++row) {
        EXPECT_FALSE(documents.BooleanAt(row, documents.FieldIndex("IsRemark")));
    }
    EXPECT_NE(protocol.Text().find("--- TESTOVACÍ REŽIM ---"), std::string::npos);
}

TEST_F(ReminderRun, ARefusedFirmAmidGoodOnesIsAPartialSuccess)
{
    SmtpServer server({"--refuse", "bad@example.cz"}, folder.Path() / "mail");
    AddFirms({{"A", "a@example.cz", {{"1", 1, "Kč"}}},
              {"B", "bad@example.cz", {{"2", 2, "Kč"}}},
              {"C", "c@example.cz", {{"3", 3, "Kč"}}}});
    Configure(server);
    ASSERT_TRUE(Run());
    EXPECT_EQ(emailing.SentCount, 2);
    EXPECT_EQ(emailing.FailedCount, 1);
    // The write-back receives only the documents of A and C, one each; B's refused message leaves
    // its document out.
    EXPECT_EQ(handedOver, 2);
    EXPECT_NE(protocol.Text().find("CHYBA: odeslání e-mailu bad@example.cz se nezdařilo. "),
              std::string::npos)
        << protocol.Text();
    EXPECT_EQ(RunOutcomeStatus(true, 2, 1).style, EmailingStatusStyle::Partial);
}

TEST_F(ReminderRun, ADropInTheMiddleOfDataIsAFailureAndNothingIsRecorded)
{
    // The server drops the connection during DATA. No mail folder is passed because nothing is
    // expected to be stored.
    SmtpServer server({"--drop-in-data"});
    AddFirms({{"A", "a@example.cz", {{"1", 1, "Kč"}}}});
    Configure(server);
    ASSERT_TRUE(Run());
    EXPECT_EQ(emailing.SentCount, 0);
    EXPECT_EQ(emailing.FailedCount, 1);
    EXPECT_TRUE(emailing.SentLog().IsEmpty());
    EXPECT_EQ(handedOver, -1);
    EXPECT_NE(protocol.Text().find("CHYBA: při odesílání e-mailu a@example.cz došlo k chybě: "),
              std::string::npos)
        << protocol.Text();
    EXPECT_EQ(RunOutcomeStatus(true, 0, 1).style, EmailingStatusStyle::Error);
}

TEST_F(ReminderRun, ExcludedAndInvalidAddressesAreNoRecipients)
{
    SmtpServer server({}, folder.Path() / "mail");
    // The exclusion list is loaded from the agenda folder before entries are added. The entry
    // "@vyrazena.cz" covers every address in that domain.
    TDiscardEmailBuilder excluded(session.AgendaFolder());
    ASSERT_TRUE(excluded.LoadList());
    ASSERT_TRUE(excluded.SetEntry("@vyrazena.cz", true, false));
    ASSERT_TRUE(excluded.SetEntry("jeden@example.cz", true, true));
    AddFirms({{"Vyřazená", "a@vyrazena.cz; JEDEN@example.cz", {{"1", 1, "Kč"}}},
              {"Neplatná", "bez-zavinace;;", {{"2", 2, "Kč"}}},
              {"Smíšená", "x@vyrazena.cz;dobra@example.cz;spatna", {{"3", 3, "Kč"}}}});
    Configure(server);
    ASSERT_TRUE(Run());
    EXPECT_EQ(emailing.SentCount, 1);
    const std::vector<json> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["rcpt_tos"], json::array({"dobra@example.cz"}));
    EXPECT_EQ(protocol.Text().find("Vyřazená"), std::string::npos) << protocol.Text();
    EXPECT_EQ(protocol.Text().find("Neplatná"), std::string::npos);

    std::vector<std::string> problems = emailing.AddressProblems();
    // Two problems: the invalid "bez-zavinace" of Neplatná and "spatna" of Smíšená. The empty
    // pieces from ";;" are not reported, and excluded addresses are not treated as problems.
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0],
              "• e-mailová adresa bez-zavinace firmy Neplatná není platná, upomínka na tuto adresu nebude "
              "odeslána");
    TProtokol shown;
    // The callback shows the protocol and declines, so CheckAddresses returns false.
    EXPECT_FALSE(emailing.CheckAddresses([&](const TProtokol& p) {
        shown = p;
        return false;
    }));
    EXPECT_TRUE(shown.Error);
    EXPECT_EQ(shown.Caption, "Při kontrole e-mailových adres byly zjištěny tyto chybové stavy:");
    EXPECT_NE(shown.Text.find("\n\nChcete-li přesto pokračovat, klepněte na tlačítko [OK]."),
              std::string::npos);
}

TEST_F(ReminderRun, AStopOnTheAttachmentStillHandsOverWhatWasSent)
{
    SmtpServer server({}, folder.Path() / "mail");
    AddFirms(
        {{"A", "a@example.cz", {{"1", 1, "Kč"}, {"2", 2, "Kč"}}}, {"B", "b@example.cz", {{"3", 3, "Kč"}}}});
    // A non-zero TimeoutSending makes the run call the pause hook before the second message. That
    // is when the hook swaps the attachment folder for a file, so writing B's attachment fails.
    Configure(server, {{"TimeoutSending", "1"}});
    emailing.SetAttachmentFolder((folder.Path() / "tmp").string());
    emailing.SetReplyTimeout(10);
    emailing.SetWriteBack(
        [this](MemTable& sentLog, const TEmailingSetting&) { handedOver = sentLog.RecordCount(); });
    // Before the second message the attachment's folder turns into a file.
    emailing.SetPause([this](int) {
        fs::remove_all(folder.Path() / "tmp");
        std::ofstream(folder.Path() / "tmp") << "x";
    });
    // Test count 0 with no test address. The run returns false because it stopped on an error.
    EXPECT_FALSE(emailing.RunReminders("", 0, protocol));
    EXPECT_EQ(emailing.SentCount, 1);
    // A's two documents still reach the write-back after the stop, but the protocol has no
    // "Dokončeno.".
    EXPECT_EQ(handedOver, 2);
    const std::string text = protocol.Text();
    EXPECT_NE(text.find("došlo k chybě (generátor sestav)."), std::string::npos) << text;
    EXPECT_EQ(text.find("Dokončeno."), std::string::npos);
    EXPECT_EQ(RunOutcomeStatus(false, 1, 0).style, EmailingStatusStyle::Error);
}

TEST_F(ReminderRun, AnInterruptEndsTheLoopAfterTheCurrentFirm)
{
    SmtpServer server({}, folder.Path() / "mail");
    AddFirms({{"A", "a@example.cz", {{"1", 1, "Kč"}}}, {"B", "b@example.cz", {{"2", 2, "Kč"}}}});
    Configure(server);
    // After the first ProcessEvents call the scripted UI sets the session's interrupt flag. The
    // loop finishes firm A and stops before B, and the update and "Dokončeno." still follow.
    ui.SetInterruptAction([this] { session.SetInterruptRequested(true); });
    ui.InterruptAfterProcessEvents(1);
    ASSERT_TRUE(Run());
    EXPECT_EQ(emailing.SentCount, 1);
    EXPECT_EQ(handedOver, 1);
    EXPECT_NE(
        protocol.Text().find("--- PŘERUŠENO UŽIVATELEM ---\nProbíhá aktualizace dokladů...\n\nDokončeno."),
        std::string::npos)
        << protocol.Text();
}

// trustCa decides whether SMTPCAFile names the generated ca.pem or is left empty. sent is the
// expected message count of 1 or 0, and tls is whether the server saw a TLS connection.
struct SecurityCase
{
    const char* name;
    std::vector<std::string> serverOptions;
    std::vector<std::pair<std::string, std::string>> settings;
    bool trustCa;
    bool sent;
    const char* auth; // the mechanism the server saw, "" for none
    bool tls;
};

TEST_F(ReminderRun, SecurityAndLogin)
{
    const fs::path certs = folder.Path() / "certs";
    // The server script writes the CA and server certificates into certs; later cases need them
    // for STARTTLS and implicit TLS.
    ASSERT_EQ(
        std::system(("/usr/bin/python3 " SOLVENDA_SMTP_SERVER " --make-certs " + certs.string()).c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> login = {
        {"SMTPAuth", "1"}, {"SMTPUserName", "uzivatel"}, {"SMTPUserPwd", "tajné"}};
    // Builds a settings list from the login keys followed by the extra keys.
    const auto with = [&](std::vector<std::pair<std::string, std::string>> extra) {
        std::vector<std::pair<std::string, std::string>> all = login;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    const std::vector<SecurityCase> cases = {
        {"cram-md5 preferred", {"--auth", "uzivatel:tajné"}, login, false, true, "CRAM-MD5", false},
        {"login without cram", {"--auth", "uzivatel:tajné", "--no-cram"}, login, false, true, "LOGIN", false},
        {"wrong password", {"--auth", "uzivatel:jine"}, login, false, false, "", false},
        {"auth off sends no AUTH",
         {},
         {{"SMTPAuth", "0"}, {"SMTPUserName", "uzivatel"}},
         false,
         true,
         "",
         false},
        {"starttls",
         {"--tls-cert", certs.string(), "--auth", "uzivatel:tajné"},
         with({{"SMTPSecurityType", "1"}}),
         true,
         true,
         "CRAM-MD5",
         true},
        {"implicit tls",
         {"--tls-cert", certs.string(), "--implicit", "--auth", "uzivatel:tajné"},
         with({{"SMTPSecurityType", "2"}}),
         true,
         true,
         "CRAM-MD5",
         true},
        {"untrusted certificate",
         {"--tls-cert", certs.string(), "--implicit"},
         with({{"SMTPSecurityType", "2"}}),
         false,
         false,
         "",
         false},
    };
    int round = 0;
    for (const SecurityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and its own output folder, so messages from earlier cases
        // are never counted.
        const fs::path out = folder.Path() / ("mail" + std::to_string(round++));
        SmtpServer server(c.serverOptions, out);
        ASSERT_NE(server.port, 0);
        // The report datasets last across cases, so the firm is added only in the first round.
        if (report.ReportFirms().IsEmpty()) {
            AddFirms({{"A", "a@example.cz", {{"1", 1, "Kč"}}}});
        }
        auto settings = c.settings;
        settings.emplace_back("SMTPCAFile", c.trustCa ? (certs / "ca.pem").string() : "");
        Configure(server, settings);
        // The protocol is cleared so that the text checks see only this case.
        protocol.lines.clear();
        // A failed login or TLS setup still lets the run finish; only SentCount and the protocol
        // show the failure.
        ASSERT_TRUE(Run());
        EXPECT_EQ(emailing.SentCount, c.sent ? 1 : 0) << protocol.Text();
        const std::vector<json> messages = server.Messages();
        ASSERT_EQ(messages.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(messages[0]["auth"].is_null() ? "" : messages[0]["auth"].get<std::string>(), c.auth);
            EXPECT_EQ(messages[0]["tls"], c.tls);
        }
        const std::string text = protocol.Text();
        // Only the prefix "tajn" is searched, so the check does not depend on how the accented
        // letter of the password would be encoded in the protocol.
        EXPECT_EQ(text.find("tajn"), std::string::npos) << text;
        if (std::string(c.name) == "wrong password") {
            EXPECT_NE(text.find("Error: SMTP.Login Failed"), std::string::npos) << text;
        }
        if (std::string(c.name) == "untrusted certificate") {
            EXPECT_NE(text.find("CHYBA: při odesílání e-mailu a@example.cz došlo k chybě: "),
                      std::string::npos)
                << text;
        }
    }
}

} // namespace
} // namespace solvenda
