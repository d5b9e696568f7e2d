// The saved form of a MemTable. Little-endian throughout:
//
//   offset 0   4 bytes  magic "SVMT"
//          4   u32      format version (2; version 1 is still read)
//          8   u64      body length in bytes
//         16   body
//   16 + body  u32      CRC-32 (IEEE, as zlib computes it) of the body
//
//   body:   u32 field count, then per field: u8 type, str name, i32 size, i32 display width,
//           str display format, str display label, i64 auto-increment first value,
//           i64 auto-increment next value; then u32 row count and the cells.
//   str:    u32 byte length, then UTF-8 bytes.
//
//   cells, version 2: one block per field, in field order, so that a table loads and saves a
//           column at a time: a null bitmap of ceil(rows / 8) bytes (bit r of byte r / 8 set =
//           row r null), then the values of all rows, a null row holding the type's empty value:
//           integer, auto-increment and money i64; float and date-time f64; boolean u8 (0/1);
//           texts u32 blob length, per row the u32 offset where its text ends in the blob, then
//           the blob (the texts of all rows, UTF-8, one after another).
//   cells, version 1: per row a null bitmap of ceil(fields / 8) bytes (bit f of byte f / 8 set =
//           field f null), then each non-null cell in field order, texts as str.
//
// The reader trusts nothing: every count is checked against the bytes left before anything is
// allocated, and the table is only replaced once the whole input has been read.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <unordered_set>
#include <zlib.h>

#include "memtable/MemTableImpl.h"
#include "memtable/Utf8Text.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

namespace solvenda {

using memtable_detail::MemColumn;

namespace {

// Compared byte for byte with the first four bytes of the input before anything else is read, and
// written first by SaveToBytes.
constexpr char kMagic[4] = {'S', 'V', 'M', 'T'};
// The only version SaveToBytes writes; Decode also accepts kFirstVersion and picks the cell
// decoder by the version it reads.
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kFirstVersion = 1;
// Magic, version and body length take 4 + 4 + 8 bytes. SaveToBytes patches the body length in at
// offset 8 once the body is complete.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kTrailerSize = 4;
// Upper bound on the field count a file may declare. It is checked together with the bytes left,
// at least 37 bytes per field, so a large count is refused before any field is read.
constexpr std::uint32_t kMaxFields = 4096;
// Largest declared size a String field may have: 16,777,216 (1 << 24) characters. A String size of
// 0 or below is refused as well.
constexpr std::int32_t kMaxStringSize = 1 << 24;
// Type, name length, size, width, format length, label length, two auto-increment values.
constexpr std::size_t kMinFieldBytes = 1 + 4 + 4 + 4 + 4 + 4 + 8 + 8;

// CRC-32 of `bytes`, computed by zlib and fed in chunks so that inputs longer than zlib's length
// type still work.
std::uint32_t Crc32(std::string_view bytes)
{
    // zlib's start value for a new checksum.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) { // zlib takes the length as uInt
        // A chunk is at most 1 << 30 bytes, which fits a 32-bit uInt. A 3,000,000,000-byte body is
        // fed in three calls, with the checksum carried from one call to the next.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// Builds the saved form in one growing string. Every multi-byte number is emitted low byte first,
// whatever the host's byte order.
class Writer
{
public:
    void U8(std::uint8_t value) { m_out.push_back(static_cast<char>(value)); }
    void U32(std::uint32_t value) { Little(value, 4); }
    void U64(std::uint64_t value) { Little(value, 8); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
    // The str form: a u32 byte length, then the raw bytes, with no terminator.
    void Str(std::string_view text)
    {
        U32(static_cast<std::uint32_t>(text.size()));
        m_out.append(text);
    }
    void Raw(std::string_view bytes) { m_out.append(bytes); }
    // Numbers as one little-endian array.
    template <typename T> void Array(const T* values, std::size_t count)
    {
        // On a little-endian host the in-memory bytes already match the file, so the array is
        // appended in one copy. Elsewhere each element goes through U64, U32 or U8, chosen by its
        // size.
        if constexpr (std::endian::native == std::endian::little) {
            m_out.append(reinterpret_cast<const char*>(values), count * sizeof(T));
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                if constexpr (sizeof(T) == 8) {
                    U64(std::bit_cast<std::uint64_t>(values[i]));
                } else if constexpr (sizeof(T) == 4) {
                    U32(std::bit_cast<std::uint32_t>(values[i]));
                } else {
                    U8(std::bit_cast<std::uint8_t>(values[i]));
                }
            }
        }
    }
    // Gives mutable access so that SaveToBytes can patch the body length into bytes already
    // written and then move the finished string out.
    std::string& Out() { return m_out; }

private:
    // Emits `bytes` bytes, lowest first: U32(0x01020304) appends 04 03 02 01.
    void Little(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            m_out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
        }
    }
    std::string m_out;
};

// Reads little-endian values and stops at the first fault, remembering where it happened.
class Reader
{
public:
    // `bytes` is the part being read and `base` is its offset in the whole input. Error offsets
    // therefore always name a position in the file, not in the part.
    Reader(std::string_view bytes, std::size_t base, std::string_view source)
        : m_bytes(bytes)
        , m_base(base)
        , m_source(source)
    {}

