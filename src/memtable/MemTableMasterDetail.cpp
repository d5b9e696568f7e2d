// Master/detail links between MemTables: the detail's view follows the master's current row.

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

// ---- Impl: master/detail ----------------------------------------------------------------------

std::optional<std::string> MemTable::Impl::KeyOf(std::uint32_t slot, const std::vector<int>& fields) const
{
    // Builds a key that is only compared for equality. For each field it holds a KeyClass tag byte
    // and then the value's 64 bits. Text fields instead hold their 8-byte length followed by the
    // bytes, so that text values "ab","c" and "a","bc" give different keys.
    std::string key;
    for (const int field : fields) {
        const MemColumn& column = columns[static_cast<std::size_t>(field)];
        // A null in any link field gives no key, so that row joins no group and is never shown
        // under a master.
        if (column.IsNull(slot)) {
            return std::nullopt;
        }
        const FieldType type = column.Type();
        key.push_back(KeyClass(type));
        std::uint64_t bits = 0;
        if (IsIntStorage(type)) {
            bits = static_cast<std::uint64_t>(column.Int(slot));
        } else if (IsDoubleStorage(type)) {
            bits = OrderedBits(column.Double(slot));
        } else if (type == FieldType::Boolean) {
            bits = column.Bool(slot) ? 1 : 0;
        } else {
            const std::string_view text = column.Text(slot);
            bits = text.size();
            key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
            key.append(text);
            continue;
        }
        key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    return key;
}

std::optional<std::string> MemTable::Impl::MasterKey() const
{
    // A master is required here. The key comes from the master's current row, read through the
    // master's own Impl.
    Impl& m = *master->m_impl;
    // While the master is inserting a new row, its details get no key and so show no rows.
    if (m.state == TableState::Insert) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> slot = m.CurrentSlot();
    if (!slot) {
        return std::nullopt;
    }
    return m.KeyOf(*slot, masterIndexes);
}

void MemTable::Impl::EnsureGroups()
{
    // Groups index every undeleted slot by its detail key. They are rebuilt only after groupsValid
    // is cleared, and RebuildView still skips slots deleted since then.
    if (groupsValid) {
        return;
    }
    groups.clear();
    for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
        if (IsDeleted(slot)) {
            continue;
        }
        if (std::optional<std::string> key = KeyOf(slot, detailIndexes)) {
            groups[std::move(*key)].push_back(slot);
        }
    }
    groupsValid = true;
}

void MemTable::Impl::MasterChanged()
{
    // The view is already stale, so the rebuild on the next read takes whatever master key holds
    // then and nothing more is needed.
    if (viewStale) {
        return;
    }
    // The same key means the same rows. For example, the master moving between two rows with equal
    // link values leaves this view alone.
    if (MasterKey() == linkedKey) {
        return;
    }
    // The rebuild waits for the next read. The cascade still goes on, because this table's current
    // row, and so its details' keys, may change.
    viewStale = true;
    NotifyData();
    DetailsFollow();
}

void MemTable::Impl::DetailsFollow()
{
    // The loop runs over a copy, so details that link or unlink during the cascade do not disturb
    // it.
    const std::vector<MemTable*> current = details;
    for (MemTable* detail : current) {
        detail->m_impl->MasterChanged();
    }
}

// ---- MemTable: master/detail ------------------------------------------------------------------

