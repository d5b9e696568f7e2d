// Every file the program writes must survive a crash at any moment: a writer process is killed
// while it saves, over and over, and afterwards the file holds exactly the old or the new content
// and the program reads it. Covered: INI writes and the settings file, the list files, the firm
// cache and saved tables (grid layouts).
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KillWhileWriting.h"
#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "engine/SeznamFirem.h"
#include "lists/RemarkBuilder.h"
#include "memtable/MemTable.h"
#include "platform/DateSerial.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/TestFolder.h"
#include "settings/ProgramSettings.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// A missing file reads as "<missing>", which matches no version, so a file that vanished fails the
// check.
std::string Bytes(const fs::path& file)
{
    return ReadWholeFile(file).value_or("<missing>");
}

// The content must be one of the versions the writer alternates between.
void ExpectOneOf(const fs::path& file, const std::vector<std::string>& versions)
{
    const std::string bytes = Bytes(file);
    bool known = false;
    for (const std::string& version : versions) {
        known = known || bytes == version;
    }
    // Only the size is printed, because the versions can be megabytes long.
    EXPECT_TRUE(known) << file << " holds " << bytes.size() << " bytes that are neither version";
}

// The file's name plus every temporary file a killed writer left beside it.
std::vector<std::string> Leftovers(const fs::path& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string entryName = entry.path().filename().string();
        // Any other entry whose name contains the target's name counts as a leftover, so only
        // temporary files named after the target are found.
        if (entryName != name && entryName.find(name) != std::string::npos) {
            found.push_back(entryName);
        }
    }
    return found;
}

// A kill between naming the finished temporary file and renaming it over the target leaves that
// file beside the target. It is a whole copy of one version, never a half-written file.
void ExpectLeftoversWhole(const fs::path& folder,
                          const std::string& name,
                          const std::vector<std::string>& versions)
{
    for (const std::string& leftover : Leftovers(folder, name)) {
        SCOPED_TRACE(leftover);
        ExpectOneOf(folder / leftover, versions);
    }
}

TEST(CrashSafety, AtomicWriteLeavesTheOldOrTheNewFile)
{
    TestFolder folder;
    const fs::path file = folder / "QRPSVAD.TLD";
    // Versions of about 4 MiB, with different bytes and lengths, make each write long enough to be
    // interrupted. A file that is truncated or mixed from both matches neither version.
    const std::string older(4 << 20, 'o');
    const std::string newer((4 << 20) + 1, 'n');
    // The old version is written before the kills start, so the file already exists at the first
    // check.
    WriteFileAtomic(file, older);

    // Even rounds write the newer content and odd rounds the older, so each save changes the file.
    KillWhileWriting([&](unsigned i) { WriteFileAtomic(file, i % 2 == 0 ? newer : older); },
                     [&] {
                         ExpectOneOf(file, {older, newer});
                     });
    // This runs once, after all the rounds, over every leftover that has built up in the folder.
    ExpectLeftoversWhole(folder.Path(), "QRPSVAD.TLD", {older, newer});
}

// Many keys in several sections, so that a save takes long enough to be killed in the middle.
std::vector<IniFile::Entry> Entries(const std::string& value)
{
    std::vector<IniFile::Entry> entries;
    // Eight sections of twenty keys give 160 entries per save.
    for (int section = 0; section < 8; ++section) {
        for (int key = 0; key < 20; ++key) {
            entries.push_back({"SEKCE" + std::to_string(section), "Klíč" + std::to_string(key), value});
        }
    }
    return entries;
}

TEST(CrashSafety, IniWriteLeavesTheOldOrTheNewFile)
{
    TestFolder folder;
    const fs::path file = folder / "Default001.ini";
    IniFile ini(file);
    // This key is written once and is not among the Entries. The later check therefore shows that
    // rewriting the other keys keeps a key nobody touched.
    ini.WriteString("DLUZNICIREPORT", "ExportFileName", "/home/účetní/dlužníci.xlsx");
    ini.WriteStrings(Entries("stará hodnota"));
    // The reference bytes come from real saves in this process, so the killed child's saves must
    // reproduce them byte for byte.
    const std::string oldBytes = Bytes(file);
    ini.WriteStrings(Entries("nová, delší hodnota"));
    const std::string newBytes = Bytes(file);

    KillWhileWriting(
        [&](unsigned i) { ini.WriteStrings(Entries(i % 2 == 0 ? "stará hodnota" : "nová, delší hodnota")); },
        [&] {
            ExpectOneOf(file, {oldBytes, newBytes});
            EXPECT_EQ(ini.ReadString("DLUZNICIREPORT", "ExportFileName", ""), "/home/účetní/dlužníci.xlsx");
        });
}

