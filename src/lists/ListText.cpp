/*
 * Byte-level helpers for UTF-8 text that never decode it. Bytes from 0x80 up are always kept
 * whole, and splitting happens only at the ASCII ';'. As a result, multi-byte characters are never
 * split or dropped.
 */
#include "lists/ListText.h"

namespace solvenda {

namespace {
// Matches the space and every byte below it; no UTF-8 byte of a multi-byte character falls in this
// range.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

std::string RemoveBlanks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (!IsBlank(c)) {
            result += c;
        }
    }
    return result;
}

std::vector<std::string> SplitAtSemicolons(std::string_view text)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        // With no further ';' the rest of the text is the last piece, so "a;" gives "a" and a
        // final "".
        const size_t end = text.find(';', start);
        pieces.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

std::string_view FirstCharacters(std::string_view text, size_t count)
{
    size_t bytes = 0;
    // Each step takes one lead byte plus every 10xxxxxx byte after it. For "čau" (č is two bytes)
    // and count 1 the result is the first 2 bytes; count 0 gives the empty text.
    for (size_t characters = 0; bytes < text.size() && characters < count; ++characters) {
        ++bytes;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
            ++bytes;
        }
    }
    return text.substr(0, bytes);
}

} // namespace solvenda