namespace {

std::vector<std::string_view> SplitFieldList(std::string_view list)
{
    // Splits on ';' and passes each piece through Trim. "A;B" gives two names, an empty list gives
    // one empty name, and "A;" gives "A" and an empty name.
    std::vector<std::string_view> names;
    while (true) {
        const std::size_t semicolon = list.find(';');
        names.push_back(Trim(list.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(semicolon + 1);
    }
    return names;
}

} // namespace

std::optional<TableError>
MemTable::SetMasterLink(MemTable& master, std::string_view masterFields, std::string_view detailFields)
{
    Impl& impl = *m_impl;
    // Walks the chain of masters starting from the new one. Reaching this table means the link
    // would close a cycle.
    for (const MemTable* table = &master; table != nullptr; table = table->m_impl->master) {
        if (table == this) {
            return TableError{"Master/detail: a table cannot be its own master, directly or through others",
                              0};
        }
    }
    const std::vector<std::string_view> masterNames = SplitFieldList(masterFields);
    const std::vector<std::string_view> detailNames = SplitFieldList(detailFields);
    // Master and detail fields pair up by position, so both lists need the same count.
    if (masterNames.size() != detailNames.size()) {
        return TableError{"Master/detail: " + std::to_string(masterNames.size()) + " master fields but " +
                              std::to_string(detailNames.size()) + " detail fields",
                          0};
    }
    std::vector<int> masterIndexes;
    std::vector<int> detailIndexes;
    for (std::size_t k = 0; k < masterNames.size(); ++k) {
        const int m = master.FieldIndex(masterNames[k]);
        const int d = FieldIndex(detailNames[k]);
        if (m < 0) {
            return TableError{
                "Master/detail: the master has no field \"" + std::string(masterNames[k]) + "\"", k};
        }
        if (d < 0) {
            return TableError{
                "Master/detail: the detail has no field \"" + std::string(detailNames[k]) + "\"", k};
        }
        // KeyOf puts the key class into every key, so fields of different classes could never
        // match. The error carries the pair's position k.
        if (KeyClass(master.FieldDef(m).type) != KeyClass(FieldDef(d).type)) {
            return TableError{"Master/detail: field \"" + std::string(masterNames[k]) + "\" (" +
                                  FieldTypeName(master.FieldDef(m).type) + ") cannot match field \"" +
                                  std::string(detailNames[k]) + "\" (" + FieldTypeName(FieldDef(d).type) +
                                  ")",
                              k};
        }
        masterIndexes.push_back(m);
        detailIndexes.push_back(d);
    }
    // A pending edit is posted or cancelled before the view changes under it.
    impl.CheckBrowseMode();
    // Unlinks from the previous master first, so relinking to the same master does not list this
    // table twice.
    if (impl.master != nullptr) {
        auto& siblings = impl.master->m_impl->details;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    impl.master = &master;
    master.m_impl->details.push_back(this);
    impl.masterIndexes = std::move(masterIndexes);
    impl.detailIndexes = std::move(detailIndexes);
    impl.masterFieldsText = std::string(masterFields);
    impl.detailFieldsText = std::string(detailFields);
    // The groups are keyed by the old detail fields and must be rebuilt.
    impl.groupsValid = false;
    impl.groups.clear();
    // The view is built at once rather than marked stale, and the cursor lands on the first row.
    impl.RebuildView(false);
    impl.NotifyData();
    // This table's current row changed, so its own details re-key.
    impl.DetailsFollow();
    return std::nullopt;
}

void MemTable::ClearMasterLink()
{
    Impl& impl = *m_impl;
    // With no link there is nothing to do, not even closing an edit.
    if (impl.master == nullptr) {
        return;
    }
    impl.CheckBrowseMode();
    auto& siblings = impl.master->m_impl->details;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    impl.master = nullptr;
    impl.masterIndexes.clear();
    impl.detailIndexes.clear();
    impl.masterFieldsText.clear();
    impl.detailFieldsText.clear();
    // Without the link, the view returns to all undeleted rows, filtered if filtering is on.
    impl.linkedKey.reset();
    impl.groups.clear();
    impl.groupsValid = false;
    impl.viewStale = false;
    impl.RebuildView(false);
    impl.NotifyData();
    impl.DetailsFollow();
}

const MemTable* MemTable::Master() const
{
    return m_impl->master;
}

const std::string& MemTable::MasterFields() const
{
    return m_impl->masterFieldsText;
}

const std::string& MemTable::DetailFields() const
{
    return m_impl->detailFieldsText;
}

} // namespace solvenda
