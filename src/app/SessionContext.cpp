/*
 * Derives the session's folders and files from the host's year folder: the agenda folder one level
 * up, the data root above it, and from the data root the module, settings and print-form folders,
 * each resolved against the disk ignoring letter case. It also reads the host's INI files, falling
 * back to a default when a file cannot be read, lists an agenda's fiscal years into the year
 * table, and parses launch parameters written as ?NAME=value?NAME. SetYearFolder must run before
 * the data-root folders are asked for, since they are empty text while no data root is known.
 */
#include "app/SessionContext.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "host/HostError.h"
#include "host/TS3IniFile.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"

namespace solvenda {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGlobal = "Global";

// Returns an empty view for all-blank text; otherwise the span from the first to the last
// character that is not a space, tab, CR or LF.
std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string_view WithoutTrailingSeparators(std::string_view path)
{
    // Strips every trailing slash, so "a/b//" gives "a/b" and "/" gives empty text.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextCz(text.substr(0, prefix.size()), prefix);
}

// The path as it stands on disk, ignoring case, with a trailing separator.
std::string ResolvedFolder(const std::string& folder)
{
    return WithTrailingSeparator(ResolvePath(folder).string());
}

} // namespace

std::string ReadHostIniString(const std::string& file,
                              std::string_view section,
                              std::string_view key,
                              std::string_view defaultValue)
{
    // Any HostError from opening or reading the file gives the default, so an unreadable INI reads
    // like a missing key.
    try {
        return TS3IniFile(ResolvePath(file)).ReadString(section, key, defaultValue);
    } catch (const HostError&) {
        return std::string(defaultValue);
    }
}

int ReadHostIniInteger(const std::string& file,
                       std::string_view section,
                       std::string_view key,
                       int defaultValue)
{
    try {
        return TS3IniFile(ResolvePath(file)).ReadInteger(section, key, defaultValue);
    } catch (const HostError&) {
        return defaultValue;
    }
}

namespace {

std::string ExecutableFolder()
{
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable; when it cannot be read, the
    // current directory is used instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return WithTrailingSeparator(fs::current_path(ec).string());
    }
    return WithTrailingSeparator(exe.parent_path().string());
}

} // namespace

SessionContext::SessionContext()
{
    // The year table's three fields; LoadYearList fills them with one record per year folder.
    m_mtYear.AddString(std::string(kYearName), 10);
    m_mtYear.AddString(std::string(kYearNumber), 10);
    m_mtYear.AddField(std::string(kZpracovano), FieldType::Boolean);
}

std::string SessionContext::ProgramFolder() const
{
    // An empty folder means none was set; the executable's folder is then looked up on each call.
    return m_programFolder.empty() ? ExecutableFolder() : m_programFolder;
}

void SessionContext::SetProgramFolder(std::string_view folder)
{
    m_programFolder = WithTrailingSeparator(folder);
}

void SessionContext::SetMainParameter(std::string_view value)
{
    m_mainParameter = WithTrailingSeparator(value);
}

void SessionContext::SetYearFolder(std::string_view value)
{
    // Blanks around the value cannot be part of the host's path; the derived folders drop them too.
    m_yearFolder = WithTrailingSeparator(TrimBlanks(value));
    // Selector 2 gives the agenda folder and 1 the data root; both are empty unless the last two
    // names start with ROK and AGENDA. Example: "/d/AGENDA.001/ROK.2024" gives "/d/AGENDA.001/"
    // and "/d/".
    m_agendaFolder = DeriveHostFolder(m_yearFolder, 2);
    m_dataRoot = DeriveHostFolder(m_yearFolder, 1);
    // The text after the last dot of each folder's name, so the example gives "001" and "2024".
    m_agendaNumber = FolderNameExtension(m_agendaFolder);
    m_currentYearNumber = FolderNameExtension(m_yearFolder);
}

void SessionContext::SetConfigName(std::string_view value)
{
    m_configName = SafeConfigName(value);
}

std::string SessionContext::ModuleFolder() const
{
    // Rebuilt and resolved against the disk on every call, so a folder created or renamed
    // meanwhile is found.
    return m_dataRoot.empty() ? std::string() : ResolvedFolder(m_dataRoot + "QRP/Solvaz/");
}

std::string SessionContext::SettingsFolder() const
{
    return m_dataRoot.empty() ? std::string() : ResolvedFolder(ModuleFolder() + "Setting/");
}

