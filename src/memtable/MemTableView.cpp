// The view of a MemTable: which stored rows are seen (deleted, filtered, linked) in which order,
// and the cursor over them, with bookmarks.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "memtable/CzechCollation.h"
#include "memtable/FilterEvaluator.h"
#include "memtable/MemTable.h"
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

// ---- Impl: view -------------------------------------------------------------------------------

const std::vector<std::uint32_t>& MemTable::Impl::View()
{
    // Every read of the view goes through here, so a stale detail view is rebuilt first.
    EnsureView();
    return view;
}

bool MemTable::Impl::PassesFilter(std::uint32_t slot) const
{
    // No filter applies when filtering is off or the expression is empty.
    if (!filtered || filter.IsEmpty()) {
        return true;
    }
    // Runs the filter over a one-slot list; a non-empty result means the slot passes.
    return !memtable_detail::SelectRows(filter, columns, &slot, 1).empty();
}

bool MemTable::Impl::IsVisible(std::uint32_t slot)
{
    // Checks run in the order deleted, link, filter. A linked table with no master key shows no
    // rows.
    if (IsDeleted(slot)) {
        return false;
    }
    if (master != nullptr) {
        if (!linkedKey) {
            return false;
        }
        const std::optional<std::string> key = KeyOf(slot, detailIndexes);
        if (!key || *key != *linkedKey) {
            return false;
        }
    }
    return PassesFilter(slot);
}

bool MemTable::Impl::SortsBefore(std::uint32_t a, std::uint32_t b) const
{
    // Unsorted views stand in slot order.
    if (sortIndex < 0) {
        return a < b;
    }
    const MemColumn& column = columns[static_cast<std::size_t>(sortIndex)];
    const bool descending = sortOrder == SortOrder::Descending;
    const bool nullA = column.IsNull(a);
    const bool nullB = column.IsNull(b);
    // Nulls come first when ascending and last when descending, and two nulls keep slot order. For
    // example, ascending with a null and b not null returns true.
    if (nullA || nullB) {
        if (nullA && nullB) {
            return a < b;
        }
        return descending ? nullB : nullA;
    }
    int order = 0;
    const FieldType type = column.Type();
    if (IsIntStorage(type)) {
        order = column.Int(a) < column.Int(b) ? -1 : column.Int(a) > column.Int(b) ? 1 : 0;
    } else if (IsDoubleStorage(type)) {
        // Doubles are compared through OrderedBits rather than with <.
        const std::uint64_t x = OrderedBits(column.Double(a));
        const std::uint64_t y = OrderedBits(column.Double(b));
        order = x < y ? -1 : x > y ? 1 : 0;
    } else if (type == FieldType::Boolean) {
        order = static_cast<int>(column.Bool(a)) - static_cast<int>(column.Bool(b));
    } else {
        order = CompareCollated(column.Text(a), column.Text(b));
    }
    if (descending) {
        order = -order;
    }
    // Ties in either order fall back to ascending slot. This makes the comparison a strict total
    // order, which lower_bound in InsertIntoView and InPlace rely on.
    return order != 0 ? order < 0 : a < b;
}

namespace {

__extension__ using SortKey = unsigned __int128;

// Sorts `rows` (in slot order on entry) by `column`; equal values keep slot order.
void SortRows(std::vector<std::uint32_t>& rows, const MemColumn& column, bool descending)
{
    // Null cells are split off in slot order and later placed where SortsBefore puts them.
    std::vector<std::uint32_t> nulls;
    std::vector<std::uint32_t> values;
    values.reserve(rows.size());
    for (const std::uint32_t slot : rows) {
        (column.IsNull(slot) ? nulls : values).push_back(slot);
    }
    const FieldType type = column.Type();
    // Collation keys are built once into one buffer and compared as bytes instead of collating at
    // each comparison. Ties fall back to the index in values, which are in slot order.
    if (type == FieldType::String || type == FieldType::Memo) {
        std::string keys;
        std::vector<std::size_t> offsets;
        offsets.reserve(values.size() + 1);
        for (const std::uint32_t slot : values) {
            offsets.push_back(keys.size());
            AppendCollationKey(column.Text(slot), keys);
        }
        offsets.push_back(keys.size());
        std::vector<std::uint32_t> order(values.size());
        std::iota(order.begin(), order.end(), 0u);
        const std::string_view all(keys);
        auto keyOf = [&](std::uint32_t i) { return all.substr(offsets[i], offsets[i + 1] - offsets[i]); };
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const int c = keyOf(x).compare(keyOf(y));
            if (c != 0) {
                return descending ? c > 0 : c < 0;
            }
            return x < y;
        });
        std::vector<std::uint32_t> sorted;
        sorted.reserve(values.size());
        for (const std::uint32_t i : order) {
            sorted.push_back(values[i]);
        }
        values = std::move(sorted);
    } else {
        // Each key packs the value's 64 ordered bits above the 32-bit slot, so one plain integer
        // sort orders by value, then slot. For example, value 5 at slots 7 and 3 puts the slot-3
        // key first. Descending inverts only the value bits, so ties stay in ascending slot order
        // as in SortsBefore.
        std::vector<SortKey> keys(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t slot = values[i];
            std::uint64_t key = 0;
            if (IsIntStorage(type)) {
                key = OrderedBits(column.Int(slot));
            } else if (IsDoubleStorage(type)) {
                key = OrderedBits(column.Double(slot));
            } else {
                key = column.Bool(slot) ? 1 : 0;
            }
            if (descending) {
                key = ~key;
            }
            keys[i] = (static_cast<SortKey>(key) << 32) | slot;
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // The low 32 bits give the slot back.
            values[i] = static_cast<std::uint32_t>(keys[i] & 0xFFFFFFFFu);
        }
    }
    if (nulls.empty()) {
        rows = std::move(values);
        return;
    }
    rows.clear();
    // Descending puts the nulls last; ascending puts them first.
    if (descending) {
        rows.insert(rows.end(), values.begin(), values.end());
        rows.insert(rows.end(), nulls.begin(), nulls.end());
    } else {
        rows.insert(rows.end(), nulls.begin(), nulls.end());
        rows.insert(rows.end(), values.begin(), values.end());
    }
}

} // namespace

