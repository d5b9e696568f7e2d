// The one record of the running instance: the launch values, the host folders derived from them,
// the program's own folders and files, the agenda's own firm data, the year list, the interrupt
// flag and the settings. Start-up fills it (Startup.h); afterwards it changes only in the
// interrupt flag, the year list and the settings. Every part of the program reads its folders here.
//
// Folders are texts with a trailing "/". Host folders keep the case in which they were given; the
// program's folders below the data root are resolved against the disk ignoring case, so an
// existing "qrp/solvaz" is used rather than a second "QRP/Solvaz" made beside it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/UserInterface.h"
#include "host/TBFTable.h"
#include "memtable/MemTable.h"
#include "platform/DateSerial.h"
#include "settings/ProgramSettings.h"

namespace solvenda {

// The module's own version, shown on the main window.
inline constexpr std::string_view kModuleVersion = "3.14";

// One launch parameter ?NAME=value?NAME: the name in upper case, the value unchanged.
struct LaunchParameter
{
    std::string Nazev;
    std::string Hodnota;
};

// The first and last day of an accounting year, as date serials.
struct FiscalYear
{
    DateSerial start = 0;
    DateSerial end = 0;
};

// Fields of mtYear.
inline constexpr std::string_view kYearName = "YearName";
inline constexpr std::string_view kYearNumber = "YearNumber";
inline constexpr std::string_view kZpracovano = "Zpracovano";

class SessionContext
{
public:
    SessionContext();
    SessionContext(const SessionContext&) = delete;
    SessionContext& operator=(const SessionContext&) = delete;

    // The folder of the running program file, unless a front end or a test set another.
    std::string ProgramFolder() const;
    void SetProgramFolder(std::string_view folder);

    const std::string& MainParameter() const { return m_mainParameter; }
    const std::string& YearFolder() const { return m_yearFolder; }
    const std::string& AgendaFolder() const { return m_agendaFolder; }
    const std::string& DataRoot() const { return m_dataRoot; }
    const std::string& AgendaNumber() const { return m_agendaNumber; }
    const std::string& CurrentYearNumber() const { return m_currentYearNumber; }
    const std::string& HostVersion() const { return m_hostVersion; }
    const std::string& UserPassword() const { return m_userPassword; }
    const std::string& ConfigName() const { return m_configName; }
    const std::string& CurrencySymbol() const { return m_currencySymbol; }
    const std::string& AgendaFirmName() const { return m_agendaFirmName; }
    const std::string& AgendaPhone() const { return m_agendaPhone; }
    const std::string& AgendaEmail() const { return m_agendaEmail; }

    void SetMainParameter(std::string_view value);
    // Sets YearFolder and derives AgendaFolder, DataRoot, AgendaNumber and CurrentYearNumber; the
    // agenda folder and data root are empty when the path does not end in AGENDA…/ROK….
    void SetYearFolder(std::string_view value);
    void SetHostVersion(std::string_view value) { m_hostVersion = value; }
    void SetUserPassword(std::string_view value) { m_userPassword = value; }
    // Makes the configuration name safe for file names (see SafeConfigName).
    void SetConfigName(std::string_view value);
    void SetCurrencySymbol(std::string_view value) { m_currencySymbol = value; }
    void SetAgendaFirmName(std::string_view value) { m_agendaFirmName = value; }
    void SetAgendaPhone(std::string_view value) { m_agendaPhone = value; }
    void SetAgendaEmail(std::string_view value) { m_agendaEmail = value; }

    // Polled by long loops, also on worker threads; set by interrupt controls, reset before each
    // long run.
    bool InterruptRequested() const { return m_interruptRequested.load(std::memory_order_relaxed); }
    void SetInterruptRequested(bool value) { m_interruptRequested.store(value, std::memory_order_relaxed); }

    // The engine behind the host tables that reports and analyses open; SQLite files unless a
    // test puts another one in.
    const TableEngineFactory& TableEngines() const { return m_tableEngines; }
    void SetTableEngines(TableEngineFactory factory) { m_tableEngines = std::move(factory); }

    // The agenda's accounting years: YearName (text 10), YearNumber (text 10), Zpracovano.
    MemTable& mtYear() { return m_mtYear; }
    const MemTable& mtYear() const { return m_mtYear; }

