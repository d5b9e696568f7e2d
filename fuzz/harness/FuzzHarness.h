// The fuzz harnesses, one per parser of outside input. Each takes any bytes, drives the parser and
// what the program does next with its result, checks the parser's promises and returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvenda::fuzz {

// ?NAME=value?NAME launch parameters (arguments split at NUL bytes) and the folders and names
// start-up derives from their values.
int FuzzLaunchParameters(const std::uint8_t* data, std::size_t size);
// An INI file's bytes, as Windows-1250 and behind a UTF-8 byte order mark: lookups, then edits
// that must read back what they wrote.
int FuzzIni(const std::uint8_t* data, std::size_t size);
// The program's settings file, loaded, saved and loaded again.
int FuzzSettings(const std::uint8_t* data, std::size_t size);
// A "TPF0" list file, read with one to three fields per row.
int FuzzListFile(const std::uint8_t* data, std::size_t size);
// A saved MemTable, raw or behind a valid header (either format version) and checksum, loaded into an empty
// table and into one with fields of its own, then used and saved again.
int FuzzMemTableFile(const std::uint8_t* data, std::size_t size);
// The firm cache: its 12-byte header and the snapshot, read by the firm list's load.
int FuzzCacheHeader(const std::uint8_t* data, std::size_t size);
// MemTable filter expressions, parsed and applied to a table with a field of every type.
int FuzzFilter(const std::uint8_t* data, std::size_t size);
// Host values of every kind converted to every type, and host INI stores (table and text form)
// holding such a value, read as every type.
int FuzzHostValue(const std::uint8_t* data, std::size_t size);
// A damaged host table file NAME.DAT opened, walked, searched, read and written through TBFTable.
int FuzzHostTable(const std::uint8_t* data, std::size_t size);
// An export template (a whole .xlsx, or its workbook and sheet parts) filled from report-like data.
int FuzzWorkbookTemplate(const std::uint8_t* data, std::size_t size);
// The reminder attachment template (sections and [TableDef]), loaded, its summation turned into
// text and its tags filled.
int FuzzAttachmentTemplate(const std::uint8_t* data, std::size_t size);
// The agenda's e-mail settings file (qrplsv_s.tld), read, written and read again, and the encoded
// password form.
int FuzzEmailSettings(const std::uint8_t* data, std::size_t size);

// The host's build date of data.ini and the code-list texts of the settings file, as the desktop
// program reads them.
int FuzzWizardTexts(const std::uint8_t* data, std::size_t size);

} // namespace solvenda::fuzz
