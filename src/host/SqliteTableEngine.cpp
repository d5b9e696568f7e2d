/*
 * Reads and writes one SQLite table as a host table with a current record, an active index and a
 * walk in that index's order. A read-only connection walks through cached prepared segment
 * statements, each selecting the rows beyond an anchor key at one level; a queue of segments,
 * stepped in turn, carries the order on where each one ends. Field reads come from the walk's
 * projected columns or from a by-rowid point statement. Writes are buffered in m_edits until Post
 * and run on a separate read-write connection. A process-wide registry of the handles on each file
 * lets a writer ask the others to end their reads.
 */
#include "host/SqliteTableEngine.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <time.h>

#include <climits>

#include "host/HostError.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"

namespace solvenda {

namespace {

// The value exactly as stored, so that a key taken from a record compares with the other records
// the way the index orders them.
HostValue StoredValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return HostValue(std::int64_t{sqlite3_column_int64(statement, column)});
    case SQLITE_FLOAT:
        return HostValue(sqlite3_column_double(statement, column));
    // Texts are taken byte for byte, with no UTF-8 repair, unlike ColumnHostValue.
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return HostValue(std::string(text != nullptr ? text : "",
                                     static_cast<size_t>(sqlite3_column_bytes(statement, column))));
    }
    }
}