std::string SessionContext::PrintFormsFolder() const
{
    return m_dataRoot.empty() ? std::string() : ResolvedFolder(ModuleFolder() + "PrintFrm/");
}

std::string SessionContext::SettingsFile() const
{
    if (m_dataRoot.empty()) {
        return {};
    }
    // The file name joins the configuration name and the agenda number, e.g. "Default" and "001"
    // give "Default001.ini".
    return ResolvePath(SettingsFolder() + m_configName + m_agendaNumber + ".ini").string();
}

std::string SessionContext::EmailSettingsFile() const
{
    return m_agendaFolder.empty() ? std::string() : ResolvePath(m_agendaFolder + "qrplsv_s.tld").string();
}

std::string SessionContext::TempFolder() const
{
    // One folder per operating-system user, named from the numeric user id.
    return WithTrailingSeparator((SystemTempFolder() / ("solvaz-" + std::to_string(::getuid()))).string());
}

std::string SessionContext::HelpFile() const
{
    return ProgramFolder() + "dizovar.chm";
}

std::string SessionContext::SetupHelpPage() const
{
    return ProgramFolder() + "dovix.html";
}

std::string SessionContext::YearFolderOf(std::string_view yearNumber) const
{
    // Year folders are named ROK.<number>; resolving ignores case, so a folder spelled Rok.2024 on
    // disk is found.
    return ResolvedFolder(m_agendaFolder + "ROK." + std::string(yearNumber) + "/");
}

