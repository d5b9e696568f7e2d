#include "engine/SeznamFirem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <tuple>
#include <vector>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"

namespace solvenda {

namespace {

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
    const double fraction = serial - Trunc(serial);
    return std::llround(std::fabs(fraction) * static_cast<double>(kMillisecondsPerDay));
}

// The firm table's fields of one address-book record, as read during a refresh.
struct ChangedFirm
{
    DateSerial datPor = 0;
    DateSerial timPor = 0;
    std::size_t order = 0; // place in stored order
    std::array<HostValue, std::size(kFirmFields)> values;
};

using FirmFieldIndexes = std::array<int, std::size(kFirmFields)>;

FirmFieldIndexes FirmFieldIndexesOf(const MemTable& firms)
{
    FirmFieldIndexes indexes{};
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        indexes[i] = firms.FieldIndex(kFirmFields[i].name);
        if (indexes[i] < 0) {
            throw MemTableUsageError("the firm table has no field " + std::string(kFirmFields[i].name));
        }
    }
    return indexes;
}

// Edits the current row when found, else appends one, and posts the firm's values.
template <typename ValueOf>
void CopyFirmValues(MemTable& firms, const FirmFieldIndexes& indexes, bool found, ValueOf valueOf)
{
    if (found) {
        firms.Edit();
    } else {
        firms.Append();
    }
    for (std::size_t i = 0; i < std::size(kFirmFields); ++i) {
        const HostValue value = valueOf(i);
        if (kFirmFields[i].size == 0) {
            firms.Fields(indexes[i]).SetInteger(value.AsInteger());
        } else {
            firms.Fields(indexes[i]).SetString(value.AsString());
        }
    }
    firms.Post();
}

} // namespace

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
    for (int index = 0; index < firms.FieldCount(); ++index) {
        const auto& def = firms.FieldDef(index);
        const int savedIndex = saved.FieldIndex(def.name);
        if (savedIndex < 0 || saved.FieldDef(savedIndex).type != def.type) {
            return -1;
        }
    }
    firms.Cancel();
    return firms.LoadFromBytes(*bytes, path) ? -1 : 0;
}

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

void TSeznamFirem::CopyFirmRow(MemTable& firms, TBFTable& addressBook, bool found)
{
    CopyFirmValues(firms, FirmFieldIndexesOf(firms), found, [&](std::size_t i) {
        return addressBook.Value(kFirmFields[i].name);
    });
}

void TSeznamFirem::RefreshFromAddressBook(MemTable& firms,
                                          TBFTable& addressBook,
                                          DateSerial cachedDate,
                                          std::int64_t cachedTime)
{
    // No index backs the stamp in the host's file, and the program never makes one there, so the
    // records are scanned in stored order reading only the stamp; the few changed ones are read
    // whole and then applied newest first, as a walk of the stamp index from its end would.
    std::vector<ChangedFirm> changed;
    const FieldHandle datPorField = addressBook.Field(adresarf::kDatPor);
    const FieldHandle timPorField = addressBook.Field(adresarf::kTimPor);
    std::array<FieldHandle, std::size(kFirmFields)> fields{};
    bool anyChanged = false;
    std::size_t order = 0;
    for (int moved = addressBook.First(); moved == kBfOk; moved = addressBook.Next(), ++order) {
        const DateSerial datPor = addressBook.Value(datPorField).AsDouble();
        const DateSerial day = Trunc(datPor);
        if (order % 100 == 0) {
            m_ui.ProcessEvents();
            if (m_session.InterruptRequested()) {
                return;
            }
        }
        if (day < cachedDate) {
            continue;
        }
        const DateSerial timPor = addressBook.Value(timPorField).AsDouble();
        if (day == cachedDate && MillisecondOfDay(timPor) < cachedTime) {
            continue;
        }
        if (!anyChanged) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                fields[i] = addressBook.Field(kFirmFields[i].name);
            }
            anyChanged = true;
        }
        ChangedFirm firm{datPor, timPor, order, {}};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            firm.values[i] = addressBook.Value(fields[i]);
        }
        changed.push_back(std::move(firm));
    }
    std::sort(changed.begin(), changed.end(), [](const ChangedFirm& a, const ChangedFirm& b) {
        return std::tie(a.datPor, a.timPor, a.order) > std::tie(b.datPor, b.timPor, b.order);
    });

    const FirmFieldIndexes indexes = FirmFieldIndexesOf(firms);
    int counter = 0;
    for (const ChangedFirm& firm : changed) {
        const bool found = firms.Locate(adresarf::kCislo, firm.values[0].AsInteger());
        CopyFirmValues(firms, indexes, found, [&](std::size_t i) { return firm.values[i]; });
        if (counter++ % 100 == 0) {
            m_ui.ProcessEvents();
            if (m_session.InterruptRequested()) {
                return;
            }
        }
    }
}

int TSeznamFirem::LoadFirms(bool useCache, MemTable& firms)
{
    if (firms.FieldCount() == 0) {
        DefineFields(firms);
    }
    m_ui.ShowBusy("Načtení adresáře, čekejte prosím...", true);
    m_session.SetInterruptRequested(false);
    const std::string prefix = useCache ? "Prvotní načtení, operace může chvilku trvat..."
                                        : "Načtení adresáře, operace může chvilku trvat...";
    // The stamp tells later loads which address-book changes they still need: the real time, also
    // when the day reports count from is fixed.
    const DateSerial stamp = Clock::RealNow();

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
        if (addressBook.SetIndex(cacheUsable ? adresarf::kIndexDatPor : adresarf::kIndexCislo) != kBfOk ||
            (cacheUsable && addressBook.SetIndex("") != kBfOk)) {
            m_ui.HideBusy();
            m_ui.ShowMessage("Nastala chyba při nastavení indexu v " + path + ".DAT",
                             MessageIcon::Error,
                             MessageButtons::Ok);
            addressBook.Close();
            return -1;
        }
        const int recordCount = addressBook.RecordCount();
        if (recordCount >= 1) {
            int counter = 0;
            if (cacheUsable) {
                RefreshFromAddressBook(firms, addressBook, cachedDate, cachedTime);
            } else {
                addressBook.First();
                for (;;) {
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

    if (m_session.InterruptRequested()) {
        m_ui.HideBusy();
        return -1;
    }
    SaveCache(firms, stamp);
    firms.First();
    m_ui.HideBusy();
    return 0;
}

} // namespace solvenda
