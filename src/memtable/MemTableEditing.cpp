// Editing a MemTable: the field accessors of the current row and the pending row of Edit and
// Append, posted into storage, cancelled or deleted.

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

// ---- MemField ---------------------------------------------------------------------------------

const MemFieldDef& MemField::Def() const
{
    return m_table->FieldDef(m_index);
}

bool MemField::IsNull() const
{
    // The MemField readers go through impl.Current and the same converters as the MemTable ...At
    // readers, so they throw the same usage errors.
    return m_table->m_impl->Current(m_index).isNull;
}

std::string MemField::AsString() const
{
    return AsStringOf(Def().type, m_table->m_impl->Current(m_index));
}

std::int64_t MemField::AsInteger() const
{
    return AsIntegerOf(Def(), m_table->m_impl->Current(m_index));
}

double MemField::AsFloat() const
{
    return AsFloatOf(Def(), m_table->m_impl->Current(m_index));
}

Money MemField::AsMoney() const
{
    return AsMoneyOf(Def(), m_table->m_impl->Current(m_index));
}

DateSerial MemField::AsDate() const
{
    return AsDateOf(Def(), m_table->m_impl->Current(m_index));
}

bool MemField::AsBoolean() const
{
    return AsBooleanOf(Def(), m_table->m_impl->Current(m_index));
}

std::string MemField::DisplayText() const
{
    return DisplayTextOf(Def(), m_table->m_impl->Current(m_index));
}

namespace {

const MemFieldDef& DefOf(MemTable::Impl& impl, int index)
{
    // The index is checked before defs is indexed, so a bad index throws instead of reading past
    // the vector.
    impl.CheckField(index);
    return impl.defs[static_cast<std::size_t>(index)];
}

// Puts a converted value into the pending row.
// The pending row's cell `index`, once writing it is allowed; marks the row modified.
BufferCell& Writable(MemTable::Impl& impl, int index)
{
    const MemFieldDef& def = DefOf(impl, index);
    // The state is checked before the AutoInc rule, so in Browse even an AutoInc field reports the
    // Edit/Append error.
    if (impl.state == TableState::Browse) {
        Misuse("field \"" + def.name + "\" written outside Edit or Append");
    }
    if (def.type == FieldType::AutoInc) {
        Misuse("auto-increment field \"" + def.name + "\" is read-only");
    }
    // Set before the caller writes, so the row counts as modified even when the new value equals
    // the old one.
    impl.modified = true;
    return impl.buffer[static_cast<std::size_t>(index)];
}

void Store(MemTable::Impl& impl, int index, BufferCell value)
{
    // The whole cell is replaced, so no member of an earlier value survives.
    Writable(impl, index) = std::move(value);
}

[[noreturn]] void CannotWrite(const MemFieldDef& def, const char* what)
{
    Misuse(std::string("field \"") + def.name + "\" (" + FieldTypeName(def.type) + ") cannot take " + what);
}

} // namespace

void MemField::SetString(std::string_view value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        // Written in place: rows filled one after another reuse the cell's text buffer.
        const std::string_view text =
            def.type == FieldType::String
                ? memtable_detail::CutToCharacters(value, static_cast<std::size_t>(def.size))
                : value;
        BufferCell& cell = Writable(impl, m_index);
        cell.isNull = false;
        // The numeric members are zeroed by hand because the cell is reused in place rather than
        // replaced.
        cell.integer = 0;
        cell.number = 0.0;
        cell.text.assign(text);
        return;
    }
    BufferCell cell;
    // Non-text input is trimmed first, and a blank text stores an empty BufferCell, which clears
    // the field.
    if (const std::string_view text = Trim(value); !text.empty()) {
        std::optional<BufferCell> parsed = ParseCell(def.type, def, text);
        // A parse failure throws before Store, so the pending row and the modified flag stay
        // unchanged.
        if (!parsed) {
            Misuse("\"" + std::string(text) + "\" is no valid value for field \"" + def.name + "\" (" +
                   FieldTypeName(def.type) + ")");
        }
        cell = std::move(*parsed);
    }
    Store(impl, m_index, std::move(cell));
}

