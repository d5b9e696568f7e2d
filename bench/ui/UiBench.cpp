// What the desktop program's grids cost on a large agenda: the debtors report of the engine
// benchmark's agenda (1,000,000 documents, 100,000 firms), shown in the grid kit offscreen.
//
// ui_grid_open_ratio: opening a grid on the report's firm rows and painting its first screen,
// against building that report (goal: at most 0.05).
// ui_grid_sort_ratio: sorting the firm grid by a click on a column title (the sort, the column
// move and the repaint), against MemTable's own sort of the same column (goal: at most 1.2).
//
// ui_report_open_ratio: opening the report window on that report (sort fields, layouts, the
// documents linked to the firms, the first screen painted), against building it (goal: at most 0.10).
// ui_detail_switch_ratio: hiding and showing the documents panel once each, repainted, against one
// MemTable filter pass over the documents (goal: at most 1.5).
//
// Times are the processor time of the process, best of several rounds. The agenda is created once
// in $SOLVENDA_BENCH_CACHE (shared with bench_report) and reused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

#include <QApplication>
#include <QHeaderView>

#include "app/ProgressSink.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/UserInterface.h"
#include "demo/DemoAgenda.h"
#include "engine/ReportFirem.h"
#include "ui/GridView.h"
#include "ui/TfrmReport.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

constexpr int kDocuments = 1000000;
constexpr int kFirms = 100000;
constexpr int kRounds = 3;
// The sorts take tens of milliseconds: more rounds give a steadier best time.
constexpr int kSortRounds = 7;

double Now()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "bench_ui: %s\n", message.c_str());
    std::exit(1);
}

class QuietUserInterface final : public UserInterface
{
public:
    MessageAnswer ShowMessage(std::string_view text, MessageIcon, MessageButtons buttons) override
    {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
    void ShowBusy(std::string_view, bool) override {}
    void HideBusy() override {}
    void ProcessEvents() override {}
    std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    int OpenWithShell(std::string_view) override { return 0; }
};

// The engine benchmark's agenda (same name, seed and size), created when it is not there yet.
fs::path LargeYearFolder(const fs::path& cache)
{
    const std::string name = "report-1000000";
    const fs::path root = cache / name;
    const fs::path marker = cache / (name + ".complete");
    if (!fs::exists(marker)) {
        fs::remove_all(root);
        std::fprintf(stderr, "creating the demo agenda %s (%d documents)...\n", root.c_str(), kDocuments);
        DemoOptions options;
        options.dataRoot = root;
        options.seed = 7;
        options.documents = kDocuments;
        options.firms = kFirms;
        const DemoResult result = CreateDemoAgenda(options);
        if (result.status != 0) {
            Fail(result.message);
        }
        std::ofstream(marker) << result.message << "\n";
    }
    std::vector<fs::path> years;
    for (const auto& entry : fs::directory_iterator(root / "AGENDA.001")) {
        if (entry.is_directory() && entry.path().filename().string().rfind("ROK.", 0) == 0) {
            years.push_back(entry.path());
        }
    }
    if (years.empty()) {
        Fail("no year folder in " + root.string());
    }
    return *std::max_element(years.begin(), years.end());
}

// The report window's firm grid: its columns and its frozen icon column.
std::vector<GridColumn> FirmColumns()
{
    return {{"DiscardEmail", {}, 19, false, QStringLiteral("email_vyrazen.png")},
            {"ZbyvaUhrPoSpl", QStringLiteral("Zbývá uhradit celkem"), 0, true, {}},
            {"NazevFirmy", QStringLiteral("Název firmy"), 220, true, {}},
            {"NejDnuPoSpl", QStringLiteral("Dnů po splat. (max.)"), 0, true, {}},
            {"PrumerDnuPoSpl", QStringLiteral("Průměr. dnů po spl."), 0, true, {}},
            {"ICO", QStringLiteral("IČO"), 0, true, {}},
            {"CisloFirmy", QStringLiteral("Číslo firmy"), 0, true, {}},
            {"Email", QStringLiteral("E-mail"), 160, true, {}},
            {"Telefon", QStringLiteral("Telefon"), 0, true, {}},
            {"Mobil", QStringLiteral("Mobil"), 0, true, {}},
            {"Internet", QStringLiteral("Internet"), 0, true, {}},
            {"Stat", QStringLiteral("Stát"), 0, true, {}},
            {"Strediska", QStringLiteral("Střediska"), 0, true, {}},
            {"Zakazky", QStringLiteral("Zakázky"), 0, true, {}},
            {"Cinnosti", QStringLiteral("Činnosti"), 0, true, {}}};
}

// Paints the window once, as the screen would show it (grab lays it out first).
void Paint(QWidget& window)
{
    window.grab();
}

int Run()
{
    const char* cacheVariable = std::getenv("SOLVENDA_BENCH_CACHE");
    const fs::path cache =
        cacheVariable != nullptr ? cacheVariable : fs::temp_directory_path() / "solvenda-bench";
    fs::create_directories(cache);
    const fs::path year = LargeYearFolder(cache);

    QuietUserInterface ui;
    SessionContext session;
    const fs::path program = cache / "ui-program";
    fs::create_directories(program);
    session.SetProgramFolder(program.string());
    const std::vector<LaunchParameter> parameters = {{"MAIN", program.string()},
                                                     {"AKTROK", year.string() + "/"},
                                                     {"MVERZE", ""},
                                                     {"AKTHESLO", "demo"},
                                                     {"AKTCFGNAME", "BenchUi"}};
    if (RunStartup(session, ui, parameters) != 0) {
        Fail("start-up failed on " + year.string());
    }

    TReportFirem report(session, ui);
    NullProgressSink progress;
    double build = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double start = Now();
        if (report.Build(ReportKind::Debtors, progress) != 0) {
            Fail("the debtors report failed");
        }
        build = std::min(build, Now() - start);
    }
    MemTable& firms = report.ReportFirms();
    firms.SetSortOrder(SortOrder::Descending);
    firms.SortBy("ZbyvaUhrPoSpl");
    firms.First();

