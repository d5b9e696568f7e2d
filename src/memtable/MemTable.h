// MemTable, the in-memory dataset that carries every list and result between the engine and the
// windows: the firm list and its cache, the report's firm and document rows, the single-firm
// result, grid layouts, pick lists, exclusion lists and the reminder run's logs.
//
// A table has named, typed fields (MemFieldDef) and rows. Rows are stored column by column (one
// vector per column, texts in a per-column arena), so a report over a large agenda stays compact.
// What callers see is the view: the rows that are not deleted, pass the filter and belong to the
// master's current row (master/detail link), in the sort order. Row positions in the view are
// 0-based; a cursor (the current row) moves over the view, and the per-field accessors read and
// write the current row, Delphi-dataset style:
//
//     table.Append();
//     table.FieldByName("Doklad").SetString("FV-2025-001");
//     table.FieldByName("ZbyvaUhr").SetMoney(Money::FromUnits(1'500'000));
//     table.Post();
//     for (table.First(); !table.Eof(); table.Next()) { ... table.FieldByName("Doklad").AsString() ... }
//
// Grids and exports read any row without moving the cursor through the *At accessors. Views attach
// a MemTableListener and are told when rows change, when the data changes as a whole and when the
// cursor moves; DisableControls/EnableControls suspend those notifications (counted).
//
// Errors: filters, locates, sort fields, master/detail links and files return failure values;
// misuse by the program (unknown field name in an accessor, writing outside Edit/Append) throws
// MemTableUsageError.
//
// Threads: one table is used by one thread at a time. Even the const readers are no pure reads:
// after a change of sort, filter or link they rebuild the view on first use. A worker that reads
// in parallel builds its own tables and hands them over when it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/FilterExpression.h"
#include "memtable/MemFieldDef.h"
#include "platform/DateSerial.h"
#include "platform/Money.h"

namespace solvenda {

class MemTable;

// Receives the notifications of one table. Callbacks run synchronously inside the table's
// operation; they may read the table but must not modify it.
class MemTableListener
{
public:
    virtual ~MemTableListener() = default;
    // The values of the row at view position `row` were posted (edit of a visible row).
    virtual void RowChanged(const MemTable& /*table*/, int /*row*/) {}
    // Rows were added or removed, the order, filter or master row changed, the table was loaded or
    // emptied, or notifications were resumed: re-read everything.
    virtual void DataChanged(const MemTable& /*table*/) {}
    // The cursor moved to another row (CurrentRow() tells where).
    virtual void CurrentRowMoved(const MemTable& /*table*/) {}
    // The table is being destroyed; it forgets the listener afterwards.
    virtual void TableDestroyed(const MemTable& /*table*/) {}
};

// Identifies one stored row, whatever the sort, filter or link. It stays valid until the row is
// deleted or the table is emptied or loaded.
struct Bookmark
{
    std::uint32_t slot = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    bool IsSet() const { return slot != 0xFFFFFFFFu; }
    bool operator==(const Bookmark&) const = default;
};

enum class SortOrder : std::uint8_t
{
    Ascending,
    Descending,
};

struct LocateOptions
{
    bool caseInsensitive = false; // compare texts ignoring letter case (UpperCaseCz rules)
    bool partialKey = false;      // the cell's text begins with the key
};

enum class TableState : std::uint8_t
{
    Browse,
    Edit,   // Edit() on the current row, not yet posted
    Insert, // Append(), not yet posted
};

// A field of a table's current row, as FieldByName and Fields give it. Cheap to copy; valid while
// the table lives and keeps its fields. Reading a null cell gives the type's empty value (0, 0.0,
// Money 0, date 0, false, ""). Readers convert between types as noted; a conversion that makes no
// sense (AsMoney of a boolean) throws MemTableUsageError. Writers need Edit or Insert state.
class MemField
{
public:
    MemField(MemTable& table, int index)
        : m_table(&table)
        , m_index(index)
    {}

    int Index() const { return m_index; }
    const MemFieldDef& Def() const;
    const std::string& Name() const { return Def().name; }
    FieldType Type() const { return Def().type; }

    bool IsNull() const;
    // Texts as stored; integers in decimal; float and money as plain numbers with the locale's
    // decimal separator and no trailing zeros ("1234,5"); dates as the short date, followed by
    // " h:mm:ss" when there is a time of day; booleans "True"/"False"; null as "".
    std::string AsString() const;
    // Integer family as is; booleans 0/1; float, money and date rounded to the nearest integer.
    std::int64_t AsInteger() const;
    // Numbers and dates as double; money as its amount.
    double AsFloat() const;
    // Money as is; integers as whole amounts; floats rounded to 0.0001.
    Money AsMoney() const;
    // Date-time, float and integer fields as a date serial.
    DateSerial AsDate() const;
    // Booleans; integers true when not 0; texts "True"/"False" ignoring case.
    bool AsBoolean() const;
    // The cell as a grid shows it, by the field's display format (MemFieldDef).
    std::string DisplayText() const;

