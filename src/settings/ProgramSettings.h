// The program's settings file: the user's choices per host configuration and agenda, one INI file
// (SettingsFile) in Windows-1250. Start-up loads every key once; the main window saves them all
// when the program ends. Sections MAIN (operation choice, close-when-done), FORMS (last sort
// fields) and ANALYZANASTAVENI / REPORTNASTAVENI (the two TAnalyzaNastaveni instances, one key per
// field).
//
// Value forms: texts as they are, list texts wrapped in double quotes; integers decimal; booleans
// "1" / "0" (any non-zero integer reads as true); dates and the amount limit in the fixed Czech
// conventions of stored values (StoredFormats: "5.3.2025", "0,5"), whatever the process's locale,
// so the desktop program and a scheduled run read one file alike; a date written by an older
// version in the locale's own format still reads. A value that cannot be read in its type gives
// the key's default.
#pragma once

#include <filesystem>
#include <string>

#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

// Operations of the wizard (TypSestavy).
inline constexpr int kOperationAnalyzaFirmy = 0;
inline constexpr int kOperationReportMoralka = 1;
inline constexpr int kOperationReportDluznici = 2;

// Everything the settings file holds besides the export keys, which the report window reads and
// writes itself when it exports.
struct ProgramSettings
{
    int TypSestavy = kOperationReportDluznici;
    bool ZavritOkno = false;
    std::string LastIndexAdresar = "ObchNazev";
    std::string LastIndexReportAdresar = "ZbyvaUhrPoSpl";
    std::string LastIndexReportDokladyFirem = "ZbyvaUhr";
    TAnalyzaNastaveni AnalysisSettings;
    TAnalyzaNastaveni ReportSettings;
};

inline constexpr const char* kSectionAnalyza = "ANALYZANASTAVENI";
inline constexpr const char* kSectionReport = "REPORTNASTAVENI";

// Reads every key from the file into settings; a missing file or key, or a value that cannot be
// read, gives the key's default (dates: Clock::Today()). TypSestavy above 2 or negative reads as 0.
// Never fails.
void LoadSettings(const std::filesystem::path& settingsFile, ProgramSettings& settings);

// Reads one analysis section into one instance, with the defaults of missing keys.
void LoadAnalysisSettings(const std::filesystem::path& settingsFile,
                          const char* section,
                          TAnalyzaNastaveni& settings);

// The amount limit as the file holds it: a plain number with "," and at most four decimals,
// without trailing zeros ("0,5", "12", "-0,0001").
std::string FormatAmountSetting(Money amount);

// Writes every key of MAIN, FORMS and the two analysis sections in one atomic replacement of the
// file that keeps its other keys, so a failure or a crash leaves the old file whole. Returns 0, or
// -1 with error set to a message naming the file.
int SaveSettings(const std::filesystem::path& settingsFile,
                 const ProgramSettings& settings,
                 std::string& error);

} // namespace solvenda
