#include "host/SqliteHandles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/vfs.h>
#include <vector>

#include "host/HostError.h"
#include "platform/Encoding.h"

namespace solvenda {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// True when text is well-formed UTF-8 by the same rules RepairUtf8 keeps a sequence by (shortest
// form, no surrogates, at most U+10FFFF). Runs of ASCII, most of every host text, go eight bytes
// at a time.
bool IsValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t pos = 0;
    while (pos < size) {
        if (pos + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + pos, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        // The byte ranges of well-formed sequences: the second byte's range excludes overlong
        // forms, surrogates and code points beyond U+10FFFF.
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - pos < length || bytes[pos + 1] < low || bytes[pos + 1] > high) {
            return false;
        }
        for (size_t i = 2; i < length; ++i) {
            if ((bytes[pos + i] & 0xC0) != 0x80) {
                return false;
            }
        }
        pos += length;
    }
    return true;
}

} // namespace

void ThrowSqlite(sqlite3* db, std::string_view what, const std::filesystem::path& file)
{
    std::string message(what);
    message += " ";
    message += file.string();
    if (db != nullptr) {
        message += ": ";
        message += sqlite3_errmsg(db);
    }
    throw HostError(message);
}

bool IsNetworkFileSystemType(std::int64_t type)
{
    constexpr std::int64_t kNfs = 0x6969;
    constexpr std::int64_t kSmb = 0x517B;
    constexpr std::int64_t kCifs = 0xFF534D42;
    constexpr std::int64_t kSmb2 = 0xFE534D42;
    constexpr std::int64_t kFuse = 0x65735546;
    constexpr std::int64_t kCoda = 0x73757245;
    constexpr std::int64_t kAfs = 0x5346414F;
    constexpr std::int64_t kCeph = 0x00C36400;
    for (const std::int64_t network : {kNfs, kSmb, kCifs, kSmb2, kFuse, kCoda, kAfs, kCeph}) {
        // f_type is signed on some platforms: compare the low 32 bits.
        if ((type & 0xFFFFFFFF) == network) {
            return true;
        }
    }
    return false;
}

bool OnNetworkFileSystem(const std::filesystem::path& file)
{
    struct statfs info = {};
    if (::statfs(file.c_str(), &info) != 0) {
        return true;
    }
    return IsNetworkFileSystemType(static_cast<std::int64_t>(info.f_type));
}

SqliteDb OpenSqlite(const std::filesystem::path& file, bool readWrite, bool create)
{
    int flags = readWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (readWrite && create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    // Several handles on one table live in one process; each has its own connection.
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        ThrowSqlite(db.get(), "cannot open", file);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (!readWrite) {
        // Reading through a memory map spares a system call and a copy for every page a seek or a
        // walk touches; on a share an I/O error there would be SIGBUS rather than an error.
        if (!OnNetworkFileSystem(file)) {
            sqlite3_exec(db.get(), "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        }
        // A writer that died inside a transaction left a journal that must be played back before
        // anyone reads the file, which a read-only connection cannot do; a read-write one does it.
        constexpr const char* kProbe = "SELECT 1 FROM sqlite_schema LIMIT 1";
        if (sqlite3_exec(db.get(), kProbe, nullptr, nullptr, nullptr) == SQLITE_READONLY_ROLLBACK) {
            SqliteDb writer = OpenSqlite(file, true, false);
            sqlite3_exec(writer.get(), kProbe, nullptr, nullptr, nullptr);
        }
    }
    return db;
}

SqliteStatement
PrepareSqlite(sqlite3* db, std::string_view sql, const std::filesystem::path& file, bool persistent)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db,
                                      sql.data(),
                                      static_cast<int>(sql.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &raw,
                                      nullptr);
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK || !statement) {
        ThrowSqlite(db, "cannot read", file);
    }
    return statement;
}

void ExecSqlite(sqlite3* db, const std::string& sql, const std::filesystem::path& file)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        ThrowSqlite(db, "cannot write", file);
    }
}

std::string QuoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

void BindHostValue(sqlite3_stmt* statement, int parameter, const HostValue& value, HostFieldType type)
{
    if (value.IsNull()) {
        sqlite3_bind_null(statement, parameter);
        return;
    }
    switch (type) {
    case HostFieldType::Text: {
        const std::string text = value.AsString();
        sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    case HostFieldType::Integer:
        sqlite3_bind_int64(statement, parameter, value.AsInteger());
        return;
    case HostFieldType::Boolean:
        sqlite3_bind_int64(statement, parameter, value.AsBool() ? 1 : 0);
        return;
    case HostFieldType::Float:
    case HostFieldType::Date:
    case HostFieldType::Time:
        sqlite3_bind_double(statement, parameter, value.AsDouble());
        return;
    }
}

HostValue ColumnHostValue(sqlite3_stmt* statement, int column, HostFieldType type)
{
    // One call into the statement; the value's own getters need no further locking.
    sqlite3_value* value = sqlite3_column_value(statement, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const sqlite3_int64 integer = sqlite3_value_int64(value);
        if (type == HostFieldType::Boolean) {
            return HostValue(integer != 0);
        }
        if (type == HostFieldType::Float || type == HostFieldType::Date || type == HostFieldType::Time) {
            return HostValue(static_cast<double>(integer));
        }
        return HostValue(std::int64_t{integer});
    }
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        if (type == HostFieldType::Boolean) {
            return HostValue(number != 0.0);
        }
        return HostValue(number);
    }
    default: {
        // Outside tools write texts as they like, Windows-1250 bytes included; the program gets
        // UTF-8 whatever the file holds.
        // Nearly every text is valid already and is taken over as it is; only the others are
        // rebuilt.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int size = sqlite3_value_bytes(value);
        const std::string_view stored(text != nullptr ? text : "", static_cast<size_t>(size));
        if (IsValidUtf8(stored)) {
            return HostValue(std::string(stored));
        }
        return HostValue(RepairUtf8(stored));
    }
    }
}

HostValue EmptyFieldValue(HostFieldType type)
{
    switch (type) {
    case HostFieldType::Text:
        return HostValue(std::string());
    case HostFieldType::Integer:
        return HostValue(std::int64_t{0});
    case HostFieldType::Boolean:
        return HostValue(false);
    case HostFieldType::Float:
    case HostFieldType::Date:
    case HostFieldType::Time:
        return HostValue(0.0);
    }
    return {};
}

std::string_view DeclaredSqlType(HostFieldType type)
{
    switch (type) {
    case HostFieldType::Text:
        return "TEXT";
    case HostFieldType::Integer:
    case HostFieldType::Boolean:
        return "INTEGER";
    case HostFieldType::Float:
    case HostFieldType::Date:
    case HostFieldType::Time:
        return "REAL";
    }
    return "TEXT";
}

std::vector<std::string> SplitIndexExpression(std::string_view expression)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= expression.size()) {
        size_t end = expression.find('+', start);
        if (end == std::string_view::npos) {
            end = expression.size();
        }
        std::string_view part = expression.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == ' ') {
            part.remove_suffix(1);
        }
        fields.emplace_back(part);
        start = end + 1;
    }
    return fields;
}

} // namespace solvenda