    bool Failed() const { return m_error.has_value(); }
    // Only valid once Failed() is true.
    const TableError& Error() const { return *m_error; }
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    std::size_t Pos() const { return m_pos; }

    void Fail(const std::string& what) { FailAt(what, m_pos); }
    // Only the first fault is kept. Later faults do not overwrite its message or its offset.
    void FailAt(const std::string& what, std::size_t pos)
    {
        if (!m_error) {
            const std::size_t offset = m_base + pos;
            m_error = TableError{std::string(m_source) + ": " + what + " at byte " + std::to_string(offset),
                                 offset};
        }
    }

    // Every reader returns 0 or an empty view once a fault is recorded. A caller may therefore
    // read several values in a row and test Failed() once afterwards.
    std::uint64_t Little(std::size_t bytes, const char* what)
    {
        if (Failed()) {
            return 0;
        }
        if (Left() < bytes) {
            Fail(std::string("file ends inside ") + what);
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        }
        m_pos += bytes;
        return value;
    }
    std::uint8_t U8(const char* what) { return static_cast<std::uint8_t>(Little(1, what)); }
    std::uint32_t U32(const char* what) { return static_cast<std::uint32_t>(Little(4, what)); }
    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
    std::int64_t I64(const char* what) { return static_cast<std::int64_t>(Little(8, what)); }
    double F64(const char* what) { return std::bit_cast<double>(Little(8, what)); }
    // The result is a view into the input, not a copy, so it is valid only while the caller's
    // bytes live.
    std::string_view Bytes(std::size_t count, const char* what)
    {
        if (Failed()) {
            return {};
        }
        if (Left() < count) {
            Fail(std::string("file ends inside ") + what);
            return {};
        }
        const std::string_view bytes = m_bytes.substr(m_pos, count);
        m_pos += count;
        return bytes;
    }
    // `count` little-endian numbers into `target`.
    template <typename T> void Array(T* target, std::size_t count, const char* what)
    {
        if (Failed() || count == 0) {
            return;
        }
        // Compares count with Left() / sizeof(T) rather than count * sizeof(T) with Left(), so a
        // huge count cannot overflow the product.
        if (count > Left() / sizeof(T)) {
            Fail(std::string("file ends inside ") + what);
            return;
        }
        const char* source = m_bytes.data() + m_pos;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(target, source, count * sizeof(T));
        } else {
            // Assembles each element low byte first and then reinterprets the bits as T. This
            // gives the same result the memcpy gives on a little-endian host.
            for (std::size_t i = 0; i < count; ++i) {
                std::uint64_t value = 0;
                for (std::size_t b = 0; b < sizeof(T); ++b) {
                    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(source[i * sizeof(T) + b]))
                             << (8 * b);
                }
                if constexpr (sizeof(T) == 8) {
                    target[i] = std::bit_cast<T>(value);
                } else if constexpr (sizeof(T) == 4) {
                    target[i] = std::bit_cast<T>(static_cast<std::uint32_t>(value));
                } else {
                    target[i] = std::bit_cast<T>(static_cast<std::uint8_t>(value));
                }
            }
        }
        m_pos += count * sizeof(T);
    }
    // A length-prefixed UTF-8 text.
    std::string_view Str(const char* what)
    {
        // A UTF-8 fault is reported at the length prefix rather than inside the text, so the
        // offset names where the str begins.
        const std::size_t start = m_pos;
        const std::uint32_t length = U32(what);
        const std::string_view text = Bytes(length, what);
        if (!Failed() && !memtable_detail::IsValidUtf8(text)) {
            FailAt(std::string(what) + " is not valid UTF-8", start);
        }
        return text;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_base;
    std::string_view m_source;
    std::optional<TableError> m_error;
};

// Accepts any byte from FieldType::String's value to FieldType::Memo's value, inclusive. Decode
// refuses the field before casting any other byte to FieldType.
bool ValidType(std::uint8_t type)
{
    return type >= static_cast<std::uint8_t>(FieldType::String) &&
           type <= static_cast<std::uint8_t>(FieldType::Memo);
}

// Types kept as i64, both in memory and in the file.
bool IntStorage(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Money;
}

// The decoded content of a saved table.
struct Decoded
{
    // defs, autoIncNext and columns are parallel: index f of each describes the same field.
    std::vector<MemFieldDef> defs;
    std::vector<std::int64_t> autoIncNext;
    std::vector<MemColumn> columns;
    // Set by Decode only after every cell and the trailing-byte check have passed.
    std::uint32_t rows = 0;
};

// Version 1: the cells row by row.
void DecodeRows(Reader& in, std::size_t rowsAt, std::uint32_t rowCount, Decoded& out)
{
    // Each row needs at least its bitmap, so rows times bitmapBytes may not exceed the bytes left.
    // With 10 fields the bitmap is 2 bytes, and 100 bytes left allow at most 50 rows. With no
    // fields the bitmap is 0 bytes, so any row count above 0 is refused.
    const std::size_t bitmapBytes = (out.columns.size() + 7) / 8;
    if (!in.Failed() && rowCount > 0 && (bitmapBytes == 0 || rowCount > in.Left() / bitmapBytes)) {
        in.FailAt("row count " + std::to_string(rowCount) + " is impossible", rowsAt);
    }
    if (in.Failed()) {
        return;
    }
    // Reserving only after the count check keeps a forged row count from causing a large
    // allocation.
    for (MemColumn& column : out.columns) {
        column.Reserve(rowCount);
    }
    for (std::uint32_t row = 0; row < rowCount && !in.Failed(); ++row) {
        const std::string_view nulls = in.Bytes(bitmapBytes, "row null bitmap");
        // Testing Failed() here also keeps `nulls` from being indexed after Bytes returned an
        // empty view.
        for (std::size_t f = 0; f < out.columns.size() && !in.Failed(); ++f) {
            MemColumn& column = out.columns[f];
            // Each cell is first appended as null and is set only if its bitmap bit is clear, so a
            // null cell needs no further work.
            column.AppendNull();
            if ((static_cast<unsigned char>(nulls[f / 8]) >> (f % 8)) & 1u) {
                continue;
            }
            const MemFieldDef& def = out.defs[f];
            const std::size_t cellAt = in.Pos();
            switch (def.type) {
            case FieldType::Integer:
            case FieldType::AutoInc:
            case FieldType::Money:
                column.SetInt(row, in.I64("a number"));
                break;
            case FieldType::Float:
            case FieldType::DateTime:
                column.SetDouble(row, in.F64("a number"));
                break;
            case FieldType::Boolean: {
                const std::uint8_t value = in.U8("a boolean");
                if (!in.Failed() && value > 1) {
                    in.FailAt("boolean of field \"" + def.name + "\" is " + std::to_string(value), cellAt);
                }
                column.SetBool(row, value != 0);
                break;
            }
            case FieldType::String:
            case FieldType::Memo: {
                const std::string_view text = in.Str("a text");
                // A String may hold at most def.size characters. If cutting the text to that many
                // characters shortens it, the text is too long. Memo texts have no limit.
                if (!in.Failed() && def.type == FieldType::String &&
                    memtable_detail::CutToCharacters(text, static_cast<std::size_t>(def.size)).size() !=
                        text.size()) {
                    in.FailAt("text longer than field \"" + def.name + "\" allows", cellAt);
                }
                if (!in.Failed()) {
                    column.SetText(row, text);
                }
                break;
            }
            }
        }
    }
}

// Calls `visit(row)` for each row whose bit is set.
template <typename Visit> void ForEachSetBit(const std::vector<std::uint64_t>& bits, Visit visit)
{
    for (std::size_t word = 0; word < bits.size(); ++word) {
        // `rest &= rest - 1` clears the lowest set bit, and countr_zero gives its position. For
        // example, word 1 holding 0b1010 visits rows 65 and 67.
        for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
            visit(word * 64 + static_cast<std::size_t>(std::countr_zero(rest)));
        }
    }
}

