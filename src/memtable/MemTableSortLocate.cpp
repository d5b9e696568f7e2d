// Sorting, filtering and locating in a MemTable.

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

// ---- MemTable: sort, filter, locate -----------------------------------------------------------

bool MemTable::SortBy(std::string_view fieldName, SortOrder order)
{
    Impl& impl = *m_impl;
    // An empty name removes the sort (index -1, slot order). An unknown name returns false before
    // any state changes.
    int index = -1;
    if (!fieldName.empty()) {
        index = impl.FieldIndexOf(fieldName);
        if (index < 0) {
            return false;
        }
    }
    impl.CheckBrowseMode();
    // The view is brought up to date first, because RebuildView keeps the current row only when
    // the view is not stale.
    impl.EnsureView();
    impl.sortIndex = index;
    // The name is kept as given so StorageReplaced can look the field up again.
    impl.sortField = index < 0 ? std::string() : std::string(fieldName);
    impl.sortOrder = order;
    impl.RebuildView(true);
    impl.NotifyData();
    impl.DetailsFollow();
    return true;
}

bool MemTable::SortBy(std::string_view fieldName)
{
    // Re-sorts by this name with the stored order, which SetSortOrder may have changed.
    return SortBy(fieldName, m_impl->sortOrder);
}

void MemTable::SetSortOrder(SortOrder order)
{
    // The order is only stored; the view is not re-sorted until the next SortBy.
    m_impl->sortOrder = order;
}

SortOrder MemTable::GetSortOrder() const
{
    return m_impl->sortOrder;
}

const std::string& MemTable::SortField() const
{
    return m_impl->sortField;
}

std::optional<TableError> MemTable::SetFilter(std::string_view text)
{
    Impl& impl = *m_impl;
    FilterParseResult parsed = impl.ParseFilterText(text);
    // A filter that does not parse changes nothing and returns the parser's error.
    if (!parsed.Ok()) {
        return parsed.error;
    }
    impl.CheckBrowseMode();
    impl.EnsureView();
    impl.filterText = std::string(text);
    impl.filter = std::move(*parsed.expression);
    // With filtering off the text is only kept; SetFiltered(true) applies it later.
    if (impl.filtered) {
        impl.RebuildView(true);
        impl.NotifyData();
        impl.DetailsFollow();
    }
    return std::nullopt;
}

const std::string& MemTable::Filter() const
{
    return m_impl->filterText;
}

void MemTable::SetFiltered(bool filtered)
{
    Impl& impl = *m_impl;
    // No change means no rebuild and no notification.
    if (impl.filtered == filtered) {
        return;
    }
    impl.CheckBrowseMode();
    impl.EnsureView();
    impl.filtered = filtered;
    impl.RebuildView(true);
    impl.NotifyData();
    impl.DetailsFollow();
}

bool MemTable::Filtered() const
{
    return m_impl->filtered;
}

