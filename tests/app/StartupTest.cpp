/*
 * Runs RunStartup end to end against a TestAgenda in a temporary folder, with the locale reset and
 * today fixed at 30 June 2024. The success cases check every value the start-up puts into the
 * SessionContext, the folders and settings it writes, and the year table it builds. The failure
 * cases cover a missing parameter, a wrongly shaped year folder, an unwritable data root, a failed
 * set-up copy, an agenda without years and an old host version. Each must end with -1 and one
 * message, and where checked, leave no new files.
 */
#include "app/Startup.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "app/TestAgenda.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

const std::string kNoYear = "Chyba: vybraná agenda neobsahuje žádný účetní rok.";

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramLocale(LocaleFormats{});
        // Today is fixed so that date-dependent results, such as the documents-from date checked
        // later, are the same on every run.
        Clock::SetFixedToday(EncodeDate(2024, 6, 30));
        context.SetProgramFolder(agenda.program.string());
    }
    // The fixed date is cleared after each test so that later tests in the same process see the
    // real clock.
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    int Start(const std::vector<LaunchParameter>& parameters) { return RunStartup(context, ui, parameters); }

    // Every entry below the temporary folder, to show that a refused start-up created nothing.
    std::vector<std::string> Entries() const
    {
        // The entries are sorted because recursive_directory_iterator has no fixed order and two
        // listings are compared for equality.
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(agenda.temp.Path())) {
            entries.push_back(entry.path().string());
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    TestAgenda agenda;
    SessionContext context;
    ScriptedUserInterface ui;
};

TEST_F(StartupTest, FillsTheSessionContext)
{
    agenda.MakeStandard();
    // These extra entries exercise year discovery: the mixed-case Rok.2022 in table form counts,
    // ROK.2025 counts despite having no ROK.INI, and the file Rok.txt does not.
    agenda.AddYear({"Rok.2022", "Rok 2022", 2022, /*asTable=*/true});
    fs::create_directories(agenda.agenda / "ROK.2025"); // a year without its ROK.INI
    std::ofstream(agenda.agenda / "Rok.txt") << "a file, no year";
    fs::create_directories(agenda.dataRoot / "QRP/Solvaz/Setting");
    // The settings file name is the configuration name followed by the agenda number, here Účto
    // plus 001.
    IniFile(agenda.dataRoot / "QRP/Solvaz/Setting/Účto001.ini").WriteInteger("MAIN", "TypSestavy", 1);

    ASSERT_EQ(Start(agenda.Parameters(agenda.YearFolder() + "/", "17.100", "heslo", "Účto")), 0)
        << testing::PrintToString(ui.MessageTexts());
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(ui.Events().front(), "busy: Spouštění zásuvného modulu\nčekejte prosím...");
    EXPECT_EQ(ui.Events().back(), "hide busy");

    const std::string data = agenda.dataRoot.string() + "/";
    EXPECT_EQ(context.MainParameter(), agenda.program.string() + "/");
    EXPECT_EQ(context.YearFolder(), data + "AGENDA.001/ROK.2024/");
    EXPECT_EQ(context.AgendaFolder(), data + "AGENDA.001/");
    EXPECT_EQ(context.DataRoot(), data);
    EXPECT_EQ(context.AgendaNumber(), "001");
    EXPECT_EQ(context.CurrentYearNumber(), "2024");
    EXPECT_EQ(context.HostVersion(), "17.100");
    EXPECT_EQ(context.UserPassword(), "heslo");
    EXPECT_EQ(context.ConfigName(), "Účto");
    EXPECT_EQ(context.ModuleFolder(), data + "QRP/Solvaz/");
    EXPECT_EQ(context.SettingsFile(), data + "QRP/Solvaz/Setting/Účto001.ini");
    EXPECT_EQ(context.PrintFormsFolder(), data + "QRP/Solvaz/PrintFrm/");
    EXPECT_EQ(context.EmailSettingsFile(), data + "AGENDA.001/qrplsv_s.tld");
    EXPECT_EQ(context.SetupHelpPage(), agenda.program.string() + "/dovix.html");
    EXPECT_EQ(context.CurrencySymbol(), "Kč");
    EXPECT_EQ(context.AgendaFirmName(), "Zkušební s.r.o.");
    EXPECT_EQ(context.AgendaPhone(), "+420123 456 789") << "the three values joined, INI values trimmed";
    EXPECT_EQ(context.AgendaEmail(), "ucetni@zkusebni.cz");

    // The program's folders; the temporary one belongs to this user alone.
    EXPECT_TRUE(fs::is_directory(context.SettingsFolder()));
    struct stat info = {};
    ASSERT_EQ(::stat(context.TempFolder().c_str(), &info), 0);
    // Only the permission bits are compared: read, write and execute for the owner, nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_NE(context.TempFolder().find("solvaz-" + std::to_string(::getuid()) + "/"), std::string::npos);

    // Years in folder-name order, the table form of ROK.INI read like the text form.
    MemTable& years = context.mtYear();
    // There are four rows, 2022 to 2025. The year without ROK.INI gets the name "---", no row is
    // marked processed, and the cursor is left on the first row.
    ASSERT_EQ(years.RecordCount(), 4);
    const std::pair<const char*, const char*> expected[] = {
        {"2022", "Rok 2022"}, {"2023", "Rok 2023"}, {"2024", "Rok 2024"}, {"2025", "---"}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(years.StringAt(row, years.FieldIndex(kYearNumber)), expected[row].first);
        EXPECT_EQ(years.StringAt(row, years.FieldIndex(kYearName)), expected[row].second);
        EXPECT_FALSE(years.BooleanAt(row, years.FieldIndex(kZpracovano)));
    }
    EXPECT_EQ(years.CurrentRow(), 0);

    // Settings loaded; the editor presets written into the reminder settings.
    EXPECT_EQ(context.Settings().TypSestavy, 1);
    EXPECT_TRUE(context.ReportSettings().FiltrUhrPoSpl());
    // The documents-from date equals the today fixed in SetUp.
    EXPECT_EQ(context.ReportSettings().NacitatDokladyOdDatum(), EncodeDate(2024, 6, 30));
    const IniFile email(context.EmailSettingsFile());
    EXPECT_EQ(email.ReadString("EditorSestav", "SledPodle", ""), "1");
    EXPECT_EQ(email.ReadString("EditorSestav", "PopisyPol", ""), "1");

    // The interface's interrupt control reaches the context.
    ui.InterruptAfterProcessEvents(1);
    ui.ProcessEvents();
    EXPECT_TRUE(context.InterruptRequested());
}

