// A reminder run of 500 messages (pause 0, the attachment on) to a local SMTP server that accepts
// everything, against curl's command-line tool sending the same 500 messages, prepared beforehand,
// one process and one connection each, to the same server.
//
// Prints remind_curl_time_ratio (the run's time / curl's, best of two rounds each; goal at most
// 1.25). The messages curl sends are those an untimed first run delivered to a recording server.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include "SmtpTestServer.h"
#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "engine/ReportFirem.h"
#include "mailing/Emailing.h"
#include "platform/DateSerial.h"

// The process environment, handed to posix_spawnp so that curl runs with the same environment as
// this program.
extern char** environ;

namespace fs = std::filesystem;
using namespace solvenda;

namespace {

constexpr int kFirms = 500;
// The document numbers in FillReport stay unique only while this is below 10.
constexpr int kDocumentsPerFirm = 4;

// Discards every protocol line RunReminders reports, so the run pays nothing for logging.
class NullProtocol final : public ProtocolSink
{
public:
    void AddLine(std::string_view) override {}
};

void FillReport(TReportFirem& report)
{
    report.CreateReportDatasets();
    MemTable& firms = report.ReportFirms();
    MemTable& documents = report.ReportDocuments();
    for (int firm = 1; firm <= kFirms; ++firm) {
        firms.Append();
        firms.FieldByName(reportfirms::kNazevFirmy)
            .SetString("Odběratel č. " + std::to_string(firm) + " s.r.o.");
        firms.FieldByName(reportfirms::kEmail).SetString("ucetni" + std::to_string(firm) + "@odberatel.cz");
        firms.Post();
        for (int i = 0; i < kDocumentsPerFirm; ++i) {
            documents.Append();
            documents.FieldByName(reportdocuments::kParentID).SetInteger(firm);
            documents.FieldByName(reportdocuments::kDoklad)
                .SetString("FV" + std::to_string(26000000 + firm * 10 + i));
            documents.FieldByName(reportdocuments::kVystaveno).SetDate(45900 + i);
            documents.FieldByName(reportdocuments::kSplatno).SetDate(45914 + i);
            documents.FieldByName(reportdocuments::kZbyvaUhr)
                .SetMoney(Money::FromUnits((firm * 1000 + i) * 10000LL));
            documents.FieldByName(reportdocuments::kCenaCelkem)
                .SetMoney(Money::FromUnits((firm * 1000 + i) * 10000LL));
            documents.FieldByName(reportdocuments::kMena).SetString("Kč");
            documents.FieldByName(reportdocuments::kDnuPoSpl).SetInteger(30 + i);
            // Every document is marked as kept, so the filter set below passes all 2,000.
            documents.FieldByName(reportdocuments::kDiscardDoklad).SetBoolean(false);
            documents.Post();
        }
    }
    // Ties documents to firms by matching their ParentID to the firm's ID, then limits them to
    // undiscarded ones.
    documents.SetMasterLink(firms, "ID", "ParentID");
    documents.SetFilter("DiscardDoklad = False");
    documents.SetFiltered(true);
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rewrites the session's e-mail settings file with the server's host and port, the sender and no
// sending pause. It runs before every run because the recording server and the timed server listen
// on different ports.
void Configure(const SessionContext& session, int port)
{
    TEmailingSetting settings(session.EmailSettingsFile());
    settings.ReadSettings();
    settings.SMTPHost = "127.0.0.1";
    settings.SMTPPort = std::to_string(port);
    settings.SMTPSenderName = "Účtárna";
    settings.SMTPSenderEmail = "ucetni@dodavatel.cz";
    settings.TimeoutSending = 0;
    settings.WriteSettings();
}

// One run; its time in seconds, or a negative value when not every message went out.
double TimedRun(SessionContext& session, TReportFirem& report, const fs::path& temp, int port)
{
    Configure(session, port);
    ScriptedUserInterface ui;
    TEmailing emailing(session, ui, report.ReportDocuments(), report.ReportFirms(), session.ReportSettings());
    emailing.SetAttachmentFolder(temp.string());
    NullProtocol protocol;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = emailing.RunReminders("", 0, protocol);
    const double seconds = Seconds(start);
    // A run counts only if RunReminders reports success and exactly one message per firm went out.
    return ok && emailing.SentCount == kFirms ? seconds : -1;
}

// One recorded message: its .eml file, its envelope sender and its first recipient.
struct Prepared
{
    fs::path file;
    std::string from;
    std::string to;
};

// Sends one message in its own curl process and connection. -s silences progress while -S still
// prints errors, and --upload-file supplies the message as recorded. Returns curl's exit code, or
// -1 when spawning fails or curl does not exit normally.
int RunCurl(const Prepared& message, int port)
{
    const std::string url = "smtp://127.0.0.1:" + std::to_string(port);
    const std::string file = message.file.string();
    const char* argv[] = {"curl",
                          "-s",
                          "-S",
                          url.c_str(),
                          "--mail-from",
                          message.from.c_str(),
                          "--mail-rcpt",
                          message.to.c_str(),
                          "--upload-file",
                          file.c_str(),
                          nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for curl. The const_cast only meets its char* const argument
    // type.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Waiting before the next spawn keeps the messages strictly one after another.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimedCurl(const std::vector<Prepared>& messages, int port)
{
    const auto start = std::chrono::steady_clock::now();
    for (const Prepared& message : messages) {
        if (RunCurl(message, port) != 0) {
            // One failed send invalidates the whole curl timing.
            return -1;
        }
    }
    return Seconds(start);
}

} // namespace

int main()
{
    const fs::path root = fs::temp_directory_path() / ("solvenda-bench-mail-" + std::to_string(getpid()));
    const fs::path year = root / "DATA" / "AGENDA.001" / "ROK.2026";
    fs::create_directories(year);
    fs::create_directories(root / "tmp");
    SessionContext session;
    session.SetYearFolder(year.string() + "/");
    session.SetAgendaFirmName("Dodavatel s.r.o.");
    fs::create_directories(session.PrintFormsFolder());
    fs::copy_file(fs::path(SOLVENDA_PRINT_FORMS_DIR) / "_attach.dat",
                  fs::path(session.PrintFormsFolder()) / "_attach.dat");
    ScriptedUserInterface ui;
    TReportFirem report(session, ui);
    FillReport(report);

    std::vector<Prepared> messages;
    {
        // Its scope ends before the timed server is created, so the recording server is gone by
        // then.
        SmtpServer recorder({}, root / "recorded");
        if (TimedRun(session, report, root / "tmp", recorder.port) < 0) {
            std::fprintf(stderr, "bench_mail: the recording run failed\n");
            return 1;
        }
        int n = 0;
        // Each record gives the envelope sender, the recipients and the raw message as base64.
        for (const nlohmann::json& record : recorder.Messages()) {
            Prepared message{root / ("message" + std::to_string(n++) + ".eml"),
                             record["mail_from"],
                             record["rcpt_tos"][0]};
            std::string raw;
            static const std::string alphabet =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            // Base64 decoding. Each alphabet character adds 6 bits, and a byte is emitted whenever
            // 8 are pending; characters outside the alphabet, such as padding and line breaks, are
            // skipped. Four characters give 24 bits: bits goes 6, 12→4, 10→2, 8→0, emitting three
            // bytes. Bits shifted out of the top of value are no longer needed.
            unsigned value = 0;
            int bits = 0;
            for (const char c : record["raw"].get<std::string>()) {
                const std::size_t index = alphabet.find(c);
                if (index == std::string::npos) {
                    continue;
                }
                value = value << 6 | static_cast<unsigned>(index);
                bits += 6;
                if (bits >= 8) {
                    bits -= 8;
                    raw += static_cast<char>(value >> bits & 0xFF);
                }
            }
            // Written in binary, so the decoded bytes, line endings included, reach curl
            // unchanged.
            std::ofstream(message.file, std::ios::binary) << raw;
            messages.push_back(message);
        }
    }
    // curl must send exactly as many messages as the run, one per firm.
    if (messages.size() != static_cast<std::size_t>(kFirms)) {
        std::fprintf(stderr, "bench_mail: %zu messages recorded\n", messages.size());
        return 1;
    }

    SmtpServer server({});
    double ours = 1e9;
    double curl = 1e9;
    // Each round times the run and then curl against the same server, keeping the best time of
    // each side.
    for (int round = 0; round < 2; ++round) {
        const double run = TimedRun(session, report, root / "tmp", server.port);
        const double baseline = TimedCurl(messages, server.port);
        if (run < 0 || baseline < 0) {
            std::fprintf(stderr, "bench_mail: a round failed (run %.3f s, curl %.3f s)\n", run, baseline);
            return 1;
        }
        ours = std::min(ours, run);
        curl = std::min(curl, baseline);
    }
    std::error_code ignored;
    // The error_code overload keeps a cleanup failure from throwing after the measurement.
    fs::remove_all(root, ignored);
    std::fprintf(stderr, "bench_mail: run %.3f s, curl %.3f s for %d messages\n", ours, curl, kFirms);
    std::printf("remind_curl_time_ratio: %.3f\n", ours / curl);
    return 0;
}
