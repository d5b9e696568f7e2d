/*
 * Tests how ProgramSettings are loaded from and saved to an INI file in a temporary folder. SetUp
 * sets the default LocaleFormats and pins today's date, so date defaults and stored forms are
 * predictable, and TearDown unpins the clock. WriteFile and ReadFile handle the raw bytes of
 * Default001.ini. Load runs LoadSettings into a fresh ProgramSettings, and Save requires
 * SaveSettings to return 0. The tests cover defaults on first start, round trips of every field,
 * how each stored text form is read, locale independence, text length limits, keeping foreign
 * content, and failed saves.
 */
#include "settings/ProgramSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host/TempFolder.h"
#include "platform/DateSerial.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

class ProgramSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Uses the default formats so parsing and formatting do not depend on the machine's
        // locale; only StoredValuesReadAlikeUnderEveryLocale switches locales, and it restores
        // this at its end.
        SetProgramLocale(LocaleFormats{});
        // With today pinned, both default date bounds equal 14.3.2025, and so does the fallback
        // for dates that cannot be parsed in ValueForms.
        Clock::SetFixedToday(EncodeDate(2025, 3, 14));
    }
    // Unpins the clock so the fixed date does not carry over into other tests.
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    void WriteFile(const std::string& text)
    {
        // Binary mode keeps the "\r\n" line ends that the tests write exactly as given.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    ProgramSettings Load() const
    {
        ProgramSettings settings;
        // The result of LoadSettings is ignored because the file may not exist yet; the tests then
        // expect the defaults.
        LoadSettings(file, settings);
        return settings;
    }
    void Save(const ProgramSettings& settings, const fs::path& path)
    {
        std::string error;
        // A failing ASSERT here leaves only this helper, not the calling test. The error text from
        // SaveSettings is printed with the failure.
        ASSERT_EQ(SaveSettings(path, settings, error), 0) << error;
    }

    TempFolder temp;
    // Members are set up in declaration order, so temp already exists when its Path() is read
    // here.
    fs::path file = temp.Path() / "Default001.ini";
};

TEST_F(ProgramSettingsTest, FirstStartGivesDefaultsAndSavingWritesEveryKey)
{
    // No file exists yet, so everything loaded here is a default.
    const ProgramSettings settings = Load();
    EXPECT_EQ(settings.TypSestavy, kOperationReportDluznici);
    EXPECT_FALSE(settings.ZavritOkno);
    EXPECT_EQ(settings.LastIndexAdresar, "ObchNazev");
    EXPECT_EQ(settings.LastIndexReportAdresar, "ZbyvaUhrPoSpl");
    EXPECT_EQ(settings.LastIndexReportDokladyFirem, "ZbyvaUhr");
    // Both analysis sections get the same defaults.
    for (const TAnalyzaNastaveni* n : {&settings.AnalysisSettings, &settings.ReportSettings}) {
        EXPECT_TRUE(n->FiltrUhrPoSpl());
        EXPECT_FALSE(n->FiltrNeuhrPoSpl());
        EXPECT_EQ(n->DokladyTriditDle(), 6);
        EXPECT_EQ(n->NacitatDokladyOdDatum(), EncodeDate(2025, 3, 14));
        EXPECT_EQ(n->NacitatDokladyDoDatum(), EncodeDate(2025, 3, 14));
        EXPECT_TRUE(n->IgnorovatNedoplatkyCastka().IsZero());
    }

    Save(settings, file);
    const IniFile ini(file);
    // The counts cover every key written per section: MAIN 2, FORMS 3, and 36 in each analysis
    // section. A field added to a section must change its count here.
    EXPECT_EQ(ini.ReadSection("MAIN").size(), 2u);
    EXPECT_EQ(ini.ReadSection("FORMS").size(), 3u);
    EXPECT_EQ(ini.ReadSection(kSectionAnalyza).size(), 36u);
    EXPECT_EQ(ini.ReadSection(kSectionReport).size(), 36u);
    // Stored forms: an empty text becomes two quote characters, a date is written as d.m.yyyy
    // without leading zeros, and a boolean as 1.
    EXPECT_EQ(ini.ReadString(kSectionReport, "CinnostiText", "?"), "\"\"");
    EXPECT_EQ(ini.ReadString(kSectionReport, "NacitatDokladyOdDatum", "?"), "14.3.2025");
    EXPECT_EQ(ini.ReadString(kSectionReport, "FiltrUhrPoSpl", "?"), "1");
}