// Binds by the value's own kind rather than a field type, so a key read by StoredValue goes back
// to SQLite unchanged; booleans go in as 1 or 0.
void BindStored(sqlite3_stmt* statement, int parameter, const HostValue& value)
{
    switch (value.GetKind()) {
    case HostValue::Kind::Null:
        sqlite3_bind_null(statement, parameter);
        return;
    case HostValue::Kind::Text: {
        const std::string text = value.AsString();
        sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    case HostValue::Kind::Integer:
    case HostValue::Kind::Boolean:
        sqlite3_bind_int64(statement,
                           parameter,
                           value.GetKind() == HostValue::Kind::Boolean ? value.AsBool() : value.AsInteger());
        return;
    case HostValue::Kind::Float:
        sqlite3_bind_double(statement, parameter, value.AsDouble());
        return;
    }
}

// A seek key in the form the field stores, so that "12" finds the integer 12 and 12 the text "12";
// a key that does not convert is compared as it is (and finds nothing of another kind).
HostValue KeyForField(const HostValue& key, HostFieldType type)
{
    // A null key stays null; the segment statements match it with IS.
    if (key.IsNull()) {
        return key;
    }
    switch (type) {
    case HostFieldType::Text:
        return HostValue(key.AsString());
    case HostFieldType::Integer:
        if (auto value = key.TryAsInteger()) {
            return HostValue(*value);
        }
        return key;
    case HostFieldType::Boolean:
        if (auto value = key.TryAsBool()) {
            return HostValue(std::int64_t{*value ? 1 : 0});
        }
        return key;
    case HostFieldType::Float:
    case HostFieldType::Date:
    case HostFieldType::Time:
        if (auto value = key.TryAsDouble()) {
            return HostValue(*value);
        }
        return key;
    }
    return key;
}

// The value a field keeps after a write: converted to the field's type now, so that a wrong value
// fails where it is written, not at Post.
HostValue ValueForField(const HostValue& value, HostFieldType type)
{
    if (value.IsNull()) {
        return value;
    }
    switch (type) {
    case HostFieldType::Text:
        return HostValue(value.AsString());
    case HostFieldType::Integer:
        // AsInteger and the other As... calls throw HostConversionError; SetValue adds the field
        // and file to the message.
        return HostValue(value.AsInteger());
    case HostFieldType::Boolean:
        return HostValue(value.AsBool());
    case HostFieldType::Float:
    case HostFieldType::Date:
    case HostFieldType::Time:
        return HostValue(value.AsDouble());
    }
    return value;
}

// The open handles of this process by the file they are on, with the thread each belongs to.
using FileId = std::pair<std::uint64_t, std::uint64_t>;
// Added by a successful Open and removed by Close, which the destructor calls.
struct OpenHandle
{
    SqliteTableEngine* engine;
    std::thread::id thread;
};
std::mutex g_openHandlesMutex;
// Keyed by device and inode, so two paths to the same file find each other here.
std::multimap<FileId, OpenHandle> g_openHandles;

// A monotonic clock in milliseconds that costs next to nothing per call (a few milliseconds coarse).
std::int64_t CoarseMilliseconds()
{
    // E.g. tv_sec 12 and tv_nsec 345678901 give 12345.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::optional<FileId> IdentifyFile(const std::filesystem::path& file)
{
    struct stat info = {};
    // A file that cannot be stat'ed gets no id; its handle stays out of the registry, neither
    // asking nor asked to let go.
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

HostFieldType TypeFromDeclaration(std::string declared)
{
    // Substring rules: "BIGINT" reads as Integer, "DOUBLE PRECISION" as Float, "VARCHAR(20)" or an
    // empty declaration as Text.
    declared = UpperCaseCz(declared);
    if (declared.find("INT") != std::string::npos) {
        return HostFieldType::Integer;
    }
    if (declared.find("REAL") != std::string::npos || declared.find("FLOA") != std::string::npos ||
        declared.find("DOUB") != std::string::npos) {
        return HostFieldType::Float;
    }
    return HostFieldType::Text;
}

} // namespace

SqliteTableEngine::SqliteTableEngine() = default;

SqliteTableEngine::~SqliteTableEngine()
{
    Close();
}

void SqliteTableEngine::Fail(sqlite3* db, std::string_view what) const
{
    ThrowSqlite(db, what, m_file);
}

void SqliteTableEngine::RequireOpen() const
{
    if (!m_db) {
        throw HostError("the table " + m_file.string() + " is not open");
    }
}

int SqliteTableEngine::Open(const std::filesystem::path& file, std::string_view tableName)
{
    // Reopening first drops the previous table, with its open transaction and record locks.
    Close();
    m_file = file;
    try {
        if (!FileExists(file)) {
            m_lastError = "cannot open " + file.string() + ": no such file";
            return kBfFailed;
        }
        // Read-only, so opening never changes the file; writes get their own connection in
        // WriteDb.
        SqliteDb db = OpenSqlite(file, false, false);
        SqliteStatement name =
            PrepareSqlite(db.get(),
                          "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                          file);
        sqlite3_bind_text64(name.get(), 1, tableName.data(), tableName.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        const int rc = sqlite3_step(name.get());
        if (rc == SQLITE_DONE) {
            m_lastError = "cannot open " + file.string() + ": it holds no table " + std::string(tableName);
            return kBfFailed;
        }
        if (rc != SQLITE_ROW) {
            ThrowSqlite(db.get(), "cannot open", file);
        }
        // The name as stored, so later SQL uses its exact spelling whatever case tableName had.
        std::string table = reinterpret_cast<const char*>(sqlite3_column_text(name.get(), 0));

        SqliteStatement info = PrepareSqlite(db.get(), "SELECT name, type FROM pragma_table_info(?1)", file);
        sqlite3_bind_text64(info.get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        const TableDef* def = FindHostTableDef(table);
        std::vector<Column> columns;
        int step = 0;
        while ((step = sqlite3_step(info.get())) == SQLITE_ROW) {
            std::string column = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0));
            const auto* declared = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const FieldDef* field = def != nullptr ? def->FindField(column) : nullptr;
            // The host's table definition wins over the declared SQLite type; only columns the
            // definition lacks fall back to the declaration.
            const HostFieldType type =
                field != nullptr ? field->type : TypeFromDeclaration(declared ? declared : "");
            // known is true for every column when the host has no definition of the table; Post
            // fills the known columns of a new record.
            columns.push_back(Column{std::move(column), type, def == nullptr || field != nullptr});
        }
        if (step != SQLITE_DONE) {
            ThrowSqlite(db.get(), "cannot open", file);
        }
        // Records are addressed by rowid; a table without one is not a host table.
        PrepareSqlite(db.get(), "SELECT rowid FROM " + QuoteIdentifier(table) + " LIMIT 0", file);

        // The connection is kept only after every check passed; an earlier throw closes db
        // together with its statements.
        m_db = std::move(db);
        m_fileId = IdentifyFile(file);
        if (m_fileId) {
            const std::lock_guard lock(g_openHandlesMutex);
            g_openHandles.emplace(*m_fileId, OpenHandle{this, std::this_thread::get_id()});
        }
        m_table = std::move(table);
        m_columns = std::move(columns);
        // 0 marks a column as not yet projected; projected columns number from 1, after rowid.
        m_resultColumn.assign(m_columns.size(), 0);
        // The walk is placed on the first record only when something first needs it.
        m_startPending = true;
        return kBfOk;
    } catch (const HostError& error) {
        m_lastError = error.what();
        Close();
        return kBfFailed;
    }
}

void SqliteTableEngine::Close()
{
    // What an open transaction wrote and was not committed is dropped, as a crash would.
    RollbackTransaction();
    // Unregisters only this engine's entry; other handles on the same file stay listed.
    if (m_fileId) {
        const std::lock_guard lock(g_openHandlesMutex);
        auto [first, last] = g_openHandles.equal_range(*m_fileId);
        for (auto it = first; it != last; ++it) {
            if (it->second.engine == this) {
                g_openHandles.erase(it);
                break;
            }
        }
        m_fileId.reset();
    }
    ResetReads();
    // Statements are finalized before the connections they belong to are closed.
    m_segmentStatements.clear();
    m_pointStatement.reset();
    m_writeDb.reset();
    m_db.reset();
    // Destroying the lock file closes its descriptor, which releases every record lock this handle
    // held.
    m_locks.reset();
    m_columns.clear();
    m_nameSlots = {};
    m_nameSlotsUsed = 0;
    m_columnByName.clear();
    m_indexFields.clear();
    m_projection.clear();
    m_resultColumn.clear();
    m_anchor.clear();
    m_rowid.reset();
    m_startPending = false;
    m_editing = false;
    m_appending = false;
    m_edits.clear();
}

int SqliteTableEngine::ColumnIndex(std::string_view field)
{
    // A few bytes tell the host's field names apart well enough; equal hashes only add a probe.
    const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(field[i])); };
    const size_t size = field.size();
    // E.g. "Cena" (4 bytes, C=67, n=110, a=97): 124 + 8777 + 770 + 1649 + 6270 = 17590.
    const size_t hash = size == 0 ? 0
                                  : size * 31 + byte(0) * 131 + byte(size / 2) * 7 + byte(size - 1) * 17 +
                                        byte(size > 1 ? size - 2 : 0) * 57;
    // Open addressing over a table kept at most three quarters full, so every probe ends.
    const size_t mask = m_nameSlots.size() - 1;
    size_t at = hash & mask;
    // A slot with column < 0 is empty; spellings compare exactly, so each spelling a caller uses
    // takes its own slot.
    while (m_nameSlots[at].column >= 0) {
        if (m_nameSlots[at].spelling == field) {
            return m_nameSlots[at].column;
        }
        at = (at + 1) & mask;
    }
    int column = -1;
    // Spellings that came when the slot table was too full were kept in this map instead.
    if (auto found = m_columnByName.find(field); found != m_columnByName.end()) {
        return found->second;
    }
    // The first column SameTextCz matches wins.
    for (size_t i = 0; i < m_columns.size() && column < 0; ++i) {
        if (SameTextCz(m_columns[i].name, field)) {
            column = static_cast<int>(i);
        }
    }
    if (column < 0) {
        throw HostError("no field " + std::string(field) + " in " + m_file.string());
    }
    // The probe loop stopped on an empty slot at `at`; the new spelling takes it while under three
    // quarters are used, otherwise the map keeps it.
    if (m_nameSlotsUsed < m_nameSlots.size() * 3 / 4) {
        m_nameSlots[at] = NameSlot{std::string(field), column};
        ++m_nameSlotsUsed;
    } else {
        m_columnByName.emplace(std::string(field), column);
    }
    return column;
}

int SqliteTableEngine::SetIndex(std::string_view expression)
{
    RequireOpen();
    DropEdits();
    std::vector<int> fields;
    const auto names = SplitIndexExpression(expression);
    // An empty expression splits into one empty name and selects stored rowid order with no index
    // fields; "Odberatel+Splatno" gives two fields.
    const bool storedOrder = names.size() == 1 && names[0].empty();
    if (!storedOrder) {
        for (const auto& name : names) {
            const auto column = std::find_if(m_columns.begin(), m_columns.end(), [&](const Column& c) {
                return SameTextCz(c.name, name);
            });
            // A blank part, as in "A++B", fails like an unknown field; the index in place then
            // stays as it was.
            if (name.empty() || column == m_columns.end()) {
                m_lastError = "cannot set the index " + std::string(expression) + " of " + m_file.string() +
                              ": no field " + name;
                return kBfFailed;
            }
            fields.push_back(static_cast<int>(column - m_columns.begin()));
        }
    }
    ResetReads();
    // Cached statements were built for the old field list and order.
    m_segmentStatements.clear();
    m_indexFields = std::move(fields);
    // Index fields are always projected, so CurrentKey can read them from the walk's own row.
    for (const int field : m_indexFields) {
        AddToProjection(field);
    }
    m_rowid.reset();
    // The next read lands on the first record in the new order.
    m_startPending = true;
    return kBfOk;
}

int SqliteTableEngine::RecordCount()
{
    RequireOpen();
    SqliteStatement count =
        PrepareSqlite(m_db.get(), "SELECT count(*) FROM " + QuoteIdentifier(m_table), m_file);
    if (sqlite3_step(count.get()) != SQLITE_ROW) {
        Fail(m_db.get(), "cannot read");
    }
    // Counts above INT_MAX are clamped to INT_MAX.
    return static_cast<int>(std::min<sqlite3_int64>(sqlite3_column_int64(count.get(), 0), INT_MAX));
}

sqlite3_stmt* SqliteTableEngine::SegmentStatement(const Segment& segment, bool forward)
{
    // E.g. eqCount 1, forward: (8 + bound) * 2 + 1; keys stay distinct while every bound value is
    // below 8.
    const int key = (segment.eqCount * 8 + static_cast<int>(segment.bound)) * 2 + (forward ? 1 : 0);
    auto& statement = m_segmentStatements[key];
    if (!statement) {
        const int fieldCount = static_cast<int>(m_indexFields.size());
        const auto fieldName = [&](int i) { return QuoteIdentifier(m_columns[m_indexFields[i]].name); };
        std::string sql = "SELECT rowid";
        for (const int column : m_projection) {
            sql += ", " + QuoteIdentifier(m_columns[column].name);
        }
        // One statement serves a seek: it starts at the first row not below the keys and walks to
        // the end of the table.
        if (segment.bound == Bound::FromKeys) {
            std::string matches;
            std::string fields;
            std::string keys;
            for (int i = 0; i < segment.eqCount; ++i) {
                const std::string parameter = "?" + std::to_string(i + 1);
                matches += (i > 0 ? " AND " : "") + fieldName(i) + " IS " + parameter;
                fields += (i > 0 ? ", " : "") + fieldName(i);
                keys += (i > 0 ? ", " : "") + parameter;
            }
            // E.g. two keys: SELECT rowid, …, ("Odberatel" IS ?1 AND "Splatno" IS ?2) FROM t WHERE
            // ("Odberatel", "Splatno") >= (?1, ?2); the extra last column tells SeekKeys whether
            // the first row matches exactly.
            sql += ", (" + matches + ") FROM " + QuoteIdentifier(m_table) + " WHERE (" + fields + ") >= (" +
                   keys + ")";
        } else {
            sql += " FROM " + QuoteIdentifier(m_table) + " WHERE 1";
        }
        int parameter = 1;
        // Every other bound fixes the first eqCount index fields to the anchor's values.
        for (int i = 0; i < segment.eqCount && segment.bound != Bound::FromKeys; ++i) {
            sql += " AND " + fieldName(i) + " IS ?" + std::to_string(parameter++);
        }
        // At full key depth the bound falls on rowid, which breaks ties between equal keys.
        const std::string target = segment.eqCount < fieldCount ? fieldName(segment.eqCount) : "rowid";
        switch (segment.bound) {
        case Bound::None:
        case Bound::FromKeys:
            break;
        case Bound::Greater:
            // E.g. fields Odberatel, Splatno, eqCount 1: WHERE 1 AND "Odberatel" IS ?1 AND
            // "Splatno" > ?2 ORDER BY "Odberatel" ASC, "Splatno" ASC, rowid ASC.
            sql += " AND " + target + " > ?" + std::to_string(parameter);
            break;
        case Bound::Less:
            sql += " AND " + target + " < ?" + std::to_string(parameter);
            break;
        case Bound::NotNull:
            sql += " AND " + target + " IS NOT NULL";
            break;
        case Bound::IsNull:
            sql += " AND " + target + " IS NULL";
            break;
        }
        const char* direction = forward ? " ASC" : " DESC";
        sql += " ORDER BY ";
        // Ordering by every index field and then rowid makes the order total, so each segment
        // continues exactly where the one before it ended.
        for (int i = 0; i < fieldCount; ++i) {
            sql += fieldName(i) + direction + ", ";
        }
        sql += std::string("rowid") + direction;
        // Persistent, since these statements are reused across many moves until the index or
        // projection changes.
        statement = PrepareSqlite(m_db.get(), sql, m_file, true);
    }
    return statement.get();
}

void SqliteTableEngine::StartSegment(const Segment& segment)
{
    sqlite3_stmt* statement = SegmentStatement(segment, m_forward);
    // Reset before rebinding; parameters are numbered as in SegmentStatement: the equal fields
    // first, then the bound.
    sqlite3_reset(statement);
    int parameter = 1;
    for (int i = 0; i < segment.eqCount; ++i) {
        BindStored(statement, parameter++, m_anchor[i]);
    }
    if (segment.bound == Bound::Greater || segment.bound == Bound::Less) {
        if (segment.eqCount < static_cast<int>(m_indexFields.size())) {
            BindStored(statement, parameter, m_anchor[segment.eqCount]);
        } else {
            // At full depth the bound value is the anchor's rowid.
            sqlite3_bind_int64(statement, parameter, m_anchorRowid);
        }
    }
    m_cursor = statement;
}

bool SqliteTableEngine::StepCursor()
{
    // Stepping moves the cursor off the current record whatever comes of it.
    m_onRow = false;
    // Steps the current segment; when it is exhausted, starts the next queued one until a row
    // turns up or the queue is empty.
    while (true) {
        if (m_cursor != nullptr) {
            const int rc = sqlite3_step(m_cursor);
            if (rc == SQLITE_ROW) {
                m_rowid = sqlite3_column_int64(m_cursor, 0);
                m_onRow = true;
                m_cursorValid = true;
                m_pointOnRow = false;
                return true;
            }
            if (rc != SQLITE_DONE) {
                m_cursorValid = false;
                Fail(m_db.get(), "cannot read");
            }
            // A finished statement is reset at once so it no longer holds a read on the file.
            sqlite3_reset(m_cursor);
            m_cursor = nullptr;
        }
        if (m_pending.empty()) {
            m_cursorValid = false;
            return false;
        }
        const Segment segment = m_pending.front();
        m_pending.pop_front();
        StartSegment(segment);
    }
}

void SqliteTableEngine::QueueBeyond(const std::vector<HostValue>& key, int fromLevel, bool forward)
{
    const int fieldCount = static_cast<int>(m_indexFields.size());
    // E.g. fields (A, B), key (a, b), forward: {2, Greater} gives same a, b with a higher rowid,
    // {1, Greater} same a with B above b, {0, Greater} A above a.
    for (int level = fromLevel; level >= 0; --level) {
        if (level == fieldCount) {
            m_pending.push_back({level, forward ? Bound::Greater : Bound::Less});
        } else if (forward) {
            // Null sorts before every value.
            m_pending.push_back({level, key[level].IsNull() ? Bound::NotNull : Bound::Greater});
        } else if (!key[level].IsNull()) {
            // Backward, the smaller values come first and then the nulls, which sort below every
            // value; with a null key nothing lies below it at this level, so nothing is queued.
            m_pending.push_back({level, Bound::Less});
            m_pending.push_back({level, Bound::IsNull});
        }
    }
}

bool SqliteTableEngine::MoveBeyond(const std::vector<HostValue>& key, std::int64_t rowid, bool forward)
{
    // Re-positions from a key and rowid that need not still exist in the table, as after Delete.
    ResetReads();
    m_anchor = key;
    m_anchorRowid = rowid;
    m_forward = forward;
    QueueBeyond(key, static_cast<int>(m_indexFields.size()), forward);
    return StepCursor();
}

std::vector<HostValue> SqliteTableEngine::CurrentKey()
{
    sqlite3_stmt* row = CurrentRowStatement();
    std::vector<HostValue> key;
    key.reserve(m_indexFields.size());
    for (const int field : m_indexFields) {
        // On the walk's row the key fields are projected columns; on the point statement, whose
        // columns are rowid and then every column, a field sits at field + 1.
        key.push_back(StoredValue(row, m_onRow ? m_resultColumn[field] : field + 1));
    }
    return key;
}

int SqliteTableEngine::MoveToEnd(bool forward)
{
    DropEdits();
    ResetReads();
    m_startPending = false;
    m_anchor.clear();
    m_forward = forward;
    // A single segment with no equal fields and no bound selects the whole table in index order.
    m_pending.push_back({0, Bound::None});
    if (StepCursor()) {
        return kBfOk;
    }
    // An empty table leaves no current record.
    m_rowid.reset();
    return kBfEnd;
}

int SqliteTableEngine::First()
{
    RequireOpen();
    return MoveToEnd(true);
}

int SqliteTableEngine::Last()
{
    RequireOpen();
    return MoveToEnd(false);
}

int SqliteTableEngine::Move(bool forward)
{
    RequireOpen();
    DropEdits();
    // A walk never started first lands on the first record, then moves from it.
    if (m_startPending && MoveToEnd(true) != kBfOk) {
        return kBfEnd;
    }
    if (!m_rowid) {
        return kBfEnd;
    }
    // Fast path: the live cursor in the same direction simply steps on unless the read has been
    // held too long or was asked to let go.
    if (m_cursor != nullptr && m_cursorValid && m_forward == forward && !ShouldLetGo()) {
        return StepCursor() ? kBfOk : kBfEnd;
    }
    const std::int64_t rowid = *m_rowid;
    // Otherwise the walk is rebuilt from the current record's key, which covers a change of
    // direction and an ended cursor.
    return MoveBeyond(CurrentKey(), rowid, forward) ? kBfOk : kBfEnd;
}

int SqliteTableEngine::Next()
{
    return Move(true);
}

int SqliteTableEngine::Prior()
{
    return Move(false);
}

int SqliteTableEngine::SeekKeys(std::span<const HostValue> keys)
{
    RequireOpen();
    DropEdits();
    const int fieldCount = static_cast<int>(m_indexFields.size());
    if (fieldCount == 0) {
        throw HostError("no index is set for a seek in " + m_file.string());
    }
    if (keys.empty() || static_cast<int>(keys.size()) > fieldCount) {
        throw HostError("a seek in " + m_file.string() + " with " + std::to_string(keys.size()) +
                        " keys on an index of " + std::to_string(fieldCount) + " fields");
    }
    std::vector<HostValue> anchor;
    anchor.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Each key is converted to its field's stored form, so "12" seeks an integer field as 12.
        anchor.push_back(KeyForField(keys[i], m_columns[m_indexFields[i]].type));
    }
    // Without a null key one statement finds the first match and walks on from it to the end; a
    // null key, which sorts before every value, takes the statements of a re-positioning.
    const bool anyNull =
        std::any_of(anchor.begin(), anchor.end(), [](const HostValue& k) { return k.IsNull(); });
    const Segment matches{static_cast<int>(keys.size()), anyNull ? Bound::None : Bound::FromKeys};
    sqlite3_stmt* statement = SegmentStatement(matches, true);
    // Resetting the statement below would destroy the walk's position, so the walk lets go of it
    // first.
    if (statement == m_cursor) {
        m_cursor = nullptr;
        m_onRow = false;
        m_cursorValid = false;
    }
    sqlite3_reset(statement);
    for (size_t i = 0; i < anchor.size(); ++i) {
        BindStored(statement, static_cast<int>(i + 1), anchor[i]);
    }
    const int rc = sqlite3_step(statement);
    const bool found =
        rc == SQLITE_ROW &&
        (anyNull || sqlite3_column_int(statement, static_cast<int>(m_projection.size()) + 1) != 0);
    if (!found) {
        sqlite3_reset(statement);
        // Only errors throw; a key beyond the last record is simply not found.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Fail(m_db.get(), "cannot read");
        }
        // A miss leaves the current record as it was.
        return kBfNotFound;
    }
    ResetReads();
    m_startPending = false;
    // The seek's statement becomes the walk's cursor and carries on from the match through the
    // rest of the table.
    m_cursor = statement;
    m_anchor = std::move(anchor);
    m_forward = true;
    if (anyNull) {
        // With a null key the statement yields only exact matches; the queued segments continue
        // past them.
        QueueBeyond(m_anchor, matches.eqCount - 1, true);
    }
    m_rowid = sqlite3_column_int64(statement, 0);
    m_onRow = true;
    m_cursorValid = true;
    return kBfFound;
}

