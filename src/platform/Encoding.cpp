/*
 * Converts text between Windows-1250 bytes and UTF-8, and maps letter case by Windows-1250 rules.
 * kHighHalf gives the code point of each high byte, and kReverse holds the same pairs sorted by
 * code point so ByteOfCodePoint can binary-search them. The case functions decode each UTF-8
 * character, look up its Windows-1250 byte, pass that byte through a 256-entry case table and
 * encode the result back, so only characters the code page holds change case. The local DecodeUtf8
 * reports how many bytes a malformed sequence spans, and RepairUtf8 reads those bytes as
 * Windows-1250.
 */
#include "platform/Encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace solvenda {

namespace {

// Code points of the bytes 0x80..0xFF; the unassigned bytes keep their C1 control character.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// One reverse-table entry: a code point and the byte 0x80 plus its index in kHighHalf.
struct ReverseEntry
{
    char16_t codePoint;
    unsigned char byte;
};

constexpr std::array<ReverseEntry, 128> MakeReverseTable()
{
    std::array<ReverseEntry, 128> table{};
    for (std::size_t i = 0; i < 128; ++i) {
        table[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
    }
    // Insertion sort: constexpr-friendly and the table is small.
    for (std::size_t i = 1; i < table.size(); ++i) {
        for (std::size_t j = i; j > 0 && table[j].codePoint < table[j - 1].codePoint; --j) {
            std::swap(table[j], table[j - 1]);
        }
    }
    return table;
}

// Built at compile time; the lower_bound in ByteOfCodePoint relies on its ascending code point
// order.
constexpr std::array<ReverseEntry, 128> kReverse = MakeReverseTable();

// The Windows-1250 byte of a code point; -1 when the code page lacks it.
int ByteOfCodePoint(char32_t cp)
{
    // Bytes below 0x80 are ASCII in both encodings, so the code point is the byte.
    if (cp < 0x80) {
        return static_cast<int>(cp);
    }
    // Every table entry is a char16_t, so a code point above U+FFFF cannot be in it.
    if (cp > 0xFFFF) {
        return -1;
    }
    const auto it =
        std::lower_bound(kReverse.begin(), kReverse.end(), cp, [](const ReverseEntry& e, char32_t v) {
            return e.codePoint < v;
        });
    if (it != kReverse.end() && it->codePoint == cp) {
        return it->byte;
    }
    return -1;
}

char32_t CodePointOfByte(unsigned char b)
{
    // The inverse of ByteOfCodePoint for every byte value.
    return b < 0x80 ? b : kHighHalf[b - 0x80];
}

// Decodes one UTF-8 sequence at `pos`. Returns the number of bytes taken (at least 1) and sets `cp`;
// a malformed sequence (overlong, surrogate, truncated, out of range) yields `valid` = false.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp, bool& valid)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Starts as invalid with the lead byte as value, so every early return below yields valid =
    // false.
    valid = false;
    cp = lead;
    if (lead < 0x80) {
        valid = true;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte, or a lead of 0xF8 or above, takes one byte on its own.
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) {
            // Returns only the bytes seen so far, so the next call starts at the byte that broke
            // the sequence. Example: E2 41 takes one byte, and then "A" decodes on its own.
            return i;
        }
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return i;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // An overlong form falls below minimum: C0 80 decodes to 0, which is below 0x80.
    valid = cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    return length;
}

// Starts from the identity map. With upper set, each lower-case byte maps to its capital;
// otherwise each capital maps to its lower-case byte. Unpaired bytes map to themselves.
constexpr std::array<unsigned char, 256> MakeCaseTable(bool upper)
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    auto pair = [&](int lowerByte, int upperByte) {
        if (upper) {
            table[lowerByte] = static_cast<unsigned char>(upperByte);
        } else {
            table[upperByte] = static_cast<unsigned char>(lowerByte);
        }
    };
    for (int b = 'a'; b <= 'z'; ++b) {
        pair(b, b - 0x20);
    }
    pair(0x9A, 0x8A); // š Š
    pair(0x9C, 0x8C); // ś Ś
    pair(0x9D, 0x8D); // ť Ť
    pair(0x9E, 0x8E); // ž Ž
    pair(0x9F, 0x8F); // ź Ź
    pair(0xB3, 0xA3); // ł Ł
    pair(0xB9, 0xA5); // ą Ą
    pair(0xBA, 0xAA); // ş Ş
    pair(0xBE, 0xBC); // ľ Ľ
    pair(0xBF, 0xAF); // ż Ż
    // Each byte here pairs with the byte 0x20 below it, as the ASCII letters do.
    for (int b = 0xE0; b <= 0xFE; ++b) {
        if (b != 0xF7) { // ÷ and × are no letters
            pair(b, b - 0x20);
        }
    }
    return table;
}