void MemField::SetInteger(std::int64_t value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        // Text fields take the decimal text through SetString, so a String field's size limit
        // applies too.
        SetString(std::to_string(value));
        return;
    case FieldType::Integer:
    case FieldType::AutoInc:
        // An AutoInc field reaches Store only to be refused by Writable.
        Store(impl, m_index, IntegerCell(value));
        return;
    case FieldType::Boolean:
        // Normalized to 0 or 1, so 5 stores 1.
        Store(impl, m_index, IntegerCell(value != 0 ? 1 : 0));
        return;
    case FieldType::Money:
        // A value of 12 becomes 120000 units, and the ±9e14 bound keeps that product within int64.
        if (value >= 900'000'000'000'000LL || value <= -900'000'000'000'000LL) {
            Misuse("value out of the range of money for field \"" + def.name + "\"");
        }
        Store(impl, m_index, IntegerCell(value * 10000));
        return;
    case FieldType::Float:
    case FieldType::DateTime:
        Store(impl, m_index, NumberCell(static_cast<double>(value)));
        return;
    }
}

void MemField::SetFloat(double value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        SetString(FormatPlainNumber(value));
        return;
    case FieldType::Float:
    case FieldType::DateTime:
        Store(impl, m_index, NumberCell(value));
        return;
    case FieldType::Money:
        Store(impl, m_index, IntegerCell(MoneyUnitsOf(value, def)));
        return;
    case FieldType::Integer:
    case FieldType::AutoInc:
        // Rounded half away from zero, so 2.5 stores 3; values out of range throw from
        // RoundToInt64.
        Store(impl, m_index, IntegerCell(RoundToInt64(value, def)));
        return;
    case FieldType::Boolean:
        break;
    }
    // Boolean fields accept no number.
    CannotWrite(def, "a number");
}

void MemField::SetMoney(Money value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        // Text fields get the plain money text with the locale's decimal separator, the same text
        // AsStringOf gives for Money.
        SetString(value.PlainText(ProgramLocale().decimalSeparator));
        return;
    case FieldType::Money:
        Store(impl, m_index, IntegerCell(value.Units()));
        return;
    case FieldType::Float:
        Store(impl, m_index, NumberCell(value.ToDouble()));
        return;
    // Integer, AutoInc, Boolean and DateTime fields refuse money.
    default:
        break;
    }
    CannotWrite(def, "money");
}

void MemField::SetDate(DateSerial value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        SetString(PlainDate(value));
        return;
    }
    // Float fields accept a date too, storing the serial as a number.
    if (def.type != FieldType::DateTime && def.type != FieldType::Float) {
        CannotWrite(def, "a date");
    }
    Store(impl, m_index, NumberCell(value));
}

void MemField::SetBoolean(bool value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        SetString(value ? "True" : "False");
        return;
    }
    // Integer fields store 1 or 0; Money, Float, DateTime and AutoInc fields are refused.
    if (def.type != FieldType::Boolean && def.type != FieldType::Integer) {
        CannotWrite(def, "a boolean");
    }
    Store(impl, m_index, IntegerCell(value ? 1 : 0));
}

void MemField::Clear()
{
    // Goes through the same checks as the setters, so Clear outside Edit or Append, or on an
    // AutoInc field, throws.
    Store(*m_table->m_impl, m_index, BufferCell{});
}

// ---- MemTable: editing ------------------------------------------------------------------------

TableState MemTable::State() const
{
    return m_impl->state;
}