    // Text fields take the text cut to the field's size in characters (never inside a UTF-8
    // sequence); other fields parse it (integers, plain numbers, short dates, "True"/"False") and
    // throw MemTableUsageError when it does not parse. An empty text makes a non-text field null.
    void SetString(std::string_view value);
    void SetInteger(std::int64_t value); // integer, float, money, date-time and boolean fields
    void SetFloat(double value);         // float, money (rounded to 0.0001) and date-time fields
    void SetMoney(Money value);          // money and float fields
    void SetDate(DateSerial value);      // date-time and float fields
    void SetBoolean(bool value);         // boolean fields
    void Clear();                        // makes the cell null

private:
    MemTable* m_table;
    int m_index;
};

class MemTable
{
public:
    MemTable();
    ~MemTable();
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    // ---- Fields ----------------------------------------------------------------------------
    // Adds a field; rows already stored get null in it. Returns the field's index. Throws
    // MemTableUsageError for an empty or duplicate name, a String without a positive size, or
    // while a row is being edited.
    int AddField(MemFieldDef def);
    // Shorthands for AddField.
    int AddString(std::string name, int size);
    int AddField(std::string name, FieldType type);
    int FieldCount() const;
    const MemFieldDef& FieldDef(int index) const;
    // The field's index, letter case ignored; -1 when there is none.
    int FieldIndex(std::string_view name) const;
    // The field of the current row; throws MemTableUsageError for an unknown name or index.
    MemField FieldByName(std::string_view name);
    MemField Fields(int index);
    // Display attributes may change at any time (SetMoneyDisplay, grid layouts).
    void SetDisplayFormat(int index, std::string format);
    void SetDisplayWidth(int index, int width);
    void SetDisplayLabel(int index, std::string label);
    // The number the next appended row gets in an AutoInc field.
    std::int64_t NextAutoInc(int index) const;

    // Removes every row and every field, the sort, the filter and the master/detail link.
    void Reset();
    // Removes every row; fields, sort, filter and link stay; auto-increment numbering starts again
    // at each field's first value. Bookmarks of the old rows become invalid.
    void EmptyTable();

    // ---- View and cursor -------------------------------------------------------------------
    // Rows in the view (after filter and link); TotalRowCount counts every stored, undeleted row.
    int RecordCount() const;
    int TotalRowCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // The cursor's view position, -1 when the view is empty.
    int CurrentRow() const;
    // Moves the cursor to a view position (clamped into the view). Posts or cancels a pending
    // edit first, as every cursor move does (posts when a value was written, else cancels).
    void MoveTo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    // Eof: the view is empty, or Next was called on its last row, or Last was called.
    // Bof: the view is empty, or First was called, or Prior was called on its first row.
    bool Eof() const;
    bool Bof() const;

    Bookmark GetBookmark() const; // of the current row; unset when the view is empty
    // Moves to the bookmarked row; false (cursor unchanged) when it was deleted, belongs to an
    // older generation of the table or is not in the view (filtered out, other master row).
    bool GotoBookmark(const Bookmark& bookmark);
    bool BookmarkValid(const Bookmark& bookmark) const;

    // ---- Editing ---------------------------------------------------------------------------
    TableState State() const;
    // Starts a new row at the end of the storage. AutoInc fields are numbered now; with a
    // master/detail link the detail fields take the master's current values. Pending edits are
    // posted first.
    void Append();
    // Starts editing the current row; throws MemTableUsageError when the view is empty.
    void Edit();
    // Writes the pending row. The cursor stays on it when it is in the view (its place follows the
    // sort); when the filter or link hides it, the cursor stays at the same position, clamped.
    // In Browse state Post does nothing.
    void Post();
    // Drops the pending row or edit.
    void Cancel();
    // Deletes the current row (a pending edit is dropped); the cursor moves to the row that
    // follows, or to the new last row. Nothing happens when the view is empty.
    void Delete();

    // ---- Sort, filter, locate --------------------------------------------------------------
    // Sorts the view by a field, ascending or descending; rows with equal values keep the order
    // in which they were appended, null cells come first ascending and last descending. Texts sort
    // by the Czech alphabet (letter case and accents decide only between otherwise equal texts).
    // The filter and the link keep working; the cursor stays on its row. An empty name removes
    // the sort (rows in the order they were appended). Returns false, changing nothing, when there
    // is no field of that name.
    bool SortBy(std::string_view fieldName, SortOrder order);
    // As above with the table's current sort order (SetSortOrder), as grid helpers use it.
    bool SortBy(std::string_view fieldName);
    void SetSortOrder(SortOrder order);
    SortOrder GetSortOrder() const;
    // The sort field's name as set, empty when unsorted.
    const std::string& SortField() const;

