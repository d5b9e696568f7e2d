// Evaluates a parsed filter over column storage (internal to the module). Work goes column by
// column: each comparison fills a bitmap of the candidate rows in one tight loop, AND/OR/NOT
// combine bitmaps word by word, and the passing rows are collected at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "memtable/FilterExpression.h"
#include "memtable/MemColumn.h"

namespace solvenda::memtable_detail {

// The slots that pass `filter`, in candidate order. With `candidates` null the candidates are the
// slots 0 .. count-1. An empty filter passes every candidate.
std::vector<std::uint32_t> SelectRows(const FilterExpression& filter,
                                      const std::vector<MemColumn>& columns,
                                      const std::uint32_t* candidates,
                                      std::size_t count);

} // namespace solvenda::memtable_detail