TEST_F(StartupTest, NamesResolveIgnoringCaseAndDerivedFoldersKeepTheGivenCase)
{
    agenda.MakeStandard();
    fs::create_directories(agenda.dataRoot / "qrp/solvaz/setting");
    // The path is written in lower case throughout. The start-up must still find AGENDA.001 and
    // ROK.2024 on disk and reuse the existing lower-case qrp/solvaz/setting instead of creating a
    // QRP folder.
    const std::string given = agenda.dataRoot.string() + "/agenda.001/rok.2024";
    ASSERT_EQ(Start(agenda.Parameters(given)), 0) << testing::PrintToString(ui.MessageTexts());
    EXPECT_EQ(context.YearFolder(), given + "/");
    EXPECT_EQ(context.AgendaFolder(), agenda.dataRoot.string() + "/agenda.001/");
    EXPECT_EQ(context.CurrentYearNumber(), "2024");
    EXPECT_EQ(context.SettingsFolder(), agenda.dataRoot.string() + "/qrp/solvaz/setting/");
    EXPECT_FALSE(fs::exists(agenda.dataRoot / "QRP")) << "no second module folder beside the existing one";
    EXPECT_EQ(context.mtYear().RecordCount(), 2);
    EXPECT_EQ(context.AgendaFirmName(), "Zkušební s.r.o.");
}

