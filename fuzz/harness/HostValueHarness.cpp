// Host values come from the host's tables, where the host, an outside tool or damage may have put
// anything of any storage class into any field. Converting one to the type a reader asks for must
// either give a value or fail in the documented way; the host's INI stores must give the value or
// the default, never an error, in table form as in text form.
#include <bit>
#include <cstring>

#include <sqlite3.h>

#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/HostValue.h"
#include "host/TS3IniFile.h"
#include "platform/Encoding.h"

namespace solvenda::fuzz {

namespace {

std::uint64_t Little64(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// Each As... throws HostConversionError exactly when its TryAs... gives nothing, and both agree.
template <typename T, typename As, typename TryAs>
void CheckPair(const HostValue& value, As as, TryAs tryAs, std::string_view what)
{
    const std::optional<T> tried = tryAs(value);
    try {
        const T got = as(value);
        Check(tried.has_value(), what);
        if constexpr (std::is_floating_point_v<T>) {
            Check(std::memcmp(&got, &*tried, sizeof got) == 0, what);
        } else {
            Check(got == *tried, what);
        }
    } catch (const HostConversionError&) {
        Check(!tried.has_value(), what);
    }
}

void ConvertEverything(const HostValue& value)
{
    (void)value.AsString();
    CheckPair<std::int64_t>(
        value,
        [](const HostValue& v) { return v.AsInteger(); },
        [](const HostValue& v) { return v.TryAsInteger(); },
        "AsInteger and TryAsInteger agree");
    CheckPair<int>(
        value,
        [](const HostValue& v) { return v.AsInt32(); },
        [](const HostValue& v) { return v.TryAsInt32(); },
        "AsInt32 and TryAsInt32 agree");
    CheckPair<double>(
        value,
        [](const HostValue& v) { return v.AsDouble(); },
        [](const HostValue& v) { return v.TryAsDouble(); },
        "AsDouble and TryAsDouble agree");
    CheckPair<bool>(
        value,
        [](const HostValue& v) { return v.AsBool(); },
        [](const HostValue& v) { return v.TryAsBool(); },
        "AsBool and TryAsBool agree");
    if (const auto integer = value.TryAsInteger(); integer && value.GetKind() == HostValue::Kind::Text) {
        Check(HostValue(*integer).AsString() == std::to_string(*integer), "an integer reads as its digits");
    }
}

// Every read of a host INI store, which must fall back to the default and never throw.
void ReadStore(const TS3IniFile& store)
{
    (void)store.ReadString("Global", "K", "default");
    (void)store.ReadInteger("Global", "K", -7);
    (void)store.ReadBool("Global", "K", true);
    (void)store.ReadFloat("Global", "K", -7.5);
    (void)store.ReadDate("Global", "K", -7);
    (void)store.ReadDateTime("Global", "K", -7.5);
    (void)store.ReadTime("Global", "K", 0.25);
}

struct Stores
{
    std::filesystem::path tableFolder;
    std::filesystem::path textFolder;
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
};

// A year folder with ROK.DAT holding the one key Global/K, and one with only ROK.INI.
Stores& TheStores()
{
    static Stores* stores = [] {
        auto* s = new Stores;
        s->tableFolder = ScratchFolder() / "table";
        s->textFolder = ScratchFolder() / "text";
        std::filesystem::create_directories(s->tableFolder);
        std::filesystem::create_directories(s->textFolder);
        {
            HostTableWriter writer(s->tableFolder, IniStoreTableDef("ROK"));
            writer.Add(
                {{inistore::kSection1, "Global"}, {inistore::kVariable, "K"}, {inistore::kValue, "1"}});
            writer.Commit();
        }
        const std::string file = (s->tableFolder / "ROK.DAT").string();
        Check(sqlite3_open_v2(file.c_str(), &s->db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
              "cannot open the store table");
        sqlite3_exec(s->db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        Check(sqlite3_prepare_v2(s->db, "UPDATE ROK SET Value = ?1", -1, &s->update, nullptr) == SQLITE_OK,
              "cannot prepare the store update");
        return s;
    }();
    return *stores;
}

} // namespace

int FuzzHostValue(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t kind = input.Byte();
    const std::string_view payload = input.Rest();

    HostValue value;
    switch (kind % 5) {
    case 0:
        value = HostValue(std::string(payload));
        break;
    case 1:
        value = HostValue(static_cast<std::int64_t>(Little64(payload)));
        break;
    case 2:
        value = HostValue(std::bit_cast<double>(Little64(payload)));
        break;
    case 3:
        value = HostValue(!payload.empty() && payload[0] != 0);
        break;
    default:
        break;
    }
    ConvertEverything(value);

    // The same bytes stored in the Value field of a store table, in the storage class `kind` picks.
    Stores& stores = TheStores();
    sqlite3_reset(stores.update);
    switch ((kind >> 3) % 5) {
    case 0:
        sqlite3_bind_text64(stores.update, 1, payload.data(), payload.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case 1:
        sqlite3_bind_int64(stores.update, 1, static_cast<sqlite3_int64>(Little64(payload)));
        break;
    case 2:
        sqlite3_bind_double(stores.update, 1, std::bit_cast<double>(Little64(payload)));
        break;
    case 3:
        sqlite3_bind_blob64(stores.update, 1, payload.data(), payload.size(), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(stores.update, 1);
        break;
    }
    Check(sqlite3_step(stores.update) == SQLITE_DONE, "cannot update the store table");
    ReadStore(TS3IniFile(stores.tableFolder / "ROK.INI"));

    // And as the text of the key in a plain ROK.INI.
    WriteScratchFile(stores.textFolder / "ROK.INI", "[Global]\r\nK=" + std::string(payload) + "\r\n");
    ReadStore(TS3IniFile(stores.textFolder / "ROK.INI"));
    return 0;
}

} // namespace solvenda::fuzz
