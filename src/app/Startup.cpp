/*
 * Carries start-up from the parsed launch parameters to a filled SessionContext through one chain
 * of steps in RunSteps, where each checked step returns 0, or -1 after showing its own message,
 * and the first failure ends the chain. RunStartup wraps that chain in the busy window and routes
 * the interface's interrupt action to the context's flag. TakeParameters must run first, because
 * every folder the later steps use is derived from the year folder it sets. The settings, the host
 * values and the editor presets are read or written only after the folders exist, the set-up files
 * are copied, the year list is loaded and the host version has passed.
 */
#include "app/Startup.h"

#include <array>
#include <thread>

#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"
#include "setup/CopySetupFiles.h"

namespace solvenda {

namespace {

constexpr std::string_view kBusyText = "Spouštění zásuvného modulu\nčekejte prosím...";
constexpr std::string_view kFirmSection = "Údaje o firmě";

struct RequiredParameter
{
    std::string_view name;
    std::string_view pattern;
};

// Checked in this order, so the message names the first missing parameter of this list; the
// pattern is the text shown to the user for it.
constexpr std::array<RequiredParameter, 5> kRequiredParameters = {{
    {"MAIN", "?MAIN=<Main>?MAIN"},
    {"AKTROK", "?AKTROK=<AktRok>?AKTROK"},
    {"MVERZE", "?MVERZE=<MVERZE>?MVERZE"},
    {"AKTHESLO", "?AKTHESLO=<AKTHESLO>?AKTHESLO"},
    {"AKTCFGNAME", "?AKTCFGNAME=<AKTCFGNAME>?AKTCFGNAME"},
}};

void ShowError(UserInterface& ui, std::string_view text)
{
    ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

void ReportMissingParameter(SessionContext& context, UserInterface& ui, std::string_view pattern)
{
    const std::string text =
        "Doplněk byl spuštěn s neúplným parametrem - pravděpodobně ho spouštíte jako samostatný "
        "program, nikoliv jako zásuvný modul Money přímo z plochy.\n\nChybějící parametr: " +
        std::string(pattern) + "\n\nChcete zobrazit nápovědu?";
    if (ui.ShowMessage(text, MessageIcon::Error, MessageButtons::YesNo) == MessageAnswer::Yes) {
        ui.OpenWithShell(context.SetupHelpPage());
    }
}

// Each parameter goes to its setter by name; the last branch takes AKTCFGNAME, the only name left.
// On a missing parameter the earlier setters have already run, so the context is left partly
// filled. When a name occurs twice, FindLaunchParameter gives the first one.
int TakeParameters(SessionContext& context, UserInterface& ui, const std::vector<LaunchParameter>& parameters)
{
    for (const RequiredParameter& required : kRequiredParameters) {
        const LaunchParameter* parameter = FindLaunchParameter(parameters, required.name);
        if (parameter == nullptr) {
            ReportMissingParameter(context, ui, required.pattern);
            return -1;
        }
        const std::string& value = parameter->Hodnota;
        if (required.name == "MAIN") {
            context.SetMainParameter(value);
        } else if (required.name == "AKTROK") {
            context.SetYearFolder(value);
        } else if (required.name == "MVERZE") {
            context.SetHostVersion(value);
        } else if (required.name == "AKTHESLO") {
            context.SetUserPassword(value);
        } else {
            context.SetConfigName(value);
        }
    }
    return 0;
}

// The settings folder is created with its parents only when it is absent; the temporary folder
// goes through CreatePrivateFolder, whose PlatformError becomes the same kind of message.
int CreateProgramFolders(const SessionContext& context, UserInterface& ui)
{
    const std::string settingsFolder = context.SettingsFolder();
    if (!FolderExists(settingsFolder) && !CreateFolders(settingsFolder)) {
        ShowError(ui, "Nelze vytvořit adresář " + settingsFolder);
        return -1;
    }
    const std::string tempFolder = context.TempFolder();
    try {
        CreatePrivateFolder(tempFolder);
    } catch (const PlatformError&) {
        ShowError(ui, "Nelze vytvořit adresář " + tempFolder);
        return -1;
    }
    return 0;
}

// A missing store or key gives an empty text, so none of these values can stop start-up. The phone
// is prefix, number and extension joined with no separator, e.g. "+420", "123456789" and "" give
// "+420123456789".
void ReadHostValues(SessionContext& context)
{
    context.SetCurrencySymbol(
        ReadHostIniString(context.YearFolder() + "rok.ini", "Global", "Symbol měny", ""));

    const std::string agenda = context.AgendaFolder() + "agenda.ini";
    context.SetAgendaFirmName(ReadHostIniString(agenda, kFirmSection, "Název-obchodní", ""));
    context.SetAgendaPhone(ReadHostIniString(agenda, kFirmSection, "Telefonní předvolba", "") +
                           ReadHostIniString(agenda, kFirmSection, "Telefonní číslo", "") +
                           ReadHostIniString(agenda, kFirmSection, "Telefonní klapka", ""));
    context.SetAgendaEmail(ReadHostIniString(agenda, kFirmSection, "Email", ""));
}

// Presets of the reminder settings' template editor. A read-only agenda folder only loses them.
void PresetEditorOptions(const SessionContext& context)
{
    // Opening or writing the file may throw PlatformError, which is swallowed so start-up goes on.
    try {
        IniFile email(context.EmailSettingsFile());
        email.WriteBool("EditorSestav", "SledPodle", true);
        email.WriteBool("EditorSestav", "PopisyPol", true);
    } catch (const PlatformError&) {
    }
}

int RunSteps(SessionContext& context, UserInterface& ui, const std::vector<LaunchParameter>& parameters)
{
    // Both settings go back to their defaults first, so a start-up that fails before LoadSettings
    // leaves defaults rather than earlier values.
    context.Settings().AnalysisSettings = TAnalyzaNastaveni();
    context.Settings().ReportSettings = TAnalyzaNastaveni();

    if (TakeParameters(context, ui, parameters) != 0) {
        return -1;
    }
    // A path that is not .../AGENDA…/ROK…, or an agenda that is not there, cannot hold a year;
    // stopping here keeps the later steps from creating folders in a place that is no data root.
    if (context.AgendaFolder().empty() || !FolderExists(context.AgendaFolder())) {
        ShowError(ui, "Chyba: vybraná agenda neobsahuje žádný účetní rok.");
        return -1;
    }
    if (CreateProgramFolders(context, ui) != 0) {
        return -1;
    }
    std::string copyError;
    // Needs the module folder and data root, which are known only once the agenda check above has
    // passed.
    if (!CopySetupFiles(context.ProgramFolder(), context.ModuleFolder(), context.DataRoot(), copyError)) {
        ShowError(ui, copyError);
        return -1;
    }
    if (context.LoadYearList(context.AgendaFolder(), ui) != 0) {
        return -1;
    }
    if (CheckHostVersion(context.HostVersion(), ui) != 0) {
        return -1;
    }
    // Its result is not checked, so settings that cannot be read never stop start-up.
    LoadSettings(context.SettingsFile(), context.Settings());
    ReadHostValues(context);
    PresetEditorOptions(context);
    return 0;
}

} // namespace

double ParseHostVersion(std::string_view hostVersion)
{
    // Example: " 10,09 SP1" starts at '1', the comma becomes a dot, and the blank ends the scan,
    // giving "10.09" and so 10.09; "v11.0" skips the 'v' and gives 11.0. Only a space ends the
    // scan; a tab after the start is skipped like a letter.
    const auto first = hostVersion.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return 0;
    }
    std::string number;
    for (char c : hostVersion.substr(first)) {
        if (c == ' ') {
            break;
        }
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' || c == ',') {
            number += '.';
        }
    }
    return ParsePlainNumber(number).value_or(0.0);
}

