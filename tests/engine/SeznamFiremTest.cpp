/*
 * Checks how TSeznamFirem loads the address book ADRESARF into a MemTable and keeps a cache beside
 * it in the agenda folder: a snapshot QRPSVAD.TLD and a 12-byte header QRPSVAD#.TLD with a version
 * and a stamp. A load that may use the cache reads everything on first use or when the cache is
 * unusable; otherwise it re-reads only records stamped from the cached minute on. A load without
 * the cache always reads everything. The fixture fixes the clock, sets up the agenda folder and
 * session, writes firms with stamps, changes them behind the cache, and reads the scripted
 * interface's events to tell a full read from a refresh.
 */
#include "engine/SeznamFirem.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TBFTable.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

// The first prefix is shown by a full read that was allowed to use the cache (first load or
// unusable cache), the second by a load without the cache.
constexpr std::string_view kFullReadPrefix = "Prvotní načtení, operace může chvilku trvat...";
constexpr std::string_view kReloadPrefix = "Načtení adresáře, operace může chvilku trvat...";

// A date plus the time of day, the same sum that DatPor + TimPor form. The time must be valid,
// because the optional from TryEncodeTime is dereferenced without a check.
DateSerial At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return EncodeDate(year, month, day) + *TryEncodeTime(hour, minute, second);
}

struct Firm
{
    int cislo;
    std::string name;
    DateSerial stamp; // DatPor + TimPor
};

// An agenda folder with its year folder, a session on it and a scripted user interface whose
// interrupt link sets the session's flag.
class SeznamFiremTest : public ::testing::Test
{
protected:
    // Both clocks are fixed to 14.3.2025 so a written header stamp can be compared with
    // Clock::Now(). The year folder ends with '/', and the agenda folder derived from it must as
    // well. The interrupt action sets the session flag, which an interrupted load leaves set.
    void SetUp() override
    {
        Clock::SetFixedToday(EncodeDate(2025, 3, 14));
        Clock::SetFixedRealNow(EncodeDate(2025, 3, 14));
        m_agenda = m_data.Path() / "AGENDA.001";
        std::filesystem::create_directories(m_agenda / "ROK.2025");
        m_session.SetYearFolder((m_agenda / "ROK.2025").string() + "/");
        ASSERT_EQ(m_session.AgendaFolder(), m_agenda.string() + "/");
        m_ui.SetInterruptAction([this] { m_session.SetInterruptRequested(true); });
    }
    void TearDown() override
    {
        // Unfixes both clocks so no later test inherits them.
        Clock::SetFixedToday(std::nullopt);
        Clock::SetFixedRealNow(std::nullopt);
    }

    // ICO is "1234567" plus the last digit of Cislo (7 gives "12345677"). The stamp is stored
    // split, with whole days in DatPor and the rest in TimPor. With an empty list this still
    // commits an empty address book, which the empty-book test relies on.
    void AddFirms(const std::vector<Firm>& firms)
    {
        HostTableWriter writer(m_agenda, *FindHostTableDef(adresarf::kTable));
        for (const auto& firm : firms) {
            writer.Add({{adresarf::kCislo, firm.cislo},
                        {adresarf::kObchNazev, firm.name},
                        {adresarf::kObchMisto, "Brno"},
                        {adresarf::kObchStat, "Česká republika"},
                        {adresarf::kICO, "1234567" + std::to_string(firm.cislo % 10)},
                        {adresarf::kSkupina, 3},
                        {adresarf::kDatPor, Trunc(firm.stamp)},
                        {adresarf::kTimPor, firm.stamp - Trunc(firm.stamp)}});
        }
        writer.Commit();
    }