void MemTable::Append()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    impl.ResetBuffer();
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        // Each AutoInc field takes its next number here, not at Post, so an Append that is later
        // cancelled leaves a gap in the numbering.
        if (impl.defs[f].type == FieldType::AutoInc) {
            impl.buffer[f].isNull = false;
            impl.buffer[f].integer = impl.autoIncNext[f]++;
        }
    }
    if (impl.master != nullptr) {
        Impl& m = *impl.master->m_impl;
        // A master that is itself inserting has no stored slot for its pending row; then, as when
        // CurrentSlot gives nullopt, the key fields are not prefilled.
        const std::optional<std::uint32_t> masterSlot =
            m.state == TableState::Insert ? std::nullopt : m.CurrentSlot();
        if (masterSlot) {
            for (std::size_t k = 0; k < impl.detailIndexes.size(); ++k) {
                const auto detailField = static_cast<std::size_t>(impl.detailIndexes[k]);
                // An AutoInc key field keeps the number just assigned rather than the master's
                // value.
                if (impl.defs[detailField].type == FieldType::AutoInc) {
                    continue;
                }
                // The master's stored key value at masterIndexes[k] is copied into
                // detailIndexes[k], so the new row belongs to the master's current row.
                const CellValue value = m.Stored(*masterSlot, impl.masterIndexes[k]);
                BufferCell& cell = impl.buffer[detailField];
                cell.isNull = value.isNull;
                cell.integer = value.integer;
                cell.number = value.number;
                cell.text.assign(value.text);
            }
        }
    }
    impl.state = TableState::Insert;
    // Cleared after the prefill, so the copied keys and AutoInc numbers do not count as user
    // changes.
    impl.modified = false;
}

void MemTable::Edit()
{
    Impl& impl = *m_impl;
    // A repeated Edit keeps the pending changes instead of reloading the stored row.
    if (impl.state == TableState::Edit) {
        return;
    }
    impl.CheckBrowseMode();
    const std::optional<std::uint32_t> slot = impl.CurrentSlot();
    if (!slot) {
        Misuse("Edit on an empty view");
    }
    impl.ResetBuffer();
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        // Every stored cell is copied into the buffer, so Post can compare each field against
        // storage later.
        const CellValue value = impl.Stored(*slot, static_cast<int>(f));
        BufferCell& cell = impl.buffer[f];
        cell.isNull = value.isNull;
        cell.integer = value.integer;
        cell.number = value.number;
        cell.text.assign(value.text);
    }
    // Post writes back to this slot and looks it up in the view itself, since pos may no longer
    // point at it.
    impl.editSlot = *slot;
    impl.state = TableState::Edit;
    impl.modified = false;
}