int CheckHostVersion(std::string_view hostVersion, UserInterface& ui)
{
    const double version = ParseHostVersion(hostVersion);
    // 0 means unknown and is let through; e.g. 10.08 is refused, while 10.09 and 11.0 pass.
    if (version != 0 && version < kLowestHostVersion) {
        ShowError(ui,
                  "Tato verze Money není v tomto programu podporována. Proveďte upgrade na novější verzi "
                  "Money.\n\nAktuálně nainstalovaná verze Money: " +
                      FormatPlainNumber(version) +
                      "\nPodporovaná verze Money: " + FormatPlainNumber(kLowestHostVersion) + " a vyšší");
        return -1;
    }
    return 0;
}

int RunStartup(SessionContext& context,
               UserInterface& ui,
               const std::vector<LaunchParameter>& parameters,
               const StartupOptions& options)
{
    // The lambda holds the context by reference, so the context must outlive any use of the
    // interrupt action.
    ui.SetInterruptAction([&context] { context.SetInterruptRequested(true); });
    ui.ShowBusy(kBusyText, false);
    ui.ProcessEvents();
    const int result = RunSteps(context, ui, parameters);
    // The wait happens only on success; after a failure the busy window closes right after the
    // message.
    if (result == 0 && options.finalWait.count() > 0) {
        std::this_thread::sleep_for(options.finalWait);
    }
    // Reached on both success and failure, so the busy window never stays open.
    ui.HideBusy();
    return result;
}

} // namespace solvenda
