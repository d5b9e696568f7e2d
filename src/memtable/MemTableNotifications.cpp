// The notifications of a MemTable to its listeners, and their suspension.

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

// ---- Impl: notifications ----------------------------------------------------------------------

void MemTable::Impl::NotifyData()
{
    // While controls are disabled the change is not sent. EnableControls sends one DataChanged
    // when the last disable is undone.
    if (disableCount > 0) {
        return;
    }
    // Iterates a copy, so a listener may add or remove listeners, itself included, during the
    // call.
    const std::vector<MemTableListener*> current = listeners;
    for (MemTableListener* listener : current) {
        listener->DataChanged(self);
    }
}

void MemTable::Impl::NotifyRow(int row)
{
    if (disableCount > 0) {
        return;
    }
    const std::vector<MemTableListener*> current = listeners;
    for (MemTableListener* listener : current) {
        listener->RowChanged(self, row);
    }
}

void MemTable::Impl::NotifyMoved()
{
    // Details follow even while controls are disabled, so their views keep matching the master's
    // current row.
    if (disableCount == 0) {
        const std::vector<MemTableListener*> current = listeners;
        for (MemTableListener* listener : current) {
            listener->CurrentRowMoved(self);
        }
    }
    DetailsFollow();
}

// ---- MemTable: notifications ------------------------------------------------------------------

void MemTable::AddListener(MemTableListener* listener)
{
    auto& listeners = m_impl->listeners;
    // Null and duplicate listeners are ignored, so each listener is called once per notification.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void MemTable::RemoveListener(MemTableListener* listener)
{
    auto& listeners = m_impl->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void MemTable::DisableControls()
{
    // Calls nest: each DisableControls needs its own EnableControls.
    ++m_impl->disableCount;
}

void MemTable::EnableControls()
{
    Impl& impl = *m_impl;
    // An unmatched EnableControls is ignored rather than driving the count below zero.
    if (impl.disableCount == 0) {
        return;
    }
    if (--impl.disableCount == 0) {
        impl.NotifyData();
    }
}

bool MemTable::ControlsDisabled() const
{
    return m_impl->disableCount > 0;
}

} // namespace solvenda