ProgramSettings ChangedSettings()
{
    ProgramSettings settings;
    // Values of several kinds differ from the defaults: an operation constant, booleans, texts, a
    // number of days and a money amount.
    settings.TypSestavy = kOperationAnalyzaFirmy;
    settings.ZavritOkno = true;
    settings.LastIndexAdresar = "ICO";
    settings.AnalysisSettings.SetCinnostiText("OBCH;SLUZ;");
    settings.AnalysisSettings.SetPocetDniPoSplatHodnota(30);
    settings.ReportSettings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(12'345));
    settings.ReportSettings.SetFiltrNeuhrPoSpl(true);
    return settings;
}

TEST(CrashSafety, SettingsSaveLeavesTheOldOrTheNewFile)
{
    // The day is fixed while saving, so the reference saves and the child's saves all see the same
    // day. It is cleared at the end of the test.
    Clock::SetFixedToday(45658);
    TestFolder folder;
    const fs::path file = folder / "Default001.ini";
    std::string error;
    const ProgramSettings first;
    const ProgramSettings second = ChangedSettings();
    ASSERT_EQ(SaveSettings(file, first, error), 0) << error;
    const std::string firstBytes = Bytes(file);
    ASSERT_EQ(SaveSettings(file, second, error), 0) << error;
    const std::string secondBytes = Bytes(file);
    // If the two versions were equal, a save stopped halfway could not be told apart from a
    // finished one.
    ASSERT_NE(firstBytes, secondBytes);

    KillWhileWriting(
        [&](unsigned i) {
            std::string childError;
            if (SaveSettings(file, i % 2 == 0 ? first : second, childError) != 0) {
                // A failed save aborts the child instead of returning as if it had written the
                // file.
                std::abort();
            }
        },
        [&] {
            ExpectOneOf(file, {firstBytes, secondBytes});
            ProgramSettings loaded;
            LoadSettings(file, loaded);
            // Besides having whole bytes, the file must load and give one of the two report types.
            EXPECT_TRUE(loaded.TypSestavy == first.TypSestavy || loaded.TypSestavy == second.TypSestavy);
        });
    Clock::SetFixedToday(std::nullopt);
}

TEST(CrashSafety, ListSaveLeavesTheOldOrTheNewList)
{
    TestFolder folder;
    const std::string year = (folder / "ROK.2025").string() + "/";
    fs::create_directories(year);
    {
        TRemarkBuilder remarks(year);
        ASSERT_TRUE(remarks.LoadList());
        // The 399 remarks here plus FV-0 below make the 400 records that are checked after each
        // kill.
        for (int n = 1; n < 400; ++n) {
            ASSERT_TRUE(remarks.SetRemark(
                "FV-" + std::to_string(n), "Upomínka odeslána " + std::to_string(n), false));
        }
        ASSERT_TRUE(remarks.SetRemark("FV-0", "slíbil zaplatit", true));
    }
    const fs::path file = fs::path(year) / kRemarkFileName;
    const std::string oldBytes = Bytes(file);
    {
        TRemarkBuilder remarks(year);
        ASSERT_TRUE(remarks.LoadList());
        // Only FV-0 changes: it gains a second line, so the two versions differ by a multi-line
        // remark.
        ASSERT_TRUE(remarks.SetRemark("FV-0", "slíbil zaplatit\nzaplatil jen polovinu", true));
    }
    const std::string newBytes = Bytes(file);

    KillWhileWriting(
        [&](unsigned i) {
            // Each child loads the list from disk before setting the remark, so it starts from
            // whatever the previous killed round left behind.
            TRemarkBuilder remarks(year);
            if (!remarks.LoadList() ||
                !remarks.SetRemark("FV-0",
                                   i % 2 == 0 ? "slíbil zaplatit" : "slíbil zaplatit\nzaplatil jen polovinu",
                                   true)) {
                std::abort();
            }
        },
        [&] {
            ExpectOneOf(file, {oldBytes, newBytes});
            TRemarkBuilder remarks(year);
            ASSERT_TRUE(remarks.LoadList()) << remarks.LastError();
            // A count of 400 shows that no remark was lost or doubled by an interrupted save.
            EXPECT_EQ(remarks.Table().RecordCount(), 400);
            EXPECT_TRUE(remarks.FindRemark("FV-0"));
        });
}

void FillFirms(MemTable& firms, int count, const std::string& suffix)
{
    // The fields come from TSeznamFirem's own definition, the same one used below to load the
    // cache.
    TSeznamFirem::DefineFields(firms);
    for (int n = 1; n <= count; ++n) {
        firms.Append();
        firms.FieldByName("Cislo").SetInteger(n);
        firms.FieldByName("ObchNazev").SetString("Firma " + std::to_string(n) + suffix);
        firms.FieldByName("ICO").SetString(std::to_string(10'000'000 + n));
        firms.Post();
    }
}

TEST(CrashSafety, FirmCacheSaveLeavesAReadableCache)
{
    TestFolder folder;
    fs::create_directories(folder / "AGENDA.001" / "ROK.2025");
    SessionContext session;
    session.SetYearFolder((folder / "AGENDA.001" / "ROK.2025").string() + "/");
    ScriptedUserInterface ui;
    const TSeznamFirem list(session, ui);
    MemTable older;
    MemTable newer;
    FillFirms(older, 2000, "");
    FillFirms(newer, 2100, " s.r.o.");
    const fs::path agenda = session.AgendaFolder();
    // Two saves with different firm counts and stamps give the reference bytes of both the cache
    // and its header.
    ASSERT_EQ(list.SaveCache(older, 45657.5), 0);
    const std::string olderBytes = Bytes(agenda / TSeznamFirem::CacheFileName());
    const std::string olderHeader = Bytes(agenda / TSeznamFirem::CacheHeaderFileName());
    ASSERT_EQ(list.SaveCache(newer, 45658.25), 0);
    const std::string newerBytes = Bytes(agenda / TSeznamFirem::CacheFileName());
    const std::string newerHeader = Bytes(agenda / TSeznamFirem::CacheHeaderFileName());

    KillWhileWriting(
        [&](unsigned i) {
            // Each round saves one table together with its own stamp, so the two pairs alternate.
            if (list.SaveCache(i % 2 == 0 ? older : newer, i % 2 == 0 ? 45657.5 : 45658.25) != 0) {
                std::abort();
            }
        },
        [&] {
            // Each file whole; a new snapshot under the older stamp only makes the next load read a
            // little more of the address book again.
            ExpectOneOf(agenda / TSeznamFirem::CacheFileName(), {olderBytes, newerBytes});
            // The header is compared separately from the cache, so any pairing of whole versions
            // passes.
            ExpectOneOf(agenda / TSeznamFirem::CacheHeaderFileName(), {olderHeader, newerHeader});
            MemTable firms;
            TSeznamFirem::DefineFields(firms);
            // Both files must also load without an error code.
            EXPECT_EQ(list.LoadCache(firms), 0);
            int version = 0;
            DateSerial stamp = 0;
            EXPECT_EQ(list.ReadCacheHeader(version, stamp), 0);
        });
}

TEST(CrashSafety, LayoutSaveLeavesTheOldOrTheNewTable)
{
    TestFolder folder;
    const fs::path file = folder / "GRFDefault001.dat";
    MemTable older;
    MemTable newer;
    // Both tables get the same fields and 3000 rows; only the Width values differ, 80 in the older
    // table and 120 + n in the newer.
    for (MemTable* layout : {&older, &newer}) {
        layout->AddString("FieldName", 64);
        layout->AddField("Width", FieldType::Integer);
        layout->AddField("Visible", FieldType::Boolean);
        for (int n = 0; n < 3000; ++n) {
            layout->Append();
            layout->FieldByName("FieldName").SetString("Sloupec" + std::to_string(n));
            layout->FieldByName("Width").SetInteger(layout == &older ? 80 : 120 + n);
            layout->FieldByName("Visible").SetBoolean(n % 3 != 0);
            layout->Post();
        }
    }
    // SaveToBytes gives the expected content of the file, so SaveToFile must write exactly these
    // bytes.
    const std::string olderBytes = older.SaveToBytes();
    const std::string newerBytes = newer.SaveToBytes();
    // Going by these checks, SaveToFile and LoadFromFile return false when they succeed.
    ASSERT_FALSE(older.SaveToFile(file));

    KillWhileWriting(
        [&](unsigned i) {
            // Even rounds save the newer table and odd rounds the older one; the child aborts if a
            // save reports failure.
            if ((i % 2 == 0 ? newer : older).SaveToFile(file)) {
                std::abort();
            }
        },
        [&] {
            ExpectOneOf(file, {olderBytes, newerBytes});
            MemTable loaded;
            EXPECT_FALSE(loaded.LoadFromFile(file));
            // Both versions hold 3000 rows, so the count confirms the load without telling which
            // version was read.
            EXPECT_EQ(loaded.RecordCount(), 3000);
        });
    ExpectLeftoversWhole(folder.Path(), "GRFDefault001.dat", {olderBytes, newerBytes});
}

} // namespace
} // namespace solvenda