    // Renames a firm in the address book without touching its time stamp, as an outside change
    // that the cache cannot see.
    void Rename(int cislo, const std::string& name)
    {
        TBFTable table;
        ASSERT_EQ(table.Open(m_agenda / "ADRESARF"), kBfOk);
        ASSERT_EQ(table.SetIndex("Cislo"), kBfOk);
        ASSERT_EQ(table.Seek(HostValue(cislo)), kBfFound);
        table.SetValue(adresarf::kObchNazev, HostValue(name));
        ASSERT_EQ(table.Post(), kBfOk);
    }
    // Removes a firm from the address book; a refresh keeps listing it until a full reload.
    void Delete(int cislo)
    {
        TBFTable table;
        ASSERT_EQ(table.Open(m_agenda / "ADRESARF"), kBfOk);
        ASSERT_EQ(table.SetIndex("Cislo"), kBfOk);
        ASSERT_EQ(table.Seek(HostValue(cislo)), kBfFound);
        ASSERT_EQ(table.Delete(), kBfOk);
    }

    // Clears the interface's records so Events and messages describe this load only, and uses a
    // new TSeznamFirem for each load.
    int Load(bool useCache, MemTable& firms)
    {
        m_ui.ClearRecords();
        return TSeznamFirem(m_session, m_ui).LoadFirms(useCache, firms);
    }

    // nullopt tells a firm that is not listed apart from one with an empty name.
    static std::optional<std::string> NameOf(MemTable& firms, int cislo)
    {
        if (!firms.Locate("Cislo", cislo)) {
            return std::nullopt;
        }
        return firms.FieldByName("ObchNazev").AsString();
    }