sqlite3_stmt* SqliteTableEngine::CurrentRowStatement()
{
    if (m_startPending) {
        MoveToEnd(true);
    }
    // The walk's cursor already holds the current row.
    if (m_onRow) {
        return m_cursor;
    }
    if (!m_rowid) {
        return nullptr;
    }
    if (!m_pointStatement) {
        m_pointStatement =
            PrepareSqlite(m_db.get(),
                          "SELECT rowid, * FROM " + QuoteIdentifier(m_table) + " WHERE rowid = ?1",
                          m_file,
                          true);
    }
    sqlite3_stmt* point = m_pointStatement.get();
    // The point statement stays stepped while the record is unchanged; StepCursor and ResetReads
    // clear m_pointOnRow.
    if (!m_pointOnRow) {
        sqlite3_reset(point);
        sqlite3_bind_int64(point, 1, *m_rowid);
        const int rc = sqlite3_step(point);
        // The record was deleted since it became current, through another handle or process.
        if (rc == SQLITE_DONE) {
            sqlite3_reset(point);
            throw HostError("the current record of " + m_file.string() + " no longer exists");
        }
        if (rc != SQLITE_ROW) {
            sqlite3_reset(point);
            Fail(m_db.get(), "cannot read");
        }
        m_pointOnRow = true;
    }
    return point;
}

