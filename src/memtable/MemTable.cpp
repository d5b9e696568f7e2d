// The storage of a MemTable: its fields, the rows column by column, the pending row written into
// storage, emptying and resetting, and the accounting of what the storage holds.

#include "memtable/MemTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "memtable/CzechCollation.h"
#include "memtable/FilterEvaluator.h"
#include "memtable/MemTableCells.h"
#include "memtable/MemTableImpl.h"
#include "memtable/Utf8Text.h"
#include "platform/Encoding.h"
#include "platform/Locale.h"

namespace solvenda {

using memtable_detail::BufferCell;
using memtable_detail::CellValue;
using memtable_detail::MemColumn;
using namespace memtable_detail;

// ---- Impl: helpers ----------------------------------------------------------------------------

int MemTable::Impl::FieldIndexOf(std::string_view name) const
{
    // Callers look fields up by name for every row they fill; short ASCII names are folded
    // without allocating.
    char folded[64];
    // Fast path for ASCII names of at most 64 bytes, upper-cased in the stack buffer; FoldName
    // must fold ASCII the same way for both paths to find the key AddField stored.
    if (name.size() <= sizeof folded && IsAscii(name)) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            folded[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        const auto it = nameIndex.find(std::string_view(folded, name.size()));
        return it == nameIndex.end() ? -1 : it->second;
    }
    // Longer or non-ASCII names take the allocating FoldName.
    const auto it = nameIndex.find(FoldName(name));
    return it == nameIndex.end() ? -1 : it->second;
}

FilterParseResult MemTable::Impl::ParseFilterText(std::string_view text) const
{
    // The parser resolves names through this callback: an unknown name gives nullopt, a known one
    // its index with its type from defs.
    return ParseFilter(text, [this](std::string_view name) -> std::optional<FilterField> {
        const int index = FieldIndexOf(name);
        if (index < 0) {
            return std::nullopt;
        }
        return FilterField{index, defs[static_cast<std::size_t>(index)].type};
    });
}

void MemTable::Impl::CheckField(int index) const
{
    // A bad index is handed to Misuse as a program error, never reported through a return value.
    if (index < 0 || index >= static_cast<int>(defs.size())) {
        Misuse("no field with index " + std::to_string(index));
    }
}

CellValue MemTable::Impl::Stored(std::uint32_t slot, int field) const
{
    const MemColumn& column = columns[static_cast<std::size_t>(field)];
    CellValue value;
    // The null flag is read on its own; callers check isNull before using a value member.
    value.isNull = column.IsNull(slot);
    const FieldType type = column.Type();
    // Only the member of the column's storage kind is filled; booleans come back in integer as 0
    // or 1.
    if (IsIntStorage(type)) {
        value.integer = column.Int(slot);
    } else if (IsDoubleStorage(type)) {
        value.number = column.Double(slot);
    } else if (type == FieldType::Boolean) {
        value.integer = column.Bool(slot) ? 1 : 0;
    } else {
        value.text = column.Text(slot);
    }
    return value;
}

CellValue MemTable::Impl::Current(int field)
{
    CheckField(field);
    // Edit and Insert read the pending buffer, so a value written before Post reads back at once.
    if (state != TableState::Browse) {
        const BufferCell& cell = buffer[static_cast<std::size_t>(field)];
        CellValue value;
        value.isNull = cell.isNull;
        value.integer = cell.integer;
        value.number = cell.number;
        value.text = cell.text;
        return value;
    }
    // CurrentSlot may rebuild the view, which is why Current is not const.
    const std::optional<std::uint32_t> slot = CurrentSlot();
    if (!slot) {
        return {};
    }
    return Stored(*slot, field);
}

std::optional<std::uint32_t> MemTable::Impl::CurrentSlot()
{
    EnsureView();
    // An empty view has pos -1, which lands here and gives a default CellValue upstream.
    if (pos < 0 || pos >= static_cast<int>(view.size())) {
        return std::nullopt;
    }
    return view[static_cast<std::size_t>(pos)];
}

void MemTable::Impl::ResetBuffer()
{
    // Cleared in place: the texts keep their capacity for the next row.
    buffer.resize(defs.size());
    // Every cell starts null, so a field never written stays null when WriteBuffer runs.
    for (BufferCell& cell : buffer) {
        cell.isNull = true;
        cell.integer = 0;
        cell.number = 0.0;
        cell.text.clear();
    }
}

std::uint32_t MemTable::Impl::AppendSlot()
{
    // Slots stay below 0xFFFFFFFF, the slot an unset Bookmark holds, so no stored row looks like
    // "no bookmark".
    if (slotCount == std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("MemTable: too many rows");
    }
    const std::uint32_t slot = slotCount++;
    // Every column grows by one null cell, keeping each column exactly slotCount long.
    for (MemColumn& column : columns) {
        column.AppendNull();
    }
    // One 64-bit deletion word per 64 slots: slot 0 adds the first word, slot 64 the second, slot
    // 63 none.
    if ((slot & 63u) == 0) {
        deletedBits.push_back(0);
    }
    return slot;
}

void MemTable::Impl::WriteBuffer(std::uint32_t slot)
{
    for (std::size_t f = 0; f < defs.size(); ++f) {
        const BufferCell& cell = buffer[f];
        MemColumn& column = columns[f];
        // A null buffer cell nulls the stored cell whatever its value members hold.
        if (cell.isNull) {
            column.SetNull(slot);
            continue;
        }
        const FieldType type = defs[f].type;
        if (IsIntStorage(type)) {
            column.SetInt(slot, cell.integer);
        } else if (IsDoubleStorage(type)) {
            column.SetDouble(slot, cell.number);
        } else if (type == FieldType::Boolean) {
            column.SetBool(slot, cell.integer != 0);
        } else {
            column.SetText(slot, cell.text);
        }
    }
}

bool MemTable::Impl::BufferDiffers(std::uint32_t slot, int field) const
{
    const CellValue before = Stored(slot, field);
    const BufferCell& after = buffer[static_cast<std::size_t>(field)];
    // Every value member is compared, not only the one the type uses; numbers go through
    // OrderedBits rather than ==.
    return before.isNull != after.isNull || before.integer != after.integer ||
           OrderedBits(before.number) != OrderedBits(after.number) || before.text != after.text;
}

// Drops every row but keeps the fields: storage, deletion marks, groups and view are emptied, the
// cursor goes to -1 with Eof and Bof set, and a pending edit is abandoned.
void MemTable::Impl::ClearRows()
{
    for (MemColumn& column : columns) {
        column.Clear();
    }
    slotCount = 0;
    deletedBits = {};
    deletedCount = 0;
    // A new generation makes every earlier Bookmark fail, even when a new row reuses its slot
    // number from 0.
    ++generation;
    groups.clear();
    groupsValid = false;
    view = {};
    ++viewVersion;
    pos = -1;
    eof = true;
    bof = true;
    state = TableState::Browse;
    modified = false;
    // Numbering restarts at each field's autoIncFirst, e.g. 1 for a field left at the default.
    for (std::size_t f = 0; f < defs.size(); ++f) {
        autoIncNext[f] = defs[f].autoIncFirst;
    }
}

// ---- MemTable: fields -------------------------------------------------------------------------

MemTable::MemTable()
    : m_impl(std::make_unique<Impl>(*this))
{}

MemTable::~MemTable()
{
    // Nothing here may throw: the lists are taken over rather than copied, details fall back to
    // all their rows lazily, and a listener that throws is not heard further.
    Impl& impl = *m_impl;
    // Listeners are swapped out first, so the table holds none while callbacks run, and one
    // listener that throws does not stop the others.
    std::vector<MemTableListener*> listeners;
    listeners.swap(impl.listeners);
    for (MemTableListener* listener : listeners) {
        try {
            listener->TableDestroyed(*this);
        } catch (...) {
        }
    }
    std::vector<MemTable*> details;
    details.swap(impl.details);
    // Each detail drops its link and cached groups and is marked stale, so its next read rebuilds
    // a view over all its rows.
    for (MemTable* detail : details) {
        Impl& d = *detail->m_impl;
        d.master = nullptr;
        d.masterIndexes.clear();
        d.detailIndexes.clear();
        d.masterFieldsText.clear();
        d.detailFieldsText.clear();
        d.linkedKey.reset();
        d.groups.clear();
        d.groupsValid = false;
        d.viewStale = true;
        try {
            d.NotifyData();
        } catch (...) {
        }
    }
    // A detail takes itself out of its master's list, so the master never reaches a destroyed
    // table.
    if (impl.master != nullptr) {
        auto& siblings = impl.master->m_impl->details;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

int MemTable::AddField(MemFieldDef def)
{
    Impl& impl = *m_impl;
    // Every check runs before anything changes, so a rejected definition leaves the table
    // untouched; duplicates are found ignoring letter case.
    if (impl.state != TableState::Browse) {
        Misuse("field \"" + def.name + "\" added while a row is being edited");
    }
    if (def.name.empty()) {
        Misuse("a field needs a name");
    }
    if (impl.FieldIndexOf(def.name) >= 0) {
        Misuse("field \"" + def.name + "\" defined twice");
    }
    if (def.type == FieldType::String && def.size <= 0) {
        Misuse("string field \"" + def.name + "\" needs a positive size");
    }
    // Non-string types lose any size given; a width of 0 or less takes DefaultDisplayWidth.
    if (def.type != FieldType::String) {
        def.size = 0;
    }
    if (def.displayWidth <= 0) {
        def.displayWidth = DefaultDisplayWidth(def);
    }
    const int index = static_cast<int>(impl.defs.size());
    impl.nameIndex.emplace(FoldName(def.name), index);
    // The new column gets one null cell per existing slot, deleted ones included: three stored
    // slots give three nulls.
    MemColumn column(def.type);
    column.Reserve(impl.slotCount);
    for (std::uint32_t slot = 0; slot < impl.slotCount; ++slot) {
        column.AppendNull();
    }
    impl.columns.push_back(std::move(column));
    // autoIncNext, columnVersions, defs, columns and buffer are parallel vectors indexed by field,
    // so each gains one entry here.
    impl.autoIncNext.push_back(def.autoIncFirst);
    impl.columnVersions.push_back(0);
    impl.defs.push_back(std::move(def));
    impl.buffer.resize(impl.defs.size());
    return index;
}

int MemTable::AddString(std::string name, int size)
{
    MemFieldDef def;
    def.name = std::move(name);
    def.type = FieldType::String;
    def.size = size;
    return AddField(std::move(def));
}

// Meant for non-string types: a String made this way has size 0 and AddField rejects it.
int MemTable::AddField(std::string name, FieldType type)
{
    MemFieldDef def;
    def.name = std::move(name);
    def.type = type;
    return AddField(std::move(def));
}

int MemTable::FieldCount() const
{
    return static_cast<int>(m_impl->defs.size());
}

const MemFieldDef& MemTable::FieldDef(int index) const
{
    m_impl->CheckField(index);
    return m_impl->defs[static_cast<std::size_t>(index)];
}

int MemTable::FieldIndex(std::string_view name) const
{
    return m_impl->FieldIndexOf(name);
}

MemField MemTable::FieldByName(std::string_view name)
{
    // Unlike FieldIndex, an unknown name here is misuse rather than -1.
    const int index = m_impl->FieldIndexOf(name);
    if (index < 0) {
        Misuse("no field \"" + std::string(name) + "\"");
    }
    return MemField(*this, index);
}

MemField MemTable::Fields(int index)
{
    m_impl->CheckField(index);
    return MemField(*this, index);
}

void MemTable::SetDisplayFormat(int index, std::string format)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayFormat = std::move(format);
    m_impl->NotifyData();
}

void MemTable::SetDisplayWidth(int index, int width)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayWidth = width;
    m_impl->NotifyData();
}

void MemTable::SetDisplayLabel(int index, std::string label)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayLabel = std::move(label);
    m_impl->NotifyData();
}