    // True when the last load went over the whole address book with this progress prefix.
    bool FullRead(std::string_view prefix) const
    {
        for (const auto& event : m_ui.Events()) {
            if (event.find(std::string(prefix) + "0/") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string ReadFile(std::string_view name) const { return m_data.Read(m_agenda / name); }
    void WriteFile(std::string_view name, std::string_view bytes) const
    {
        m_data.Write(m_agenda / name, bytes);
    }

    TestFolder m_data;
    std::filesystem::path m_agenda;
    SessionContext m_session;
    ScriptedUserInterface m_ui;
};

TEST_F(SeznamFiremTest, FullReadFillsTheTableAndWritesTheCache)
{
    AddFirms({{7, "Alfa s.r.o.", At(2025, 1, 2, 8)},
              {3, std::string(60, 'N'), At(2025, 1, 3, 9)},
              {5, "Gama a.s.", At(2025, 1, 1)}});
    MemTable firms;
    ASSERT_EQ(Load(true, firms), 0);

    // The loaded table has exactly these ten fields, in this order.
    ASSERT_EQ(firms.FieldCount(), 10);
    const char* names[] = {"Cislo",
                           "Skupina",
                           "ObchNazev",
                           "ObchUlice",
                           "ObchMisto",
                           "ObchPsc",
                           "ObchStat",
                           "ICO",
                           "DIC",
                           "KodPartn"};
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(firms.FieldDef(index).name, names[index]);
    }
    EXPECT_EQ(firms.RecordCount(), 3);
    EXPECT_EQ(NameOf(firms, 3), std::string(50, 'N')); // cut to the field
    ASSERT_TRUE(firms.Locate("Cislo", 7));
    EXPECT_EQ(firms.FieldByName("Skupina").AsInteger(), 3);
    EXPECT_EQ(firms.FieldByName("ObchStat").AsString(), "Česká republika");
    EXPECT_EQ(firms.FieldByName("ICO").AsString(), "12345677");

    EXPECT_TRUE(FullRead(kFullReadPrefix));
    EXPECT_FALSE(m_ui.BusyVisible());
    // The first event is the busy indicator with an interrupt control, and it is hidden again when
    // the load ends.
    EXPECT_EQ(m_ui.Events().front(), "busy with interrupt: Načtení adresáře, čekejte prosím...");
    // The header gets version 1 and the fixed real time as its stamp.
    const auto header = ParseFirmCacheHeader(ReadFile("QRPSVAD#.TLD"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, 1);
    EXPECT_EQ(header->stamp, Clock::Now());

    MemTable reloaded;
    // Without the cache the load reads everything again, under the reload prefix.
    ASSERT_EQ(Load(false, reloaded), 0);
    EXPECT_TRUE(FullRead(kReloadPrefix));
    EXPECT_EQ(reloaded.RecordCount(), 3);
}

// After a load, the next one re-reads only records stamped in or after the minute of the cache's
// stamp (10:15:59 -> from 10:15:00 on); older changes stay unseen until a full reload.
TEST_F(SeznamFiremTest, RefreshReadsRecordsFromTheCachedMinuteOn)
{
    struct Case
    {
        int cislo;
        DateSerial stamp;
        bool readAgain;
    };
    // The cache stamp 10:15:59 is cut to 10:15:00. Firms 1, 2 and 4 at or after that minute, and
    // firm 5 a day later, are read again. Firm 3, one second earlier, and the older firms 6 and 7
    // keep their cached names.
    const Case cases[] = {
        {1, At(2025, 3, 10, 10, 15, 40), true},
        {2, At(2025, 3, 10, 10, 15, 0), true},
        {3, At(2025, 3, 10, 10, 14, 59), false},
        {4, At(2025, 3, 10, 10, 16, 30), true},
        {5, At(2025, 3, 11), true},
        {6, At(2025, 3, 9, 23, 59, 59), false},
        {7, At(2025, 1, 1, 12), false},
    };
    std::vector<Firm> firms;
    for (const auto& c : cases) {
        firms.push_back({c.cislo, "old", c.stamp});
    }
    AddFirms(firms);
    MemTable table;
    ASSERT_EQ(Load(true, table), 0);
    // The firms are renamed without new stamps, so only records the refresh reads again show
    // "new".
    for (const auto& c : cases) {
        Rename(c.cislo, "new");
    }
    // Overwrites the header so the cache looks as if it was written at 10:15:59.
    WriteFile("QRPSVAD#.TLD", FormatFirmCacheHeader(1, At(2025, 3, 10, 10, 15, 59)));

    MemTable refreshed;
    ASSERT_EQ(Load(true, refreshed), 0);
    EXPECT_FALSE(FullRead(kFullReadPrefix));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cislo);
        EXPECT_EQ(NameOf(refreshed, c.cislo), c.readAgain ? "new" : "old");
    }
    // The refresh wrote the cache again with its own stamp.
    EXPECT_EQ(ParseFirmCacheHeader(ReadFile("QRPSVAD#.TLD"))->stamp, Clock::Now());
}

TEST_F(SeznamFiremTest, RefreshUpdatesAndAddsButNeverRemoves)
{
    AddFirms({{1, "Alfa", At(2025, 1, 1)}, {2, "Beta", At(2025, 1, 2)}, {3, "Gama", At(2025, 1, 3)}});
    MemTable firms;
    ASSERT_EQ(Load(true, firms), 0);
    Delete(2);
    Delete(3);
    // Firm 3 returns with a stamp one second into the fixed day, after the first load's cache
    // stamp, and firm 4 is new.
    AddFirms({{3, "Gama nová", At(2025, 3, 14, 0, 0, 1)}, {4, "Delta", At(2025, 3, 14, 9)}});

    MemTable refreshed;
    ASSERT_EQ(Load(true, refreshed), 0);
    // The refresh keeps firm 2 although it is gone from ADRESARF; only the full reload below drops
    // it.
    EXPECT_EQ(refreshed.RecordCount(), 4);
    EXPECT_EQ(NameOf(refreshed, 1), "Alfa");
    EXPECT_EQ(NameOf(refreshed, 2), "Beta"); // deleted from the address book, still listed
    EXPECT_EQ(NameOf(refreshed, 3), "Gama nová");
    EXPECT_EQ(NameOf(refreshed, 4), "Delta");

    MemTable reloaded;
    ASSERT_EQ(Load(false, reloaded), 0);
    EXPECT_EQ(reloaded.RecordCount(), 3);
    EXPECT_FALSE(NameOf(reloaded, 2));
}

// The refresh scans the address book in stored order but applies what changed newest first, as a
// walk of the stamp index from its end would: new firms are appended in that order.
TEST_F(SeznamFiremTest, RefreshAppliesChangesNewestFirst)
{
    AddFirms({{1, "Alfa", At(2025, 1, 1)}});
    MemTable firms;
    ASSERT_EQ(Load(true, firms), 0);
    AddFirms({{10, "Deset", At(2025, 3, 14, 9)},
              {11, "Jedenáct", At(2025, 3, 14, 11)},
              {12, "Dvanáct", At(2025, 3, 14, 10)},
              {13, "Třináct", At(2025, 3, 14, 11)}});

    MemTable refreshed;
    ASSERT_EQ(Load(true, refreshed), 0);
    std::vector<std::int64_t> order;
    for (refreshed.First(); !refreshed.Eof(); refreshed.Next()) {
        order.push_back(refreshed.FieldByName("Cislo").AsInteger());
    }
    // Cached firm 1 comes first, then the new firms newest first. 13 and 11 share 11:00 and come
    // in reverse of their stored order, followed by 12 at 10:00 and 10 at 9:00.
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 13, 11, 12, 10}));
}