    // Sets the filter text (FilterExpression.h). On error the previous filter stays and the error
    // comes back (nullopt on success). The filter works only while Filtered() is true; an empty
    // text lets every row pass.
    std::optional<TableError> SetFilter(std::string_view text);
    const std::string& Filter() const;
    void SetFiltered(bool filtered);
    bool Filtered() const;

    // Moves to the first row of the view, in view order, whose field matches `key`; false (cursor
    // unchanged) when no row matches or the table has no such field. Text fields compare their
    // text; other fields compare their AsString form, except that an exact locate on an integer,
    // auto-increment or money field with a number key compares the numbers.
    bool Locate(std::string_view fieldName, std::string_view key, LocateOptions options = {});
    bool Locate(std::string_view fieldName, std::int64_t key);

    // ---- Master/detail ---------------------------------------------------------------------
    // Makes this table a detail of `master`: the view holds only rows whose `detailFields` equal
    // the `masterFields` of the master's current row (";"-separated lists of equal length, e.g.
    // "ID" and "ParentID"); it follows the master's cursor, and an empty master gives an empty
    // view. Integer, auto-increment and boolean fields match each other by value, as do float and
    // date-time fields; texts match exactly. Errors (unknown field, mismatched types, a table
    // linked to itself or into a loop) leave the old link and come back as a value. The master
    // must outlive the link or be destroyed first (the link then drops).
    std::optional<TableError>
    SetMasterLink(MemTable& master, std::string_view masterFields, std::string_view detailFields);
    // Removes the link; the view shows every row again (filter and sort still apply).
    void ClearMasterLink();
    const MemTable* Master() const;
    const std::string& MasterFields() const; // empty without a link
    const std::string& DetailFields() const;

    // ---- Notifications ---------------------------------------------------------------------
    // The table does not own listeners; remove a listener before destroying it.
    void AddListener(MemTableListener* listener);
    void RemoveListener(MemTableListener* listener);
    // Counted: notifications stop at the first DisableControls and resume at the matching
    // EnableControls, which sends one DataChanged. Master/detail links keep following meanwhile.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // ---- Cells by view position (no cursor move) ---------------------------------------------
    // `row` is a view position, `field` a field index; both must be in range (else
    // MemTableUsageError). The pending row of Edit/Append is not seen here until posted.
    bool IsNullAt(int row, int field) const;
    std::string StringAt(int row, int field) const;
    std::int64_t IntegerAt(int row, int field) const;
    double FloatAt(int row, int field) const;
    Money MoneyAt(int row, int field) const;
    DateSerial DateAt(int row, int field) const;
    bool BooleanAt(int row, int field) const;
    std::string DisplayTextAt(int row, int field) const;

    // ---- Saving and loading ----------------------------------------------------------------
    // The whole table (field definitions, auto-increment counters and every undeleted row, in the
    // sort order, regardless of filter and link) in the table's own binary form: magic "SVMT",
    // version, little-endian, a block per column, CRC-32 of the body (see MemTableFile.cpp; files
    // of the previous, row-by-row version still load). Sort, filter and link are not saved.
    std::string SaveToBytes() const;
    // Writes the bytes through WriteFileAtomic; nullopt on success, else the error naming the file.
    std::optional<TableError> SaveToFile(const std::filesystem::path& path) const;
    // Nullopt on success; an error when the stream fails.
    std::optional<TableError> SaveToStream(std::ostream& out) const;

    // Replaces the rows by the saved ones. A table without fields takes the saved definitions;
    // a table with fields keeps its own and takes the saved columns of the same name (types must
    // match; saved columns it lacks are dropped, its columns the file lacks stay null). A damaged,
    // truncated or foreign input is rejected with an error naming `sourceName` and the byte offset,
    // and the table stays as it was. The loaded rows stand in saved order; sort and filter
    // settings stay and apply; the cursor goes to the first row. Never reads past `bytes`.
    std::optional<TableError> LoadFromBytes(std::string_view bytes, std::string_view sourceName = "data");
    std::optional<TableError> LoadFromFile(const std::filesystem::path& path);
    std::optional<TableError> LoadFromStream(std::istream& in, std::string_view sourceName = "stream");

    // Makes this table a copy of `source`: its field definitions and all its rows, as
    // SaveToBytes/LoadFromBytes would (not its sort, filter, link or listeners).
    void CopyFrom(const MemTable& source);

    // ---- Storage accounting (benchmarks, diagnostics) ----------------------------------------
    // Bytes the row storage holds on the heap: column vectors and text arenas by capacity, null
    // and deletion bitmaps, and the view's index vectors.
    std::size_t StorageBytes() const;

    // The inside of the table, defined in the module's own sources.
    struct Impl;

private:
    friend class MemField;
    std::unique_ptr<Impl> m_impl;
};

} // namespace solvenda
