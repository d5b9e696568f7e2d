// The table-engine interface behind TBFTable: one open host table, walked in the order of an index
// expression, searched by the first parts of that index, read and written field by field, with
// record locks. TBFTable turns the caller's path into the table's file and delegates here; the
// engine of this platform keeps host tables in SQLite files (SqliteTableEngine).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "host/HostValue.h"

namespace solvenda {

// Status results of the table operations.
inline constexpr int kBfOk = 0;
inline constexpr int kBfEnd = 1;      // Next / Prior ran past the last / first record
inline constexpr int kBfFound = 7;    // a seek found its key
inline constexpr int kBfNotFound = 4; // a seek did not find its key
inline constexpr int kBfFailed = -1;

// A field of the open table, looked up by name once (HostTableEngine::Field) and read by it for
// every record. It stays valid across SetIndex, seeks and moves, until Close or the next Open.
struct FieldHandle
{
    int column = -1;
};

class HostTableEngine
{
public:
    virtual ~HostTableEngine() = default;

    // Opens the table tableName in file. kBfOk, or kBfFailed with LastError() naming the file when
    // the file is missing, is no table file or lacks the table. Never changes the file, except that
    // it rolls back the transaction a crashed writer left unfinished, as every reader of it must.
    virtual int Open(const std::filesystem::path& file, std::string_view tableName) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The operations below throw HostError when the table is not open, and when the engine fails
    // (a file that cannot be read or written, a field that the table does not have).
    virtual int SetIndex(std::string_view expression) = 0;
    virtual int RecordCount() = 0;
    virtual int First() = 0;
    virtual int Last() = 0;
    virtual int Next() = 0;
    virtual int Prior() = 0;
    virtual int SeekKeys(std::span<const HostValue> keys) = 0;
    // The field named (letter case ignored); throws HostError when the table has no such field.
    virtual FieldHandle Field(std::string_view field) = 0;
    virtual HostValue Value(std::string_view field) = 0;
    // Throws HostError for a handle this open table did not give.
    virtual HostValue Value(FieldHandle field) = 0;
    virtual void SetValue(std::string_view field, const HostValue& value) = 0;
    virtual int Append() = 0;
    virtual int Post() = 0;
    virtual int Delete() = 0;
    virtual int LockRecord() = 0;
    virtual int UnlockRecord() = 0;
    // Ends the read the handle may still hold on the file, keeping its position.
    virtual void Release() = 0;

    // Groups the writes that follow (Post, Delete) into one transaction instead of one
    // autocommit statement each, so many small writes cost one sync of the file. Begin reserves
    // the file for this handle's writes at once (waiting up to the busy timeout for another
    // writer); kBfOk, or kBfFailed with LastError() when it could not. Until the commit, the
    // handle's reads see the file as it was committed before, and other processes wait for the
    // file's writes: keep a transaction to a few hundred writes. Commit makes them durable in one
    // step (kBfOk, or kBfFailed with LastError(), the writes then undone); Rollback drops them.
    virtual int BeginTransaction() = 0;
    virtual int CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;

    virtual const std::string& LastError() const = 0;
};

} // namespace solvenda