    double open = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double start = Now();
        GridView grid(firms, FirmColumns(), 1);
        grid.resize(1280, 800);
        grid.show();
        Paint(grid);
        open = std::min(open, Now() - start);
    }

    // The baseline: the same table sorts itself while no grid follows it.
    double own = 1e30;
    for (int round = 0; round < kSortRounds; ++round) {
        firms.SortBy("");
        const double start = Now();
        firms.SortBy("NazevFirmy", SortOrder::Ascending);
        own = std::min(own, Now() - start);
    }

    GridView grid(firms, FirmColumns(), 1);
    grid.resize(1280, 800);
    grid.show();
    Paint(grid);
    const int column = grid.Model().ColumnOfField("NazevFirmy");
    double click = 1e30;
    for (int round = 0; round < kSortRounds; ++round) {
        firms.SortBy("");
        Paint(grid);
        const double start = Now();
        grid.SortByColumn(column);
        Paint(grid);
        click = std::min(click, Now() - start);
    }

    // The report window on the same report: its opening steps and its first screen.
    firms.SortBy("");
    double reportOpen = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double start = Now();
        TfrmReport window(session, ui, report);
        window.Prepare("ZbyvaUhrPoSpl", "ZbyvaUhr");
        window.resize(1280, 800);
        window.show();
        Paint(window);
        reportOpen = std::min(reportOpen, Now() - start);
    }

    // The documents toggle off and on, each repainted, against one filter pass over the documents.
    MemTable& documents = report.ReportDocuments();
    double filterPass = 1e30;
    for (int round = 0; round < kSortRounds; ++round) {
        documents.SetFilter("DiscardDoklad = False");
        const double start = Now();
        documents.SetFiltered(true);
        documents.RecordCount();
        filterPass = std::min(filterPass, Now() - start);
        documents.SetFiltered(false);
    }
    TfrmReport window(session, ui, report);
    window.Prepare("ZbyvaUhrPoSpl", "ZbyvaUhr");
    window.resize(1280, 800);
    window.show();
    Paint(window);
    double detailSwitch = 1e30;
    for (int round = 0; round < kSortRounds; ++round) {
        const double start = Now();
        window.HideDocuments();
        Paint(window);
        window.ShowDocuments();
        Paint(window);
        detailSwitch = std::min(detailSwitch, Now() - start);
    }

    std::printf("ui_grid_firms: %d\n", firms.RecordCount());
    std::printf("ui_grid_open_ratio: %.4f\n", open / build);
    std::printf("ui_grid_sort_ratio: %.3f\n", click / own);
    std::printf("ui_report_open_ratio: %.4f\n", reportOpen / build);
    std::printf("ui_detail_switch_ratio: %.3f\n", detailSwitch / filterPass);
    return 0;
}

} // namespace
} // namespace solvenda

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return solvenda::Run();
}
