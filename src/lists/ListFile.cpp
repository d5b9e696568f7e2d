/*
 * Parses and produces the typed byte stream of a list file. A Reader walks a byte view with one
 * offset, and every read checks the bytes left before taking any. Fail records only the first
 * failure as a message with its offset, so callers can chain reads with && and report once.
 * ReadListFile runs ReadHeader, then the opening of the row list, then ReadRow per row until the
 * closing null byte, which must be the last byte. WriteListFile emits the same layout in one pass
 * and picks, per text, the narrowest string type the reader accepts.
 */
#include "lists/ListFile.h"

#include <cstdint>
#include <optional>

#include "platform/Encoding.h"

namespace solvenda {

namespace {

// Value types of the stream.
constexpr unsigned char kNull = 0x00;
constexpr unsigned char kList = 0x01;
constexpr unsigned char kInt8 = 0x02;
constexpr unsigned char kInt16 = 0x03;
constexpr unsigned char kInt32 = 0x04;
constexpr unsigned char kString = 0x06;
// kNotNull and kIsNull are per-field flags inside a row, not value types; ReadRow expects one of
// them before each field.
constexpr unsigned char kNotNull = 0x08;
constexpr unsigned char kIsNull = 0x09;
constexpr unsigned char kLongString = 0x0C;
constexpr unsigned char kWideString = 0x12;
constexpr unsigned char kUtf8String = 0x14;

// Compared byte for byte at the start of the data; a mismatch is reported at offset 0.
constexpr std::string_view kSignature = "TPF0";
// The writer stores this as a 16-bit integer (251 & 0xFF = 0xFB, then 0). The reader accepts it in
// any integer width as long as the value matches.
constexpr int kFormatVersion = 251;

// Picks the string type in WriteListFile: any byte of 0x80 or above marks a non-ASCII UTF-8 text.
// An empty text counts as ASCII.
bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Strict check. Lone continuation bytes, leads 0xC0 and 0xC1, and leads above 0xF4 are refused at
// once. Every following byte must be 10xxxxxx, and the decoded code point must not be overlong,
// above U+10FFFF or a surrogate. For example, E0 80 80 decodes to 0 with length 3, which is below
// 0x800, so it is overlong and the text is refused.
bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation loop so a sequence cut off by the end of the text never
        // indexes past it. It is written as a subtraction because i < size here.
        if (text.size() - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Two-byte overlongs never reach this point because leads 0xC0 and 0xC1 were refused. A
        // lead of F4 can still decode above 0x10FFFF, hence the next test.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Reads the stream front to back; every read checks the bytes left first.
class Reader
{
public:
    // Keeps views only, so the bytes and the source name must outlive the reader.
    Reader(std::string_view bytes, std::string_view sourceName)
        : m_bytes(bytes)
        , m_sourceName(sourceName)
    {}

    size_t Offset() const { return m_offset; }
    bool AtEnd() const { return m_offset == m_bytes.size(); }
    const std::string& Error() const { return m_error; }
    size_t ErrorOffset() const { return m_errorOffset; }

    // Keeps only the first failure, so a low-level error is not overwritten when its caller then
    // fails too. It always returns false so callers can write return Fail(...).
    bool Fail(std::string_view what, size_t offset)
    {
        if (m_error.empty()) {
            m_error =
                std::string(m_sourceName) + ", byte " + std::to_string(offset) + ": " + std::string(what);
            m_errorOffset = offset;
        }
        return false;
    }

    bool Byte(unsigned char& value)
    {
        // At the end the offset stays where it is, and the error points at the end of the data.
        if (m_offset >= m_bytes.size()) {
            return Fail("unexpected end of the file", m_offset);
        }
        value = static_cast<unsigned char>(m_bytes[m_offset++]);
        return true;
    }

    bool Bytes(size_t count, std::string_view& value)
    {
        // Written as size minus offset, which cannot underflow because the offset never passes the
        // size. A huge count from the file therefore cannot wrap around as offset + count could.
        if (m_bytes.size() - m_offset < count) {
            return Fail("unexpected end of the file", m_offset);
        }
        value = m_bytes.substr(m_offset, count);
        m_offset += count;
        return true;
    }

    bool UInt32(std::uint32_t& value)
    {
        std::string_view raw;
        if (!Bytes(4, raw)) {
            return false;
        }
        value = 0;
        // Little-endian: the last byte is shifted in first, so 2C 01 00 00 gives 300.
        for (int k = 3; k >= 0; --k) {
            value = (value << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(k)]);
        }
        return true;
    }

    // One integer value of type 02, 03 or 04.
    bool Integer(std::int32_t& value)
    {
        // Remembers the offset of the type byte so an unknown type is reported where it starts.
        const size_t at = m_offset;
        unsigned char type = 0;
        if (!Byte(type)) {
            return false;
        }
        std::string_view raw;
        size_t size = 0;
        switch (type) {
        case kInt8:
            size = 1;
            break;
        case kInt16:
            size = 2;
            break;
        case kInt32:
            size = 4;
            break;
        default:
            return Fail("an integer value was expected", at);
        }
        if (!Bytes(size, raw)) {
            return false;
        }
        std::uint32_t bits = 0;
        // Assembles the little-endian bytes from the last one down; k-- > 0 lets the unsigned
        // counter stop after index 0.
        for (size_t k = size; k-- > 0;) {
            bits = (bits << 8) | static_cast<unsigned char>(raw[k]);
        }
        // Moves the value to the top of 32 bits and back with an arithmetic shift to copy the sign
        // bit. For 16-bit FF FF, 0xFFFF << 16 reads as -65536 and shifting back gives -1. For FB
        // 00 the result is 251. A 4-byte value uses shift 0.
        const int shift = static_cast<int>(32 - 8 * size);
        value = static_cast<std::int32_t>(bits << shift) >> shift; // sign-extend
        return true;
    }

    // Consumes one byte and requires it to equal expected; a mismatch is reported at that byte
    // with the caller's message.
    bool Expect(unsigned char expected, std::string_view what)
    {
        const size_t at = m_offset;
        unsigned char value = 0;
        if (!Byte(value)) {
            return false;
        }
        if (value != expected) {
            return Fail(what, at);
        }
        return true;
    }

    // One string value of any of the four string types, as UTF-8.
    bool String(std::string& value)
    {
        // Offset of the type byte, used for the error of an unknown type.
        const size_t at = m_offset;
        unsigned char type = 0;
        if (!Byte(type)) {
            return false;
        }
        std::string_view raw;
        switch (type) {
        case kString: {
            // A short string has a single length byte, so at most 255 bytes.
            unsigned char length = 0;
            if (!Byte(length) || !Bytes(length, raw)) {
                return false;
            }
            // Short and long strings are taken as Windows-1250 bytes and converted to UTF-8; ASCII
            // converts to itself.
            value = Cp1250ToUtf8(raw);
            return true;
        }
        case kLongString:
        case kUtf8String: {
            std::uint32_t length = 0;
            if (!UInt32(length) || !Bytes(length, raw)) {
                return false;
            }
            if (type == kLongString) {
                value = Cp1250ToUtf8(raw);
            } else if (IsValidUtf8(raw)) {
                value = std::string(raw);
            } else {
                // Malformed sequences become "?", as they would in the ANSI code page.
                value = Cp1250ToUtf8(Utf8ToCp1250(raw));
            }
            return true;
        }
        case kWideString: {
            std::uint32_t units = 0;
            if (!UInt32(units)) {
                return false;
            }
            // Compares units with half the remaining bytes instead of doubling units, so a count
            // near 2^32 cannot overflow. Passing this check also means the Bytes call below cannot
            // fail.
            if (units > (m_bytes.size() - m_offset) / 2) {
                return Fail("unexpected end of the file", m_offset);
            }
            Bytes(static_cast<size_t>(units) * 2, raw);
            value = WideToUtf8(raw);
            return true;
        }
        default:
            return Fail("a string value was expected", at);
        }
    }

private:
    // Decodes UTF-16LE code units. A high surrogate directly followed by a low one forms one code
    // point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any unpaired surrogate
    // becomes '?'.
    static std::string WideToUtf8(std::string_view raw)
    {
        std::string out;
        out.reserve(raw.size());
        const auto unit = [&](size_t index) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[2 * index])) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(raw[2 * index + 1])) << 8);
        };
        const size_t count = raw.size() / 2;
        for (size_t k = 0; k < count; ++k) {
            const std::uint32_t first = unit(k);
            // k + 1 < count keeps the lookahead inside the data; a high surrogate in the last unit
            // falls through to '?'.
            if (first >= 0xD800 && first <= 0xDBFF && k + 1 < count) {
                const std::uint32_t second = unit(k + 1);
                if (second >= 0xDC00 && second <= 0xDFFF) {
                    AppendUtf8CodePoint(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                    ++k;
                    continue;
                }
            }
            if (first >= 0xD800 && first <= 0xDFFF) {
                out += '?'; // a lone surrogate is no character
            } else {
                AppendUtf8CodePoint(out, first);
            }
        }
        return out;
    }

    std::string_view m_bytes;
    std::string_view m_sourceName;
    // Next byte to read; it never exceeds m_bytes.size().
    size_t m_offset = 0;
    // Empty until the first Fail; once non-empty it is never replaced.
    std::string m_error;
    size_t m_errorOffset = 0;
};