// Version 2: the cells column by column. Values are copied a block at a time and checked in one
// pass per column; a null row must hold its type's empty value, so that what loads saves again
// to the same bytes.
void DecodeColumns(Reader& in, std::size_t rowsAt, std::uint32_t rowCount, Decoded& out)
{
    if (in.Failed()) {
        return;
    }
    const std::size_t rows = rowCount;
    const std::size_t bitmapBytes = (rows + 7) / 8;
    std::uint64_t needed = 0; // the fewest bytes the blocks of `rows` rows take
    for (const MemColumn& column : out.columns) {
        const FieldType type = column.Type();
        // Bytes per row in the value part: 8 for i64 and f64, 1 for booleans, and 4 for a text's
        // end offset. A text column also has a 4-byte blob length, and its blob may be empty.
        const std::size_t valueBytes =
            IntStorage(type) || type == FieldType::Float || type == FieldType::DateTime ? 8
            : type == FieldType::Boolean                                                ? 1
                                                                                        : 4;
        // With 1000 rows, an integer field and a text field, the blocks need 125 + 8000 bytes plus
        // 125 + 4000 + 4 bytes, 12254 in all. If fewer bytes are left, the count cannot be true
        // and is refused before any column is filled.
        needed += bitmapBytes + rows * valueBytes + (IsTextType(type) ? 4 : 0);
    }
    // Rows without any field cannot be stored column by column, so a nonzero row count with no
    // columns is refused.
    if (rows > 0 && (out.columns.empty() || needed > in.Left())) {
        in.FailAt("row count " + std::to_string(rowCount) + " is impossible", rowsAt);
        return;
    }
    for (std::size_t f = 0; f < out.columns.size() && !in.Failed(); ++f) {
        MemColumn& column = out.columns[f];
        const MemFieldDef& def = out.defs[f];
        const std::string field = "field \"" + def.name + "\"";
        const std::size_t blockAt = in.Pos();
        const std::string_view bitmap = in.Bytes(bitmapBytes, "a null bitmap");
        if (in.Failed()) {
            return;
        }
        std::vector<std::uint64_t> nulls((rows + 63) / 64, 0);
        // File bitmap byte b lands at bit 8*(b%8) of word b/8. Row r therefore becomes bit r % 64
        // of word r / 64, just as it was bit r % 8 of byte r / 8.
        for (std::size_t b = 0; b < bitmap.size(); ++b) {
            nulls[b / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(bitmap[b]))
                            << (8 * (b % 8));
        }
        column.LoadNulls(std::move(nulls), rows);
        const std::vector<std::uint64_t>& nullBits = column.NullBits();
        const std::size_t valuesAt = in.Pos();
        std::optional<std::size_t> badRow;
        // Only the first null row holding a nonzero value is kept. It is reported after the block,
        // so the block's own checks run first.
        const auto check = [&](bool good, std::size_t row) {
            if (!good && !badRow) {
                badRow = row;
            }
        };
        switch (def.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
        case FieldType::Money: {
            in.Array(column.IntData(), rows, "the numbers of a field");
            const std::int64_t* values = column.IntData();
            ForEachSetBit(nullBits, [&](std::size_t row) { check(values[row] == 0, row); });
            break;
        }
        case FieldType::Float:
        case FieldType::DateTime: {
            in.Array(column.DoubleData(), rows, "the numbers of a field");
            const double* values = column.DoubleData();
            ForEachSetBit(nullBits, [&](std::size_t row) {
                // Values are compared as bits, so only +0.0 counts as empty: a -0.0 or a NaN in a
                // null row is refused.
                check(std::bit_cast<std::uint64_t>(values[row]) == 0, row);
            });
            break;
        }
        case FieldType::Boolean: {
            in.Array(column.BoolData(), rows, "the booleans of a field");
            const std::uint8_t* values = column.BoolData();
            // A boolean byte other than 0 or 1 fails at once, reported at the offset of that byte.
            for (std::size_t row = 0; row < rows && !in.Failed(); ++row) {
                if (values[row] > 1) {
                    in.FailAt("boolean of " + field + " is " + std::to_string(values[row]) + " in row " +
                                  std::to_string(row + 1),
                              valuesAt + row);
                    return;
                }
            }
            ForEachSetBit(nullBits, [&](std::size_t row) { check(values[row] == 0, row); });
            break;
        }
        case FieldType::String:
        case FieldType::Memo: {
            const std::uint32_t blobLength = in.U32("a text block");
            std::vector<std::uint32_t> ends(rows);
            const std::size_t endsAt = in.Pos();
            in.Array(ends.data(), rows, "the text offsets of a field");
            const std::string_view blob = in.Bytes(blobLength, "the texts of a field");
            if (in.Failed()) {
                return;
            }
            // File-relative position of the blob, used for offsets in messages; the ends array
            // before it takes 4 bytes per row.
            const std::size_t blobAt = endsAt + rows * 4;
            const auto maxChars =
                def.type == FieldType::String ? static_cast<std::size_t>(def.size) : blob.size();
            // Texts lie back to back. With ends 3, 3, 7 and the blob "abcdefg", the rows hold
            // "abc", "" and "defg".
            std::uint32_t begin = 0;
            for (std::size_t row = 0; row < rows; ++row) {
                const std::uint32_t end = ends[row];
                // Offsets may never go down and never pass the blob's end, and a null row must
                // cover no bytes.
                if (end < begin || end > blobLength || (column.IsNull(row) && end != begin)) {
                    in.FailAt(field + " has an impossible text offset in row " + std::to_string(row + 1),
                              endsAt + row * 4);
                    return;
                }
                const std::string_view text = blob.substr(begin, end - begin);
                // A text may not begin inside a character: with that, one check of the whole blob
                // covers every text.
                if (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xC0u) == 0x80u) {
                    in.FailAt(field + " row " + std::to_string(row + 1) + " is not valid UTF-8",
                              blobAt + begin);
                    return;
                }
                // A text of at most maxChars bytes has at most maxChars characters, so only longer
                // texts need the cut. For Memo, maxChars is the blob size, so no Memo text is
                // refused here.
                if (text.size() > maxChars &&
                    memtable_detail::CutToCharacters(text, maxChars).size() != text.size()) {
                    in.FailAt("text longer than " + field + " allows in row " + std::to_string(row + 1),
                              blobAt + begin);
                    return;
                }
                begin = end;
            }
            // The last end must reach the blob's end; otherwise some blob bytes belong to no row.
            if (begin != blobLength) {
                in.FailAt(field + " has texts that no row holds", blobAt + begin);
                return;
            }
            if (!memtable_detail::IsValidUtf8(blob)) {
                in.FailAt("texts of " + field + " are not valid UTF-8", blobAt);
                return;
            }
            begin = 0;
            // Texts are stored only after the whole blob has passed its checks. Empty texts are
            // not set, so those rows keep what LoadNulls left.
            for (std::size_t row = 0; row < rows; ++row) {
                if (ends[row] != begin) {
                    column.SetText(row, blob.substr(begin, ends[row] - begin));
                }
                begin = ends[row];
            }
            break;
        }
        }
        // Reported at the start of the block, since the bad value lies somewhere inside it.
        if (!in.Failed() && badRow) {
            in.FailAt(field + " holds a value in null row " + std::to_string(*badRow + 1), blockAt);
        }
    }
}