void MemTable::Post()
{
    Impl& impl = *m_impl;
    // Post outside Edit and Append does nothing.
    if (impl.state == TableState::Browse) {
        return;
    }
    // Called before either branch reads or changes view and pos.
    impl.EnsureView();
    if (impl.state == TableState::Insert) {
        const std::uint32_t slot = impl.AppendSlot();
        impl.WriteBuffer(slot);
        impl.state = TableState::Browse;
        impl.modified = false;
        if (impl.groupsValid) {
            // The group index is kept current for the new row only while it is valid; a row for
            // which KeyOf gives no key joins no group.
            if (std::optional<std::string> key = impl.KeyOf(slot, impl.detailIndexes)) {
                impl.groups[std::move(*key)].push_back(slot);
            }
        }
        // A row for which IsVisible is false is stored but not inserted into the view; pos is only
        // clamped.
        if (impl.IsVisible(slot)) {
            const bool indexWasValid = impl.LocateIndexValid();
            impl.InsertIntoView(slot);
            ++impl.viewVersion;
            impl.eof = false;
            impl.bof = false;
            Impl::LocateIndex& index = impl.locateIndex;
            // The locate index is extended only if it was valid before and the new row landed in
            // the last position, because then no other row moved. emplace keeps an earlier row
            // with the same key as the first.
            if (indexWasValid && impl.pos + 1 == static_cast<int>(impl.view.size())) {
                index.firstRow.emplace(impl.LocateKeyOf(slot, index.field, index.caseInsensitive), impl.pos);
                index.viewVersion = impl.viewVersion;
            }
        } else {
            // With an empty view this gives -1.
            impl.pos = std::min(impl.pos, static_cast<int>(impl.view.size()) - 1);
        }
        impl.NotifyData();
        impl.DetailsFollow();
        return;
    }

    const std::uint32_t slot = impl.editSlot;
    bool keyChanged = false;
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        // Compared before WriteBuffer overwrites storage; afterwards no field would differ.
        if (impl.BufferDiffers(slot, static_cast<int>(f))) {
            ++impl.columnVersions[f];
            // A changed detail key field moves the row to another group, so the group index is
            // marked invalid below.
            keyChanged = keyChanged || std::find(impl.detailIndexes.begin(),
                                                 impl.detailIndexes.end(),
                                                 static_cast<int>(f)) != impl.detailIndexes.end();
        }
    }
    impl.WriteBuffer(slot);
    impl.state = TableState::Browse;
    impl.modified = false;
    if (keyChanged) {
        impl.groupsValid = false;
    }
    int oldPos = -1;
    // The cursor row is checked first; the view is searched linearly only when it no longer holds
    // the slot.
    if (impl.pos >= 0 && impl.pos < static_cast<int>(impl.view.size()) &&
        impl.view[static_cast<std::size_t>(impl.pos)] == slot) {
        oldPos = impl.pos;
    } else {
        const auto it = std::find(impl.view.begin(), impl.view.end(), slot);
        oldPos = it == impl.view.end() ? -1 : static_cast<int>(it - impl.view.begin());
    }
    const bool visible = impl.IsVisible(slot);
    if (oldPos >= 0 && visible && impl.InPlace(oldPos)) {
        // The common case (a flag or a sum changed): no reordering, the row is repainted.
        impl.pos = oldPos;
        impl.NotifyRow(oldPos);
    } else {
        if (oldPos >= 0) {
            // Otherwise the row is removed and either reinserted or, if no longer visible, the
            // cursor is clamped, so removing the last visible row leaves pos -1 and eof true.
            impl.view.erase(impl.view.begin() + oldPos);
        }
        if (visible) {
            impl.InsertIntoView(slot);
        } else {
            impl.pos = std::min(oldPos >= 0 ? oldPos : impl.pos, static_cast<int>(impl.view.size()) - 1);
            impl.eof = impl.view.empty();
        }
        ++impl.viewVersion;
        impl.NotifyData();
    }
    impl.DetailsFollow();
}

void MemTable::Cancel()
{
    Impl& impl = *m_impl;
    // Only the state is reset. The buffer keeps its contents until the next Append or Edit resets
    // it, and AutoInc numbers taken by Append stay used.
    impl.state = TableState::Browse;
    impl.modified = false;
}

void MemTable::Delete()
{
    Impl& impl = *m_impl;
    // A pending Append has no slot yet, so Delete only drops it.
    if (impl.state == TableState::Insert) {
        Cancel();
        return;
    }
    // Pending edits are discarded before the current row is deleted.
    Cancel();
    const std::optional<std::uint32_t> slot = impl.CurrentSlot();
    if (!slot) {
        return;
    }
    // Deleted flags live in 64-bit words, so slot 130 sets bit 2 of word 2.
    impl.deletedBits[*slot >> 6] |= std::uint64_t{1} << (*slot & 63u);
    ++impl.deletedCount;
    for (MemColumn& column : impl.columns) {
        // The slot stays allocated with all cells nulled; only the flag marks it as deleted.
        column.SetNull(*slot);
    }
    // Erases at pos, which must be the position of the slot CurrentSlot returned.
    impl.view.erase(impl.view.begin() + impl.pos);
    ++impl.viewVersion;
    // Deleting the last of 5 rows (pos 4) moves to row 3; deleting the only row leaves pos -1 with
    // eof and bof set.
    impl.pos = std::min(impl.pos, static_cast<int>(impl.view.size()) - 1);
    impl.eof = impl.view.empty();
    impl.bof = impl.view.empty();
    impl.NotifyData();
    impl.DetailsFollow();
}

} // namespace solvenda