// Checks, in order: the signature, a version integer equal to kFormatVersion, and two empty lists,
// each a list byte directly followed by the null byte. Each Expect runs only if the previous one
// succeeded, so the first mismatch is the one reported.
bool ReadHeader(Reader& reader)
{
    std::string_view signature;
    // Data shorter than the signature fails here with the end-of-file message, not the signature
    // message.
    if (!reader.Bytes(kSignature.size(), signature)) {
        return false;
    }
    if (signature != kSignature) {
        return reader.Fail("not a list file (no \"TPF0\" signature)", 0);
    }
    const size_t versionAt = reader.Offset();
    std::int32_t version = 0;
    if (!reader.Integer(version)) {
        return false;
    }
    if (version != kFormatVersion) {
        return reader.Fail("unknown format version " + std::to_string(version), versionAt);
    }
    // Field and index definitions are not stored: both lists are empty.
    return reader.Expect(kList, "the list of field definitions was expected") &&
           reader.Expect(kNull, "the field definitions are not empty") &&
           reader.Expect(kList, "the list of index definitions was expected") &&
           reader.Expect(kNull, "the index definitions are not empty");
}

// Reads one row after its list byte: a status integer that is read and dropped, then exactly
// fieldCount fields, then the null byte closing the row. A row with more fields fails at that
// closing byte, because the extra field's flag is not null.
bool ReadRow(Reader& reader, int fieldCount, ListFileRow& row)
{
    std::int32_t status = 0;
    if (!reader.Integer(status)) {
        return false;
    }
    // Every field starts empty, so a null field (09) leaves the empty text.
    row.assign(static_cast<size_t>(fieldCount), std::string());
    for (auto& value : row) {
        const size_t at = reader.Offset();
        unsigned char flag = 0;
        if (!reader.Byte(flag)) {
            return false;
        }
        if (flag == kNotNull) {
            if (!reader.String(value)) {
                return false;
            }
        } else if (flag != kIsNull) {
            return reader.Fail("a null flag was expected", at);
        }
    }
    return reader.Expect(kNull, "the end of the row was expected");
}