int SessionContext::LoadYearList(const std::string& agendaFolder, UserInterface& ui)
{
    // The table is emptied first, so a second call replaces the earlier list instead of adding to
    // it.
    m_mtYear.EmptyTable();
    m_mtYear.SortBy("");

    // The host's platform lists folders in name order, letter case ignored; readdir does not.
    std::vector<std::string> names;
    std::error_code ec;
    // An iteration error ends the loop quietly and an entry whose type cannot be read counts as no
    // folder, so an unreadable agenda gives an empty list and the error box below.
    for (fs::directory_iterator it(ResolvePath(agendaFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        if (StartsWithNoCase(name, "Rok.") && it->is_directory(typeError)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string upperA = UpperCaseCz(a);
        const std::string upperB = UpperCaseCz(b);
        // Names differing only in letter case fall back to a byte comparison, so the order does
        // not depend on the listing order.
        return upperA != upperB ? upperA < upperB : a < b;
    });

    const fs::path agenda = ResolvePath(agendaFolder);
    for (const std::string& name : names) {
        const std::string yearFolder = WithTrailingSeparator((agenda / name).string());
        m_mtYear.Append();
        m_mtYear.FieldByName(kYearName).SetString(
            ReadHostIniString(yearFolder + "ROK.INI", kGlobal, "Účetní rok", "---"));
        m_mtYear.FieldByName(kYearNumber).SetString(FolderNameExtension(name));
        m_mtYear.FieldByName(kZpracovano).SetBoolean(false);
        m_mtYear.Post();
    }

    // An agenda with no year folder is reported here; the caller only sees -1.
    if (m_mtYear.RecordCount() < 1) {
        ui.ShowMessage(
            "Chyba: vybraná agenda neobsahuje žádný účetní rok.", MessageIcon::Error, MessageButtons::Ok);
        return -1;
    }
    m_mtYear.First();
    return 0;
}

std::vector<LaunchParameter> ParseLaunchParameters(const std::vector<std::string>& arguments)
{
    std::string text;
    // A space follows each argument, so a value may span several arguments and the text always
    // ends in a blank.
    for (const std::string& argument : arguments) {
        text += argument;
        text += ' ';
    }

    std::vector<LaunchParameter> parameters;
    std::string_view rest = text;
    while (true) {
        // Each pass takes the first '?' and the first '='; the text between them is the marker,
        // and the value runs up to the marker's next occurrence.
        const auto question = rest.find('?');
        const auto equals = rest.find('=');
        // Parsing stops when either sign is missing or the first '=' comes before the first '?'.
        if (question == std::string_view::npos || equals == std::string_view::npos || equals < question) {
            break;
        }
        const std::string_view marker = rest.substr(question, equals - question);
        rest.remove_prefix(equals + 1);

        // The closing marker, ignoring case; only at character boundaries, so a match never
        // starts inside a multi-byte character.
        std::size_t found = std::string_view::npos;
        for (std::size_t i = 0; i + marker.size() <= rest.size(); ++i) {
            if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80 &&
                SameTextCz(rest.substr(i, marker.size()), marker)) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) {
            break;
        }
        // Example: the argument "?CESTA=/d/x/?CESTA" gives the name CESTA and the value "/d/x/";
        // the marker's '?' is dropped and the name upper-cased.
        parameters.push_back({UpperCaseCz(marker.substr(1)), std::string(rest.substr(0, found))});
        rest.remove_prefix(found + marker.size());
        // Any text left, even only the trailing blank, lets the loop look for a further parameter.
        if (rest.empty()) {
            break;
        }
    }
    return parameters;
}

const LaunchParameter* FindLaunchParameter(const std::vector<LaunchParameter>& parameters,
                                           std::string_view name)
{
    for (const LaunchParameter& parameter : parameters) {
        // The first parameter with the name wins, compared ignoring case; a later duplicate is
        // never returned.
        if (SameTextCz(parameter.Nazev, name)) {
            return &parameter;
        }
    }
    return nullptr;
}

std::string DeriveHostFolder(std::string_view path, int selector)
{
    const std::string_view p = WithoutTrailingSeparators(TrimBlanks(path));
    const auto lastSeparator = p.rfind('/');
    // The last name must start with ROK and the one above it with AGENDA, in any letter case;
    // otherwise no folder is derived.
    if (lastSeparator == std::string_view::npos || !StartsWithNoCase(p.substr(lastSeparator + 1), "ROK")) {
        return {};
    }
    const std::string_view p2 = p.substr(0, lastSeparator);
    const auto agendaSeparator = p2.rfind('/');
    if (agendaSeparator == std::string_view::npos ||
        !StartsWithNoCase(p2.substr(agendaSeparator + 1), "AGENDA")) {
        return {};
    }
    if (selector == 1) {
        // Selector 1 keeps the separator before the agenda name; any other selector gives the
        // agenda folder itself.
        return std::string(p2.substr(0, agendaSeparator + 1));
    }
    return std::string(p2) + "/";
}

std::string FolderNameExtension(std::string_view folder)
{
    const std::string_view path = WithoutTrailingSeparators(folder);
    const std::string_view name =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // No dot gives empty text; "ROK.2024" gives "2024" and "a.b.c" gives "c".
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string SafeConfigName(std::string_view value)
{
    std::string name(value);
    for (char& c : name) {
        // Each of these characters becomes '_', so "a/b" gives "a_b".
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    // A name that is empty or all blanks becomes "Default"; any other name keeps its blanks.
    return TrimBlanks(name).empty() ? std::string("Default") : name;
}

FiscalYear ReadFiscalYear(const std::string& yearFolder)
{
    const std::string file = yearFolder + "ROK.INI";
    // Each stored number is shifted by one to give the DateSerial, so a missing or unreadable
    // value gives 1.
    return {static_cast<DateSerial>(ReadHostIniInteger(file, kGlobal, "Hospodářský rok od", 0)) + 1,
            static_cast<DateSerial>(ReadHostIniInteger(file, kGlobal, "Hospodářský rok do", 0)) + 1};
}

std::optional<FiscalYear> ReadFiscalYearChecked(const std::string& yearFolder, std::string& error)
{
    const fs::path file = ResolvePath(yearFolder + "ROK.INI");
    fs::path table = file;
    table.replace_extension(".DAT");
    // The year counts as present when either ROK.INI or a ROK.DAT beside it exists.
    if (!FileExists(file) && !FileExists(ResolvePath(table))) {
        error = "soubor " + file.string() + " neexistuje";
        return std::nullopt;
    }
    try {
        const TS3IniFile store(file);
        const FiscalYear year{
            static_cast<DateSerial>(store.ReadInteger(kGlobal, "Hospodářský rok od", 0)) + 1,
            static_cast<DateSerial>(store.ReadInteger(kGlobal, "Hospodářský rok do", 0)) + 1};
        // A value the store could not read shows up in ReadError, not as an exception, so it is
        // checked after both reads.
        if (!store.ReadError().empty()) {
            error = store.ReadError();
            return std::nullopt;
        }
        return year;
    } catch (const HostError& e) {
        error = e.what();
        return std::nullopt;
    }
}

bool IsDoubleEntry(const std::string& yearFolder)
{
    // A missing file or key reads as "Y", so an agenda counts as double-entry unless it says
    // otherwise; upper-casing lets "y" count too.
    return UpperCaseCz(ReadHostIniString(yearFolder + "ROK.INI", kGlobal, "Podvojné účetnictví", "Y")) == "Y";
}

} // namespace solvenda
