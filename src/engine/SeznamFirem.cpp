/*
 * Fills a firm table from the agenda's address book, either whole or, when a saved snapshot of the
 * table and its 12-byte header are usable, only the address-book records stamped since the
 * header's time. The header keeps a version and a stamp, little-endian; the snapshot is a saved
 * MemTable checked against the firm fields before it is loaded. kFirmFields drives both the
 * table's columns and the copy of each address-book record into a row. After a load that was not
 * interrupted, the table and a new header are written back for the next load.
 */
#include "engine/SeznamFirem.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"

namespace solvenda {

namespace {

// Four bytes of version followed by the eight bytes of the stamp's double.
constexpr std::size_t kHeaderSize = 12;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// The firm table's fields, in their order; size 0 marks an integer.
struct FirmField
{
    std::string_view name;
    int size;
};
constexpr FirmField kFirmFields[] = {
    {adresarf::kCislo, 0},
    {adresarf::kSkupina, 0},
    {adresarf::kObchNazev, 50},
    {adresarf::kObchUlice, 30},
    {adresarf::kObchMisto, 40},
    {adresarf::kObchPsc, 10},
    {adresarf::kObchStat, 20},
    {adresarf::kICO, 10},
    {adresarf::kDIC, 20},
    {adresarf::kKodPartn, 20},
};

// The time of day of a serial in whole milliseconds, so that stamps compare without the noise
// of floating-point fractions.
std::int64_t MillisecondOfDay(DateSerial serial)
{
    // For a negative serial the fraction is negative, hence fabs; 0.5 of a day gives 43,200,000
    // ms.
    const double fraction = serial - Trunc(serial);
    return std::llround(std::fabs(fraction) * static_cast<double>(kMillisecondsPerDay));
}

} // namespace

// Byte 0 is the lowest byte of the version and byte 4 the lowest of the stamp's bits; any length
// other than 12, or a stamp that is infinite or NaN, gives no header.
std::optional<FirmCacheHeader> ParseFirmCacheHeader(std::string_view bytes)
{
    if (bytes.size() != kHeaderSize) {
        return std::nullopt;
    }
    std::uint32_t version = 0;
    std::uint64_t stampBits = 0;
    for (int k = 3; k >= 0; --k) {
        version = (version << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
    }
    for (int k = 11; k >= 4; --k) {
        stampBits = (stampBits << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
    }
    const auto stamp = std::bit_cast<double>(stampBits);
    if (!std::isfinite(stamp)) {
        return std::nullopt;
    }
    return FirmCacheHeader{static_cast<int>(version), stamp};
}

// Writes the same little-endian layout ParseFirmCacheHeader reads, whatever the host's byte order;
// a negative version comes back unchanged through the uint32 cast.
std::string FormatFirmCacheHeader(int version, DateSerial stamp)
{
    std::string bytes;
    const auto versionBits = static_cast<std::uint32_t>(version);
    const auto stampBits = std::bit_cast<std::uint64_t>(stamp);
    for (int k = 0; k < 4; ++k) {
        bytes += static_cast<char>((versionBits >> (8 * k)) & 0xFF);
    }
    for (int k = 0; k < 8; ++k) {
        bytes += static_cast<char>((stampBits >> (8 * k)) & 0xFF);
    }
    return bytes;
}

void TSeznamFirem::DefineFields(MemTable& firms)
{
    for (const auto& field : kFirmFields) {
        if (field.size == 0) {
            firms.AddField(std::string(field.name), FieldType::Integer);
        } else {
            firms.AddString(std::string(field.name), field.size);
        }
    }
}

TSeznamFirem::TSeznamFirem(SessionContext& session, UserInterface& ui)
    : m_session(session)
    , m_ui(ui)
{}

std::string TSeznamFirem::CachePath(std::string_view fileName) const
{
    return ResolvePath(std::filesystem::path(m_session.AgendaFolder()) / fileName).string();
}

// On any failure (no file, wrong size, non-finite stamp) the outputs stay -1 and 0, and -1 is
// returned.
int TSeznamFirem::ReadCacheHeader(int& version, DateSerial& stamp) const
{
    version = -1;
    stamp = 0;
    const auto bytes = ReadWholeFile(CachePath(CacheHeaderFileName()));
    if (!bytes) {
        return -1;
    }
    const auto header = ParseFirmCacheHeader(*bytes);
    if (!header) {
        return -1;
    }
    version = header->version;
    stamp = header->stamp;
    return 0;
}

int TSeznamFirem::LoadCache(MemTable& firms) const
{
    const std::string path = CachePath(CacheFileName());
    const auto bytes = ReadWholeFile(path);
    if (!bytes) {
        return -1;
    }
    // A table with fields takes any saved table and leaves the columns it lacks empty, so a
    // foreign snapshot is first checked for every field of the firm table.
    MemTable saved;
    if (saved.LoadFromBytes(*bytes, path)) {
        return -1;
    }
    // Every field of firms must be in the snapshot with the same type; extra snapshot fields are
    // allowed.
    for (int index = 0; index < firms.FieldCount(); ++index) {
        const auto& def = firms.FieldDef(index);
        const int savedIndex = saved.FieldIndex(def.name);
        if (savedIndex < 0 || saved.FieldDef(savedIndex).type != def.type) {
            return -1;
        }
    }
    // Drops any pending edit before the real load replaces the table's contents.
    firms.Cancel();
    return firms.LoadFromBytes(*bytes, path) ? -1 : 0;
}

// Returns -1 on any std::exception from either write; LoadFirms ignores the result, so a failed
// save only costs a full read next time.
int TSeznamFirem::SaveCache(const MemTable& firms, DateSerial stamp) const
{
    try {
        // The header goes last: a new snapshot under an older stamp is only read again in part.
        // A cache may be lost in a crash, so neither file waits for the disk; a snapshot that a
        // crash left empty or damaged fails its checksum, and the next load reads everything.
        WriteFileAtomic(CachePath(CacheFileName()), firms.SaveToBytes(), Durability::Unsynced);
        WriteFileAtomic(CachePath(CacheHeaderFileName()),
                        FormatFirmCacheHeader(CacheVersion(), stamp),
                        Durability::Unsynced);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// found means firms is already on the row with this number, which is edited in place; otherwise a
// new row is appended. Each field is read as an integer or text by its kFirmFields size.
void TSeznamFirem::CopyFirmRow(MemTable& firms, TBFTable& addressBook, bool found)
{
    if (found) {
        firms.Edit();
    } else {
        firms.Append();
    }
    for (const auto& field : kFirmFields) {
        const HostValue value = addressBook.Value(field.name);
        if (field.size == 0) {
            firms.FieldByName(field.name).SetInteger(value.AsInteger());
        } else {
            firms.FieldByName(field.name).SetString(value.AsString());
        }
    }
    firms.Post();
}

int TSeznamFirem::LoadFirms(bool useCache, MemTable& firms)
{
    if (firms.FieldCount() == 0) {
        DefineFields(firms);
    }
    m_ui.ShowBusy("Načtení adresáře, čekejte prosím...", true);
    // Clears an earlier request so it cannot stop this load at its first check.
    m_session.SetInterruptRequested(false);
    const std::string prefix = useCache ? "Prvotní načtení, operace může chvilku trvat..."
                                        : "Načtení adresáře, operace může chvilku trvat...";
    // The stamp tells later loads which address-book changes they still need: the real time, also
    // when the day reports count from is fixed.
    const DateSerial stamp = Clock::RealNow();

    // Usable only when both files exist, the snapshot passes LoadCache and the header's version
    // equals CacheVersion(); a loaded snapshot with a wrong version is emptied below.
    bool cacheUsable = false;
    DateSerial cachedDate = 0;
    std::int64_t cachedTime = 0;
    if (useCache && FileExists(CachePath(CacheFileName())) && FileExists(CachePath(CacheHeaderFileName())) &&
        LoadCache(firms) == 0) {
        int version = -1;
        DateSerial cachedStamp = 0;
        if (ReadCacheHeader(version, cachedStamp) == 0 && version == CacheVersion()) {
            cacheUsable = true;
            cachedDate = Trunc(cachedStamp);
            const TimeOfDay time = DecodeTime(cachedStamp);
            // Seconds are dropped, so a stamp at 10:15:42 gives (10·60+15)·60000 = 36,900,000, and
            // a record at 10:15:05 (36,905,000) is read again rather than missed.
            cachedTime = (time.hour * 60 + time.minute) * std::int64_t{60'000};
        }
    }
    firms.Cancel();
    if (!cacheUsable) {
        firms.EmptyTable();
        firms.SortBy("");
    }
    // Every row must be found by its number, whatever the caller filtered before.
    firms.SetFiltered(false);

    // The table path has no extension; ".DAT" is added only in the messages.
    const std::string path = m_session.AgendaFolder() + std::string(adresarf::kTable);
    TBFTable addressBook;
    try {
        if (addressBook.Open(path) != kBfOk) {
            m_ui.HideBusy();
            m_ui.ShowMessage("Nastala chyba při otevírání databáze " + path + ".DAT",
                             MessageIcon::Error,
                             MessageButtons::Ok);
            return -1;
        }
        // The cached walk needs records in stamp order, the full walk in number order.
        if (addressBook.SetIndex(cacheUsable ? adresarf::kIndexDatPor : adresarf::kIndexCislo) != kBfOk) {
            m_ui.HideBusy();
            m_ui.ShowMessage("Nastala chyba při nastavení indexu v " + path + ".DAT",
                             MessageIcon::Error,
                             MessageButtons::Ok);
            addressBook.Close();
            return -1;
        }
        const int recordCount = addressBook.RecordCount();
        // An empty address book skips both walks but still saves the (possibly empty) table.
        if (recordCount >= 1) {
            int counter = 0;
            if (cacheUsable) {
                // Newest first, down to the first record stamped before the cached minute.
                addressBook.Last();
                for (;;) {
                    // Days are compared as whole serials; the time is checked only for records on
                    // the cached day.
                    const DateSerial datPor = Trunc(addressBook.Value(adresarf::kDatPor).AsDouble());
                    if (datPor < cachedDate) {
                        break;
                    }
                    if (datPor == cachedDate &&
                        MillisecondOfDay(addressBook.Value(adresarf::kTimPor).AsDouble()) < cachedTime) {
                        break;
                    }
                    // A firm changed several times since the stamp is met once per record, and
                    // each later copy overwrites the same row.
                    const bool found =
                        firms.Locate(adresarf::kCislo, addressBook.Value(adresarf::kCislo).AsInteger());
                    CopyFirmRow(firms, addressBook, found);
                    // Also true for the first record, as counter starts at 0; this walk shows no
                    // count.
                    if (counter % 100 == 0) {
                        m_ui.ProcessEvents();
                        if (m_session.InterruptRequested()) {
                            break;
                        }
                    }
                    ++counter;
                    // kBfEnd means there was no earlier record, so the walk stops at the oldest
                    // one.
                    if (addressBook.Prior() == kBfEnd) {
                        break;
                    }
                }
            } else {
                addressBook.First();
                for (;;) {
                    // The table was emptied above, so every record is appended without a lookup.
                    CopyFirmRow(firms, addressBook, false);
                    if (counter % 100 == 0) {
                        m_ui.ShowBusy(prefix + std::to_string(counter) + "/" + std::to_string(recordCount),
                                      true);
                        m_ui.ProcessEvents();
                        if (m_session.InterruptRequested()) {
                            break;
                        }
                    }
                    ++counter;
                    if (addressBook.Next() == kBfEnd) {
                        break;
                    }
                }
            }
        }
        // Closed here on success; the catch closes it on a HostError.
        addressBook.Close();
    } catch (const HostError& error) {
        // A damaged address book ends the load like one that cannot be opened.
        firms.Cancel();
        addressBook.Close();
        m_ui.HideBusy();
        m_ui.ShowMessage("Nastala chyba při čtení databáze " + path + ".DAT\n" + error.what(),
                         MessageIcon::Error,
                         MessageButtons::Ok);
        return -1;
    }

    // An interrupted load returns -1 without saving, and firms keeps whatever rows were copied
    // before the break.
    if (m_session.InterruptRequested()) {
        m_ui.HideBusy();
        return -1;
    }
    // The stamp was taken before the walk, so a record changed during it is read again next time.
    SaveCache(firms, stamp);
    firms.First();
    m_ui.HideBusy();
    return 0;
}

} // namespace solvenda