// Writes the low 32 bits little-endian, the form UInt32 reads back: 300 becomes 2C 01 00 00.
void AppendLength32(std::string& out, size_t length)
{
    for (int k = 0; k < 4; ++k) {
        out += static_cast<char>((length >> (8 * k)) & 0xFF);
    }
}

} // namespace

// Rows lie between the opening list byte and a null byte. Any other byte where a row should start
// is an error at that byte.
ListFileReadResult ReadListFile(std::string_view bytes, int fieldCount, std::string_view sourceName)
{
    ListFileReadResult result;
    Reader reader(bytes, sourceName);
    // Fails before looking at the bytes, at offset 0, so result.rows stays empty.
    if (fieldCount < 1) {
        reader.Fail("no fields to read", 0);
    } else if (ReadHeader(reader) && reader.Expect(kList, "the list of rows was expected")) {
        for (;;) {
            const size_t at = reader.Offset();
            unsigned char marker = 0;
            // Running out of bytes before the closing null leaves the end-of-file error set by
            // Byte.
            if (!reader.Byte(marker)) {
                break;
            }
            if (marker == kNull) {
                // The closing null must be the last byte; the error points just after it.
                if (!reader.AtEnd()) {
                    reader.Fail("unexpected bytes after the rows", reader.Offset());
                    break;
                }
                // ok is set only here. Every other break leaves it false and keeps the rows read
                // so far in result.
                result.ok = true;
                break;
            }
            if (marker != kList) {
                reader.Fail("a row was expected", at);
                break;
            }
            ListFileRow row;
            if (!ReadRow(reader, fieldCount, row)) {
                break;
            }
            result.rows.push_back(std::move(row));
        }
    }
    // The error is copied only on failure, so a success has an empty error and offset 0.
    if (!result.ok) {
        result.error = reader.Error();
        result.errorOffset = reader.ErrorOffset();
    }
    return result;
}

// Writes the header ReadHeader expects, then the row list, with each row carrying an 8-bit status
// of 0, then the closing null bytes. The number of values per row is not checked here; the reader
// needs exactly fieldCount of them in every row.
std::string WriteListFile(const std::vector<ListFileRow>& rows)
{
    std::string out(kSignature);
    out += static_cast<char>(kInt16);
    out += static_cast<char>(kFormatVersion & 0xFF);
    out += static_cast<char>(kFormatVersion >> 8);
    out += {static_cast<char>(kList),
            static_cast<char>(kNull),
            static_cast<char>(kList),
            static_cast<char>(kNull)};
    out += static_cast<char>(kList);
    for (const auto& row : rows) {
        out += static_cast<char>(kList);
        out += {static_cast<char>(kInt8), static_cast<char>(0)};
        for (const auto& value : row) {
            // An empty text and a null field both read back as the empty text, so writing empty as
            // null loses nothing.
            if (value.empty()) {
                out += static_cast<char>(kIsNull);
                continue;
            }
            out += static_cast<char>(kNotNull);
            // Non-ASCII goes as UTF-8 with a byte count, since the reader converts 06 and 0C from
            // Windows-1250 and would change bytes above 0x7F.
            if (!IsAscii(value)) {
                out += static_cast<char>(kUtf8String);
                AppendLength32(out, value.size());
            } else if (value.size() <= 255) {
                out += static_cast<char>(kString);
                out += static_cast<char>(value.size());
            } else {
                out += static_cast<char>(kLongString);
                AppendLength32(out, value.size());
            }
            out += value;
        }
        out += static_cast<char>(kNull);
    }
    out += static_cast<char>(kNull);
    return out;
}

} // namespace solvenda