void MemTable::Impl::RebuildView(bool keepCurrent)
{
    std::optional<std::uint32_t> previous;
    // The current slot is remembered only when asked, when the view is current, and when the
    // cursor is on a row.
    if (keepCurrent && !viewStale && pos >= 0 && pos < static_cast<int>(view.size())) {
        previous = view[static_cast<std::size_t>(pos)];
    }
    viewStale = false;
    // The new version expires any locate map built on the old view.
    ++viewVersion;

    std::vector<std::uint32_t> candidates;
    // Without a link or deletions, the filter selects from all slots directly, with no candidate
    // list.
    const bool dense = master == nullptr && deletedCount == 0;
    if (master != nullptr) {
        linkedKey = MasterKey();
        if (linkedKey) {
            // A detail takes its candidates from its group, skipping slots deleted since the
            // groups were built. With no master key it stays empty.
            EnsureGroups();
            const auto it = groups.find(*linkedKey);
            if (it != groups.end()) {
                for (const std::uint32_t slot : it->second) {
                    if (!IsDeleted(slot)) {
                        candidates.push_back(slot);
                    }
                }
            }
        }
    } else if (!dense) {
        candidates.reserve(slotCount - deletedCount);
        for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
            if (!IsDeleted(slot)) {
                candidates.push_back(slot);
            }
        }
    }

    const FilterExpression none;
    // The filter applies only while filtering is on.
    const FilterExpression& active = filtered ? filter : none;
    if (dense) {
        view = memtable_detail::SelectRows(active, columns, nullptr, slotCount);
    } else if (!active.IsEmpty()) {
        view = memtable_detail::SelectRows(active, columns, candidates.data(), candidates.size());
    } else {
        view = std::move(candidates);
    }
    if (sortIndex >= 0) {
        SortRows(view, columns[static_cast<std::size_t>(sortIndex)], sortOrder == SortOrder::Descending);
    }

    // The cursor goes to the first row unless the previous slot is still visible.
    pos = view.empty() ? -1 : 0;
    if (previous) {
        // Unsorted views stand in slot order, so the row is found by halving.
        const auto it = sortIndex < 0 ? std::lower_bound(view.begin(), view.end(), *previous)
                                      : std::find(view.begin(), view.end(), *previous);
        // The lower_bound result must be checked for equality; the find result needs only the end
        // check.
        if (it != view.end() && *it == *previous) {
            pos = static_cast<int>(it - view.begin());
        }
    }
    eof = view.empty();
    // bof also holds whenever the cursor sits on the first row.
    bof = view.empty() || pos == 0;
}

std::vector<std::uint32_t> MemTable::Impl::AllRowsSorted() const
{
    std::vector<std::uint32_t> rows;
    rows.reserve(slotCount - deletedCount);
    for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
        if (!IsDeleted(slot)) {
            rows.push_back(slot);
        }
    }
    if (sortIndex >= 0) {
        SortRows(rows, columns[static_cast<std::size_t>(sortIndex)], sortOrder == SortOrder::Descending);
    }
    return rows;
}

void MemTable::Impl::StorageReplaced()
{
    // The new generation makes every earlier bookmark fail BookmarkValid.
    ++generation;
    columnVersions.resize(defs.size());
    // Every column version moves, so a locate map built before no longer matches.
    for (std::uint64_t& version : columnVersions) {
        ++version;
    }
    groups.clear();
    groupsValid = false;
    // A pending edit is dropped without Post or Cancel, and its buffer is reset to one null cell
    // per field.
    state = TableState::Browse;
    modified = false;
    buffer.assign(defs.size(), BufferCell{});
    if (!sortField.empty()) {
        // The sort is dropped when its field name no longer resolves.
        sortIndex = FieldIndexOf(sortField);
        if (sortIndex < 0) {
            sortField.clear();
        }
    }
    if (!filterText.empty()) {
        // The filter is kept only if its text still parses against the new fields.
        FilterParseResult parsed = ParseFilterText(filterText);
        if (parsed.Ok()) {
            filter = std::move(*parsed.expression);
        } else {
            filterText.clear();
            filter = FilterExpression{};
        }
    }
    viewStale = false;
    RebuildView(false);
    NotifyData();
    DetailsFollow();
}