constexpr std::array<unsigned char, 256> kUpper = MakeCaseTable(true);
constexpr std::array<unsigned char, 256> kLower = MakeCaseTable(false);

// Calls visit(bytes, byte) for each UTF-8 sequence of the text: its bytes and its Windows-1250
// byte, or -1 when the sequence is malformed or the code page lacks its character.
template <typename Visit> void ForEachCharacter(std::string_view utf8, Visit visit)
{
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        bool valid = false;
        const std::size_t taken = DecodeUtf8(utf8, pos, cp, valid);
        // The substring covers exactly the taken bytes, so a malformed sequence reaches visit
        // whole.
        visit(utf8.substr(pos, taken), valid ? ByteOfCodePoint(cp) : -1);
        pos += taken;
    }
}

std::string MapCaseUtf8(std::string_view utf8, const std::array<unsigned char, 256>& table)
{
    std::string out;
    out.reserve(utf8.size());
    ForEachCharacter(utf8, [&](std::string_view bytes, int byte) {
        // Malformed bytes and characters outside the code page are copied unchanged, so malformed
        // input stays malformed in the result.
        if (byte < 0) {
            out.append(bytes);
        } else {
            // Example: "č" decodes to its code-page byte, kUpper maps it to the byte of "Č", and
            // that byte is encoded back to UTF-8.
            AppendUtf8CodePoint(out, CodePointOfByte(table[static_cast<unsigned char>(byte)]));
        }
    });
    return out;
}

} // namespace

void AppendUtf8CodePoint(std::string& out, char32_t cp)
{
    // The value picks the length: below 0x80 one byte, below 0x800 two, below 0x10000 three,
    // otherwise four. Example: U+00E9 gives C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string_view TrimText(std::string_view text)
{
    // Every byte up to the space, including tab, CR and LF, counts as blank. Bytes of multi-byte
    // UTF-8 characters are all 0x80 or above, so they are never trimmed.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Cp1250ToUtf8(std::string_view cp1250)
{
    std::string out;
    // Reserves a quarter more, since each high byte grows to two or three UTF-8 bytes.
    out.reserve(cp1250.size() + cp1250.size() / 4);
    for (const char c : cp1250) {
        AppendUtf8CodePoint(out, CodePointOfByte(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string RepairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        bool valid = false;
        const std::size_t taken = DecodeUtf8(text, pos, cp, valid);
        if (valid) {
            out.append(text.substr(pos, taken));
        } else {
            // Each byte of a malformed sequence becomes one Windows-1250 character.
            out += Cp1250ToUtf8(text.substr(pos, taken));
        }
        pos += taken;
    }
    return out;
}

std::string Utf8ToCp1250(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    ForEachCharacter(utf8,
                     [&](std::string_view, int byte) { out += byte < 0 ? '?' : static_cast<char>(byte); });
    return out;
}

std::string UpperCaseCz(std::string_view utf8)
{
    return MapCaseUtf8(utf8, kUpper);
}

std::string LowerCaseCz(std::string_view utf8)
{
    return MapCaseUtf8(utf8, kLower);
}

bool SameTextCz(std::string_view a, std::string_view b)
{
    // Compares whole upper-case copies, in which a malformed sequence keeps its raw bytes.
    return UpperCaseCz(a) == UpperCaseCz(b);
}

std::string UpperCaseCp1250(std::string_view cp1250)
{
    std::string out(cp1250);
    for (char& c : out) {
        // Works byte by byte with no decoding, since each Windows-1250 character is one byte.
        c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool SameTextCp1250(std::string_view a, std::string_view b)
{
    // Each character is one byte and the case table keeps it one byte, so texts of different
    // lengths can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kUpper[static_cast<unsigned char>(a[i])] != kUpper[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

} // namespace solvenda