std::int64_t MemTable::NextAutoInc(int index) const
{
    m_impl->CheckField(index);
    // Any valid field index is accepted, not only AutoInc fields.
    return m_impl->autoIncNext[static_cast<std::size_t>(index)];
}

void MemTable::Reset()
{
    Impl& impl = *m_impl;
    ClearMasterLink();
    // The detail list is copied, so the loop does not depend on how each ClearMasterLink changes
    // impl.details.
    const std::vector<MemTable*> details = impl.details;
    for (MemTable* detail : details) {
        detail->ClearMasterLink();
    }
    // ClearRows must run while defs still holds the fields, since it resets autoIncNext by walking
    // defs.
    impl.ClearRows();
    impl.defs.clear();
    impl.columns.clear();
    impl.autoIncNext.clear();
    impl.columnVersions.clear();
    impl.nameIndex.clear();
    impl.buffer.clear();
    // The locate index, sort and filter refer to fields, so they are dropped too and Filtered is
    // switched off.
    impl.locateIndex = Impl::LocateIndex{};
    impl.sortField.clear();
    impl.sortIndex = -1;
    impl.sortOrder = SortOrder::Ascending;
    impl.filterText.clear();
    impl.filter = FilterExpression{};
    impl.filtered = false;
    impl.NotifyData();
}

void MemTable::EmptyTable()
{
    Impl& impl = *m_impl;
    impl.ClearRows();
    // The emptied view needs no rebuild; a detail records its master's current key so it knows
    // which master row it follows.
    impl.viewStale = false;
    if (impl.master != nullptr) {
        impl.linkedKey = impl.MasterKey();
    }
    impl.NotifyData();
    // Details of this table then follow its now empty cursor.
    impl.DetailsFollow();
}

// ---- MemTable: storage accounting -------------------------------------------------------------

std::size_t MemTable::StorageBytes() const
{
    const Impl& impl = *m_impl;
    // Capacities are summed rather than sizes, so reserved but unused room counts.
    std::size_t bytes =
        impl.deletedBits.capacity() * sizeof(std::uint64_t) + impl.view.capacity() * sizeof(std::uint32_t);
    for (const MemColumn& column : impl.columns) {
        bytes += column.HeapBytes();
    }
    for (const auto& [key, slots] : impl.groups) {
        // Each group adds its key and slot capacities plus a flat 64 bytes.
        bytes += key.capacity() + slots.capacity() * sizeof(std::uint32_t) + 64;
    }
    return bytes;
}

} // namespace solvenda
