// The saved form of a MemTable. Little-endian throughout:
//
//   offset 0   4 bytes  magic "SVMT"
//          4   u32      format version (1)
//          8   u64      body length in bytes
//         16   body
//   16 + body  u32      CRC-32 (IEEE) of the body
//
//   body:   u32 field count, then per field: u8 type, str name, i32 size, i32 display width,
//           str display format, str display label, i64 auto-increment first value,
//           i64 auto-increment next value;
//           u32 row count, then per row: a null bitmap of ceil(fields / 8) bytes (bit f of byte
//           f / 8 set = field f null), then each non-null cell in field order: integer,
//           auto-increment and money i64; float and date-time f64; boolean u8 (0/1); texts str.
//   str:    u32 byte length, then UTF-8 bytes.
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

#include "memtable/MemTableImpl.h"
#include "memtable/Utf8Text.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"

namespace solvenda {

using memtable_detail::MemColumn;

namespace {

constexpr char kMagic[4] = {'S', 'V', 'M', 'T'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kTrailerSize = 4;
constexpr std::uint32_t kMaxFields = 4096;
constexpr std::int32_t kMaxStringSize = 1 << 24;
// Type, name length, size, width, format length, label length, two auto-increment values.
constexpr std::size_t kMinFieldBytes = 1 + 4 + 4 + 4 + 4 + 4 + 8 + 8;

std::uint32_t Crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

class Writer
{
public:
    void U8(std::uint8_t value) { m_out.push_back(static_cast<char>(value)); }
    void U32(std::uint32_t value) { Little(value, 4); }
    void U64(std::uint64_t value) { Little(value, 8); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
    void Str(std::string_view text)
    {
        U32(static_cast<std::uint32_t>(text.size()));
        m_out.append(text);
    }
    void Raw(std::string_view bytes) { m_out.append(bytes); }
    std::string& Out() { return m_out; }

private:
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
    Reader(std::string_view bytes, std::size_t base, std::string_view source)
        : m_bytes(bytes)
        , m_base(base)
        , m_source(source)
    {}

    bool Failed() const { return m_error.has_value(); }
    const TableError& Error() const { return *m_error; }
    std::size_t Left() const { return m_bytes.size() - m_pos; }
    std::size_t Pos() const { return m_pos; }

    void Fail(const std::string& what) { FailAt(what, m_pos); }
    void FailAt(const std::string& what, std::size_t pos)
    {
        if (!m_error) {
            const std::size_t offset = m_base + pos;
            m_error = TableError{std::string(m_source) + ": " + what + " at byte " + std::to_string(offset),
                                 offset};
        }
    }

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
    // A length-prefixed UTF-8 text.
    std::string_view Str(const char* what)
    {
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

bool ValidType(std::uint8_t type)
{
    return type >= static_cast<std::uint8_t>(FieldType::String) &&
           type <= static_cast<std::uint8_t>(FieldType::Memo);
}

bool IntStorage(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Money;
}

// The decoded content of a saved table.
struct Decoded
{
    std::vector<MemFieldDef> defs;
    std::vector<std::int64_t> autoIncNext;
    std::vector<MemColumn> columns;
    std::uint32_t rows = 0;
};

std::optional<TableError> Decode(std::string_view bytes, std::string_view source, Decoded& out)
{
    Reader header(bytes, 0, source);
    if (bytes.size() < kHeaderSize + kTrailerSize) {
        header.Fail("too short for a saved table (" + std::to_string(bytes.size()) + " bytes)");
        return header.Error();
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        header.Fail("not a saved table (unknown format)");
        return header.Error();
    }
    header.Bytes(sizeof kMagic, "magic");
    const std::uint32_t version = header.U32("version");
    if (version != kVersion) {
        header.FailAt("format version " + std::to_string(version) + " is not supported (this program reads " +
                          std::to_string(kVersion) + ")",
                      4);
        return header.Error();
    }
    const std::uint64_t bodyLength = header.Little(8, "body length");
    const std::uint64_t present = bytes.size() - kHeaderSize - kTrailerSize;
    if (bodyLength != present) {
        header.FailAt(bodyLength > present
                          ? "file truncated: " + std::to_string(bodyLength) + " body bytes announced, " +
                                std::to_string(present) + " present"
                          : "unexpected bytes after the end of the table",
                      8);
        return header.Error();
    }
    const std::string_view body = bytes.substr(kHeaderSize, present);
    Reader trailer(bytes.substr(kHeaderSize + present), kHeaderSize + present, source);
    if (trailer.U32("checksum") != Crc32(body)) {
        trailer.FailAt("checksum mismatch, the file is damaged", 0);
        return trailer.Error();
    }

    Reader in(body, kHeaderSize, source);
    const std::size_t countAt = in.Pos();
    const std::uint32_t fieldCount = in.U32("field count");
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
        if (in.Failed()) {
            break;
        }
        if (!ValidType(type)) {
            in.FailAt("unknown type " + std::to_string(type) + " of field " + std::to_string(f + 1), fieldAt);
            break;
        }
        def.type = static_cast<FieldType>(type);
        if (def.name.empty() || !names.insert(memtable_detail::FoldName(def.name)).second) {
            in.FailAt("field " + std::to_string(f + 1) + " has an empty or repeated name", fieldAt);
            break;
        }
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
    const std::size_t bitmapBytes = (fieldCount + 7) / 8;
    if (!in.Failed() && rowCount > 0 && (bitmapBytes == 0 || rowCount > in.Left() / bitmapBytes)) {
        in.FailAt("row count " + std::to_string(rowCount) + " is impossible", rowsAt);
    }
    if (in.Failed()) {
        return in.Error();
    }
    for (MemColumn& column : out.columns) {
        column.Reserve(rowCount);
    }
    for (std::uint32_t row = 0; row < rowCount && !in.Failed(); ++row) {
        const std::string_view nulls = in.Bytes(bitmapBytes, "row null bitmap");
        for (std::size_t f = 0; f < out.columns.size() && !in.Failed(); ++f) {
            MemColumn& column = out.columns[f];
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
            if (!column.IsNull(row) && column.Int(row) < std::numeric_limits<std::int64_t>::max()) {
                out.autoIncNext[f] = std::max(out.autoIncNext[f], column.Int(row) + 1);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string MemTable::SaveToBytes() const
{
    const Impl& impl = *m_impl;
    Writer body;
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
    const std::size_t bitmapBytes = (impl.defs.size() + 7) / 8;
    std::string nulls;
    for (const std::uint32_t slot : rows) {
        nulls.assign(bitmapBytes, '\0');
        for (std::size_t f = 0; f < impl.columns.size(); ++f) {
            if (impl.columns[f].IsNull(slot)) {
                nulls[f / 8] = static_cast<char>(static_cast<unsigned char>(nulls[f / 8]) | (1u << (f % 8)));
            }
        }
        body.Raw(nulls);
        for (std::size_t f = 0; f < impl.columns.size(); ++f) {
            const MemColumn& column = impl.columns[f];
            if (column.IsNull(slot)) {
                continue;
            }
            const FieldType type = column.Type();
            if (IntStorage(type)) {
                body.I64(column.Int(slot));
            } else if (type == FieldType::Float || type == FieldType::DateTime) {
                body.F64(column.Double(slot));
            } else if (type == FieldType::Boolean) {
                body.U8(column.Bool(slot) ? 1 : 0);
            } else {
                body.Str(column.Text(slot));
            }
        }
    }

    Writer file;
    file.Raw(std::string_view(kMagic, sizeof kMagic));
    file.U32(kVersion);
    file.U64(body.Out().size());
    file.Raw(body.Out());
    file.U32(Crc32(body.Out()));
    return std::move(file.Out());
}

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
    const std::string bytes = SaveToBytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        return TableError{"stream: writing the table failed", 0};
    }
    return std::nullopt;
}

std::optional<TableError> MemTable::LoadFromBytes(std::string_view bytes, std::string_view sourceName)
{
    Decoded decoded;
    if (std::optional<TableError> error = Decode(bytes, sourceName, decoded)) {
        return error;
    }
    Impl& impl = *m_impl;
    if (impl.defs.empty()) {
        impl.ClearRows();
        for (std::size_t f = 0; f < decoded.defs.size(); ++f) {
            impl.nameIndex.emplace(memtable_detail::FoldName(decoded.defs[f].name), static_cast<int>(f));
        }
        impl.defs = std::move(decoded.defs);
        impl.columns = std::move(decoded.columns);
        impl.autoIncNext = std::move(decoded.autoIncNext);
    } else {
        // The table's own definitions stay; saved columns are matched by name.
        std::vector<MemColumn> columns;
        std::vector<std::int64_t> autoIncNext;
        for (const MemFieldDef& def : impl.defs) {
            const auto found =
                std::find_if(decoded.defs.begin(), decoded.defs.end(), [&](const MemFieldDef& saved) {
                    return memtable_detail::FoldName(saved.name) == memtable_detail::FoldName(def.name);
                });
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
            if (!compatible) {
                return TableError{std::string(sourceName) + ": field \"" + def.name + "\" is saved as " +
                                      FieldTypeName(found->type) + " but the table holds " +
                                      FieldTypeName(def.type),
                                  0};
            }
            MemColumn column = std::move(decoded.columns[index]);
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
            autoIncNext.push_back(def.type == FieldType::AutoInc
                                      ? std::max(def.autoIncFirst, decoded.autoIncNext[index])
                                      : def.autoIncFirst);
        }
        impl.ClearRows();
        impl.columns = std::move(columns);
        impl.autoIncNext = std::move(autoIncNext);
    }
    impl.slotCount = decoded.rows;
    impl.deletedBits.assign((decoded.rows + 63) / 64, 0);
    impl.deletedCount = 0;
    impl.StorageReplaced();
    return std::nullopt;
}

std::optional<TableError> MemTable::LoadFromFile(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return TableError{path.string() + ": the file cannot be read", 0};
    }
    return LoadFromBytes(*bytes, path.string());
}

std::optional<TableError> MemTable::LoadFromStream(std::istream& in, std::string_view sourceName)
{
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return TableError{std::string(sourceName) + ": reading failed", 0};
    }
    return LoadFromBytes(content.str(), sourceName);
}

void MemTable::CopyFrom(const MemTable& source)
{
    if (&source == this) {
        return;
    }
    const std::string bytes = source.SaveToBytes();
    Reset();
    if (const std::optional<TableError> error = LoadFromBytes(bytes, "copy")) {
        throw std::logic_error("MemTable: copy failed: " + error->message);
    }
}

} // namespace solvenda