TEST_F(StartupTest, MissingParameterIsReportedOnceInTheFixedOrder)
{
    agenda.MakeStandard();
    // The patterns follow the same order as TestAgenda::Parameters, so erasing index i removes
    // exactly the parameter named by patterns[i].
    const std::string patterns[] = {"?MAIN=<Main>?MAIN",
                                    "?AKTROK=<AktRok>?AKTROK",
                                    "?MVERZE=<MVERZE>?MVERZE",
                                    "?AKTHESLO=<AKTHESLO>?AKTHESLO",
                                    "?AKTCFGNAME=<AKTCFGNAME>?AKTCFGNAME"};
    const auto expectedText = [](const std::string& pattern) {
        return "Doplněk byl spuštěn s neúplným parametrem - pravděpodobně ho spouštíte jako samostatný "
               "program, "
               "nikoliv jako zásuvný modul Money přímo z plochy.\n\nChybějící parametr: " +
               pattern + "\n\nChcete zobrazit nápovědu?";
    };
    // Each parameter missing alone; a Yes opens the set-up help page.
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(patterns[missing]);
        auto parameters = agenda.Parameters(agenda.YearFolder());
        parameters.erase(parameters.begin() + missing);
        // Even indices answer Yes and must open the set-up help page in the program folder; odd
        // ones answer No and must open nothing.
        const bool help = missing % 2 == 0;
        ScriptedUserInterface scripted;
        scripted.QueueAnswer(help ? MessageAnswer::Yes : MessageAnswer::No);
        // Each round uses its own context and interface so that its single expected message is not
        // mixed with earlier rounds.
        SessionContext fresh;
        fresh.SetProgramFolder(agenda.program.string());
        EXPECT_EQ(RunStartup(fresh, scripted, parameters), -1);
        ASSERT_EQ(scripted.Messages().size(), 1u);
        EXPECT_EQ(scripted.Messages()[0].text, expectedText(patterns[missing]));
        EXPECT_EQ(scripted.Messages()[0].icon, MessageIcon::Error);
        EXPECT_EQ(scripted.Messages()[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(scripted.Opened(),
                  help ? std::vector<std::string>{agenda.program.string() + "/dovix.html"}
                       : std::vector<std::string>{});
    }
    // All missing: only the first one is reported.
    EXPECT_EQ(Start({}), -1);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{expectedText(patterns[0])});
}

TEST_F(StartupTest, YearFolderOfTheWrongShapeCreatesNothing)
{
    agenda.MakeStandard();
    // The listing taken here is compared after every refused start, so no folder may be created,
    // not even the module folder under the data root.
    const auto before = Entries();
    const std::string paths[] = {
        agenda.dataRoot.string() + "/ROK.2024",              // no agenda folder
        agenda.agenda.string(),                              // the agenda itself
        "rok.2024",                                          // no folder at all
        "",                                                  // empty
        "/AGENDA.001/ROK.2024",                              // an agenda below the root that is not there
        agenda.dataRoot.string() + "/AGENDA.002/ROK.2024",   // an agenda that is not there
        agenda.dataRoot.string() + "/AGENDA.001/../ROK.2024" // the year's parent is ".."
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        ScriptedUserInterface scripted;
        SessionContext fresh;
        fresh.SetProgramFolder(agenda.program.string());
        EXPECT_EQ(RunStartup(fresh, scripted, agenda.Parameters(path)), -1);
        EXPECT_EQ(scripted.MessageTexts(), std::vector<std::string>{kNoYear});
        EXPECT_EQ(Entries(), before);
    }
    // A year folder whose data root would be "/" must not create the module folder at the file
    // system root either.
    EXPECT_FALSE(fs::exists("/QRP"));
}

TEST_F(StartupTest, DataRootThatCannotBeWritten)
{
    agenda.MakeStandard();
    // A plain file named QRP blocks creating QRP/Solvaz/Setting, and the message names that
    // deepest folder with its trailing slash.
    std::ofstream(agenda.dataRoot / "QRP") << "a file where the module folder goes";
    EXPECT_EQ(Start(agenda.Parameters(agenda.YearFolder())), -1);
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Nelze vytvořit adresář " + agenda.dataRoot.string() +
                                       "/QRP/Solvaz/Setting/"});
    EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Error);
}