TEST_F(ProgramSettingsTest, EveryFieldSurvivesSaveAndLoad)
{
    ProgramSettings s;
    // Loading a missing file gives the defaults, so any field not set below keeps its default
    // through the round trip.
    LoadSettings(file, s); // the defaults
    s.TypSestavy = 1;
    s.ZavritOkno = true;
    s.LastIndexAdresar = "ICO";
    s.LastIndexReportAdresar = "Nazev";
    s.LastIndexReportDokladyFirem = "Splatno";
    TAnalyzaNastaveni& n = s.ReportSettings;
    n.SetNacitatDokladyOd(true);
    n.SetNacitatDokladyOdDatum(EncodeDate(2024, 1, 2));
    n.SetNacitatDokladyDo(true);
    n.SetNacitatDokladyDoDatum(EncodeDate(2024, 12, 31));
    n.SetAdresyHledatDle(1);
    n.SetPocetDniPoSplat(true);
    n.SetPocetDniPoSplatHodnota(15);
    n.SetVcetneDoSplatnosti(true);
    n.SetCinnosti(true);
    // The leading space and the Czech letter check that texts are neither trimmed nor re-encoded.
    n.SetCinnostiText(" A;Č;");
    n.SetCinnostiNegace(true);
    n.SetStrediska(true);
    n.SetStrediskaText("S1;");
    n.SetStrediskaNegace(true);
    n.SetZakazky(true);
    n.SetZakazkyText("Z;");
    n.SetZakazkyNegace(true);
    n.SetAdrKlice(true);
    n.SetAdrKliceText("K;");
    n.SetAdrKliceNegace(true);
    n.SetIgnorovatNedoplatky(true);
    // One unit is a ten-thousandth, as the cases in ValueForms show: "1.5" loads as 15000 units.
    // So this amount is -1.2345.
    n.SetIgnorovatNedoplatkyCastka(Money::FromUnits(-12345));
    n.SetFiltrUhrPoSpl(false);
    n.SetFiltrNeuhrPoSpl(true);
    n.SetFiltrUhrVeSpl(true);
    n.SetFiltrNeuhrVeSpl(true);
    n.SetDokladyTriditDle(3);
    n.SetEmailTyp(2);
    n.SetVlastniEmailFiremni(true);
    n.SetVlastniEmailFiremniPosilatPostu(true);
    n.SetVlastniEmailKontOsoby(true);
    n.SetVlastniEmailKontOsobyJednatel(true);
    n.SetVlastniEmailKontOsobyPosilatPostu(true);
    n.SetVlastniEmailKontOsobyFunkce(true);
    n.SetVlastniEmailKontOsobyFunkceText(" ředitel ");
    n.SetVlastniEmailKontOsobyFunkceNegace(true);
    Save(s, file);

    const ProgramSettings loaded = Load();
    const TAnalyzaNastaveni& r = loaded.ReportSettings;
    EXPECT_EQ(loaded.TypSestavy, 1);
    EXPECT_TRUE(loaded.ZavritOkno);
    EXPECT_EQ(loaded.LastIndexReportDokladyFirem, "Splatno");
    EXPECT_TRUE(r.NacitatDokladyDo());
    EXPECT_EQ(r.NacitatDokladyDoDatum(), EncodeDate(2024, 12, 31));
    EXPECT_EQ(r.CinnostiText(), " A;Č;");
    EXPECT_EQ(r.VlastniEmailKontOsobyFunkceText(), " ředitel ");
    EXPECT_EQ(r.IgnorovatNedoplatkyCastka(), Money::FromUnits(-12345));
    EXPECT_FALSE(r.FiltrUhrPoSpl());
    // The analysis section was never changed, so it keeps the default true while the report
    // section now holds false.
    EXPECT_TRUE(loaded.AnalysisSettings.FiltrUhrPoSpl()) << "the sections are kept apart";

    // Every other field: what was loaded saves to the same bytes.
    const fs::path again = temp.Path() / "again.ini";
    // The loaded settings are saved to a second file and compared byte for byte with the first.
    // This covers the fields not checked one by one: any field lost or changed in the round trip
    // would make the bytes differ.
    Save(loaded, again);
    std::ifstream in(again, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), ReadFile());
}

