/*
 * Pins down the pure parts of SessionContext. These are parsing the ?NAME=value?NAME launch
 * arguments, the folders and numbers derived from a year folder path, the file-safe form of a
 * configuration name, and reading the fiscal year and bookkeeping kind from ROK.INI in its text
 * and table forms. Every test is table driven, with SCOPED_TRACE naming the failing input.
 */
#include "app/SessionContext.h"

#include <gtest/gtest.h>

#include "app/TestAgenda.h"
#include "platform/DateSerial.h"

namespace solvenda {
namespace {

TEST(LaunchParametersTest, Parsing)
{
    using Params = std::vector<LaunchParameter>;
    struct Case
    {
        std::vector<std::string> arguments;
        Params expected;
    };
    const Case cases[] = {
        {{"?MAIN=/opt/m?MAIN", "?AKTROK=/d/AGENDA.001/ROK.2024?AKTROK"},
         {{"MAIN", "/opt/m"}, {"AKTROK", "/d/AGENDA.001/ROK.2024"}}},
        // Names and closing markers in any case; the name is kept in upper case.
        {{"?aktrok=x?AktRok"}, {{"AKTROK", "x"}}},
        // Blanks inside a value stay; several arguments arrive joined by one blank each.
        {{"?AKTHESLO=dvě", "slova?AKTHESLO"}, {{"AKTHESLO", "dvě slova"}}},
        {{"?AKTHESLO=a  b?AKTHESLO"}, {{"AKTHESLO", "a  b"}}},
        {{"?AKTHESLO=?AKTHESLO"}, {{"AKTHESLO", ""}}},
        // Text before the first "?" and between parameters is ignored.
        {{"solvenda", "?MAIN=m?MAIN", "junk", "?MVERZE=17?MVERZE"}, {{"MAIN", "m"}, {"MVERZE", "17"}}},
        // An "=" before the first "?" stops the parsing.
        {{"x=y", "?MAIN=m?MAIN"}, {}},
        // An opening marker without its closing marker stops the parsing.
        {{"?MAIN=m?MAIN", "?AKTROK=/d", "?MVERZE=17?MVERZE"}, {{"MAIN", "m"}}},
        // A repeated name: both rows are kept, the first counts (FindLaunchParameter).
        {{"?MAIN=a?MAIN", "?MAIN=b?MAIN"}, {{"MAIN", "a"}, {"MAIN", "b"}}},
        {{}, {}},
        {{"?"}, {}},
        {{"?MAIN="}, {}},
        // Czech letters in a value and in a name.
        {{"?ČÁST=žluť?část"}, {{"ČÁST", "žluť"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // The sizes are asserted first so the field loop never indexes past either vector.
        const Params parsed = ParseLaunchParameters(c.arguments);
        ASSERT_EQ(parsed.size(), c.expected.size());
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].Nazev, c.expected[i].Nazev);
            EXPECT_EQ(parsed[i].Hodnota, c.expected[i].Hodnota);
        }
    }
    // Names are upper-cased when parsed, so "main" becomes a second MAIN row. FindLaunchParameter
    // matches "Main" regardless of case and returns the first row, "a", and returns nullptr when
    // no row has the name.
    const Params repeated = ParseLaunchParameters({"?MAIN=a?MAIN", "?main=b?main"});
    ASSERT_NE(FindLaunchParameter(repeated, "Main"), nullptr);
    EXPECT_EQ(FindLaunchParameter(repeated, "Main")->Hodnota, "a");
    EXPECT_EQ(FindLaunchParameter(repeated, "AKTROK"), nullptr);
}

TEST(SessionContextTest, FoldersDerivedFromTheYearFolder)
{
    struct Case
    {
        const char* yearFolder;
        const char* agendaFolder;
        const char* dataRoot;
        const char* agendaNumber;
        const char* yearNumber;
    };
    // Blanks around the path and trailing slashes are dropped, while the given case is kept. The
    // folders are empty when the agenda parent is FIRMA.001, and "/d/Agenda/Rok" keeps both
    // folders but yields no numbers. A last segment without ROK ("2019") yields nothing at all,
    // and a relative path yields only the year number.
    const Case cases[] = {
        {"/DATA/AGENDA.001/ROK.2019", "/DATA/AGENDA.001/", "/DATA/", "001", "2019"},
        {" /data/agenda.001/rok.2019/ ", "/data/agenda.001/", "/data/", "001", "2019"},
        {"/d/Agenda/Rok", "/d/Agenda/", "/d/", "", ""},
        {"/AGENDA.7/ROK.2020", "/AGENDA.7/", "/", "7", "2020"},
        {"/d/AGENDA.001/ROK.2019//", "/d/AGENDA.001/", "/d/", "001", "2019"},
        {"/d/FIRMA.001/ROK.2019", "", "", "", "2019"},
        {"/d/AGENDA.001/2019", "", "", "", ""},
        {"AGENDA.001/ROK.2019", "", "", "", "2019"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yearFolder);
        SessionContext context;
        context.SetYearFolder(c.yearFolder);
        EXPECT_EQ(context.AgendaFolder(), c.agendaFolder);
        EXPECT_EQ(context.DataRoot(), c.dataRoot);
        EXPECT_EQ(context.AgendaNumber(), c.agendaNumber);
        EXPECT_EQ(context.CurrentYearNumber(), c.yearNumber);
        // Both paths that build on the data root must stay empty whenever no data root was
        // derived.
        if (context.DataRoot().empty()) {
            EXPECT_EQ(context.ModuleFolder(), "") << "no program folder without a data root";
            EXPECT_EQ(context.SettingsFile(), "");
        }
    }
}

TEST(SessionContextTest, ConfigNameIsMadeSafeForFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "a_b"},
        {"\"*/:<>?\\|", "_________"},
        {"   ", "Default"},
        {"", "Default"},
        {" Moje ", " Moje "},
        {"Účto", "Účto"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(SafeConfigName(given), expected);
    }
}

TEST(SessionContextTest, FiscalYearAndBookkeepingFromRokIni)
{
    TestAgenda agenda;
    // The test years store their dates as EncodeDate minus one, so getting the EncodeDate values
    // back shows that ReadFiscalYear adds the one again.
    const auto text = agenda.AddYear({"ROK.2023", "Rok 2023", 2023, false, /*doubleEntry=*/false});
    const auto table = agenda.AddYear({"ROK.2024", "Rok 2024", 2024, /*asTable=*/true});
    const auto missing = agenda.agenda / "ROK.2025";

    const FiscalYear fromText = ReadFiscalYear(text.string() + "/");
    EXPECT_EQ(fromText.start, EncodeDate(2023, 1, 1));
    EXPECT_EQ(fromText.end, EncodeDate(2023, 12, 31));
    EXPECT_FALSE(IsDoubleEntry(text.string() + "/"));

    const FiscalYear fromTable = ReadFiscalYear(table.string() + "/");
    EXPECT_EQ(fromTable.start, EncodeDate(2024, 1, 1));
    EXPECT_EQ(fromTable.end, EncodeDate(2024, 12, 31));
    EXPECT_TRUE(IsDoubleEntry(table.string() + "/"));

    EXPECT_EQ(ReadFiscalYear(missing.string() + "/").start, 1) << "the stored 0 plus one";
    EXPECT_TRUE(IsDoubleEntry(missing.string() + "/")) << "double entry unless said otherwise";

    // A lower-case "y" still counts as double entry.
    IniFile(text / "ROK.INI").WriteString("Global", "Podvojné účetnictví", "y");
    EXPECT_TRUE(IsDoubleEntry(text.string() + "/"));
    // A start date that is not a number reads as 0, so the start becomes 1, just as for a missing
    // file.
    IniFile(text / "ROK.INI").WriteString("Global", "Hospodářský rok od", "nic");
    EXPECT_EQ(ReadFiscalYear(text.string() + "/").start, 1);
}

} // namespace
} // namespace solvenda
