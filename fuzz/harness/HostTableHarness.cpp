// Host tables are files of the host's data folder that the host, outside tools, a crash or a full
// disk may have damaged. Whatever NAME.DAT holds, opening, walking, searching, reading and writing
// it through TBFTable must end in a status result or a HostError, as every reader expects.
#include <array>

#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"

namespace solvenda::fuzz {

namespace {

constexpr int kMostSteps = 64;

// Reads every field the program knows of the current record; a field the damaged table lacks is
// the engine's HostError, which the readers catch per table.
void ReadRecord(TBFTable& table, const TableDef& def)
{
    for (const FieldDef& field : def.fields) {
        const HostValue value = table.Value(field.name);
        Check(IsUtf8(value.AsString()), "texts come out as UTF-8");
        (void)value.TryAsInteger();
        (void)value.TryAsDouble();
    }
}

void Walk(TBFTable& table, const TableDef& def, bool forward)
{
    if ((forward ? table.First() : table.Last()) != kBfOk) {
        return;
    }
    for (int step = 0; step < kMostSteps; ++step) {
        ReadRecord(table, def);
        const int status = forward ? table.Next() : table.Prior();
        Check(status == kBfOk || status == kBfEnd, "a move gives 0 or 1");
        if (status == kBfEnd) {
            return;
        }
    }
}

// The calling patterns of the readers: whole table in each index order, newest first, lookups by
// the first one and two index fields.
void Read(TBFTable& table, const TableDef& def)
{
    (void)table.RecordCount();
    Walk(table, def, true);
    for (const std::string_view index : def.indexes) {
        if (table.SetIndex(index) != kBfOk) {
            Check(!table.LastError().empty(), "a failed index names the reason");
            continue;
        }
        Walk(table, def, true);
        Walk(table, def, false);
        if (table.First() != kBfOk) {
            continue;
        }
        const std::string first(index.substr(0, index.find('+')));
        const HostValue key = table.Value(first);
        const int status = table.Seek(key);
        Check(status == kBfFound || status == kBfNotFound, "a seek gives 7 or not found");
        if (index.find('+') != std::string_view::npos) {
            const std::string_view rest = index.substr(index.find('+') + 1);
            const HostValue key2 = table.Value(rest.substr(0, rest.find('+')));
            (void)table.Seek2(key, key2);
            (void)table.Seek2(HostValue("0"), HostValue(std::int64_t{0}));
        }
        (void)table.Seek(HostValue(std::int64_t{1}));
        (void)table.Seek(HostValue("FV"));
    }
}

// The write-back's pattern and a new record, as the host INI store writes one.
void Write(TBFTable& table, const TableDef& def)
{
    if (table.First() == kBfOk && table.LockRecord() == kBfOk) {
        table.UnlockRecord();
        table.SetValue(def.fields.front().name, HostValue(std::int64_t{2}));
        (void)table.Post();
    }
    table.Append();
    for (const FieldDef& field : def.fields) {
        table.SetValue(field.name, HostValue("1"));
    }
    (void)table.Post();
    if (table.Last() == kBfOk) {
        (void)table.Delete();
    }
}

} // namespace

int FuzzHostTable(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const auto defs = HostTableDefs();
    const TableDef& def = defs[(choice & 0x7Fu) % defs.size()];
    const bool write = (choice & 0x80u) != 0;

    const std::filesystem::path folder = ScratchFolder() / "tables";
    const std::filesystem::path file = folder / (std::string(def.name) + ".DAT");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    WriteScratchFile(file, input.Rest());

    TBFTable table;
    if (table.Open(folder / def.name) != kBfOk) {
        Check(!table.LastError().empty(), "a failed open names the reason");
        return 0;
    }
    try {
        Read(table, def);
        if (write) {
            Write(table, def);
        }
    } catch (const HostError&) {
        // The engine's failure, reported by every reader as a damaged table.
    }
    table.Close();
    return 0;
}

} // namespace solvenda::fuzz