// Checks the header, the length and the checksum before reading the body, then reads the field
// definitions, then the cells with the decoder for the file's version. It returns the first fault,
// and `out` is only meaningful when it returns nothing.
std::optional<TableError> Decode(std::string_view bytes, std::string_view source, Decoded& out)
{
    Reader header(bytes, 0, source);
    // The smallest possible input is header plus trailer, 20 bytes. Checking this first means the
    // header reads below cannot run short.
    if (bytes.size() < kHeaderSize + kTrailerSize) {
        header.Fail("too short for a saved table (" + std::to_string(bytes.size()) + " bytes)");
        return header.Error();
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        header.Fail("not a saved table (unknown format)");
        return header.Error();
    }
    // The magic was already compared directly; reading past it moves the reader on to the version.
    header.Bytes(sizeof kMagic, "magic");
    const std::uint32_t version = header.U32("version");
    if (version != kVersion && version != kFirstVersion) {
        header.FailAt("format version " + std::to_string(version) + " is not supported (this program reads " +
                          std::to_string(kFirstVersion) + " to " + std::to_string(kVersion) + ")",
                      4);
        return header.Error();
    }
    const std::uint64_t bodyLength = header.Little(8, "body length");
    // Cannot underflow, since the size was already checked to be at least header plus trailer.
    const std::uint64_t present = bytes.size() - kHeaderSize - kTrailerSize;
    // The announced length must match exactly. A larger value means the file was cut short; a
    // smaller one means extra bytes are present.
    if (bodyLength != present) {
        header.FailAt(bodyLength > present
                          ? "file truncated: " + std::to_string(bodyLength) + " body bytes announced, " +
                                std::to_string(present) + " present"
                          : "unexpected bytes after the end of the table",
                      8);
        return header.Error();
    }
    const std::string_view body = bytes.substr(kHeaderSize, present);
    // The trailer reader's base is its file offset, so a checksum fault is reported where the
    // checksum lies.
    Reader trailer(bytes.substr(kHeaderSize + present), kHeaderSize + present, source);
    // The checksum is verified before the body is parsed. Damage anywhere in the body is therefore
    // reported as damage, not as a bad count or text.
    if (trailer.U32("checksum") != Crc32(body)) {
        trailer.FailAt("checksum mismatch, the file is damaged", 0);
        return trailer.Error();
    }

    Reader in(body, kHeaderSize, source);
    const std::size_t countAt = in.Pos();
    const std::uint32_t fieldCount = in.U32("field count");
    // Every field takes at least kMinFieldBytes, which is 37 bytes, so 370 bytes left allow at
    // most 10 fields. The fixed cap kMaxFields also applies.
    if (!in.Failed() && (fieldCount > kMaxFields || fieldCount > in.Left() / kMinFieldBytes)) {
        in.FailAt("field count " + std::to_string(fieldCount) + " is impossible", countAt);
    }
    std::unordered_set<std::string> names;
    for (std::uint32_t f = 0; f < fieldCount && !in.Failed(); ++f) {
        const std::size_t fieldAt = in.Pos();
        const std::uint8_t type = in.U8("field type");
        MemFieldDef def;
        def.name = std::string(in.Str("field name"));
        def.size = in.I32("field size");
        def.displayWidth = in.I32("display width");
        def.displayFormat = std::string(in.Str("display format"));
        def.displayLabel = std::string(in.Str("display label"));
        def.autoIncFirst = in.I64("auto-increment first value");
        const std::int64_t next = in.I64("auto-increment next value");
        // A field's values are checked only after all of its bytes were read, so a short file is
        // reported as short first.
        if (in.Failed()) {
            break;
        }
        if (!ValidType(type)) {
            in.FailAt("unknown type " + std::to_string(type) + " of field " + std::to_string(f + 1), fieldAt);
            break;
        }
        def.type = static_cast<FieldType>(type);
        // Names are compared after FoldName, so two names that fold to the same form count as
        // repeated.
        if (def.name.empty() || !names.insert(memtable_detail::FoldName(def.name)).second) {
            in.FailAt("field " + std::to_string(f + 1) + " has an empty or repeated name", fieldAt);
            break;
        }
        // Only String fields carry a size, which must lie between 1 and kMaxStringSize; every
        // other type must declare 0.
        if (def.type == FieldType::String ? (def.size <= 0 || def.size > kMaxStringSize) : def.size != 0) {
            in.FailAt("field \"" + def.name + "\" has an impossible size " + std::to_string(def.size),
                      fieldAt);
            break;
        }
        out.defs.push_back(std::move(def));
        out.autoIncNext.push_back(next);
        out.columns.emplace_back(out.defs.back().type);
    }
    if (in.Failed()) {
        return in.Error();
    }

    const std::size_t rowsAt = in.Pos();
    const std::uint32_t rowCount = in.U32("row count");
    // Version 1 stores the cells row by row and version 2 column by column; both decoders fill the
    // same columns in `out`.
    if (version == kFirstVersion) {
        DecodeRows(in, rowsAt, rowCount, out);
    } else {
        DecodeColumns(in, rowsAt, rowCount, out);
    }
    // The body must end exactly at the last cell.
    if (!in.Failed() && in.Left() != 0) {
        in.Fail("unexpected bytes after the last row");
    }
    if (in.Failed()) {
        return in.Error();
    }
    out.rows = rowCount;
    // Numbering goes on after the highest number present, whatever the file says.
    for (std::size_t f = 0; f < out.defs.size(); ++f) {
        if (out.defs[f].type != FieldType::AutoInc) {
            continue;
        }
        for (std::uint32_t row = 0; row < rowCount; ++row) {
            const MemColumn& column = out.columns[f];
            // Values at the int64 maximum are skipped, since adding 1 would overflow. For example,
            // a saved next value of 5 with a highest stored value of 9 gives 10, while a saved
            // next value of 12 stays 12.
            if (!column.IsNull(row) && column.Int(row) < std::numeric_limits<std::int64_t>::max()) {
                out.autoIncNext[f] = std::max(out.autoIncNext[f], column.Int(row) + 1);
            }
        }
    }
    return std::nullopt;
}

