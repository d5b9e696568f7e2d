// Thin owners of SQLite connections and statements for the host layer's SQLite engine and table
// writer. Every failure becomes a HostError whose message names the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "host/HostSchema.h"
#include "host/HostValue.h"

namespace solvenda {

struct SqliteCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

// True for the file-system types (statfs f_type) of network shares: NFS, SMB/CIFS, and FUSE, under
// which sshfs and other remote file systems run. A page read through a memory map of a file there
// that fails (the server gone, the share unmounted) kills the process with SIGBUS; read() gives
// an error instead.
bool IsNetworkFileSystemType(std::int64_t type);
// True when the folder of `file` lies on such a share (or when that cannot be told).
bool OnNetworkFileSystem(const std::filesystem::path& file);

// Opens a database file. Read-only opens never create or change the file; read-write opens create
// it only when create is true. Sets the busy timeout. Reads go through a memory map only on local
// file systems. Throws HostError naming the file.
SqliteDb OpenSqlite(const std::filesystem::path& file, bool readWrite, bool create);

// Prepares one statement; throws HostError naming the file and the database's message.
SqliteStatement
PrepareSqlite(sqlite3* db, std::string_view sql, const std::filesystem::path& file, bool persistent = false);

// Runs statements without results; throws HostError naming the file.
void ExecSqlite(sqlite3* db, const std::string& sql, const std::filesystem::path& file);

[[noreturn]] void ThrowSqlite(sqlite3* db, std::string_view what, const std::filesystem::path& file);

// An SQL identifier in double quotes.
std::string QuoteIdentifier(std::string_view name);

// Binds a value the way a field of that type stores it: texts as UTF-8 text, integers and booleans
// (0/1) as integers, amounts, dates and times as reals; null stays null. Throws HostConversionError
// when the value cannot be taken as the type.
void BindHostValue(sqlite3_stmt* statement, int parameter, const HostValue& value, HostFieldType type);

// The value of one result column as the field type reads it (null stays null).
HostValue ColumnHostValue(sqlite3_stmt* statement, int column, HostFieldType type);

// The value written into a field that a new record leaves unset: empty text or 0.
HostValue EmptyFieldValue(HostFieldType type);

// The SQLite column type a field of that type is declared with.
std::string_view DeclaredSqlType(HostFieldType type);

// The fields of an index expression ("Odberatel+Splatno"), blanks around names removed.
std::vector<std::string> SplitIndexExpression(std::string_view expression);

} // namespace solvenda
