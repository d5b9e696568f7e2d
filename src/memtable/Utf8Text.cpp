/*
 * Validates, decodes and cuts UTF-8 text. DecodeUtf8 reads one character and always advances the
 * index by at least one byte, so IsValidUtf8 can loop over a whole text with it. CutToCharacters
 * counts characters by their lead bytes alone, without decoding.
 */
#include "memtable/Utf8Text.h"

#include <cstring>

namespace solvenda::memtable_detail {

std::optional<std::uint32_t> DecodeUtf8(std::string_view text, std::size_t& i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80u) {
        ++i;
        return byte;
    }
    std::size_t extra = 0;
    std::uint32_t codePoint = 0;
    if ((byte & 0xE0u) == 0xC0u) {
        extra = 1;
        codePoint = byte & 0x1Fu;
    } else if ((byte & 0xF0u) == 0xE0u) {
        extra = 2;
        codePoint = byte & 0x0Fu;
    } else if ((byte & 0xF8u) == 0xF0u) {
        extra = 3;
        codePoint = byte & 0x07u;
    } else {
        ++i;
        return std::nullopt;
    }
    // The caller must keep i below text.size(), so size - i counts the lead byte plus the bytes
    // after it. A lead needs extra more bytes, so a 3-byte lead (extra 2) with only 2 bytes left
    // fails here.
    if (text.size() - i <= extra) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) {
            ++i;
            return std::nullopt;
        }
        // Example: C3 A9 keeps 0x03 from the lead, then (0x03 << 6) | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // Indexed by extra, this is the smallest value each length may carry, so an overlong form is
    // rejected: C0 80 decodes to 0, which is below 0x80.
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += extra + 1;
    return codePoint;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Whole saved columns pass through here: skip plain ASCII a word at a time.
        while (text.size() - i >= 8) {
            std::uint64_t word = 0;
            // memcpy reads eight bytes with no alignment demand. The mask tests the top bit of
            // each byte, which is set only in bytes of multi-byte sequences.
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080u) != 0) {
                break;
            }
            i += 8;
        }
        if (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80u) {
            ++i;
            continue;
        }
        // Reached only at a byte of 0x80 or above, or at the end after the word loop consumed
        // everything.
        if (i < text.size() && !DecodeUtf8(text, i)) {
            return false;
        }
    }
    return true;
}

std::string_view CutToCharacters(std::string_view text, std::size_t maxChars)
{
    if (text.size() <= maxChars) { // no more characters than bytes
        return text;
    }
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only non-continuation bytes start a character, and the text is cut just before the start
        // of character maxChars + 1. Example: C4 8D 61 75 ("čau") with maxChars 2 cuts at byte 3,
        // giving "ča".
        if ((byte & 0xC0u) != 0x80u) {
            if (chars == maxChars) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

} // namespace solvenda::memtable_detail