FieldHandle SqliteTableEngine::Field(std::string_view field)
{
    RequireOpen();
    return FieldHandle{ColumnIndex(field)};
}

HostValue SqliteTableEngine::Value(std::string_view field)
{
    RequireOpen();
    return Value(FieldHandle{ColumnIndex(field)});
}

HostValue SqliteTableEngine::Value(FieldHandle field)
{
    RequireOpen();
    const int column = field.column;
    // A handle from another table, or one whose index lies beyond this table's columns, is
    // refused.
    if (column < 0 || static_cast<size_t>(column) >= m_columns.size()) {
        throw HostError("a field handle that does not belong to " + m_file.string());
    }
    const HostFieldType type = m_columns[column].type;
    // Pending writes are read back before the stored values; an appended record's unset fields
    // read as empty, not null.
    if (m_editing || m_appending) {
        if (m_edits[column]) {
            return *m_edits[column];
        }
        if (m_appending) {
            return EmptyFieldValue(type);
        }
    }
    // Adding the column resets the walk, so this read falls through to the point statement.
    if (m_resultColumn[column] == 0) {
        // A field read for the first time joins the walk's statements from the next move on.
        AddToProjection(column);
    } else if (m_onRow) {
        return ColumnHostValue(m_cursor, m_resultColumn[column], type);
    }
    sqlite3_stmt* row = CurrentRowStatement();
    if (row == nullptr) {
        return {};
    }
    // The point statement's columns are rowid followed by every column in table order, hence
    // column + 1.
    return ColumnHostValue(row, m_onRow ? m_resultColumn[column] : column + 1, type);
}

