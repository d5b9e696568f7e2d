// The table engine of this platform: a host table NAME is the SQLite file NAME.DAT holding the
// table NAME. Records are walked by stepping one prepared statement in index order (the index
// fields, then rowid); the handle re-positions by the current record's key only after a seek, a
// change of direction or a write, using statements that each start at an index position. Reads
// go through a read-only connection, so reading never changes the file; the first write opens a
// read-write connection, and each write is one autocommit statement with a busy timeout.
// A handle standing inside a walk holds a read on the file; before writing, a handle makes every
// other handle of this process on the same file let go of its read (they re-position later), so
// handles of one process never wait for each other. A handle belongs to the thread that opened it:
// a writer on another thread never touches its statements, it only asks it to let go at its next
// move. A long walk also lets go of its read every kReadHoldMs and re-positions, so the host
// (another process, which must wait for every reader before it commits) can post while a report
// runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/HostSchema.h"
#include "host/HostTableEngine.h"
#include "host/RecordLockFile.h"
#include "host/SqliteHandles.h"

namespace solvenda {

class SqliteTableEngine final : public HostTableEngine
{
public:
    // How long a walk holds one read on the file at most, in milliseconds.
    static constexpr int kReadHoldMs = 100;

    SqliteTableEngine();
    ~SqliteTableEngine() override;

    int Open(const std::filesystem::path& file, std::string_view tableName) override;
    void Close() override;
    bool IsOpen() const override { return m_db != nullptr; }

    int SetIndex(std::string_view expression) override;
    int RecordCount() override;
    int First() override;
    int Last() override;
    int Next() override;
    int Prior() override;
    int SeekKeys(std::span<const HostValue> keys) override;
    FieldHandle Field(std::string_view field) override;
    HostValue Value(std::string_view field) override;
    HostValue Value(FieldHandle field) override;
    void SetValue(std::string_view field, const HostValue& value) override;
    int Append() override;
    int Post() override;
    int Delete() override;
    int LockRecord() override;
    int UnlockRecord() override;
    void Release() override;
    int BeginTransaction() override;
    int CommitTransaction() override;
    void RollbackTransaction() override;

    const std::string& LastError() const override { return m_lastError; }

private:
    struct Column
    {
        std::string name;
        HostFieldType type;
        bool known; // a field of the host's layout; a new record gets it empty, not null
    };

    // Which records a statement delivers: those whose first eqCount index fields equal the anchor's
    // and, by bound, whose next index field (or rowid, when eqCount covers the whole index) lies
    // beyond the anchor's, in index order or against it. FromKeys: every record from the first one
    // whose first eqCount fields are at least the anchor's (no null among them) to the end, with a
    // last column telling whether the record matches the anchor.
    enum class Bound
    {
        None,
        Greater,
        Less,
        NotNull,
        IsNull,
        FromKeys,
    };
    struct Segment
    {
        int eqCount = 0;
        Bound bound = Bound::None;
    };
    // Field names as readers spell them, to their column: readers ask for the same few names for
    // every record, so a small hash table of spellings answers them without a string hash of the
    // standard library; spellings beyond its size go to m_columnByName.
    struct NameSlot
    {
        std::string spelling;
        int column = -1;
    };

    void RequireOpen() const;
    int ColumnIndex(std::string_view field);
    sqlite3_stmt* SegmentStatement(const Segment& segment, bool forward);
    void StartSegment(const Segment& segment);
    bool StepCursor();
    std::vector<HostValue> CurrentKey();
    void QueueBeyond(const std::vector<HostValue>& key, int fromLevel, bool forward);
    bool MoveBeyond(const std::vector<HostValue>& key, std::int64_t rowid, bool forward);
    int MoveToEnd(bool forward);
    int Move(bool forward);
    sqlite3_stmt* CurrentRowStatement();
    void ResetReads();
    void AddToProjection(int column);
    void DropEdits();
    sqlite3* WriteDb();
    void ReleaseOtherHandles();
    // True when the walk should let go of its read before its next step: asked to by a writer on
    // another thread, or holding it longer than kReadHoldMs.
    bool ShouldLetGo();
    [[noreturn]] void Fail(sqlite3* db, std::string_view what) const;

    std::filesystem::path m_file;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_fileId; // device and inode while open
    std::string m_table;
    SqliteDb m_db;
    SqliteDb m_writeDb;
    std::vector<Column> m_columns;
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::array<NameSlot, 64> m_nameSlots; // a power of two
    size_t m_nameSlotsUsed = 0;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> m_columnByName;
    std::vector<int> m_indexFields; // column numbers of the index expression; empty = stored order
    // The columns the walk's statements deliver after rowid: the index fields and every field read
    // so far, so that a walk decodes what its reader reads and no more. m_resultColumn gives each
    // column's place in those statements (0 = not delivered).
    std::vector<int> m_projection;
    std::vector<int> m_resultColumn;
    std::unordered_map<int, SqliteStatement> m_segmentStatements;

    // The walk: the statement being stepped, the segments that follow it, and the anchor they start
    // from. m_onRow: the cursor stands on the current record. m_cursorValid: stepping on in
    // m_forward direction delivers the records beyond the current one.
    sqlite3_stmt* m_cursor = nullptr;
    std::deque<Segment> m_pending;
    std::vector<HostValue> m_anchor;
    std::int64_t m_anchorRowid = 0;
    bool m_forward = true;
    bool m_onRow = false;
    bool m_cursorValid = false;
    bool m_startPending = false; // positioned "on the first record" without having read it yet

    std::optional<std::int64_t> m_rowid; // the current record
    SqliteStatement m_pointStatement;    // the current record by rowid, when the cursor left it
    bool m_pointOnRow = false;

    std::vector<std::optional<HostValue>> m_edits;
    bool m_editing = false;
    bool m_appending = false;

    std::unique_ptr<RecordLockFile> m_locks;
    std::string m_lastError;

    bool m_inTransaction = false;
    std::atomic<bool> m_letGoRequested = false; // set by a writer on another thread
    std::int64_t m_readSinceMs = 0;             // when the current read began (coarse monotonic)
};

} // namespace solvenda
