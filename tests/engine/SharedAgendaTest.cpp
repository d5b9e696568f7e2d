// An agenda is shared: the host posts payments while a report runs. A report that looks up payment
// dates must not keep a read on the payments table between its lookups, or every post waits for
// the whole report and is refused after the host's busy timeout.
#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/PaymentTestAgenda.h"
#include "engine/ReportFirem.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {
namespace {

// A front end that takes its time over pending events, as a window being repainted does.
class SlowUserInterface final : public UserInterface
{
public:
    MessageAnswer ShowMessage(std::string_view text, MessageIcon, MessageButtons) override
    {
        messages.emplace_back(text);
        return MessageAnswer::Ok;
    }
    void ShowBusy(std::string_view, bool) override {}
    void HideBusy() override {}
    void ProcessEvents() override { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }
    std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    int OpenWithShell(std::string_view) override { return 0; }

    std::vector<std::string> messages;
};

TEST(SharedAgendaTest, TheHostPostsPaymentsWhileAReportLooksThemUp)
{
    PaymentTestAgenda agenda;
    agenda.AddYear(2025);
    // The first documents are small underpayments, which ask the payments table for their last
    // payment; the many after them owe more and need no lookup.
    std::vector<TestDocument> documents(1500, TestDocument{.remaining = 100});
    for (size_t i = 0; i < documents.size(); ++i) {
        documents[i].doklad = "FV" + std::to_string(i + 1);
        documents[i].remaining = i < 10 ? 0.5 : 100;
    }
    agenda.AddDocuments(2025, kVFakturyDef, documents);
    // Their payments are found, and other entries follow them in the index.
    std::vector<TestPayment> entries(11);
    for (int i = 0; i < 11; ++i) {
        entries[static_cast<size_t>(i)].typeHDokl = i < 10 ? "FV" : "ZZ";
        entries[static_cast<size_t>(i)].cisloHDokl = i + 1;
    }
    agenda.AddPayments(2025, entries);
    agenda.session.ReportSettings().SetIgnorovatNedoplatky(true);
    agenda.session.ReportSettings().SetIgnorovatNedoplatkyCastka(Money::FromUnits(10000));

    constexpr int kPosts = 15;
    const std::string payments = (agenda.YearFolder(2025) / "UHRADY.DAT").string();
    const pid_t host = ::fork();
    if (host == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(payments.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 1000);
        int refused = 0;
        for (int post = 0; post < kPosts; ++post) {
            ::usleep(100'000);
            const std::string sql =
                "INSERT INTO UHRADY (TypeHDokl, CisloHDokl) VALUES ('Y', " + std::to_string(post) + ")";
            refused += sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ? 1 : 0;
        }
        sqlite3_close(db);
        ::_exit(refused);
    }

    SlowUserInterface ui;
    TReportFirem report(agenda.session, ui);
    RecordingProgressSink progress;
    EXPECT_EQ(report.Build(ReportKind::Debtors, progress), 0);
    EXPECT_TRUE(ui.messages.empty());

    int status = -1;
    ::waitpid(host, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "posts refused";
}

} // namespace
} // namespace solvenda