void SqliteTableEngine::SetValue(std::string_view field, const HostValue& value)
{
    RequireOpen();
    const int column = ColumnIndex(field);
    // Editing an existing record needs a current one; an append has no rowid until Post.
    if (!m_appending) {
        if (m_startPending) {
            MoveToEnd(true);
        }
        if (!m_rowid) {
            throw HostError("no current record in " + m_file.string() + " to write " + std::string(field) +
                            " into");
        }
    }
    HostValue stored;
    try {
        stored = ValueForField(value, m_columns[column].type);
    } catch (const HostConversionError& error) {
        throw HostConversionError(std::string(error.what()) + " for the field " + m_columns[column].name +
                                  " of " + m_file.string());
    }
    // The first write starts an edit buffer with one slot per column, nullopt meaning unchanged.
    if (!m_editing && !m_appending) {
        m_edits.assign(m_columns.size(), std::nullopt);
        m_editing = true;
    }
    m_edits[column] = std::move(stored);
}

int SqliteTableEngine::Append()
{
    RequireOpen();
    DropEdits();
    // Any unposted edit or append is discarded and replaced by an empty new record.
    m_edits.assign(m_columns.size(), std::nullopt);
    m_appending = true;
    return kBfOk;
}

int SqliteTableEngine::Post()
{
    RequireOpen();
    // Nothing pending counts as posted.
    if (!m_editing && !m_appending) {
        return kBfOk;
    }
    std::string sql;
    std::vector<int> columns;
    if (m_appending) {
        // A new record has every field of the host's layout: unset ones empty, never null. Columns
        // the host does not know keep their own default.
        std::string values;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // E.g. known column A unset and unknown column X unedited: INSERT INTO t ("A") VALUES
            // (?) binds A's empty value, and X gets its column default.
            if (m_edits[i] || m_columns[i].known) {
                sql += (columns.empty() ? "" : ", ") + QuoteIdentifier(m_columns[i].name);
                values += columns.empty() ? "?" : ", ?";
                columns.push_back(static_cast<int>(i));
            }
        }
        sql = "INSERT INTO " + QuoteIdentifier(m_table) + " (" + sql + ") VALUES (" + values + ")";
    } else {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_edits[i]) {
                sql += (columns.empty() ? "" : ", ") + QuoteIdentifier(m_columns[i].name) + " = ?";
                columns.push_back(static_cast<int>(i));
            }
        }
        // Only the edited columns are set.
        sql = "UPDATE " + QuoteIdentifier(m_table) + " SET " + sql + " WHERE rowid = ?";
    }
    // The walk's read is ended before writing, so it does not hold up this handle's own commit.
    ResetReads();
    sqlite3* db = WriteDb();
    SqliteStatement statement = PrepareSqlite(db, sql, m_file);
    int parameter = 1;
    for (const int column : columns) {
        BindHostValue(statement.get(),
                      parameter++,
                      m_edits[column] ? *m_edits[column] : EmptyFieldValue(m_columns[column].type),
                      m_columns[column].type);
    }
    // The rowid parameter comes last, after every SET value.
    if (m_editing) {
        sqlite3_bind_int64(statement.get(), parameter, *m_rowid);
    }
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        Fail(db, "cannot write");
    }
    if (m_appending) {
        // The new record becomes the current one.
        m_rowid = sqlite3_last_insert_rowid(db);
    } else if (sqlite3_changes(db) == 0) {
        DropEdits();
        m_lastError = "the current record of " + m_file.string() + " no longer exists";
        return kBfFailed;
    }
    m_startPending = false;
    DropEdits();
    return kBfOk;
}

