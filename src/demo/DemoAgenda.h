// The demo agenda: a complete host data root generated from a seed, for trying the program out,
// for the integration tests and for the benchmarks. It holds what the host would have written:
// data.ini, the users and rights tables (newer layout), one agenda AGENDA.001 with its address
// book, and one folder ROK.yyyy per accounting year with the code lists, the four document tables,
// the payments table and the three books that payments point into. Every table is created through
// the host table schema, so the program reads the demo exactly as it reads a real agenda.
//
// Users (launch password in brackets): "Účetní" (demo) with every right, "Vedoucí" (vedouci)
// with read-only rights, which still open the debtors function, and "Asistentka" (asistent)
// without the debtors right. The year store of the oldest year is in the table form (ROK.DAT).
//
// The content is deterministic for a seed and the current day (Clock::Today()): the same options
// on the same day give identical tables on every machine and standard library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

struct DemoOptions
{
    // Created by CreateDemoAgenda; must not exist or be an empty folder.
    std::filesystem::path dataRoot;
    std::uint64_t seed = 1;
    // Firms of the address book (1 to 100000).
    int firms = 200;
    // Accounting years, inclusive. 0 in both: three years ending with the year of Clock::Today().
    int firstYear = 0;
    int lastYear = 0;
    // Documents over all years and the four document tables together (0 to 50000000).
    int documents = 3000;
};

// A host user written into the rights tables.
struct DemoUser
{
    std::string name;          // Jmeno, UTF-8
    std::string password;      // the launch password (AKTHESLO) that identifies the user
    bool debtorsRight = false; // holds the debtors right ("Účetnictví/Kontrola úhrad/Dlužníci")
};

// Counts of what was written, for the caller's summary and for tests.
struct DemoCounts
{
    int firms = 0;
    int contactPersons = 0;
    int documents = 0; // rows of the four document tables together
    int payments = 0;  // rows of UHRADY over all years
};

struct DemoResult
{
    int status = -1;     // 0 = created; -1 = refused or failed, see message
    std::string message; // why it failed (UTF-8), or a one-line summary on success
    std::filesystem::path dataRoot;
    std::filesystem::path agendaFolder; // dataRoot / "AGENDA.001"
    std::filesystem::path yearFolder;   // the last (current) year's folder: the AKTROK value
    std::vector<int> years;             // the accounting years, ascending
    std::vector<DemoUser> users;
    DemoCounts counts;
};

// The host version and configuration name the demo is launched with.
inline constexpr std::string_view kDemoHostVersion = "18.000";
inline constexpr std::string_view kDemoConfigName = "Demo";

// Creates the demo data root. A data root that exists and is not an empty folder is refused and
// left untouched. On a failure during writing, status is -1, the message says what failed and the
// partly written data root stays for inspection. progress, when set, is called with the documents
// written so far and the total, every few thousand documents and once at the end.
// Never throws.
DemoResult CreateDemoAgenda(const DemoOptions& options,
                            const std::function<void(int done, int total)>& progress = {});

// The command line, quoted for a POSIX shell, that starts the desktop program on the year folder
// as the host would: ?MAIN=…?MAIN ?AKTROK=…?AKTROK ?MVERZE=…?MVERZE ?AKTHESLO=…?AKTHESLO
// ?AKTCFGNAME=…?AKTCFGNAME, each parameter one shell word.
std::string DesktopLaunchCommand(const std::filesystem::path& yearFolder,
                                 std::string_view password,
                                 std::string_view program = "solvenda",
                                 std::string_view hostVersion = kDemoHostVersion,
                                 std::string_view configName = kDemoConfigName);

// A text quoted for a POSIX shell as one word.
std::string ShellQuote(std::string_view text);

} // namespace solvenda