// A cache that cannot be used turns into a full read with the first-load prefix and is written
// again; it never fails the load.
// A fixed day (solvenda-cli --today) is the day reports count from; the shared cache is stamped
// with the real time, or a load stamped in the future would keep every later change unseen.
TEST_F(SeznamFiremTest, AFixedDayDoesNotStampTheCache)
{
    // Today is fixed years ahead while the real time stays 14.3.2025. The header must carry the
    // real time, so Beta, stamped one second after it, is still read by the refresh.
    Clock::SetFixedToday(EncodeDate(2030, 1, 1));
    AddFirms({{1, "Alfa", At(2025, 1, 1)}});
    MemTable firms;
    ASSERT_EQ(Load(true, firms), 0);
    EXPECT_EQ(ParseFirmCacheHeader(ReadFile("QRPSVAD#.TLD"))->stamp, EncodeDate(2025, 3, 14));

    AddFirms({{2, "Beta", At(2025, 3, 14, 0, 0, 1)}});
    MemTable refreshed;
    ASSERT_EQ(Load(true, refreshed), 0);
    EXPECT_EQ(NameOf(refreshed, 2), "Beta");
}

TEST_F(SeznamFiremTest, UnusableCacheGivesAFullRead)
{
    // A well-formed snapshot of a table whose layout differs from the firm list.
    MemTable foreign;
    foreign.AddString("Value", 255);
    foreign.Append();
    foreign.FieldByName("Value").SetString("x@y.cz");
    foreign.Post();
    // A stamp that is not a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::optional<std::string> snapshot; // nullopt: the file is removed
        std::optional<std::string> header;
    };
    AddFirms({{1, "Alfa", At(2025, 1, 1)}, {2, "Beta", At(2025, 1, 2)}});
    MemTable first;
    ASSERT_EQ(Load(true, first), 0);
    const std::string goodSnapshot = ReadFile("QRPSVAD.TLD");
    const std::string goodHeader = FormatFirmCacheHeader(1, At(2025, 3, 14));
    // The header cases have a wrong version, a bad stamp or a length other than 12. The snapshot
    // cases are missing, cut in half, 200 filler bytes, or another table.
    const Case cases[] = {
        {"header version 2", goodSnapshot, FormatFirmCacheHeader(2, At(2025, 3, 14))},
        {"header version 0", goodSnapshot, FormatFirmCacheHeader(0, At(2025, 3, 14))},
        {"missing header", goodSnapshot, std::nullopt},
        {"short header", goodSnapshot, goodHeader.substr(0, 11)},
        {"long header", goodSnapshot, goodHeader + "x"},
        {"stamp not a number", goodSnapshot, FormatFirmCacheHeader(1, nan)},
        {"missing snapshot", std::nullopt, goodHeader},
        {"truncated snapshot", goodSnapshot.substr(0, goodSnapshot.size() / 2), goodHeader},
        {"garbage snapshot", std::string(200, '\xAB'), goodHeader},
        {"foreign snapshot", foreign.SaveToBytes(), goodHeader},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An outside change with an old stamp: only a full read sees it.
        const std::string name = "Beta " + std::to_string(++round);
        Rename(2, name);
        // Both cache files are removed first, and a nullopt leaves that file missing.
        for (const auto& [file, bytes] : {std::pair{"QRPSVAD.TLD", c.snapshot}, {"QRPSVAD#.TLD", c.header}}) {
            std::filesystem::remove(m_agenda / file);
            if (bytes) {
                WriteFile(file, *bytes);
            }
        }
        MemTable firms;
        ASSERT_EQ(Load(true, firms), 0);
        // Every case falls back to a full read that sees the rename and writes a version 1 header
        // again.
        EXPECT_TRUE(FullRead(kFullReadPrefix));
        EXPECT_EQ(firms.RecordCount(), 2);
        EXPECT_EQ(NameOf(firms, 2), name);
        EXPECT_EQ(ParseFirmCacheHeader(ReadFile("QRPSVAD#.TLD"))->version, 1);
    }
}