int SqliteTableEngine::Delete()
{
    RequireOpen();
    DropEdits();
    if (m_startPending) {
        MoveToEnd(true);
    }
    if (!m_rowid) {
        m_lastError = "no current record to delete in " + m_file.string();
        return kBfFailed;
    }
    const std::int64_t rowid = *m_rowid;
    // The key is read before the delete, while the row still exists, so the walk can re-position
    // beyond it.
    const std::vector<HostValue> key = CurrentKey();
    ResetReads();
    sqlite3* db = WriteDb();
    SqliteStatement statement =
        PrepareSqlite(db, "DELETE FROM " + QuoteIdentifier(m_table) + " WHERE rowid = ?1", m_file);
    sqlite3_bind_int64(statement.get(), 1, rowid);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        Fail(db, "cannot write");
    }
    // The record that followed becomes current, or the one before it at the end of the table.
    if (!MoveBeyond(key, rowid, true) && !MoveBeyond(key, rowid, false)) {
        m_rowid.reset();
    }
    return kBfOk;
}

int SqliteTableEngine::LockRecord()
{
    RequireOpen();
    if (m_startPending) {
        MoveToEnd(true);
    }
    // A record being appended has no rowid to lock yet.
    if (!m_rowid || m_appending) {
        m_lastError = "no current record to lock in " + m_file.string();
        return kBfFailed;
    }
    if (!m_locks) {
        // The lock file sits beside the table with the stem and ".LCK", e.g. /data/FAKTURY.db
        // gives /data/FAKTURY.LCK.
        m_locks = std::make_unique<RecordLockFile>(
            ResolvePath(m_file.parent_path() / (m_file.stem().string() + ".LCK")));
    }
    if (!m_locks->Lock(*m_rowid)) {
        m_lastError = m_locks->Error();
        return kBfFailed;
    }
    // A lock is held while its holder waits (for the user, for the next step); the read it may
    // still hold on the file would meanwhile keep every other process from writing any record.
    ResetReads();
    return kBfOk;
}

