// The firm cache (QRPSVAD#.TLD, QRPSVAD.TLD) lies in the agenda folder, where a crash, another
// version of the program or a person may have left anything. A header of any bytes must parse or be
// refused; whatever the two files hold, loading the firm list must succeed from the address book
// and leave a cache behind that the next start reads.
#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "engine/SeznamFirem.h"
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"

namespace solvenda::fuzz {

namespace {

constexpr DateSerial kToday = 45658; // 1 January 2025
constexpr int kFirms = 3;

// An agenda folder whose address book holds a few firms stamped on several days.
const std::filesystem::path& AgendaYear()
{
    static const std::filesystem::path year = [] {
        const std::filesystem::path agenda = ScratchFolder() / "DATA" / "AGENDA.001";
        std::filesystem::create_directories(agenda / "ROK.2025");
        HostTableWriter writer(agenda, *FindHostTableDef(adresarf::kTable));
        for (int cislo = 1; cislo <= kFirms; ++cislo) {
            writer.Add({{adresarf::kCislo, cislo},
                        {adresarf::kObchNazev, "Firma č. " + std::to_string(cislo)},
                        {adresarf::kICO, std::to_string(12345670 + cislo)},
                        {adresarf::kDatPor, kToday - 2 + cislo},
                        {adresarf::kTimPor, 0.25 * cislo}});
        }
        writer.Commit();
        return agenda / "ROK.2025";
    }();
    return year;
}

} // namespace

int FuzzCacheHeader(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t mode = input.Byte();
    const std::string_view header = input.Take(12);
    const std::string_view snapshot = input.Rest();

    if (const auto parsed = ParseFirmCacheHeader(header)) {
        Check(FormatFirmCacheHeader(parsed->version, parsed->stamp) == header, "a header formats back");
    }

    Clock::SetFixedToday(kToday);
    SessionContext session;
    session.SetYearFolder(AgendaYear().string() + "/");
    const std::filesystem::path agenda = session.AgendaFolder();
    WriteScratchFile(agenda / TSeznamFirem::CacheHeaderFileName(), header);
    WriteScratchFile(agenda / TSeznamFirem::CacheFileName(),
                     (mode & 1u) != 0 ? SavedTableWithBody(snapshot, (mode & 4u) != 0 ? 1 : 2)
                                      : std::string(snapshot));

    ScriptedUserInterface ui;
    TSeznamFirem list(session, ui);
    MemTable firms;
    Check(list.LoadFirms((mode & 2u) == 0, firms) == 0, "the firm list loads whatever the cache holds");
    Check((mode & 2u) == 0 || firms.RecordCount() == kFirms, "a full read finds every firm");

    int version = 0;
    DateSerial stamp = 0;
    Check(list.ReadCacheHeader(version, stamp) == 0 && version == TSeznamFirem::CacheVersion(),
          "the load leaves a readable header");
    MemTable reread;
    TSeznamFirem::DefineFields(reread);
    Check(list.LoadCache(reread) == 0, "the load leaves a readable snapshot");
    Clock::SetFixedToday(std::nullopt);
    return 0;
}

} // namespace solvenda::fuzz