TEST_F(SeznamFiremTest, InterruptionKeepsWhatWasReadAndLeavesTheCache)
{
    std::vector<Firm> many;
    for (int cislo = 1; cislo <= 250; ++cislo) {
        many.push_back({cislo, "Firma " + std::to_string(cislo), At(2025, 1, 1)});
    }
    AddFirms(many);
    MemTable first;
    // A full reload writes the cache that the interrupted load must leave untouched.
    ASSERT_EQ(Load(false, first), 0);
    const std::string snapshot = ReadFile("QRPSVAD.TLD");
    const std::string header = ReadFile("QRPSVAD#.TLD");

    // Events are processed after records 1, 101 and 201; a click during records 102 to 201 is
    // seen at the third check.
    MemTable firms;
    m_ui.ClearRecords();
    m_ui.InterruptAfterProcessEvents(3);
    EXPECT_EQ(TSeznamFirem(m_session, m_ui).LoadFirms(false, firms), -1);
    // The load returns -1 and keeps the 201 records read before the third check.
    EXPECT_EQ(firms.RecordCount(), 201);
    EXPECT_EQ(m_ui.ProcessEventsCalls(), 3);
    EXPECT_EQ(m_ui.Events().back(), "hide busy");
    EXPECT_TRUE(m_session.InterruptRequested());
    // Skips the first busy event and the final "hide busy"; what remains is the progress text
    // shown every 100 records.
    const std::vector<std::string> progress(m_ui.Events().begin() + 1, m_ui.Events().end() - 1);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"busy with interrupt: " + std::string(kReloadPrefix) + "0/250",
                                        "busy with interrupt: " + std::string(kReloadPrefix) + "100/250",
                                        "busy with interrupt: " + std::string(kReloadPrefix) + "200/250"}));
    // An interrupted load rewrites neither cache file.
    EXPECT_EQ(ReadFile("QRPSVAD.TLD"), snapshot);
    EXPECT_EQ(ReadFile("QRPSVAD#.TLD"), header);

    // The flag is cleared by the next load.
    MemTable again;
    // Succeeds with all 250 firms even though the interruption left the session flag set.
    EXPECT_EQ(Load(true, again), 0);
    EXPECT_EQ(again.RecordCount(), 250);
}