// One column block of the saved form (version 2) for the rows `rows`, in that order.
void WriteColumn(Writer& out, const MemColumn& column, const std::vector<std::uint32_t>& rows, bool inPlace)
{
    // `rows` holds slot numbers, and position i in the file comes from slot rows[i].
    const std::size_t count = rows.size();
    std::string bitmap((count + 7) / 8, '\0');
    // Bit i is set for the i-th written row, not for its slot number, which is what the reader
    // expects.
    for (std::size_t i = 0; i < count; ++i) {
        if (column.IsNull(rows[i])) {
            bitmap[i / 8] = static_cast<char>(static_cast<unsigned char>(bitmap[i / 8]) | (1u << (i % 8)));
        }
    }
    out.Raw(bitmap);
    const auto write = [&](const auto& values) {
        // When the rows are exactly slots 0 to count - 1, the stored array is written as it lies.
        // Otherwise the values are first gathered into a temporary array in `rows` order.
        if (inPlace) {
            out.Array(values.data(), count);
            return;
        }
        std::vector<typename std::decay_t<decltype(values)>::value_type> gathered(count);
        for (std::size_t i = 0; i < count; ++i) {
            gathered[i] = values[rows[i]];
        }
        out.Array(gathered.data(), count);
    };
    const FieldType type = column.Type();
    if (IntStorage(type)) {
        write(column.Ints());
    } else if (type == FieldType::Float || type == FieldType::DateTime) {
        write(column.Doubles());
    } else if (type == FieldType::Boolean) {
        write(column.Bools());
    } else {
        // ends[i] is the running byte total up to and including row i, which is where that row's
        // text stops in the blob.
        std::vector<std::uint32_t> ends(count);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            total += column.Text(rows[i]).size();
            // The total is checked after each row. Past the u32 range the offsets could not be
            // stored, so std::length_error is thrown.
            if (total > std::numeric_limits<std::uint32_t>::max()) {
                throw std::length_error("MemTable: a text column of more than 4 GB cannot be saved");
            }
            ends[i] = static_cast<std::uint32_t>(total);
        }
        out.U32(static_cast<std::uint32_t>(total));
        out.Array(ends.data(), count);
        // Reserving the blob's full size at once avoids repeated growth while the texts are
        // appended.
        out.Out().reserve(out.Out().size() + total);
        for (std::size_t i = 0; i < count; ++i) {
            out.Raw(column.Text(rows[i]));
        }
    }
}

} // namespace

