// The inside of a MemTable (internal to the module): column storage, the view over it, the cursor,
// the pending row of Edit/Append, the filter, the master/detail link and the listeners.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "memtable/MemColumn.h"
#include "memtable/MemTable.h"

namespace solvenda {

namespace memtable_detail {

// One cell of the pending row.
struct BufferCell
{
    bool isNull = true;
    std::int64_t integer = 0; // Integer, AutoInc, Money units, Boolean 0/1
    double number = 0.0;      // Float, DateTime
    std::string text;
};

// A cell read from storage or from the pending row; `text` is valid until the table changes.
struct CellValue
{
    bool isNull = true;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string_view text;
};

// Folds a field name for lookup: ASCII letters to upper case, other letters by UpperCaseCz.
std::string FoldName(std::string_view name);

struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

} // namespace memtable_detail

struct MemTable::Impl
{
    explicit Impl(MemTable& owner)
        : self(owner)
    {}

    MemTable& self;

    // Fields and storage.
    std::vector<MemFieldDef> defs;
    std::vector<memtable_detail::MemColumn> columns;
    std::vector<std::int64_t> autoIncNext; // per field; used by AutoInc fields
    std::unordered_map<std::string, int, memtable_detail::NameHash, std::equal_to<>>
        nameIndex; // folded names
    std::uint32_t slotCount = 0;
    std::vector<std::uint64_t> deletedBits;
    std::uint32_t deletedCount = 0;
    std::uint32_t generation = 1;

    // The view and the cursor. viewVersion changes whenever the view's rows or order change,
    // columnVersions[f] whenever a stored value of field f changes in place.
    std::vector<std::uint32_t> view;
    std::uint64_t viewVersion = 0;
    std::vector<std::uint64_t> columnVersions;
    bool viewStale = false; // a detail whose master moved rebuilds on the next read
    int pos = -1;
    bool eof = true;
    bool bof = true;

    // Sort and filter.
    std::string sortField;
    int sortIndex = -1;
    SortOrder sortOrder = SortOrder::Ascending;
    std::string filterText;
    FilterExpression filter;
    bool filtered = false;

    // Master/detail: this table's master, and the tables that have this one as master.
    MemTable* master = nullptr;
    std::vector<int> masterIndexes;
    std::vector<int> detailIndexes;
    std::string masterFieldsText;
    std::string detailFieldsText;
    std::optional<std::string> linkedKey; // the master key the view was built for; nullopt: no row
    std::vector<MemTable*> details;
    std::unordered_map<std::string, std::vector<std::uint32_t>> groups; // detail key -> slots
    bool groupsValid = false;

    // Exact locates repeated on one field (a report builder finding each document's firm) are
    // answered from a map of the field's folded texts to their first view row, kept up to date
    // while rows are appended at the end of the view and values of other fields change.
    struct LocateIndex
    {
        bool built = false;
        int field = -1;
        bool caseInsensitive = false;
        std::uint64_t viewVersion = 0;
        std::uint64_t columnVersion = 0;
        int uses = 0;
        std::unordered_map<std::string, int> firstRow;
    };
    LocateIndex locateIndex;
    int lastLocateField = -1;
    bool lastLocateCaseInsensitive = false;

    // Notifications.
    std::vector<MemTableListener*> listeners;
    int disableCount = 0;

    // Editing.
    TableState state = TableState::Browse;
    std::uint32_t editSlot = 0;
    std::vector<memtable_detail::BufferCell> buffer;
    bool modified = false;

    bool IsDeleted(std::uint32_t slot) const { return (deletedBits[slot >> 6] >> (slot & 63u)) & 1u; }
    int FieldIndexOf(std::string_view name) const;
    FilterParseResult ParseFilterText(std::string_view text) const;
    void CheckField(int index) const;

    // View upkeep.
    const std::vector<std::uint32_t>& View();
    void EnsureView()
    {
        if (viewStale) {
            RebuildView(false);
        }
    }
    void RebuildView(bool keepCurrent);
    bool IsVisible(std::uint32_t slot);
    bool PassesFilter(std::uint32_t slot) const;
    bool SortsBefore(std::uint32_t a, std::uint32_t b) const;
    void InsertIntoView(std::uint32_t slot);
    // True when the row at view position `row` still stands where the sort order puts it.
    bool InPlace(int row) const;
    // Every undeleted slot in sort order, regardless of filter and link (what a save writes).
    std::vector<std::uint32_t> AllRowsSorted() const;
    // After the storage was replaced: bookmarks expire, the sort field and filter are looked up
    // again by name (dropped when they no longer fit), the view is rebuilt on the first row.
    void StorageReplaced();
    std::optional<std::uint32_t> CurrentSlot();

    // Locate: the view row of the first exact match, by index or by scanning.
    std::optional<int> FindExact(int field, std::string_view key, bool caseInsensitive);
    std::string LocateKeyOf(std::uint32_t slot, int field, bool caseInsensitive) const;
    bool LocateIndexValid() const;

    // Master/detail.
    std::optional<std::string> KeyOf(std::uint32_t slot, const std::vector<int>& fields) const;
    std::optional<std::string> MasterKey() const;
    void EnsureGroups();
    void MasterChanged();
    void DetailsFollow();

    // Notifications.
    void NotifyData();
    void NotifyRow(int row);
    void NotifyMoved();

    // Cells.
    memtable_detail::CellValue Stored(std::uint32_t slot, int field) const;
    memtable_detail::CellValue Current(int field);
    void WriteBuffer(std::uint32_t slot);
    // Empties the pending row (one null cell per field).
    void ResetBuffer();
    bool BufferDiffers(std::uint32_t slot, int field) const;

    // Cursor.
    void CheckBrowseMode();
    void SetPosition(int newPos);

    // Storage.
    std::uint32_t AppendSlot();
    void ClearRows();
};

} // namespace solvenda