TEST_F(ProgramSettingsTest, ValueForms)
{
    struct Case
    {
        const char* key;
        const char* stored;
        std::function<bool(const ProgramSettings&)> check;
    };
    using S = const ProgramSettings&;
    // Expected readings: out-of-range values for TypSestavy give 0, while the non-number "zwei"
    // gives 2, as "nonsense" does later. A boolean is true for any non-zero number and keeps its
    // default for text. One surrounding pair of quotes is stripped only when both quotes are
    // present. Dates must be d.m.yyyy and valid, or the pinned today is used. Amounts accept a
    // comma or a dot, and "0,123456" rounds to 1235 units. An empty DokladyTriditDle gives the
    // default 6, and EmailTyp 9 is kept without a range check.
    const Case cases[] = {
        {"MAIN/TypSestavy", "1", [](S s) { return s.TypSestavy == 1; }},
        {"MAIN/TypSestavy", "5", [](S s) { return s.TypSestavy == 0; }},
        {"MAIN/TypSestavy", "-1", [](S s) { return s.TypSestavy == 0; }},
        {"MAIN/TypSestavy", "zwei", [](S s) { return s.TypSestavy == 2; }},
        {"MAIN/ZavritOkno", "7", [](S s) { return s.ZavritOkno; }},
        {"MAIN/ZavritOkno", "ano", [](S s) { return !s.ZavritOkno; }},
        {"R/FiltrUhrPoSpl", "0", [](S s) { return !s.ReportSettings.FiltrUhrPoSpl(); }},
        {"R/FiltrUhrPoSpl", "x", [](S s) { return s.ReportSettings.FiltrUhrPoSpl(); }},
        {"R/CinnostiText", "\"A;B;\"", [](S s) { return s.ReportSettings.CinnostiText() == "A;B;"; }},
        {"R/CinnostiText", "A;B;", [](S s) { return s.ReportSettings.CinnostiText() == "A;B;"; }},
        {"R/CinnostiText", "\"", [](S s) { return s.ReportSettings.CinnostiText() == "\""; }},
        {"R/CinnostiText", "\"\"", [](S s) { return s.ReportSettings.CinnostiText().empty(); }},
        {"R/CinnostiText", "\"A;", [](S s) { return s.ReportSettings.CinnostiText() == "\"A;"; }},
        {"R/NacitatDokladyOdDatum",
         "1.2.2024",
         [](S s) { return s.ReportSettings.NacitatDokladyOdDatum() == EncodeDate(2024, 2, 1); }},
        {"R/NacitatDokladyOdDatum",
         "30.2.2024",
         [](S s) { return s.ReportSettings.NacitatDokladyOdDatum() == EncodeDate(2025, 3, 14); }},
        {"R/NacitatDokladyOdDatum",
         "2024-02-01",
         [](S s) { return s.ReportSettings.NacitatDokladyOdDatum() == EncodeDate(2025, 3, 14); }},
        {"R/IgnorovatNedoplatkyCastka",
         "0,123456",
         [](S s) { return s.ReportSettings.IgnorovatNedoplatkyCastka() == Money::FromUnits(1235); }},
        {"R/IgnorovatNedoplatkyCastka",
         "1.5",
         [](S s) { return s.ReportSettings.IgnorovatNedoplatkyCastka() == Money::FromUnits(15000); }},
        {"R/IgnorovatNedoplatkyCastka",
         "hodně",
         [](S s) { return s.ReportSettings.IgnorovatNedoplatkyCastka().IsZero(); }},
        {"R/DokladyTriditDle", "", [](S s) { return s.ReportSettings.DokladyTriditDle() == 6; }},
        {"R/EmailTyp", "9", [](S s) { return s.ReportSettings.EmailTyp() == 9; }},
    };
    for (const auto& c : cases) {
        const std::string path = c.key;
        // The part before '/' picks the section: "R" means kSectionReport and anything else MAIN.
        // For example, "R/CinnostiText" reads key CinnostiText from the report section.
        const std::string section = path.substr(0, path.find('/')) == "R" ? kSectionReport : "MAIN";
        const std::string key = path.substr(path.find('/') + 1);
        SCOPED_TRACE(key + "=" + c.stored);
        // Each case overwrites the whole file, so only its one key is present and everything else
        // loads as a default.
        WriteFile("[" + section + "]\r\n" + key + "=" + c.stored + "\r\n");
        EXPECT_TRUE(c.check(Load()));
    }
}

TEST_F(ProgramSettingsTest, SavedFormsOfSpecialValues)
{
    ProgramSettings s;
    // The text is a single quote character, the case that needs wrapping when saved.
    s.ReportSettings.SetCinnostiText("\"");
    s.ReportSettings.SetNacitatDokladyDo(true); // without the lower bound it is saved as false
    s.ReportSettings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(1235));
    s.AnalysisSettings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(-50000));
    Save(s, file);
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString(kSectionReport, "CinnostiText", ""), "\"\"\"");
    EXPECT_EQ(ini.ReadString(kSectionReport, "NacitatDokladyDo", ""), "0");
    // Amounts are saved with a comma and without trailing zeros: 1235 units is written as "0,1235"
    // and -50000 units as "-5".
    EXPECT_EQ(ini.ReadString(kSectionReport, "IgnorovatNedoplatkyCastka", ""), "0,1235");
    EXPECT_EQ(ini.ReadString(kSectionAnalyza, "IgnorovatNedoplatkyCastka", ""), "-5");
    EXPECT_EQ(Load().ReportSettings.CinnostiText(), "\"");
}

