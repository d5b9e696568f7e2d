// The list of all firms of the agenda's address book (ADRESARF) for the firm picker, with a cache
// that spares the full pass over a large address book. The cache is two files in the agenda
// folder: QRPSVAD.TLD, the firm table in the MemTable's own saved form, and QRPSVAD#.TLD, a
// 12-byte header (little-endian: 32-bit version 1, then the double date serial at which the load
// that wrote the snapshot began). A load with a usable cache reads back only the address-book
// records stamped (DatPor/TimPor) in or after the minute of that stamp, newest first, updating or
// adding rows; rows are never removed there, so deleted firms stay until the next full reload.
// A damaged or foreign cache simply turns into a full read; writing the cache never fails a load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "memtable/MemTable.h"
#include "platform/DateSerial.h"

namespace solvenda {

class TBFTable;

// The header file's content.
struct FirmCacheHeader
{
    int version = -1;
    DateSerial stamp = 0;
};

// Reads a header from its bytes: exactly 12 bytes, a finite stamp. Pure; never reads past `bytes`.
std::optional<FirmCacheHeader> ParseFirmCacheHeader(std::string_view bytes);
// The 12 bytes of a header.
std::string FormatFirmCacheHeader(int version, DateSerial stamp);

class TSeznamFirem
{
public:
    // Fields of the firm table, in this order: Cislo (integer), Skupina (integer), ObchNazev (50),
    // ObchUlice (30), ObchMisto (40), ObchPsc (10), ObchStat (20), ICO (10), DIC (20),
    // KodPartn (20); the texts are strings of those sizes.
    static void DefineFields(MemTable& firms);

    // The session gives AgendaFolder and the interrupt flag; ui the busy window, messages and
    // event processing. Both must outlive the object.
    TSeznamFirem(SessionContext& session, UserInterface& ui);

    // Fills `firms` (its fields are defined first when it has none) from the address book. With
    // useCache the cache is used when usable and refreshed; without, everything is read. A
    // successful load writes the cache again. 0 on success; -1 when ADRESARF could not be opened
    // or indexed (the error box has been shown) or the user interrupted (the table then keeps
    // what was read so far and the cache files stay as they were).
    int LoadFirms(bool useCache, MemTable& firms);

    static std::string_view CacheFileName() { return "QRPSVAD.TLD"; }
    static std::string_view CacheHeaderFileName() { return "QRPSVAD#.TLD"; }
    static int CacheVersion() { return 1; }

    // 0 when the header file was read (read-only) and parsed; -1 otherwise, with version -1 and
    // stamp 0.
    int ReadCacheHeader(int& version, DateSerial& stamp) const;
    // 0 when the snapshot was loaded into `firms`; -1 on any error (the table then stays as it was).
    int LoadCache(MemTable& firms) const;
    // Writes the snapshot, then (only when that succeeded) the header, each atomically. 0 when both
    // were written, -1 otherwise; never throws.
    int SaveCache(const MemTable& firms, DateSerial stamp) const;

    // Edits the current row of `firms` when found, else appends one, copies every field of the
    // firm table from the current ADRESARF record (numbers as integers, texts cut to their field
    // sizes; ObchStat too, so the picker's state column is filled) and posts. Engine errors
    // (HostError) propagate.
    static void CopyFirmRow(MemTable& firms, TBFTable& addressBook, bool found);

private:
    std::string CachePath(std::string_view fileName) const;

    SessionContext& m_session;
    UserInterface& m_ui;
};

} // namespace solvenda