// Writes the header with a zero length, then each field definition with its next auto-increment
// value, then one column block per field for the rows listed by AllRowsSorted. Finally it patches
// in the length and appends the CRC of the body.
std::string MemTable::SaveToBytes() const
{
    const Impl& impl = *m_impl;
    Writer body; // the header is filled in at the end, when the body's length is known
    body.Raw(std::string_view(kMagic, sizeof kMagic));
    body.U32(kVersion);
    // Placeholder for the body length, overwritten below at bytes 8 to 15.
    body.U64(0);
    body.U32(static_cast<std::uint32_t>(impl.defs.size()));
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        const MemFieldDef& def = impl.defs[f];
        body.U8(static_cast<std::uint8_t>(def.type));
        body.Str(def.name);
        body.I32(def.size);
        body.I32(def.displayWidth);
        body.Str(def.displayFormat);
        body.Str(def.displayLabel);
        body.I64(def.autoIncFirst);
        body.I64(impl.autoIncNext[f]);
    }
    const std::vector<std::uint32_t> rows = impl.AllRowsSorted();
    body.U32(static_cast<std::uint32_t>(rows.size()));
    // For example, slotCount 5 with rows 0, 1, 2, 3, 4 gives true. Rows 0, 2, 3 give false at once
    // because the sizes differ, and rows with a gap are caught in the loop.
    bool inPlace = rows.size() == impl.slotCount; // slots 0, 1, 2, ...: columns are written as they lie
    for (std::size_t i = 0; i < rows.size() && inPlace; ++i) {
        inPlace = rows[i] == i;
    }
    for (const MemColumn& column : impl.columns) {
        WriteColumn(body, column, rows, inPlace);
    }

    std::string& out = body.Out();
    // Everything after the 16-byte header is the body, since the checksum is not yet written.
    const std::uint64_t bodyLength = out.size() - kHeaderSize;
    for (std::size_t i = 0; i < 8; ++i) {
        out[8 + i] = static_cast<char>((bodyLength >> (8 * i)) & 0xFFu);
    }
    body.U32(Crc32(std::string_view(out).substr(kHeaderSize)));
    // `out` is a reference into `body`, so without std::move the return would copy the string.
    return std::move(out);
}