// The desktop program saves the settings under a Czech locale, a scheduled run reads and saves
// them under an English one or C, and the other way round: the dates and the amount stay what they
// were. The process locale reaches the program as start-up detects it.
TEST_F(ProgramSettingsTest, StoredValuesReadAlikeUnderEveryLocale)
{
    // These are the locales for writer and reader; every pair of them is run, nine in all.
    const char* locales[] = {"cs_CZ.UTF-8", "en_US.UTF-8", "C"};
    const auto useLocale = [](const char* name) {
        ::setenv("LC_ALL", name, 1);
        SetProgramLocale(DetectLocaleFormats());
    };
    useLocale("en_US.UTF-8");
    // Stops the test if en_US.UTF-8 is not installed, since detection would then not give a dot as
    // decimal separator.
    ASSERT_EQ(ProgramLocale().decimalSeparator, '.') << "en_US.UTF-8 missing: run scripts/install-deps";
    // The English short date puts the month first with padding, unlike the stored form. This makes
    // the check below show that the file uses a fixed form and not the locale's.
    ASSERT_EQ(FormatShortDate(EncodeDate(2025, 3, 5)), "03/05/2025");

    for (const char* writer : locales) {
        for (const char* reader : locales) {
            SCOPED_TRACE(std::string(writer) + " -> " + reader);
            useLocale(writer);
            ProgramSettings saved;
            saved.ReportSettings.SetNacitatDokladyOd(true);
            saved.ReportSettings.SetNacitatDokladyOdDatum(EncodeDate(2024, 11, 5));
            // 12'3450 units is 12.345, stored as "12,345" under every locale.
            saved.ReportSettings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(12'3450));
            Save(saved, file);

            useLocale(reader);
            const ProgramSettings loaded = Load();
            EXPECT_EQ(loaded.ReportSettings.NacitatDokladyOdDatum(), EncodeDate(2024, 11, 5));
            EXPECT_EQ(loaded.ReportSettings.IgnorovatNedoplatkyCastka(), Money::FromUnits(12'3450));
            // The stored texts are the same whichever locale wrote them, which is why any reader
            // gets back the same date and amount.
            EXPECT_EQ(IniFile(file).ReadString(kSectionReport, "NacitatDokladyOdDatum", ""), "5.11.2024");
            EXPECT_EQ(IniFile(file).ReadString(kSectionReport, "IgnorovatNedoplatkyCastka", ""), "12,345");
        }
    }
    ::unsetenv("LC_ALL");
    // Restores the default formats so later tests do not run under the last reader's locale.
    SetProgramLocale(LocaleFormats{});
}

TEST_F(ProgramSettingsTest, LongTextsAreCutAt2047Characters)
{
    // 3000 characters go in and only the first 2047 are kept on load.
    const std::string longList(3000, 'X');
    WriteFile("[FORMS]\r\nLastIndexAdresar=" + longList + "\r\n");
    EXPECT_EQ(Load().LastIndexAdresar.size(), 2047u);
}

TEST_F(ProgramSettingsTest, SavingKeepsWhatElseTheFileHolds)
{
    // The file holds a comment line, a section the settings do not use, an unknown key in MAIN,
    // and a TypSestavy value that cannot be parsed.
    WriteFile(
        "; mine\r\n[SOLVOREPORT]\r\nExportFileName=/home/u/report.xls\r\nExportRunAssociatedProgram=0\r\n"
        "[MAIN]\r\nTypSestavy=nonsense\r\nCustom=keep\r\n");
    ProgramSettings settings = Load();
    // A value that cannot be parsed loads as 2.
    EXPECT_EQ(settings.TypSestavy, 2);
    Save(settings, file);
    const std::string text = ReadFile();
    EXPECT_NE(text.find("; mine"), std::string::npos);
    EXPECT_NE(text.find("ExportFileName=/home/u/report.xls"), std::string::npos);
    EXPECT_NE(text.find("Custom=keep"), std::string::npos);
    // Saving replaces the bad value with 2 and leaves the comment, the foreign section and the
    // unknown key in place.
    EXPECT_NE(text.find("TypSestavy=2"), std::string::npos);
}

TEST_F(ProgramSettingsTest, FailedSaveIsReportedAndLeavesTheFileAlone)
{
    WriteFile("[MAIN]\r\nTypSestavy=1\r\n");
    const std::string before = ReadFile();
    // A folder with the .ini name makes writing to that path fail.
    fs::create_directories(temp.Path() / "folder.ini");
    std::string error;
    // A failed save returns -1 and names the path in the error text.
    EXPECT_EQ(SaveSettings(temp.Path() / "folder.ini", ProgramSettings(), error), -1);
    EXPECT_NE(error.find("folder.ini"), std::string::npos) << error;
    // A missing parent folder is also a failure.
    EXPECT_EQ(SaveSettings(temp.Path() / "missing" / "x.ini", ProgramSettings(), error), -1);
    // Neither failed save touched the existing Default001.ini.
    EXPECT_EQ(ReadFile(), before);
}

} // namespace
} // namespace solvenda