namespace {

// Views this small are scanned: a map would not pay for itself.
constexpr std::size_t kLocateIndexMinRows = 64;

// A text as an exact locate compares it: unchanged, or in upper case ignoring letter case.
std::string FoldText(std::string_view text, bool caseInsensitive)
{
    if (!caseInsensitive) {
        return std::string(text);
    }
    // Non-ASCII text goes through UpperCaseCz. ASCII text only needs a-z raised, e.g. "abc1"
    // becomes "ABC1".
    if (!IsAscii(text)) {
        return UpperCaseCz(text);
    }
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

// Compares a text with a key by the locate options; `upperKey` is the key in upper case.
bool TextMatches(std::string_view text,
                 std::string_view key,
                 std::string_view upperKey,
                 bool asciiKey,
                 const LocateOptions& options)
{
    // The case-sensitive path is a plain byte comparison, of the whole text or of a prefix.
    if (!options.caseInsensitive) {
        return options.partialKey ? text.starts_with(key) : text == key;
    }
    // Windows-1250 pairs an ASCII letter only with an ASCII letter, so an ASCII key needs no
    // conversion of the cell.
    if (asciiKey) {
        if (options.partialKey) {
            return text.size() >= key.size() && EqualsIgnoringAsciiCase(text.substr(0, key.size()), key);
        }
        return EqualsIgnoringAsciiCase(text, key);
    }
    // For a non-ASCII key, the cell is upper-cased by the same rule as upperKey and compared whole
    // or as a prefix.
    const std::string upper = UpperCaseCz(text);
    return options.partialKey ? std::string_view(upper).starts_with(upperKey) : upper == upperKey;
}

// The first view row whose field matches by scanning.
std::optional<int>
ScanView(MemTable::Impl& impl, int field, std::string_view key, const LocateOptions& options)
{
    const auto& view = impl.View();
    const MemColumn& column = impl.columns[static_cast<std::size_t>(field)];
    const FieldType type = column.Type();
    // The upper-case key is computed once per scan, and only when a case-insensitive compare with
    // a non-ASCII key needs it.
    const bool asciiKey = IsAscii(key);
    const std::string upperKey = options.caseInsensitive && !asciiKey ? UpperCaseCz(key) : std::string();
    for (std::size_t row = 0; row < view.size(); ++row) {
        const std::uint32_t slot = view[row];
        // Non-text cells are matched through their text form from AsStringOf, so a locate compares
        // what the cell reads as.
        const bool match =
            IsTextType(type)
                ? TextMatches(column.Text(slot), key, upperKey, asciiKey, options)
                : TextMatches(AsStringOf(type, impl.Stored(slot, field)), key, upperKey, asciiKey, options);
        if (match) {
            return static_cast<int>(row);
        }
    }
    return std::nullopt;
}

bool MoveToFound(MemTable::Impl& impl, std::optional<int> row)
{
    if (!row) {
        return false;
    }
    // A found row lies inside the view, so neither end flag holds.
    impl.eof = false;
    impl.bof = false;
    impl.SetPosition(*row);
    return true;
}

} // namespace

std::string MemTable::Impl::LocateKeyOf(std::uint32_t slot, int field, bool caseInsensitive) const
{
    const MemColumn& column = columns[static_cast<std::size_t>(field)];
    // Folded by the same rules as the searched key in FindExact, so the map's keys and the lookups
    // agree.
    if (IsTextType(column.Type())) {
        return FoldText(column.Text(slot), caseInsensitive);
    }
    return FoldText(AsStringOf(column.Type(), Stored(slot, field)), caseInsensitive);
}

bool MemTable::Impl::LocateIndexValid() const
{
    // The map holds only while the view and the field's column keep the versions it was built
    // from.
    return locateIndex.built && !viewStale && locateIndex.viewVersion == viewVersion &&
           locateIndex.columnVersion == columnVersions[static_cast<std::size_t>(locateIndex.field)];
}

std::optional<int> MemTable::Impl::FindExact(int field, std::string_view key, bool caseInsensitive)
{
    EnsureView();
    LocateIndex& index = locateIndex;
    // sameIndex means the map was built for this field and case option. repeated means the
    // previous exact locate asked for the same field and option.
    const bool sameIndex = index.built && index.field == field && index.caseInsensitive == caseInsensitive;
    const bool repeated = lastLocateField == field && lastLocateCaseInsensitive == caseInsensitive;
    lastLocateField = field;
    lastLocateCaseInsensitive = caseInsensitive;
    bool useIndex = sameIndex && LocateIndexValid();
    // A map is built only when the same field and option are asked twice in a row and the view has
    // at least 64 rows. After a map is dropped, this call scans, and the next repeated call builds
    // again because sameIndex no longer holds.
    if (!useIndex && repeated && view.size() >= kLocateIndexMinRows) {
        if (sameIndex && index.uses <= 1) {
            // The last map went stale after a single use: the table changes between locates in
            // a way the map cannot follow, so scan instead of rebuilding every time.
            index.built = false;
        } else {
            // The map is rebuilt from scratch with a fresh use count.
            index = LocateIndex{};
            index.field = field;
            index.caseInsensitive = caseInsensitive;
            index.firstRow.reserve(view.size());
            for (std::size_t row = 0; row < view.size(); ++row) {
                // emplace keeps the first insertion, so for duplicate keys the map holds the
                // earliest view row, just as a scan would find it.
                index.firstRow.emplace(LocateKeyOf(view[row], field, caseInsensitive), static_cast<int>(row));
            }
            index.viewVersion = viewVersion;
            index.columnVersion = columnVersions[static_cast<std::size_t>(field)];
            index.built = true;
            useIndex = true;
        }
    }
    if (!useIndex) {
        return ScanView(*this, field, key, LocateOptions{caseInsensitive, false});
    }
    // Counts the lookups answered by this map; the count is read by the staleness rule above.
    ++index.uses;
    // The key is folded like the map's keys. If it is absent, no row matches.
    const auto it = index.firstRow.find(FoldText(key, caseInsensitive));
    if (it == index.firstRow.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool MemTable::Locate(std::string_view fieldName, std::string_view key, LocateOptions options)
{
    Impl& impl = *m_impl;
    const int field = impl.FieldIndexOf(fieldName);
    if (field < 0) {
        return false;
    }
    impl.CheckBrowseMode();
    // Exact locates may use the map; prefix locates always scan.
    if (!options.partialKey) {
        return MoveToFound(impl, impl.FindExact(field, key, options.caseInsensitive));
    }
    return MoveToFound(impl, ScanView(impl, field, key, options));
}

bool MemTable::Locate(std::string_view fieldName, std::int64_t key)
{
    Impl& impl = *m_impl;
    const int field = impl.FieldIndexOf(fieldName);
    if (field < 0) {
        return false;
    }
    const FieldType type = impl.defs[static_cast<std::size_t>(field)].type;
    // Text and integer-stored fields are located through the text Locate by the number's decimal
    // text.
    if (IsTextType(type) || IsIntStorage(type)) {
        // A whole number reads the same as the cell's text ("100" for 100.0000 of money).
        return Locate(fieldName, std::to_string(key));
    }
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    const MemColumn& column = impl.columns[static_cast<std::size_t>(field)];
    // The remaining fields compare numerically and skip null cells. A Boolean matches when key and
    // cell agree on non-zero. A double matches only when it equals the key exactly, so 2.5 never
    // matches any integer key.
    for (std::size_t row = 0; row < view.size(); ++row) {
        const std::uint32_t slot = view[row];
        if (column.IsNull(slot)) {
            continue;
        }
        const bool match = type == FieldType::Boolean ? column.Bool(slot) == (key != 0)
                                                      : column.Double(slot) == static_cast<double>(key);
        if (match) {
            return MoveToFound(impl, static_cast<int>(row));
        }
    }
    return false;
}

} // namespace solvenda