TEST_F(SeznamFiremTest, EmptyAddressBookWritesAnEmptyCache)
{
    AddFirms({});
    MemTable firms;
    ASSERT_EQ(Load(true, firms), 0);
    EXPECT_EQ(firms.RecordCount(), 0);
    MemTable cached;
    // DefineFields gives the table the ten fields that LoadCache fills. The empty snapshot then
    // reads as zero rows and the header as version 1.
    TSeznamFirem::DefineFields(cached);
    EXPECT_EQ(TSeznamFirem(m_session, m_ui).LoadCache(cached), 0);
    EXPECT_EQ(cached.RecordCount(), 0);
    int version = 0;
    DateSerial stamp = 0;
    EXPECT_EQ(TSeznamFirem(m_session, m_ui).ReadCacheHeader(version, stamp), 0);
    EXPECT_EQ(version, 1);
}

// A cache that cannot be written does not fail the load; the next load simply reads everything.
TEST_F(SeznamFiremTest, CacheWriteErrorsAreSwallowed)
{
    AddFirms({{1, "Alfa", At(2025, 1, 1)}});
    // A folder in place of the snapshot makes writing it fail.
    std::filesystem::create_directories(m_agenda / "QRPSVAD.TLD");
    MemTable firms;
    EXPECT_EQ(Load(true, firms), 0);
    EXPECT_EQ(firms.RecordCount(), 1);
    EXPECT_TRUE(m_ui.Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(m_agenda / "QRPSVAD#.TLD")); // no header without a snapshot
}

TEST_F(SeznamFiremTest, AddressBookErrorsAreShownAndWriteNoCache)
{
    const std::string path = m_agenda.string() + "/ADRESARF";
    MemTable firms;
    // With no ADRESARF, the load fails with the open error for path + ".DAT", and the busy
    // indicator is hidden again.
    EXPECT_EQ(Load(true, firms), -1);
    EXPECT_EQ(m_ui.MessageTexts(),
              std::vector<std::string>{"Nastala chyba při otevírání databáze " + path + ".DAT"});
    EXPECT_FALSE(m_ui.BusyVisible());

    // An address book without its time stamps reads in full but cannot be refreshed.
    std::vector<FieldDef> fields;
    for (const auto& field : FindHostTableDef(adresarf::kTable)->fields) {
        if (field.name != adresarf::kDatPor && field.name != adresarf::kTimPor) {
            fields.push_back(field);
        }
    }
    const std::string_view indexes[] = {adresarf::kIndexCislo};
    // Recreates the table without DatPor and TimPor, and with only the Cislo index.
    CreateHostTable(m_agenda, TableDef{adresarf::kTable, fields, indexes});
    // The first load reads in full and writes the cache. The second tries a refresh, which needs
    // the stamp index, so it fails with the index message and leaves the header as it was.
    ASSERT_EQ(Load(true, firms), 0);
    const std::string header = ReadFile("QRPSVAD#.TLD");
    EXPECT_EQ(Load(true, firms), -1);
    EXPECT_EQ(m_ui.MessageTexts(),
              std::vector<std::string>{"Nastala chyba při nastavení indexu v " + path + ".DAT"});
    EXPECT_FALSE(m_ui.BusyVisible());
    EXPECT_EQ(ReadFile("QRPSVAD#.TLD"), header);
}

// The header is pinned to 12 exact bytes, so its layout cannot change unnoticed. Parsing returns
// both values, and a version of -7 comes back unchanged: a wrong version is refused when the cache
// is used, not by the parser.
TEST(FirmCacheHeaderTest, TwelveLittleEndianBytes)
{
    const std::string bytes = FormatFirmCacheHeader(1, 45730.5);
    EXPECT_EQ(bytes, std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x50\x54\xE6\x40", 12));
    const auto header = ParseFirmCacheHeader(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version, 1);
    EXPECT_EQ(header->stamp, 45730.5);
    EXPECT_EQ(ParseFirmCacheHeader(FormatFirmCacheHeader(-7, 0))->version, -7);
}

} // namespace
} // namespace solvenda
