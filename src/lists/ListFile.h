// The byte form of the program's small persistent lists (excluded addresses, excluded documents,
// remarks): a stream of typed values that begins with "TPF0". Nothing in the file names the fields;
// each list knows its own field order, and every row holds one string per field.
//
//     "TPF0" 03 FB 00            signature, format version (16-bit integer 251)
//     01 00  01 00               field and index definitions: always empty lists
//     01 { 01 02 00 {08 value | 09} ... 00 } ... 00     rows: status, then per field
//                                                          "not null" + value, or "null"
//
// A value is a type byte and the string: 06 (1-byte length, ASCII), 0C (4-byte length, ASCII),
// 14 (4-byte byte count, UTF-8) or, read only, 12 (4-byte count of UTF-16LE code units). Integers
// are little-endian. Texts in memory are UTF-8; the reader gives a null field as the empty text.
//
// Reader and writer are pure functions over bytes, so they can be fuzzed without files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

using ListFileRow = std::vector<std::string>;

struct ListFileReadResult
{
    // The rows read before an error, or all of them; each holds exactly fieldCount texts.
    std::vector<ListFileRow> rows;
    bool ok = false;
    // When not ok: what is wrong, naming the source and the byte offset ("qrplsv_d.tld, byte 17:
    // ..."); errorOffset is that 0-based offset.
    std::string error;
    std::size_t errorOffset = 0;
};

// Reads a whole list file whose rows have fieldCount fields (at least 1). Never reads past `bytes`
// and never throws on any input; trailing bytes after the row list are an error.
ListFileReadResult ReadListFile(std::string_view bytes, int fieldCount, std::string_view sourceName);

// The bytes of a list file holding these rows in this order. An empty text is written as a null
// field (09), a text of ASCII only as 06 or 0C, any other text as 14 (UTF-8). Texts must be UTF-8.
std::string WriteListFile(const std::vector<ListFileRow>& rows);

} // namespace solvenda
