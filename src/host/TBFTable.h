// TBFTable: the program's handle on one host table. Opened by its path with or without ".DAT"
// (the file is found ignoring letter case), walked in the order of an index expression, searched
// by the first one or two parts of that index, read and written field by field, with record locks
// for writers. Status results: kBfOk (0), kBfEnd (1) when Next / Prior ran past the end (the
// current record stays the last / first), kBfFound (7) when a seek found its key, kBfNotFound
// when not (the current record stays), kBfFailed (-1) with LastError() naming the file.
// Engine failures (an unreadable file, a field the table lacks, a write that fails) are thrown as
// HostError.
//
// Calling patterns: whole table = Open, SetIndex, First, then read and Next until it gives 1.
// Lookup = Seek giving 7, then read forward while the key fields match. Update = seek, SetValue,
// Post; new record = Append, SetValue, Post. Moving away before Post drops the changes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/HostTableEngine.h"
#include "host/HostValue.h"

namespace solvenda {

// Makes the engine behind a new handle. The session holds one, so the tests can put an engine
// that fails on purpose behind every table a report or an analysis opens.
using TableEngineFactory = std::function<std::unique_ptr<HostTableEngine>()>;
// The engine of this platform (SQLite files).
TableEngineFactory SqliteEngineFactory();

class TBFTable
{
public:
    // A handle on this platform's engine (SQLite files).
    TBFTable();
    explicit TBFTable(std::unique_ptr<HostTableEngine> engine);
    explicit TBFTable(const TableEngineFactory& factory);
    ~TBFTable();
    TBFTable(const TBFTable&) = delete;
    TBFTable& operator=(const TBFTable&) = delete;

    // path: folder + table name, with or without ".DAT" (any letter case). kBfOk, or kBfFailed when
    // the file is missing, is no table file or lacks the table. The file is opened read-only; the
    // first write reopens it for writing. After Open the current record is the first one in stored
    // order.
    int Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const;
    // The table's file as found on disk (set by Open).
    const std::filesystem::path& FilePath() const { return m_file; }

    // Field names joined by "+"; records then follow those fields, then their stored order; an
    // empty expression is the stored order. kBfFailed when a field is missing. The current record
    // becomes the first one.
    int SetIndex(std::string_view expression);
    int RecordCount();
    // kBfOk on a record; kBfEnd when the table is empty.
    int First();
    int Last();
    int Next();
    int Prior();
    // The first record in index order whose first index field equals key (texts byte for byte;
    // integers and texts are converted to the field's type). kBfFound or kBfNotFound.
    int Seek(const HostValue& key);
    // The same on the first keys.size() index fields (one or two as a rule).
    int SeekKeys(std::span<const HostValue> keys);
    int Seek2(const HostValue& key1, const HostValue& key2);

    // The field of the current record (of the new one after Append); null without a current record.
    // Throws HostError for a field the table lacks.
    HostValue Value(std::string_view field);
    // A handle on the field for reading it record after record without looking its name up each
    // time; valid whatever the index and position, until Close or the next Open. Throws HostError
    // for a field the table lacks.
    FieldHandle Field(std::string_view field);
    HostValue Value(FieldHandle field);
    // Sets the field of the current record until Post. Throws HostConversionError when the value
    // does not fit the field's type, HostError when there is no current record.
    void SetValue(std::string_view field, const HostValue& value);
    int Append();
    // Stores the changed fields (or the appended record) in one statement. kBfFailed when the
    // record has meanwhile been deleted.
    int Post();
    // Deletes the current record; the next one (or the last one) becomes current.
    int Delete();
    // kBfOk when the current record is now locked by this handle, kBfFailed when another handle
    // holds it. Locks live until UnlockRecord or Close.
    int LockRecord();
    int UnlockRecord();

    // Lets go of the read the handle may hold on the file between calls, keeping the position.
    void Release();

    // A few hundred writes in one transaction (BEGIN IMMEDIATE), see HostTableEngine.
    int BeginTransaction();
    int CommitTransaction();
    void RollbackTransaction();

    const std::string& LastError() const;

private:
    std::unique_ptr<HostTableEngine> m_engine;
    std::filesystem::path m_file;
};

} // namespace solvenda
