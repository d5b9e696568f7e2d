// UTF-8 helpers of the MemTable module: one decoder for the sort order, the file reader and the
// cutting of texts to a field's size in characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace solvenda::memtable_detail {

// Decodes the character at `i` and advances past it; nullopt (advancing one byte) for a malformed
// sequence: a stray or missing continuation byte, an overlong form, a surrogate or a value past
// U+10FFFF.
std::optional<std::uint32_t> DecodeUtf8(std::string_view text, std::size_t& i);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Cuts a UTF-8 text to at most `maxChars` characters, never inside a multi-byte sequence.
std::string_view CutToCharacters(std::string_view text, std::size_t maxChars);

} // namespace solvenda::memtable_detail
