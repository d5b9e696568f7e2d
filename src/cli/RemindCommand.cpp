// `remind [--test ADDRESS [--count N]]`: the reminder run of the debtors report, as the report
// window starts it. The report is built with the report settings; the firms go in the order the
// report window first shows them, each with its documents that are not excluded. The address
// check's lines go to stderr and its question is answered by --yes/--no; a real run sends only
// with --yes (the confirmation the desktop program asks). The protocol lines go to stdout as the
// run window shows them. SOLVENDA_SMTP_PASSWORD, when set, replaces the stored SMTP password.
//
// Exit status: 0 every message went out, 3 some failed, 1 an error, a declined question, or no
// message could be sent.
#include <cstdlib>

#include "cli/CliCommand.h"
#include "cli/DatasetOutput.h"
#include "cli/ReportOrder.h"
#include "engine/ReportFirem.h"
#include "mailing/Emailing.h"

namespace solvenda {

namespace {

constexpr int kExitSomeFailed = 3;

class StreamProtocol final : public ProtocolSink
{
public:
    explicit StreamProtocol(std::ostream& out)
        : m_out(out)
    {}
    // A transcript's CR LF line ends become the terminal's.
    void AddLine(std::string_view line) override
    {
        for (const char c : line) {
            if (c != '\r') {
                m_out << c;
            }
        }
        m_out << std::endl;
    }

private:
    std::ostream& m_out;
};

class RemindCommand final : public CliCommand
{
public:
    std::string Name() const override { return "remind"; }
    std::string Description() const override
    {
        return "send the reminder e-mails of the debtors report (test mode with --test)";
    }

    void AddOptions(CLI::App& command) override
    {
        command.add_option(
            "--test", m_testAddress, "test mode: send to this address only (several separated by \";\")");
        command
            .add_option(
                "--count", m_testCount, "test mode: send at most this many messages (1 to 100, default 5)")
            ->check(CLI::Range(TTestEmailing::kMinCount, TTestEmailing::kMaxCount));
    }

    int Run(CliRun& run) override
    {
        SessionContext& session = *run.context;
        TTestEmailing test;
        const bool testMode = !m_testAddress.empty();
        if (testMode) {
            if (const auto message = test.Confirm(m_testAddress, m_testCount)) {
                run.err << "solvenda-cli " << Name() << ": --test: " << *message << '\n';
                return kExitUsage;
            }
        }
        TEmailingSetting settings(session.EmailSettingsFile());
        settings.ReadSettings();
        if (!settings.SmtpParametersComplete()) {
            run.err << "solvenda-cli " << Name()
                    << ": Dosud nebyly nastaveny všechny parametry odchozí pošty (SMTPHost, SMTPPort, "
                       "SMTPSenderName, SMTPSenderEmail, SMTPUserName when SMTPAuth=1); set them with "
                       "solvenda-cli settings email --set KEY=VALUE\n";
            return kExitFailed;
        }

        TReportFirem report(session, run.ui);
        if (const int status = CoreExitStatus(report.Build(ReportKind::Debtors, run.ui), run, Name())) {
            return status;
        }
        MemTable& firms = report.ReportFirms();
        MemTable& documents = report.ReportDocuments();
        const ProgramSettings& programSettings = session.Settings();
        firms.SortBy(programSettings.LastIndexReportAdresar,
                     FirmSortOrder(programSettings.LastIndexReportAdresar));
        documents.SortBy(programSettings.LastIndexReportDokladyFirem,
                         DocumentSortOrder(programSettings.LastIndexReportDokladyFirem));
        if (documents.SetMasterLink(firms, reportfirms::kID, reportdocuments::kParentID) ||
            documents.SetFilter("DiscardDoklad = False")) {
            run.err << "solvenda-cli " << Name() << ": the report's datasets cannot be linked\n";
            return kExitFailed;
        }
        documents.SetFiltered(true);

        TEmailing emailing(session, run.ui, documents, firms, session.ReportSettings());
        if (const char* password = std::getenv("SOLVENDA_SMTP_PASSWORD")) {
            emailing.SetPasswordOverride(std::string(password));
        }
        const bool goOn = emailing.CheckAddresses([&run](const TProtokol& protocol) {
            return run.ui.ShowMessage(protocol.Caption + "\n" + protocol.Text,
                                      MessageIcon::Warning,
                                      MessageButtons::YesNo) == MessageAnswer::Yes;
        });
        if (!goOn) {
            return kExitFailed;
        }
        if (!testMode && run.ui.ShowMessage(kConfirmRealRun, MessageIcon::Question, MessageButtons::YesNo) !=
                             MessageAnswer::Yes) {
            run.err << "solvenda-cli " << Name() << ": nothing was sent (confirm a real run with --yes)\n";
            return kExitFailed;
        }

        StreamProtocol protocol(run.out);
        const bool ok = emailing.RunReminders(test.TestAddress, test.TestCount, protocol);
        const EmailingStatus status = RunOutcomeStatus(ok, emailing.SentCount, emailing.FailedCount);
        run.err << status.text << " (odesláno " << emailing.SentCount << ", neodesláno "
                << emailing.FailedCount << ")\n";
        if (!ok || (emailing.FailedCount > 0 && emailing.SentCount == 0)) {
            return kExitFailed;
        }
        return emailing.FailedCount > 0 ? kExitSomeFailed : kExitOk;
    }

private:
    std::string m_testAddress;
    int m_testCount = 5;
};

} // namespace

std::unique_ptr<CliCommand> MakeRemindCommand()
{
    return std::make_unique<RemindCommand>();
}

} // namespace solvenda
