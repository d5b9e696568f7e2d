// The texts of dataset cells, shared by every front end and export that turns a MemTable into text:
// the machine forms for scripts and files (exact money with ".", ISO dates, no locale) and the
// display forms for people (money in the program's display format, short dates, both with the
// locale's separators).
#pragma once

#include <optional>
#include <string>

#include "memtable/MemTable.h"
#include "platform/DateSerial.h"

namespace solvenda {

// "2025-03-05", or "2025-03-05T10:15:00" when the serial has a time of day (to the second); empty
// for 0 (no date) and for a serial outside the years 1 to 9999.
std::string IsoDateText(DateSerial date);

// The cell at a view position in its machine form: texts as stored, integers in decimal, money by
// Money::PlainText with ".", floats in their shortest exact form, dates by IsoDateText, booleans
// "true"/"false". nullopt for a null cell (a null text gives "", a null boolean "false"), an empty
// date and a float that is not finite.
std::optional<std::string> MachineCellText(const MemTable& table, int row, int field);

// The cell at a view position as a person reads it: money in kMoneyDisplayFormat, dates as the
// short date (with " h:mm:ss" when there is a time of day), integers in decimal, booleans "ano" or
// empty, texts as stored; a null cell is empty.
std::string DisplayCellText(const MemTable& table, int row, int field);

} // namespace solvenda