// Only a PlatformError from the file write becomes a TableError. An exception from SaveToBytes,
// such as std::length_error, passes to the caller.
std::optional<TableError> MemTable::SaveToFile(const std::filesystem::path& path) const
{
    try {
        WriteFileAtomic(path, SaveToBytes());
    } catch (const PlatformError& error) {
        return TableError{path.string() + ": " + error.what(), 0};
    }
    return std::nullopt;
}

std::optional<TableError> MemTable::SaveToStream(std::ostream& out) const
{
    // The whole saved form is built in memory before the first byte reaches the stream.
    const std::string bytes = SaveToBytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A write fault is detected from the stream's state after the single write.
    if (!out) {
        return TableError{"stream: writing the table failed", 0};
    }
    return std::nullopt;
}

// Decoding finishes before the table is touched, so on any decoding error the table stays as it
// was.
std::optional<TableError> MemTable::LoadFromBytes(std::string_view bytes, std::string_view sourceName)
{
    Decoded decoded;
    if (std::optional<TableError> error = Decode(bytes, sourceName, decoded)) {
        return error;
    }
    Impl& impl = *m_impl;
    // A table with no definitions takes the saved definitions as they are. A table that already
    // has definitions keeps them and takes only the matching data.
    if (impl.defs.empty()) {
        impl.ClearRows();
        for (std::size_t f = 0; f < decoded.defs.size(); ++f) {
            // The name index is built from decoded.defs before they are moved into the table; each
            // folded name maps to its field position.
            impl.nameIndex.emplace(memtable_detail::FoldName(decoded.defs[f].name), static_cast<int>(f));
        }
        impl.defs = std::move(decoded.defs);
        impl.columns = std::move(decoded.columns);
        impl.autoIncNext = std::move(decoded.autoIncNext);
    } else {
        // The table's own definitions stay; saved columns are matched by name.
        std::vector<MemColumn> columns;
        std::vector<std::int64_t> autoIncNext;
        // Saved fields that match none of the table's definitions are dropped.
        for (const MemFieldDef& def : impl.defs) {
            const auto found =
                std::find_if(decoded.defs.begin(), decoded.defs.end(), [&](const MemFieldDef& saved) {
                    return memtable_detail::FoldName(saved.name) == memtable_detail::FoldName(def.name);
                });
            // A field missing from the file gets a column of null rows, as many as the file holds,
            // and its numbering starts from its first auto-increment value.
            if (found == decoded.defs.end()) {
                MemColumn column(def.type);
                column.Reserve(decoded.rows);
                for (std::uint32_t row = 0; row < decoded.rows; ++row) {
                    column.AppendNull();
                }
                columns.push_back(std::move(column));
                autoIncNext.push_back(def.autoIncFirst);
                continue;
            }
            const auto index = static_cast<std::size_t>(found - decoded.defs.begin());
            const bool compatible =
                found->type == def.type || (IsTextType(found->type) && IsTextType(def.type));
            // Returning here leaves the table unchanged, because nothing is cleared until every
            // field has been matched.
            if (!compatible) {
                return TableError{std::string(sourceName) + ": field \"" + def.name + "\" is saved as " +
                                      FieldTypeName(found->type) + " but the table holds " +
                                      FieldTypeName(def.type),
                                  0};
            }
            MemColumn column = std::move(decoded.columns[index]);
            // String and Memo are interchangeable. Texts are recopied into the table's type and,
            // for a String, cut to its size in characters: a saved "abcdefghij" becomes "abcdefgh"
            // in a String of size 8.
            if (found->type != def.type || (def.type == FieldType::String && found->size > def.size)) {
                MemColumn converted(def.type);
                converted.Reserve(decoded.rows);
                for (std::uint32_t row = 0; row < decoded.rows; ++row) {
                    converted.AppendNull();
                    if (!column.IsNull(row)) {
                        const std::string_view text = column.Text(row);
                        converted.SetText(
                            row,
                            def.type == FieldType::String
                                ? memtable_detail::CutToCharacters(text, static_cast<std::size_t>(def.size))
                                : text);
                    }
                }
                column = std::move(converted);
            }
            columns.push_back(std::move(column));
            // Numbering continues from the larger of the table's first value and the saved next
            // value.
            autoIncNext.push_back(def.type == FieldType::AutoInc
                                      ? std::max(def.autoIncFirst, decoded.autoIncNext[index])
                                      : def.autoIncFirst);
        }
        impl.ClearRows();
        impl.columns = std::move(columns);
        impl.autoIncNext = std::move(autoIncNext);
    }
    impl.slotCount = decoded.rows;
    // The loaded rows fill slots 0 to rows - 1, and none is marked deleted: 100 rows give two
    // zeroed 64-bit words.
    impl.deletedBits.assign((decoded.rows + 63) / 64, 0);
    impl.deletedCount = 0;
    impl.StorageReplaced();
    return std::nullopt;
}

