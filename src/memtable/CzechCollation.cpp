/*
 * Builds byte-string sort keys so that a single bytewise comparison gives the Czech order. Each
 * character's three-byte primary weight goes straight into the key. Its secondary weight (accent)
 * and tertiary weight (case) are buffered and appended after a zero terminator, so they count only
 * when all primaries tie. CompareCollated builds one key per text and breaks a tie of keys by raw
 * byte order.
 */
#include "memtable/CzechCollation.h"

#include <cstdint>

#include "memtable/Utf8Text.h"

namespace solvenda {

namespace {

// Letters in Czech alphabetical order; "h" is followed by the digraph "ch" (kChRank).
constexpr std::string_view kAlphabet = "abc\x01"
                                       "defgh\x02"
                                       "ijklmnopqr\x03"
                                       "s\x04"
                                       "tuvwxyz\x05";
// Ranks of the letters that do not stand in ASCII: č, ch, ř, š, ž.
constexpr int RankOf(char c)
{
    // A rank is the position in kAlphabet. Each marker byte sits just after the letter it follows,
    // so 'c' has rank 2, the č marker rank 3 and 'd' rank 4, and č sorts between c and d.
    return static_cast<int>(kAlphabet.find(c));
}
constexpr int kRankCCaron = RankOf('\x01');
constexpr int kChRank = RankOf('\x02');
constexpr int kRankRCaron = RankOf('\x03');
constexpr int kRankSCaron = RankOf('\x04');
constexpr int kRankZCaron = RankOf('\x05');

// The bases keep the groups apart and in order. Punctuation is 0x100 plus an ASCII code, so below
// 0x200. Digits are 0x200 to 0x209, and letters are 0x300 plus a rank, below 0x400. Other
// characters are 0x10000 plus the code point. Every weight stays below 2^24.
constexpr std::uint32_t kPunctuationBase = 0x000100;
constexpr std::uint32_t kDigitBase = 0x000200;
constexpr std::uint32_t kLetterBase = 0x000300;
constexpr std::uint32_t kOtherBase = 0x010000;
// WeightOf adds kOtherBase again, so a malformed byte weighs 0x120000 plus the byte. That is above
// the highest valid code point's weight of 0x11FFFF, so malformed bytes sort after every real
// character.
constexpr std::uint32_t kMalformedBase = 0x110000; // + the byte, then + kOtherBase

// The secondary weight is the accent plus one, which keeps 0 free for the separator. The
// enumerator order is the order of accented variants: kNone first, so "a" comes before "á", and
// "á" (kAcute) before "ä" (kUmlaut).
enum Accent : std::uint8_t
{
    kNone = 0,
    kAcute,
    kCaron,
    kRing,
    kUmlaut,
    kCircumflex,
    kBreve,
    kOgonek,
    kCedilla,
    kDoubleAcute,
    kDot,
    kStroke,
    kSharp,
};

struct Letter
{
    // char16_t suffices because every listed code point is below 0x10000.
    char16_t codePoint;
    char base;     // ASCII lower-case base letter, or a rank marker of kAlphabet for č ř š ž
    Accent accent; // kNone for the letters of their own
    bool upper;
};

// The accented letters of Windows-1250.
constexpr Letter kLetters[] = {
    {0xE1, 'a', kAcute, false},       {0xC1, 'a', kAcute, true},         {0xE2, 'a', kCircumflex, false},
    {0xC2, 'a', kCircumflex, true},   {0x103, 'a', kBreve, false},       {0x102, 'a', kBreve, true},
    {0xE4, 'a', kUmlaut, false},      {0xC4, 'a', kUmlaut, true},        {0x105, 'a', kOgonek, false},
    {0x104, 'a', kOgonek, true},      {0x107, 'c', kAcute, false},       {0x106, 'c', kAcute, true},
    {0xE7, 'c', kCedilla, false},     {0xC7, 'c', kCedilla, true},       {0x10D, '\x01', kNone, false},
    {0x10C, '\x01', kNone, true},     {0x10F, 'd', kCaron, false},       {0x10E, 'd', kCaron, true},
    {0x111, 'd', kStroke, false},     {0x110, 'd', kStroke, true},       {0xE9, 'e', kAcute, false},
    {0xC9, 'e', kAcute, true},        {0x119, 'e', kOgonek, false},      {0x118, 'e', kOgonek, true},
    {0xEB, 'e', kUmlaut, false},      {0xCB, 'e', kUmlaut, true},        {0x11B, 'e', kCaron, false},
    {0x11A, 'e', kCaron, true},       {0xED, 'i', kAcute, false},        {0xCD, 'i', kAcute, true},
    {0xEE, 'i', kCircumflex, false},  {0xCE, 'i', kCircumflex, true},    {0x13A, 'l', kAcute, false},
    {0x139, 'l', kAcute, true},       {0x13E, 'l', kCaron, false},       {0x13D, 'l', kCaron, true},
    {0x142, 'l', kStroke, false},     {0x141, 'l', kStroke, true},       {0x144, 'n', kAcute, false},
    {0x143, 'n', kAcute, true},       {0x148, 'n', kCaron, false},       {0x147, 'n', kCaron, true},
    {0xF3, 'o', kAcute, false},       {0xD3, 'o', kAcute, true},         {0xF4, 'o', kCircumflex, false},
    {0xD4, 'o', kCircumflex, true},   {0x151, 'o', kDoubleAcute, false}, {0x150, 'o', kDoubleAcute, true},
    {0xF6, 'o', kUmlaut, false},      {0xD6, 'o', kUmlaut, true},        {0x155, 'r', kAcute, false},
    {0x154, 'r', kAcute, true},       {0x159, '\x03', kNone, false},     {0x158, '\x03', kNone, true},
    {0x15B, 's', kAcute, false},      {0x15A, 's', kAcute, true},        {0x15F, 's', kCedilla, false},
    {0x15E, 's', kCedilla, true},     {0x161, '\x04', kNone, false},     {0x160, '\x04', kNone, true},
    {0x163, 't', kCedilla, false},    {0x162, 't', kCedilla, true},      {0x165, 't', kCaron, false},
    {0x164, 't', kCaron, true},       {0xFA, 'u', kAcute, false},        {0xDA, 'u', kAcute, true},
    {0x16F, 'u', kRing, false},       {0x16E, 'u', kRing, true},         {0x171, 'u', kDoubleAcute, false},
    {0x170, 'u', kDoubleAcute, true}, {0xFC, 'u', kUmlaut, false},       {0xDC, 'u', kUmlaut, true},
    {0xFD, 'y', kAcute, false},       {0xDD, 'y', kAcute, true},         {0x17A, 'z', kAcute, false},
    {0x179, 'z', kAcute, true},       {0x17C, 'z', kDot, false},         {0x17B, 'z', kDot, true},
    {0x17E, '\x05', kNone, false},    {0x17D, '\x05', kNone, true},      {0xDF, 's', kSharp, false},
};

struct Weight
{
    std::uint32_t primary;
    std::uint8_t secondary;
    std::uint8_t tertiary;
};

Weight LetterWeight(int rank, Accent accent, bool upper)
{
    // Tertiary weight 1 for lower case and 2 for upper keeps lower case first and 0 free. For
    // example, 'É' gives primary 0x300 plus the rank of 'e', secondary kAcute + 1 = 2, and
    // tertiary 2.
    return {kLetterBase + static_cast<std::uint32_t>(rank),
            static_cast<std::uint8_t>(accent + 1),
            static_cast<std::uint8_t>(upper ? 2 : 1)};
}

Weight WeightOf(std::uint32_t codePoint)
{
    // ASCII letters are weighed by arithmetic, with upper case folded to lower case for the
    // primary weight. Other ASCII characters become digits or punctuation.
    if (codePoint < 0x80u) {
        const char c = static_cast<char>(codePoint);
        if (c >= 'a' && c <= 'z') {
            return LetterWeight(RankOf(c), kNone, false);
        }
        if (c >= 'A' && c <= 'Z') {
            return LetterWeight(RankOf(static_cast<char>(c - 'A' + 'a')), kNone, true);
        }
        if (c >= '0' && c <= '9') {
            return {kDigitBase + (codePoint - '0'), 1, 1};
        }
        return {kPunctuationBase + codePoint, 1, 1};
    }
    // A linear search of the table. A code point not found there sorts after all letters, by code
    // point.
    for (const Letter& letter : kLetters) {
        if (letter.codePoint == codePoint) {
            return LetterWeight(RankOf(letter.base), letter.accent, letter.upper);
        }
    }
    return {kOtherBase + codePoint, 1, 1};
}

void PutPrimary(std::string& key, std::uint32_t primary)
{
    // The bytes go most significant first, so bytewise order of keys equals numeric order of
    // weights.
    key.push_back(static_cast<char>((primary >> 16) & 0xFFu));
    key.push_back(static_cast<char>((primary >> 8) & 0xFFu));
    key.push_back(static_cast<char>(primary & 0xFFu));
}

} // namespace

void AppendCollationKey(std::string_view text, std::string& key)
{
    std::string tail; // secondary weights, a separator, then tertiary weights
    std::string tertiary;
    std::size_t i = 0;
    while (i < text.size()) {
        const char first = text[i];
        // "ch" is matched before decoding, in any mix of case. Only a capital 'C' makes it upper
        // case, so "Ch" and "CH" get the same key.
        if ((first == 'c' || first == 'C') && i + 1 < text.size() &&
            (text[i + 1] == 'h' || text[i + 1] == 'H')) {
            PutPrimary(key, kLetterBase + static_cast<std::uint32_t>(kChRank));
            tail.push_back(1);
            tertiary.push_back(first == 'C' ? 2 : 1);
            i += 2;
            continue;
        }
        // The start is kept in `at` because the decode call is given `i` to move on; on failure
        // the byte at `at` is weighed as malformed.
        const std::size_t at = i;
        const std::optional<std::uint32_t> codePoint = memtable_detail::DecodeUtf8(text, i);
        const Weight weight =
            WeightOf(codePoint ? *codePoint : kMalformedBase + static_cast<unsigned char>(text[at]));
        PutPrimary(key, weight.primary);
        tail.push_back(static_cast<char>(weight.secondary));
        tertiary.push_back(static_cast<char>(weight.tertiary));
    }
    // Three zero bytes end the primaries and are below every weight, the lowest being 0x100. A
    // text that is a prefix of another therefore sorts first ("ab" before "abc"), and no secondary
    // byte is ever compared with a primary.
    PutPrimary(key, 0);
    tail.push_back(0);
    key.append(tail);
    key.append(tertiary);
}

int CompareCollated(std::string_view a, std::string_view b)
{
    if (a == b) {
        return 0;
    }
    std::string keyA;
    std::string keyB;
    AppendCollationKey(a, keyA);
    AppendCollationKey(b, keyB);
    const int result = keyA.compare(keyB);
    if (result != 0) {
        return result;
    }
    // Different texts can still have equal keys, for example "Ch" and "CH". Byte order then
    // decides ('H' < 'h', so "CH" comes first), so zero is returned only for identical texts.
    return a < b ? -1 : 1;
}

} // namespace solvenda