int SqliteTableEngine::UnlockRecord()
{
    RequireOpen();
    // Without a current record or a lock file this handle holds nothing to release.
    if (!m_rowid || !m_locks) {
        return kBfOk;
    }
    if (!m_locks->Unlock(*m_rowid)) {
        m_lastError = m_locks->Error();
        return kBfFailed;
    }
    return kBfOk;
}

void SqliteTableEngine::AddToProjection(int column)
{
    if (m_resultColumn[column] > 0) {
        return;
    }
    // The statements change shape; the walk re-positions from the current record at its next move.
    ResetReads();
    m_segmentStatements.clear();
    m_projection.push_back(column);
    // Result positions start at 1 because rowid is column 0 of every segment statement.
    m_resultColumn[column] = static_cast<int>(m_projection.size());
}

void SqliteTableEngine::Release()
{
    // Ends the reads only; the current record stays and the next move re-positions from it.
    ResetReads();
}

bool SqliteTableEngine::ShouldLetGo()
{
    // The exchange clears the request as it reads it, so one request causes one re-positioning.
    return m_letGoRequested.exchange(false, std::memory_order_relaxed) ||
           CoarseMilliseconds() - m_readSinceMs > kReadHoldMs;
}

void SqliteTableEngine::ResetReads()
{
    // The hold time counts from the last time reads were ended.
    m_readSinceMs = CoarseMilliseconds();
    if (m_cursor != nullptr) {
        sqlite3_reset(m_cursor);
        m_cursor = nullptr;
    }
    m_pending.clear();
    m_onRow = false;
    m_cursorValid = false;
    if (m_pointStatement) {
        sqlite3_reset(m_pointStatement.get());
    }
    m_pointOnRow = false;
}