std::optional<TableError> MemTable::LoadFromFile(const std::filesystem::path& path)
{
    // Only whether the file could be read at all is reported here; the path string also names the
    // source in any decoding fault.
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return TableError{path.string() + ": the file cannot be read", 0};
    }
    return LoadFromBytes(*bytes, path.string());
}

std::optional<TableError> MemTable::LoadFromStream(std::istream& in, std::string_view sourceName)
{
    std::ostringstream content;
    // Reads the stream to its end into memory. Only a bad() stream counts as a read failure here.
    content << in.rdbuf();
    if (in.bad()) {
        return TableError{std::string(sourceName) + ": reading failed", 0};
    }
    return LoadFromBytes(content.str(), sourceName);
}

// Copies by saving `source` to bytes and loading those bytes after Reset, so the copy holds what
// the saved form holds.
void MemTable::CopyFrom(const MemTable& source)
{
    // Copying a table onto itself does nothing.
    if (&source == this) {
        return;
    }
    const std::string bytes = source.SaveToBytes();
    Reset();
    // These bytes were just written by SaveToBytes, so a load fault is thrown as std::logic_error
    // rather than returned.
    if (const std::optional<TableError> error = LoadFromBytes(bytes, "copy")) {
        throw std::logic_error("MemTable: copy failed: " + error->message);
    }
}

} // namespace solvenda