TEST_F(StartupTest, SetupCopyFailureStopsWithItsMessage)
{
    agenda.MakeStandard();
    fs::create_directories(agenda.program / "SetupDat/PrintFrm");
    // This gives the program folder a set-up package: setup.ini with a SIGN value and Dovix.ini
    // listing PrintFrm to copy. The expected message shows that %MONEYDATA% in the destination
    // expands to the data root.
    IniFile(agenda.program / "SetupDat/setup.ini").WriteString("INSTALL", "SIGN", "v1");
    std::ofstream(agenda.program / "SetupDat/PrintFrm/form.txt") << "form";
    IniFile list(agenda.program / "Dovix.ini");
    list.WriteString("COPY", "Source1", "PrintFrm");
    list.WriteString("COPY", "Dest1", "%MONEYDATA%QRP/Solvaz/PrintFrm");
    // A folder placed where the copied file must go makes the copy of form.txt fail.
    fs::create_directories(agenda.dataRoot / "QRP/Solvaz/PrintFrm/form.txt");

    EXPECT_EQ(Start(agenda.Parameters(agenda.YearFolder())), -1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text,
              "Při kopírování souboru " + (agenda.program / "SetupDat/PrintFrm/form.txt").string() + " do " +
                  agenda.dataRoot.string() + "/QRP/Solvaz/PrintFrm/form.txt došlo k chybě.");

    // Removing the blocking folder and starting again with a fresh context must succeed and leave
    // form.txt as a regular file, so the failed run leaves nothing that blocks a retry.
    fs::remove(agenda.dataRoot / "QRP/Solvaz/PrintFrm/form.txt");
    ui.ClearRecords();
    SessionContext again;
    again.SetProgramFolder(agenda.program.string());
    EXPECT_EQ(RunStartup(again, ui, agenda.Parameters(agenda.YearFolder())), 0);
    EXPECT_TRUE(fs::is_regular_file(agenda.dataRoot / "QRP/Solvaz/PrintFrm/form.txt"));
}

TEST_F(StartupTest, AgendaWithoutYears)
{
    // MakeStandard is not called, so the agenda holds only a file named like a year, and that file
    // does not count as one.
    std::ofstream(agenda.agenda / "Rok.2024") << "a file, not a folder";
    EXPECT_EQ(Start(agenda.Parameters(agenda.YearFolder())), -1);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{kNoYear});
}

TEST_F(StartupTest, HostVersionCheck)
{
    agenda.MakeStandard();
    struct Case
    {
        const char* version;
        bool passes;
        const char* shown;
    };
    // Versions are read with a dot or a comma, after leading blanks or a "v" and before trailing
    // text. They are shown with a comma and no trailing zero. Anything below 10,09 is refused,
    // while an empty, non-numeric or multi-dot version counts as unknown and passes.
    const Case cases[] = {
        {"9.50", false, "9,5"},
        {"  9,50 build 12", false, "9,5"},
        {"v9.5", false, "9,5"},
        {"10,09", true, ""},
        {"10.09", true, ""},
        {"17.100", true, ""},
        {"", true, ""},
        {"neznámá", true, ""},
        {"10.9.1", true, ""}, // no number: counts as unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ScriptedUserInterface scripted;
        SessionContext fresh;
        fresh.SetProgramFolder(agenda.program.string());
        EXPECT_EQ(RunStartup(fresh, scripted, agenda.Parameters(agenda.YearFolder(), c.version)),
                  c.passes ? 0 : -1);
        if (c.passes) {
            EXPECT_TRUE(scripted.Messages().empty());
            continue;
        }
        EXPECT_EQ(scripted.MessageTexts(),
                  std::vector<std::string>{
                      "Tato verze Money není v tomto programu podporována. Proveďte upgrade na "
                      "novější verzi Money.\n\nAktuálně nainstalovaná verze Money: " +
                      std::string(c.shown) + "\nPodporovaná verze Money: 10,09 a vyšší"});
        // A refused version stops start-up before the settings load, so the report settings keep
        // their defaults.
        EXPECT_FALSE(fresh.ReportSettings().FiltrUhrPoSpl()) << "no settings are loaded";
    }
}

} // namespace
} // namespace solvenda