void SqliteTableEngine::DropEdits()
{
    // Pending edits are discarded without writing.
    if (m_editing || m_appending) {
        m_editing = false;
        m_appending = false;
        m_edits.clear();
    }
}

void SqliteTableEngine::ReleaseOtherHandles()
{
    // An unregistered handle has no others to ask.
    if (!m_fileId) {
        return;
    }
    const std::lock_guard lock(g_openHandlesMutex);
    auto [first, last] = g_openHandles.equal_range(*m_fileId);
    const std::thread::id thread = std::this_thread::get_id();
    for (auto it = first; it != last; ++it) {
        if (it->second.engine == this) {
            continue;
        }
        // A handle on this thread is released at once; one on another thread only gets the atomic
        // flag and lets go at its next move.
        if (it->second.thread == thread) {
            it->second.engine->Release();
        } else {
            it->second.engine->m_letGoRequested.store(true, std::memory_order_relaxed);
        }
    }
}

sqlite3* SqliteTableEngine::WriteDb()
{
    ReleaseOtherHandles();
    if (!m_writeDb) {
        // The write connection is opened on first write, read-write but never creating the file,
        // and kept until Close.
        m_writeDb = OpenSqlite(m_file, true, false);
    }
    return m_writeDb.get();
}

int SqliteTableEngine::BeginTransaction()
{
    RequireOpen();
    if (m_inTransaction) {
        m_lastError = "a transaction is already open on " + m_file.string();
        return kBfFailed;
    }
    ResetReads();
    sqlite3* db = WriteDb();
    // BEGIN IMMEDIATE takes the write lock now, so a busy file fails here, after the busy timeout,
    // rather than at the first write.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = "cannot start writing " + m_file.string() + ": " + sqlite3_errmsg(db);
        return kBfFailed;
    }
    m_inTransaction = true;
    return kBfOk;
}

int SqliteTableEngine::CommitTransaction()
{
    RequireOpen();
    if (!m_inTransaction) {
        return kBfOk;
    }
    // The commit waits for every read of the file to end, this process's handles' included.
    DropEdits();
    ResetReads();
    ReleaseOtherHandles();
    // The flag is cleared before COMMIT, so a failed commit does not leave the handle believing a
    // transaction is open.
    m_inTransaction = false;
    sqlite3* db = m_writeDb.get();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = "cannot write " + m_file.string() + ": " + sqlite3_errmsg(db);
        // A failed commit is rolled back, dropping everything written in the transaction.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return kBfFailed;
    }
    return kBfOk;
}

void SqliteTableEngine::RollbackTransaction()
{
    // Outside a transaction there is nothing to roll back, so Close can call this every time.
    if (!m_inTransaction || !m_writeDb) {
        return;
    }
    DropEdits();
    m_inTransaction = false;
    sqlite3_exec(m_writeDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace solvenda