bool MemTable::Impl::InPlace(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    // Compares the row with both neighbours; at either end only one side is checked. SortsBefore
    // breaks ties by slot, so a row equal in value to a neighbour is in place only if its slot
    // order also fits.
    return (at == 0 || SortsBefore(view[at - 1], view[at])) &&
           (at + 1 >= view.size() || SortsBefore(view[at], view[at + 1]));
}

void MemTable::Impl::InsertIntoView(std::uint32_t slot)
{
    // Needs the view already ordered by SortsBefore. The new row goes before the first row it does
    // not follow, and the cursor moves onto it without a move notification.
    const auto it =
        std::lower_bound(view.begin(), view.end(), slot, [this](std::uint32_t a, std::uint32_t b) {
            return SortsBefore(a, b);
        });
    const auto at = it - view.begin();
    view.insert(it, slot);
    pos = static_cast<int>(at);
}

// ---- Impl: cursor -----------------------------------------------------------------------------

void MemTable::Impl::CheckBrowseMode()
{
    if (state == TableState::Browse) {
        return;
    }
    // Leaves edit mode: a modified pending row is posted, an untouched one is cancelled.
    if (modified) {
        self.Post();
    } else {
        self.Cancel();
    }
}

void MemTable::Impl::SetPosition(int newPos)
{
    const int old = pos;
    pos = newPos;
    // Only a real move notifies listeners and makes details follow.
    if (old != newPos) {
        NotifyMoved();
    }
}

// ---- MemTable: view and cursor ----------------------------------------------------------------

int MemTable::RecordCount() const
{
    return static_cast<int>(m_impl->View().size());
}

int MemTable::TotalRowCount() const
{
    // Counts undeleted slots regardless of filter or link, unlike RecordCount.
    return static_cast<int>(m_impl->slotCount - m_impl->deletedCount);
}

int MemTable::CurrentRow() const
{
    m_impl->EnsureView();
    return m_impl->pos;
}

void MemTable::MoveTo(int row)
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    if (view.empty()) {
        return;
    }
    impl.eof = false;
    impl.bof = false;
    // Clamps into the view: for example, row 10 in a 4-row view goes to 3, and row -2 goes to 0.
    impl.SetPosition(std::clamp(row, 0, static_cast<int>(view.size()) - 1));
}

void MemTable::First()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    // bof holds after First even when there are rows; eof holds only when the view is empty.
    impl.bof = true;
    impl.eof = view.empty();
    impl.SetPosition(view.empty() ? -1 : 0);
}

void MemTable::Last()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    // eof holds after Last. On an empty view the position becomes -1.
    impl.eof = true;
    impl.bof = view.empty();
    impl.SetPosition(static_cast<int>(view.size()) - 1);
}

void MemTable::Next()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.bof = view.empty();
    // At the last row, Next only sets eof; the position stays and nothing is notified.
    if (impl.pos + 1 < static_cast<int>(view.size())) {
        impl.eof = false;
        impl.SetPosition(impl.pos + 1);
    } else {
        impl.eof = true;
    }
}

void MemTable::Prior()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.eof = view.empty();
    // At the first row, Prior only sets bof.
    if (impl.pos > 0) {
        impl.bof = false;
        impl.SetPosition(impl.pos - 1);
    } else {
        impl.bof = true;
    }
}

bool MemTable::Eof() const
{
    m_impl->EnsureView();
    return m_impl->eof;
}

bool MemTable::Bof() const
{
    m_impl->EnsureView();
    return m_impl->bof;
}

Bookmark MemTable::GetBookmark() const
{
    const std::optional<std::uint32_t> slot = m_impl->CurrentSlot();
    if (!slot) {
        // No current row gives an unset bookmark.
        return {};
    }
    return {*slot, m_impl->generation};
}

bool MemTable::BookmarkValid(const Bookmark& bookmark) const
{
    const Impl& impl = *m_impl;
    // A bookmark is invalid if it is from before the storage was replaced, past the slot count, or
    // on a deleted slot.
    return bookmark.IsSet() && bookmark.generation == impl.generation && bookmark.slot < impl.slotCount &&
           !impl.IsDeleted(bookmark.slot);
}

bool MemTable::GotoBookmark(const Bookmark& bookmark)
{
    if (!BookmarkValid(bookmark)) {
        return false;
    }
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    // A valid bookmark can still lie outside the view, hidden by the filter or the link. In that
    // case the cursor stays where it is.
    const auto it = std::find(view.begin(), view.end(), bookmark.slot);
    if (it == view.end()) {
        return false;
    }
    impl.eof = false;
    impl.bof = false;
    impl.SetPosition(static_cast<int>(it - view.begin()));
    return true;
}

} // namespace solvenda