    ProgramSettings& Settings() { return m_settings; }
    const ProgramSettings& Settings() const { return m_settings; }
    TAnalyzaNastaveni& AnalysisSettings() { return m_settings.AnalysisSettings; }
    TAnalyzaNastaveni& ReportSettings() { return m_settings.ReportSettings; }

    // Derived folders and files, computed when asked; empty while the data root is unknown.
    std::string ModuleFolder() const;      // DataRoot + "QRP/Solvaz/"
    std::string SettingsFolder() const;    // ModuleFolder + "Setting/"
    std::string PrintFormsFolder() const;  // ModuleFolder + "PrintFrm/"
    std::string SettingsFile() const;      // SettingsFolder + ConfigName + AgendaNumber + ".ini"
    std::string EmailSettingsFile() const; // AgendaFolder + "qrplsv_s.tld"
    // The current user's own folder in the system's temporary folder ("solvaz-<uid>/"), so no other
    // user can plant files in it; start-up creates it with mode 0700.
    std::string TempFolder() const;
    std::string HelpFile() const;      // ProgramFolder + "dizovar.chm"
    std::string SetupHelpPage() const; // ProgramFolder + "dovix.html"
    // The folder of one accounting year: AgendaFolder + "ROK." + yearNumber + "/", resolved.
    std::string YearFolderOf(std::string_view yearNumber) const;

    // Fills mtYear with the years of the agenda folder (entries "Rok.*" that are folders, in name
    // order); 0, or -1 after showing "Chyba: vybraná agenda neobsahuje žádný účetní rok." when
    // there is none.
    int LoadYearList(const std::string& agendaFolder, UserInterface& ui);

private:
    std::string m_programFolder;
    std::string m_mainParameter;
    std::string m_yearFolder;
    std::string m_agendaFolder;
    std::string m_dataRoot;
    std::string m_agendaNumber;
    std::string m_currentYearNumber;
    std::string m_hostVersion;
    std::string m_userPassword;
    std::string m_configName = "Default";
    std::string m_currencySymbol;
    std::string m_agendaFirmName;
    std::string m_agendaPhone;
    std::string m_agendaEmail;
    std::atomic<bool> m_interruptRequested = false;
    TableEngineFactory m_tableEngines = SqliteEngineFactory();
    MemTable m_mtYear;
    ProgramSettings m_settings;
};

// Splits the joined command-line arguments (each followed by one blank) into ?NAME=value?NAME
// parameters: the name matched in the closing marker ignoring case, the value kept as it stands
// (blanks included), text between parameters ignored. Parsing stops at the first "=" that comes
// before a "?", and at an opening marker without its closing one.
std::vector<LaunchParameter> ParseLaunchParameters(const std::vector<std::string>& arguments);

// The first parameter of that name (letter case ignored), or nullptr.
const LaunchParameter* FindLaunchParameter(const std::vector<LaunchParameter>& parameters,
                                           std::string_view name);

// From a year folder path ".../AGENDA…/ROK…": selector 1 gives the data root, any other the
// agenda folder, both ending in "/". The folder names are recognised ignoring case and kept in the
// case given; empty when the path has not that shape.
std::string DeriveHostFolder(std::string_view path, int selector);

// The part of a folder's name after its last dot ("AGENDA.001/" -> "001"); empty without a dot.
std::string FolderNameExtension(std::string_view folder);

// Each of " * / : < > ? \ | replaced by "_"; "Default" when only blanks are left.
std::string SafeConfigName(std::string_view value);

// A value of a host INI store (agenda.ini, ROK.INI: text file or its .DAT table), the file found
// ignoring case; the default when the store or the value cannot be read.
std::string ReadHostIniString(const std::string& file,
                              std::string_view section,
                              std::string_view key,
                              std::string_view defaultValue);
int ReadHostIniInteger(const std::string& file,
                       std::string_view section,
                       std::string_view key,
                       int defaultValue);

// From the year's ROK.INI, section Global: "Hospodářský rok od" and "do", each stored value + 1.
FiscalYear ReadFiscalYear(const std::string& yearFolder);
// The same, but nullopt with the reason in `error` when the year's store is missing (neither
// ROK.INI nor ROK.DAT) or its table form cannot be read (busy beyond the timeout, damaged).
std::optional<FiscalYear> ReadFiscalYearChecked(const std::string& yearFolder, std::string& error);

// True when the year's ROK.INI, section Global, "Podvojné účetnictví" (default "Y") is "Y"
// ignoring case.
bool IsDoubleEntry(const std::string& yearFolder);

} // namespace solvenda
