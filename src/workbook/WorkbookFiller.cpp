/*
 * Fills a spreadsheet template (an xlsx package) with export data and returns the finished package
 * bytes. Filler unzips the template into a Package, reads the workbook and its relationships,
 * loads shared strings, creates one Sheet per worksheet and gives each the bands named by "__"
 * defined names. Each Sheet then parses its rows into template cells, nests its bands, and in
 * Layout expands every band into one instance per data row, with DataSource supplying either all
 * rows or the detail rows of the enclosing master row. Row numbers of formulas, merges, ranges and
 * defined names are remapped through that instance tree, and Assemble streams each sheet's rows
 * through a temporary file into the zip writer. Sheet::Load must come before Layout, and Layout
 * must come before any row mapping and before Write.
 */
#include "workbook/WorkbookFiller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>

#include <pugixml.hpp>

#include "platform/Helpers.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "workbook/CellRefs.h"
#include "workbook/ZipArchive.h"

namespace solvenda {

namespace {

// Templates are small; this bounds what a damaged or hostile one may unpack to.
constexpr std::size_t kMaxTemplateBytes = 64u << 20;
// The sheet data is written out in pieces of about this size.
constexpr std::size_t kFlushBytes = 1u << 20;
// Deflate level of the sheet parts: the fast level, as the data is large and repetitive.
constexpr int kSheetCompressionLevel = 1;

// Whitespace-only text, such as a cell text of a single space, is kept, and the template's own XML
// declaration is kept as a node so that it is written back.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
// No indentation is added on save, so text content stays byte for byte. With no_declaration set,
// only a declaration node parsed from the template is written; none is added.
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

// Case is folded for ASCII letters only; any other byte, including each byte of a UTF-8 letter,
// must match exactly. So "Faktura" equals "FAKTURA", but an accented capital does not equal its
// small form.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x | 0x20 : x) == (y >= 'A' && y <= 'Z' ? y | 0x20 : y);
           });
}

// Used to match relationship types and content types by their final segment.
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Collects pugixml output in memory, both for whole documents and for the children of a single
// cell.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

// Serializes with the raw, declaration-free flags, in UTF-8.
std::string SaveXml(const pugi::xml_document& doc)
{
    StringWriter writer;
    doc.save(writer, "", kSaveFlags, pugi::encoding_utf8);
    return std::move(writer.text);
}

// Text escaped for an XML attribute or element. Characters XML cannot hold are written in the
// workbook's own "_xHHHH_" form, and a literal "_x" that looks like one is protected likewise.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control bytes below 0x20, other than tab, line feed and carriage return, become the
            // escape form; for example, byte 0x01 gives "_x0001_".
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                char code[8];
                std::snprintf(code, sizeof code, "_x%04X_", static_cast<unsigned>(c));
                out += code;
            } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
                       std::all_of(
                           text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                           text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                           [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; })) {
                // Only the underscore is replaced, and the following "xHHHH_" is copied as it is.
                // A reader therefore turns "_x005F_x0041_" back into the literal text "_x0041_"
                // instead of decoding it as a character.
                out += "_x005F_";
            } else {
                out += c;
            }
        }
    }
}

// Writes the shortest text that reads back as the same double, e.g. 0.1 as "0.1"; 32 bytes hold
// any such form.
void AppendNumber(std::string& out, double value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// 24 bytes hold the longest 64-bit value, the 20 characters of its minimum.
void AppendInteger(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Money exactly from its units: "1234.5", "-0.0001".
void AppendMoney(std::string& out, Money money)
{
    // Units are ten-thousandths: the integer part is units / 10000, and up to four decimals
    // follow. The magnitude is computed as -(units + 1) + 1 so the most negative value does not
    // overflow on negation. Example: -12345 units gives magnitude 12345, then "-1" and fraction
    // 2345, so "-1.2345".
    const std::int64_t units = money.Units();
    const std::uint64_t magnitude =
        units < 0 ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
    if (units < 0) {
        out += '-';
    }
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, magnitude / 10000);
    out.append(digits, result.ptr);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char decimals[5] = {static_cast<char>('0' + fraction / 1000),
                            static_cast<char>('0' + fraction / 100 % 10),
                            static_cast<char>('0' + fraction / 10 % 10),
                            static_cast<char>('0' + fraction % 10),
                            0};
        std::size_t length = 4;
        // The fraction is nonzero, so trimming stops at a nonzero digit. For 12345000 units the
        // fraction 5000 is cut from "5000" to "5", giving "1234.5".
        while (decimals[length - 1] == '0') {
            --length;
        }
        out += '.';
        out.append(decimals, length);
    }
}

// Day, month and year as numbers joined by dots, with no leading zeros.
std::string DateText(DateSerial serial)
{
    const CivilDate date = DecodeDate(serial);
    return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
}

// ---- Parts of the package ---------------------------------------------------------------------

class Package
{
public:
    // Holds the unzipped entries of the template in their archive order, and the template name
    // used in every damage message. Parts are found by exact name with a linear search.
    Package(std::vector<ZipEntry> entries, std::string templateName)
        : m_entries(std::move(entries))
        , m_templateName(std::move(templateName))
    {}

    const std::string& TemplateName() const { return m_templateName; }
    std::vector<ZipEntry>& Entries() { return m_entries; }

    // Returns a pointer into the entry vector, or null when no entry has the name.
    ZipEntry* Find(std::string_view name)
    {
        for (ZipEntry& entry : m_entries) {
            if (entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Like Find, but a missing part is reported as a damaged template.
    ZipEntry& Require(std::string_view name)
    {
        ZipEntry* entry = Find(name);
        if (entry == nullptr) {
            throw WorkbookError(Damaged("chybí část \"" + std::string(name) + "\"."));
        }
        return *entry;
    }

    // The whole entry is parsed as UTF-8. On failure, the message gives the parser's description
    // and the byte offset where it stopped.
    void Parse(pugi::xml_document& doc, const ZipEntry& entry) const
    {
        const pugi::xml_parse_result result =
            doc.load_buffer(entry.bytes.data(), entry.bytes.size(), kParseFlags, pugi::encoding_utf8);
        if (!result) {
            throw WorkbookError(Damaged("část \"" + entry.name + "\" není platné XML (" +
                                        result.description() + " na bajtu " + std::to_string(result.offset) +
                                        ")."));
        }
    }

    // Drops every entry with the name and keeps the rest in order.
    void Remove(std::string_view name)
    {
        std::erase_if(m_entries, [&](const ZipEntry& entry) { return entry.name == name; });
    }

    // Prefixes a description with the template name to form a damaged-template message.
    std::string Damaged(const std::string& what) const
    {
        return "Šablona \"" + m_templateName + "\" je poškozená: " + what;
    }

private:
    std::vector<ZipEntry> m_entries;
    std::string m_templateName;
};

// The part a relationship of `source` points to ("worksheets/sheet1.xml" from "xl/workbook.xml").
std::string ResolveTarget(std::string_view source, std::string_view target)
{
    // A leading slash makes the target absolute within the package.
    if (!target.empty() && target.front() == '/') {
        return std::string(target.substr(1));
    }
    // The folder of the source including its trailing slash, or empty when the source has no
    // folder.
    std::string folder(source.substr(0, source.rfind('/') + 1));
    // Each "../" climbs one folder; at the package root, further climbs are ignored. Example:
    // source "xl/workbook.xml" and target "../docProps/x.xml" give folder "xl/", then "", so the
    // result is "docProps/x.xml".
    while (target.starts_with("../")) {
        target.remove_prefix(3);
        if (!folder.empty()) {
            folder.pop_back();
            folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
        }
    }
    return folder + std::string(target);
}

// The relationship part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and a
// name with no folder gives "_rels/<name>.rels".
std::string RelsName(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    const std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(part.substr(0, split)) + "_rels/" + std::string(part.substr(split)) + ".rels";
}

// The text of a string item: its runs, without phonetic hints.
std::string ItemText(pugi::xml_node item)
{
    std::string text;
    for (pugi::xml_node child : item.children()) {
        if (std::strcmp(child.name(), "t") == 0) {
            text += child.text().get();
        } else if (std::strcmp(child.name(), "r") == 0) {
            text += child.child("t").text().get();
        }
    }
    return text;
}

// ---- The data ----------------------------------------------------------------------------------

class DataSource
{
public:
    // Gives the sheets read access to the export tables and values, with case-insensitive lookups
    // by name, and builds row lists lazily: for each table the list of all its rows, and for each
    // detail table its rows grouped by link key. Every table must carry data. The caches are sized
    // to the table count up front, so their optional slots never move.
    explicit DataSource(const WorkbookData& data)
        : m_data(data)
    {
        for (const WorkbookTable& table : data.tables) {
            if (table.table == nullptr) {
                throw WorkbookError("Tabulka \"" + table.name + "\" exportu nemá data.");
            }
        }
        m_groups.resize(data.tables.size());
        m_masterFields.resize(data.tables.size());
        m_allRows.resize(data.tables.size());
    }

    // Returns the first table whose name matches ignoring ASCII case, or -1 when none does.
    int TableIndex(std::string_view name) const
    {
        for (std::size_t i = 0; i < m_data.tables.size(); ++i) {
            if (EqualsIgnoringCase(m_data.tables[i].name, name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    const MemTable& Table(int index) const { return *m_data.tables[static_cast<std::size_t>(index)].table; }
    // The index of the table named as this table's master, or -1 when no table has that name.
    int MasterOf(int index) const
    {
        return TableIndex(m_data.tables[static_cast<std::size_t>(index)].master);
    }

    // Uses the same case-insensitive matching as TableIndex; the first matching value wins, and
    // the result is null when none matches.
    const WorkbookValue* Value(std::string_view name) const
    {
        for (const auto& [key, value] : m_data.values) {
            if (EqualsIgnoringCase(key, name)) {
                return &value;
            }
        }
        return nullptr;
    }

    // Built on the first request and kept afterwards; for a table of three records this is {0, 1,
    // 2}.
    const std::vector<int>& AllRows(int table)
    {
        auto& rows = m_allRows[static_cast<std::size_t>(table)];
        if (!rows) {
            rows.emplace(static_cast<std::size_t>(Table(table).RecordCount()));
            std::iota(rows->begin(), rows->end(), 0);
        }
        return *rows;
    }

    // The rows of a detail table that belong to one row of its master, in view order.
    const std::vector<int>& DetailRows(int detail, int masterRow)
    {
        // On the first request for a detail table, every one of its rows is put into a group under
        // the key of its link fields, with rows in ascending order, and the master's link fields
        // are resolved once. Later requests only look up the master row's key.
        auto& groups = m_groups[static_cast<std::size_t>(detail)];
        const WorkbookTable& link = m_data.tables[static_cast<std::size_t>(detail)];
        const int master = MasterOf(detail);
        if (!groups) {
            groups.emplace();
            const auto detailFields = FieldList(detail, link.detailFields);
            for (int row = 0; row < Table(detail).RecordCount(); ++row) {
                (*groups)[Key(detail, detailFields, row)].push_back(row);
            }
            m_masterFields[static_cast<std::size_t>(detail)] = FieldList(master, link.masterFields);
        }
        const auto found =
            groups->find(Key(master, m_masterFields[static_cast<std::size_t>(detail)], masterRow));
        // A master row with no detail rows gets the shared empty list, so the returned reference
        // always stays valid.
        return found == groups->end() ? m_noRows : found->second;
    }

private:
    // Splits a ";"-separated field list and resolves each name in the table. Empty names are
    // skipped, so "Id;;Year" gives two fields and an empty list gives none. An unknown name
    // throws.
    std::vector<int> FieldList(int table, std::string_view names) const
    {
        std::vector<int> fields;
        std::size_t start = 0;
        while (start <= names.size()) {
            std::size_t end = names.find(';', start);
            if (end == std::string_view::npos) {
                end = names.size();
            }
            const std::string_view name = names.substr(start, end - start);
            if (!name.empty()) {
                const int field = Table(table).FieldIndex(name);
                if (field < 0) {
                    throw WorkbookError("Tabulka \"" + m_data.tables[static_cast<std::size_t>(table)].name +
                                        "\" nemá pole \"" + std::string(name) + "\" své vazby.");
                }
                fields.push_back(field);
            }
            start = end + 1;
        }
        return fields;
    }

    // The key of a row's link fields; values of the integer family, of the floating family and
    // texts compare as the table's own master/detail link compares them.
    std::string Key(int table, const std::vector<int>& fields, int row) const
    {
        // Each field adds a type letter and the raw bytes of its value, so a null ('N') never
        // equals a value and an integer field never matches a floating one. Texts end in a zero
        // byte, so the pair "ab","c" does not collide with "a","bc".
        const MemTable& data = Table(table);
        std::string key;
        for (const int field : fields) {
            if (data.IsNullAt(row, field)) {
                key += 'N';
                continue;
            }
            switch (data.FieldDef(field).type) {
            case FieldType::Integer:
            case FieldType::AutoInc:
            case FieldType::Boolean: {
                const std::int64_t value = data.IntegerAt(row, field);
                key += 'I';
                key.append(reinterpret_cast<const char*>(&value), sizeof value);
                break;
            }
            case FieldType::Float:
            case FieldType::DateTime: {
                const double value = data.FloatAt(row, field);
                key += 'F';
                key.append(reinterpret_cast<const char*>(&value), sizeof value);
                break;
            }
            case FieldType::Money: {
                const std::int64_t value = data.MoneyAt(row, field).Units();
                key += 'M';
                key.append(reinterpret_cast<const char*>(&value), sizeof value);
                break;
            }
            default:
                key += 'S';
                key += data.StringAt(row, field);
                key += '\0';
            }
        }
        return key;
    }

    const WorkbookData& m_data;
    // Maps each link key of a detail table to its rows; empty until DetailRows first runs for that
    // table.
    std::vector<std::optional<std::unordered_map<std::string, std::vector<int>>>> m_groups;
    // All row indices of each table; empty until AllRows first runs for it.
    std::vector<std::optional<std::vector<int>>> m_allRows;
    std::vector<std::vector<int>> m_masterFields; // per detail table
    // The empty list returned for a master row without details.
    const std::vector<int> m_noRows;
};

// ---- Tags --------------------------------------------------------------------------------------

struct Tag
{
    // A tag refers either to a table field (table and field set, value null) or to a caller value
    // (value set, table left at -1).
    int table = -1; // a field of a table, or
    int field = -1;
    const WorkbookValue* value = nullptr; // a value of the caller
    // The texts written for a boolean's true and false. They are set by a tag's "|yes;no" suffix;
    // otherwise true shows "ano" and false shows nothing.
    std::string yesText = "ano";
    std::string noText;
};

// A piece of a cell text: after ParseTags it holds either literal text or a tag, never both.
struct TextPiece
{
    std::string literal;
    std::optional<Tag> tag;
};

// Letters, digits, the underscore, and every byte of a non-ASCII UTF-8 character count as name
// characters, so names with accented letters are read whole.
bool IsTagNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Returns the first position at or after pos that is not a name character; this equals pos when no
// name starts there.
std::size_t NameEnd(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && IsTagNameChar(text[pos])) {
        ++pos;
    }
    return pos;
}

// ---- One worksheet -----------------------------------------------------------------------------

enum class CellKind : std::uint8_t
{
    Plain,   // copied as it is
    Tag,     // one tag: a typed value
    Text,    // text with tags in it
    Formula, // references move with the rows
};

// A template cell, read once by LoadCell and written for every output row it falls on.
struct TemplateCell
{
    CellKind kind = CellKind::Plain;
    std::string column;     // letters
    std::string attributes; // serialized, without r (and without t for filled cells)
    std::string content;    // Plain: the inner XML
    // The single tag of a Tag cell.
    Tag tag;
    // The literal and tag pieces of a Text cell.
    std::vector<TextPiece> pieces;
    // The parsed formula of a Formula cell; shared formulas are already moved to this cell.
    std::vector<FormulaPart> formula;
    // Attributes of the f element other than ref, aca and ca.
    std::string formulaAttributes;
    std::vector<FormulaPart> formulaRange; // the ref of an array formula
};

// A template row with its row number and its attributes other than r and spans, which would not
// match the output.
struct TemplateRow
{
    int row = 0;
    std::string attributes;
    std::vector<TemplateCell> cells;
};

// A block of template rows, first to last inclusive, repeated once per row of its table; band 0 is
// the sheet itself.
struct Band
{
    std::string name;
    int table = -1; // -1 for the sheet itself
    int first = 1;
    // Band 0 keeps this bound while bands are being nested; Load then lowers it to the sheet's
    // real end.
    int last = kMaxSheetRows;
    std::vector<int> children; // ordered by first row
};

// One output copy of a band.
struct Instance
{
    int band = 0;
    int record = -1; // the table's view row; -1 for the empty repetition
    int start = 0;   // output row of the band's first row
    // The output rows the copy takes, including all repetitions of its nested bands.
    int height = 0;
    // The index in m_slots of the slot for the band's first child; its child slots are contiguous.
    int slotBegin = 0;
};

// The repetitions of one child band inside one instance.
struct Slot
{
    // The index in m_refs of the first of count instance indices, in output order.
    int refBegin = 0;
    int count = 0;
    // The total output rows of those repetitions.
    int height = 0;
};

struct Merge
{
    // The smallest band that holds the merge's rows; the merge is written once per instance of
    // that band.
    int owner = 0;
    std::vector<FormulaPart> parts;
};

class Sheet
{
public:
    // The sheet band, index 0, is created here. Data bands come from AddBand and must all be added
    // before Load, which nests them.
    Sheet(Package& package, DataSource& data, std::string name, std::string part)
        : m_package(package)
        , m_data(data)
        , m_name(std::move(name))
        , m_part(std::move(part))
    {
        m_bands.push_back({});
    }

    const std::string& Name() const { return m_name; }
    const std::string& Part() const { return m_part; }

    void AddBand(std::string name, int table, int first, int last)
    {
        m_bands.push_back({std::move(name), table, first, last, {}});
    }

    // Reads the sheet part. Rows must come in ascending order within the row limit, and a row
    // without r takes the number after the previous one. Each cell becomes a TemplateCell, the
    // bands are nested, and each merge is assigned to the band that owns its rows. Shared strings
    // must already be loaded, because text cells are resolved by index.
    void Load(const std::vector<std::string>& sharedStrings)
    {
        m_package.Parse(m_doc, m_package.Require(m_part));
        pugi::xml_node data = m_doc.child("worksheet").child("sheetData");
        if (!data) {
            throw WorkbookError(m_package.Damaged("list \"" + m_name + "\" nemá data buněk."));
        }
        int lastRow = 0;
        for (pugi::xml_node rowNode : data.children("row")) {
            TemplateRow row;
            row.row = rowNode.attribute("r").as_int(lastRow + 1);
            // Row numbers must strictly rise: two rows numbered 3 in a row throw, as does any row
            // past the sheet's row limit.
            if (row.row <= lastRow || row.row > kMaxSheetRows) {
                throw WorkbookError(m_package.Damaged("list \"" + m_name + "\" má chybné číslo řádku " +
                                                      std::to_string(row.row) + "."));
            }
            lastRow = row.row;
            row.attributes = Attributes(rowNode, {"r", "spans"});
            int lastColumn = 0;
            for (pugi::xml_node cellNode : rowNode.children("c")) {
                row.cells.push_back(LoadCell(cellNode, row.row, lastColumn, sharedStrings));
            }
            m_rows.push_back(std::move(row));
        }
        m_maxRow = lastRow;
        ArrangeBands();
        // Merges are read after the bands are nested, because OwnerBand walks the band tree. A
        // merge whose ref does not start with a reference is ignored, and a single-cell merge uses
        // its one row for both ends.
        for (pugi::xml_node merge : m_doc.child("worksheet").child("mergeCells").children("mergeCell")) {
            const auto parts = SplitFormula(merge.attribute("ref").value(), m_name);
            if (parts.empty() || !parts.front().isRef) {
                continue;
            }
            const int first = parts.front().row;
            const int last = parts.back().isRef ? parts.back().row : first;
            m_maxRow = std::max(m_maxRow, last);
            m_merges.push_back({OwnerBand(first, last), parts});
        }
        // The sheet band ends at the last template row, merge row or data-band row, and at least
        // at row 1. Until now it ended at the sheet limit, so that every band could nest inside
        // it.
        m_bands[0].last = std::max({m_maxRow, 1, LastBandRow()});
    }

    // Expands the band tree into instances starting at output row 1, then checks that the mapped
    // last row of the sheet band fits on the sheet.
    void Layout()
    {
        std::vector<int> chain;
        MakeInstance(0, -1, 1, chain);
        if (MapRow(m_bands[0].last, true, {0}) > kMaxSheetRows) {
            throw WorkbookError("Sestava se nevejde na list \"" + m_name + "\" (více než " +
                                std::to_string(kMaxSheetRows) + " řádků).");
        }
    }

    // The row numbers of a reference list ("A1:B2 C5") in the sheet as a whole.
    std::string MapRanges(std::string_view text) const { return MapFormula(SplitFormula(text, m_name), {0}); }
    // Maps one template row outside any repetition: into the first repetition, or into the last
    // one when last is true.
    int MapRowAtTop(int row, bool last) const { return MapRow(row, last, {0}); }

    // Writes the filled sheet part into `file`.
    void Write(std::FILE* file)
    {
        // The rows and merges are cleared and replaced by comment markers, and the rest of the
        // sheet is serialized once. The rows are then streamed between the text before and after
        // the row marker, and the merges collected during emitting are spliced in at the merge
        // marker.
        FixSheetParts();
        pugi::xml_node worksheet = m_doc.child("worksheet");
        pugi::xml_node data = worksheet.child("sheetData");
        while (data.first_child()) {
            data.remove_child(data.first_child());
        }
        data.append_child(pugi::node_comment).set_value("ROWS");
        pugi::xml_node merges = worksheet.child("mergeCells");
        if (merges) {
            while (merges.first_child()) {
                merges.remove_child(merges.first_child());
            }
            // The count would no longer match the number of merges written.
            merges.remove_attribute("count");
            merges.append_child(pugi::node_comment).set_value("MERGES");
        }
        const std::string xml = SaveXml(m_doc);
        const std::size_t rowsAt = xml.find("<!--ROWS-->");
        const std::size_t mergesAt = merges ? xml.find("<!--MERGES-->") : std::string::npos;

        m_file = file;
        m_out.clear();
        // Everything up to the row marker: the sheet head and the opening sheetData tag.
        m_out.append(xml, 0, rowsAt);
        std::vector<int> chain;
        EmitInstance(0, chain);
        const std::size_t afterRows = rowsAt + std::strlen("<!--ROWS-->");
        if (mergesAt == std::string::npos) {
            m_out.append(xml, afterRows);
        } else {
            m_out.append(xml, afterRows, mergesAt - afterRows);
            m_out += m_mergeText;
            m_out.append(xml, mergesAt + std::strlen("<!--MERGES-->"));
        }
        Flush();
    }

private:
    // Writes each attribute not in skipped as ` name="value"`, escaped and ready to follow an
    // element name.
    std::string Attributes(pugi::xml_node node, std::initializer_list<const char*> skipped) const
    {
        std::string text;
        for (pugi::xml_attribute attribute : node.attributes()) {
            if (std::any_of(skipped.begin(), skipped.end(), [&](const char* name) {
                    return std::strcmp(name, attribute.name()) == 0;
                })) {
                continue;
            }
            text += ' ';
            text += attribute.name();
            text += "=\"";
            AppendEscaped(text, attribute.value());
            text += '"';
        }
        return text;
    }

    // A cell address for messages, e.g. "Sheet1!B7".
    std::string Place(std::string_view column, int row) const
    {
        return m_name + "!" + std::string(column) + std::to_string(row);
    }

    // A cell's column comes from its r, which must lie on its own row and to the right of the
    // previous cell; when r is missing, the cell takes the next column. Formula cells keep only
    // their formula, and text cells with at least one tag become Tag or Text cells. Every other
    // cell is kept as serialized XML with its original t.
    TemplateCell
    LoadCell(pugi::xml_node node, int row, int& lastColumn, const std::vector<std::string>& strings)
    {
        TemplateCell cell;
        const char* ref = node.attribute("r").value();
        if (*ref != 0) {
            const auto parsed = ParseCellRef(ref);
            // Example: on row 5, "C5" following a cell in column D throws, and so does "C6".
            if (!parsed || parsed->row != row || parsed->column <= lastColumn) {
                throw WorkbookError(m_package.Damaged("list \"" + m_name + "\" má chybný odkaz buňky \"" +
                                                      std::string(ref) + "\"."));
            }
            lastColumn = parsed->column;
        } else {
            ++lastColumn;
            if (lastColumn > kMaxSheetColumns) {
                throw WorkbookError(m_package.Damaged("list \"" + m_name + "\" má příliš mnoho sloupců."));
            }
        }
        cell.column = ColumnLetters(lastColumn);
        const std::string type = node.attribute("t").value();

        if (pugi::xml_node formula = node.child("f")) {
            LoadFormula(cell, formula, row, lastColumn);
            cell.attributes = Attributes(node, {"r", "t"});
            return cell;
        }
        std::string text;
        bool isText = false;
        if (type == "s") {
            // A missing or unreadable index becomes the largest value and fails the range check
            // below.
            const auto index = static_cast<std::size_t>(node.child("v").text().as_ullong(~0ull));
            if (index >= strings.size()) {
                throw WorkbookError(m_package.Damaged("buňka " + Place(cell.column, row) +
                                                      " odkazuje na neexistující text."));
            }
            text = strings[index];
            isText = true;
        } else if (type == "inlineStr") {
            text = ItemText(node.child("is"));
            isText = true;
        }
        // A tag cell drops t, because EmitText and EmitNumberCell write their own type; the cell's
        // value children are dropped as well.
        if (isText && text.find('#') != std::string::npos && ParseTags(cell, text, row)) {
            cell.attributes = Attributes(node, {"r", "t"});
            return cell;
        }
        cell.attributes = Attributes(node, {"r"});
        StringWriter writer;
        for (pugi::xml_node child : node.children()) {
            child.print(writer, "", kSaveFlags, pugi::encoding_utf8);
        }
        cell.content = std::move(writer.text);
        return cell;
    }

    // Shared formulas are written out as plain ones: each cell of a shared group gets the first
    // cell's formula with its relative references moved by the distance between the two cells.
    void LoadFormula(TemplateCell& cell, pugi::xml_node formula, int row, int column)
    {
        cell.kind = CellKind::Formula;
        const std::string type = formula.attribute("t").value();
        // The cell that carries the text is the group's first cell and is stored under its si;
        // later cells of the group get moved copies of it. A later cell whose group has not been
        // seen yet throws.
        if (type == "shared") {
            const int group = formula.attribute("si").as_int(-1);
            if (*formula.text().get() != 0) {
                m_sharedFormulas[group] = {SplitFormula(formula.text().get(), m_name), row, column};
                cell.formula = m_sharedFormulas[group].parts;
            } else {
                const auto found = m_sharedFormulas.find(group);
                if (found == m_sharedFormulas.end()) {
                    throw WorkbookError(m_package.Damaged("buňka " + Place(cell.column, row) +
                                                          " odkazuje na neexistující sdílený vzorec."));
                }
                cell.formula = MovedFormula(found->second, row, column);
            }
            return;
        }
        cell.formula = SplitFormula(formula.text().get(), m_name);
        // ref is dropped here and rebuilt from formulaRange when the cell is written; aca and ca
        // are dropped.
        cell.formulaAttributes = Attributes(formula, {"ref", "aca", "ca"});
        if (type == "array" || type == "dataTable") {
            cell.formulaRange = SplitFormula(formula.attribute("ref").value(), m_name);
        }
    }

    struct SharedFormula
    {
        std::vector<FormulaPart> parts;
        int row = 0;
        int column = 0;
    };

    // Relative rows move by the row distance and relative columns by the column distance, clamped
    // to the sheet; absolute parts stay where they are. Example: a shared formula "A1" stored at
    // B2 and used at D5 gives row 1 + 5 - 2 = 4 and column 1 + 4 - 2 = 3, so "C4".
    static std::vector<FormulaPart> MovedFormula(const SharedFormula& shared, int row, int column)
    {
        std::vector<FormulaPart> parts = shared.parts;
        for (FormulaPart& part : parts) {
            if (!part.isRef) {
                continue;
            }
            if (!part.absoluteRow) {
                part.row = std::clamp(part.row + row - shared.row, 1, kMaxSheetRows);
            }
            if (!part.text.starts_with('$')) {
                const int moved =
                    std::clamp(*ColumnNumber(part.text) + column - shared.column, 1, kMaxSheetColumns);
                part.text = ColumnLetters(moved);
            }
        }
        return parts;
    }

    // Splits the cell's text into literal pieces and tags; false when it holds no tag.
    bool ParseTags(TemplateCell& cell, std::string_view text, int row)
    {
        std::vector<TextPiece> pieces;
        bool found = false;
        std::size_t pos = 0;
        std::string literal;
        while (pos < text.size()) {
            const std::size_t hash = text.find('#', pos);
            if (hash == std::string_view::npos) {
                literal += text.substr(pos);
                break;
            }
            literal += text.substr(pos, hash - pos);
            std::size_t end = hash;
            // On success, ReadTag moves end past the tag. end is a copy, so pos stays at the hash
            // when no tag starts there.
            std::optional<Tag> tag = ReadTag(text, end, cell.column, row);
            // A '#' that starts no tag stays literal, and the search resumes after it. "##.Sum"
            // therefore gives a literal "#" followed by the tag "#.Sum".
            if (!tag) {
                literal += '#';
                pos = hash + 1;
                continue;
            }
            found = true;
            pieces.push_back({std::move(literal), std::nullopt});
            literal.clear();
            pieces.push_back({{}, std::move(tag)});
            pos = end;
        }
        if (!found) {
            return false;
        }
        pieces.push_back({std::move(literal), std::nullopt});
        // Empty literals are removed. A cell holding only "#.Sum" ends as one tag piece and
        // becomes a Tag cell written with its typed value, while "Sum: #.Sum" stays a Text cell.
        std::erase_if(pieces, [](const TextPiece& piece) { return !piece.tag && piece.literal.empty(); });
        if (pieces.size() == 1) {
            cell.kind = CellKind::Tag;
            cell.tag = std::move(*pieces.front().tag);
        } else {
            cell.kind = CellKind::Text;
            cell.pieces = std::move(pieces);
        }
        return true;
    }

    // A tag at text[pos] ("##Table.Field", "#.Name", optionally "|yes;no" when it ends the text);
    // pos moves past it. Nullopt when no tag begins there.
    std::optional<Tag> ReadTag(std::string_view text, std::size_t& pos, std::string_view column, int row)
    {
        Tag tag;
        std::size_t end = pos;
        if (text.substr(pos).starts_with("##")) {
            const std::size_t tableEnd = NameEnd(text, pos + 2);
            if (tableEnd == pos + 2 || tableEnd >= text.size() || text[tableEnd] != '.') {
                return std::nullopt;
            }
            end = NameEnd(text, tableEnd + 1);
            if (end == tableEnd + 1) {
                return std::nullopt;
            }
            const std::string tableName(text.substr(pos + 2, tableEnd - pos - 2));
            const std::string fieldName(text.substr(tableEnd + 1, end - tableEnd - 1));
            tag.table = m_data.TableIndex(tableName);
            if (tag.table < 0) {
                throw WorkbookError(
                    Misfit(column, row, "je tabulka \"" + tableName + "\", kterou export nemá."));
            }
            tag.field = m_data.Table(tag.table).FieldIndex(fieldName);
            if (tag.field < 0) {
                throw WorkbookError(Misfit(column,
                                           row,
                                           "je pole \"" + tableName + "." + fieldName + "\", které tabulka " +
                                               tableName + " nemá."));
            }
        } else if (text.substr(pos).starts_with("#.")) {
            end = NameEnd(text, pos + 2);
            if (end == pos + 2) {
                return std::nullopt;
            }
            const std::string name(text.substr(pos + 2, end - pos - 2));
            tag.value = m_data.Value(name);
            if (tag.value == nullptr) {
                throw WorkbookError(
                    Misfit(column, row, "je hodnota \"#." + name + "\", kterou export nemá."));
            }
        } else {
            return std::nullopt;
        }
        // Everything after '|' is taken as the yes and no texts, and it ends both the tag and the
        // cell text. "|paid;unpaid" sets both texts; "|paid" sets yes to "paid" and no to empty.
        if (end < text.size() && text[end] == '|') {
            const std::string_view texts = text.substr(end + 1);
            const std::size_t semicolon = texts.find(';');
            tag.yesText = std::string(texts.substr(0, semicolon));
            tag.noText = semicolon == std::string_view::npos ? "" : std::string(texts.substr(semicolon + 1));
            end = text.size();
        }
        pos = end;
        return tag;
    }

    // Builds a template-misfit message naming the template and the cell.
    std::string Misfit(std::string_view column, int row, const std::string& what) const
    {
        return "Šablona \"" + m_package.TemplateName() + "\": v buňce " + Place(column, row) + " " + what;
    }

    // The largest last row of any data band, or 0 when there are none.
    int LastBandRow() const
    {
        int last = 0;
        for (const Band& band : m_bands) {
            if (band.table >= 0) {
                last = std::max(last, band.last);
            }
        }
        return last;
    }

    // Nests the bands: each one inside the smallest band that holds all its rows.
    void ArrangeBands()
    {
        // Bands are sorted by first row, the longer one first on a tie, and a stack of open bands
        // is kept. Bands that end before the new one starts are closed, and the top of the stack
        // becomes its parent. Example: 3–8 then 5–6 nests 5–6 inside 3–8, while 3–5 then 4–7
        // throws because 4–7 runs past its parent's end. An exact duplicate of its parent also
        // throws. Children are appended in sorted order, so siblings are ordered and disjoint.
        std::vector<int> order(m_bands.size() - 1);
        std::iota(order.begin(), order.end(), 1);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const Band& x = m_bands[static_cast<std::size_t>(a)];
            const Band& y = m_bands[static_cast<std::size_t>(b)];
            return x.first != y.first ? x.first < y.first : x.last > y.last;
        });
        std::vector<int> open = {0};
        for (const int index : order) {
            const Band& band = m_bands[static_cast<std::size_t>(index)];
            while (m_bands[static_cast<std::size_t>(open.back())].last < band.first) {
                open.pop_back();
            }
            const Band& parent = m_bands[static_cast<std::size_t>(open.back())];
            if (band.last > parent.last || (band.first == parent.first && band.last == parent.last)) {
                throw WorkbookError("Šablona \"" + m_package.TemplateName() + "\": oblasti " + parent.name +
                                    " a " + band.name + " na listu \"" + m_name + "\" se překrývají.");
            }
            m_bands[static_cast<std::size_t>(open.back())].children.push_back(index);
            open.push_back(index);
        }
    }

    // The smallest band that holds both rows.
    int OwnerBand(int first, int last) const
    {
        // Descends from the sheet band into a child that holds both rows, for as long as there is
        // one.
        int owner = 0;
        for (;;) {
            int inner = -1;
            for (const int child : m_bands[static_cast<std::size_t>(owner)].children) {
                const Band& band = m_bands[static_cast<std::size_t>(child)];
                if (band.first <= first && last <= band.last) {
                    inner = child;
                }
            }
            if (inner < 0) {
                return owner;
            }
            owner = inner;
        }
    }

    // The rows a band repeats for, inside the instances of `chain`.
    const std::vector<int>& BandRows(const Band& band, const std::vector<int>& chain)
    {
        // A band whose table has a master repeats for the detail rows of the nearest enclosing
        // instance of a master band; an empty repetition of the master gives no rows. With no such
        // enclosing master, or no master at all, the band repeats for every row of its table.
        const int master = m_data.MasterOf(band.table);
        if (master >= 0) {
            for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
                const Instance& instance = m_instances[static_cast<std::size_t>(*at)];
                if (m_bands[static_cast<std::size_t>(instance.band)].table == master) {
                    return instance.record < 0 ? m_noRows : m_data.DetailRows(band.table, instance.record);
                }
            }
        }
        return m_data.AllRows(band.table);
    }

    int MakeInstance(int bandIndex, int record, int start, std::vector<int>& chain)
    {
        // Creates the instance of a band at output row start and, recursively, all instances of
        // its children, and returns its index. The instance and its child slots are reserved
        // before recursing, so the slots of one instance stay contiguous while descendants append
        // after them. A child band whose table yields no rows still gets one empty repetition, so
        // its rows appear once with empty tags.
        const int index = static_cast<int>(m_instances.size());
        const Band& band = m_bands[static_cast<std::size_t>(bandIndex)];
        const int slotBegin = static_cast<int>(m_slots.size());
        m_instances.push_back({bandIndex, record, start, 0, slotBegin});
        m_slots.resize(m_slots.size() + band.children.size());
        chain.push_back(index);
        int offset = 0;
        int row = band.first;
        std::vector<int> made;
        for (std::size_t j = 0; j < band.children.size(); ++j) {
            const Band& child = m_bands[static_cast<std::size_t>(band.children[j])];
            // Template rows between the previous child and this one are copied once.
            offset += child.first - row;
            made.clear();
            int height = 0;
            const std::vector<int>& rows = BandRows(child, chain);
            if (rows.empty()) {
                made.push_back(MakeInstance(band.children[j], -1, start + offset, chain));
                height = m_instances[static_cast<std::size_t>(made.back())].height;
            }
            for (const int childRecord : rows) {
                made.push_back(MakeInstance(band.children[j], childRecord, start + offset + height, chain));
                height += m_instances[static_cast<std::size_t>(made.back())].height;
                // Throws as soon as the output passes twice the sheet limit; Layout checks the
                // exact limit afterwards.
                if (start + offset + height > 2 * kMaxSheetRows) {
                    throw WorkbookError("Sestava se nevejde na list \"" + m_name + "\" (více než " +
                                        std::to_string(kMaxSheetRows) + " řádků).");
                }
            }
            m_slots[static_cast<std::size_t>(slotBegin) + j] = {
                static_cast<int>(m_refs.size()), static_cast<int>(made.size()), height};
            // Each child's own refs were appended during the recursion, so this slot's refs start
            // after them; refBegin is taken at this point to match.
            m_refs.insert(m_refs.end(), made.begin(), made.end());
            offset += height;
            row = child.last + 1;
        }
        // The height is the band's template rows outside its children plus the children's output.
        // Example: band 1–10 with child 3–4 repeated three times gives 2 + 6 + 6 = 14 rows.
        offset += band.last + 1 - row;
        m_instances[static_cast<std::size_t>(index)].height = offset;
        chain.pop_back();
        return index;
    }

    // The output row of template row `row`: inside the instances of `chain` where it passes
    // through them, else in the first repetition (or the last one for the end of a range).
    int MapRow(int row, bool last, const std::vector<int>& chain) const
    {
        // Walks down from the first instance of chain. At each level, rows below a child are
        // shifted by that child's output height minus its template height. When a child holds the
        // row, the walk follows chain if chain's next instance is of that child; otherwise it
        // leaves chain for good and takes the child's first repetition, or its last when last is
        // set. Example with the band above at output row 1: template row 7 maps to 1 + 6 + (6 - 2)
        // = 11, and row 4 with last maps into the third repetition, which starts at 7, giving 8.
        int instanceIndex = chain.front();
        std::size_t level = 0;
        bool onChain = true;
        for (;;) {
            const Instance& instance = m_instances[static_cast<std::size_t>(instanceIndex)];
            const Band& band = m_bands[static_cast<std::size_t>(instance.band)];
            int offset = row - band.first;
            int next = -1;
            for (std::size_t j = 0; j < band.children.size(); ++j) {
                const Band& child = m_bands[static_cast<std::size_t>(band.children[j])];
                if (row < child.first) {
                    break;
                }
                const Slot& slot = m_slots[static_cast<std::size_t>(instance.slotBegin) + j];
                if (row > child.last) {
                    offset += slot.height - (child.last - child.first + 1);
                    continue;
                }
                if (onChain && level + 1 < chain.size() &&
                    m_instances[static_cast<std::size_t>(chain[level + 1])].band == band.children[j]) {
                    next = chain[level + 1];
                } else {
                    onChain = false;
                    next = m_refs[static_cast<std::size_t>(slot.refBegin + (last ? slot.count - 1 : 0))];
                }
                break;
            }
            if (next < 0) {
                // No child holds the row, so it is placed at its offset; the result never exceeds
                // the sheet limit.
                return std::min(instance.start + offset, kMaxSheetRows);
            }
            instanceIndex = next;
            ++level;
        }
    }

    std::string MapFormula(const std::vector<FormulaPart>& parts, const std::vector<int>& chain) const
    {
        // Rebuilds a formula with each reference to this sheet mapped through chain; other text
        // and references to other sheets are copied with their rows unchanged.
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const FormulaPart& part = parts[i];
            if (!part.isRef) {
                text += part.text;
            } else if (!part.sameSheet) {
                AppendRef(text, part, part.row);
            } else {
                // A lone cell maps like the start of a range.
                AppendRef(text, part, MapRow(part.row, part.rangeEnd, chain));
            }
        }
        return text;
    }

    // The parts of the sheet outside its rows that refer to rows.
    void FixSheetParts()
    {
        // The dimension becomes A1 to the widest column of any template row and the mapped end of
        // the last row. Other references go through MapRanges, so a range over a repeated band
        // spans every repetition: "A3:A4" over the band of the MapRow example becomes "A3:A8",
        // while a single cell maps into the first repetition.
        pugi::xml_node worksheet = m_doc.child("worksheet");
        if (pugi::xml_node dimension = worksheet.child("dimension")) {
            int lastColumn = 1;
            for (const TemplateRow& row : m_rows) {
                if (!row.cells.empty()) {
                    lastColumn = std::max(lastColumn, *ColumnNumber(row.cells.back().column));
                }
            }
            dimension.attribute("ref").set_value(
                ("A1:" + ColumnLetters(lastColumn) + std::to_string(MapRowAtTop(std::max(m_maxRow, 1), true)))
                    .c_str());
        }
        const auto mapAttribute = [&](pugi::xml_node node, const char* name) {
            if (pugi::xml_attribute attribute = node.attribute(name)) {
                attribute.set_value(MapRanges(attribute.value()).c_str());
            }
        };
        mapAttribute(worksheet.child("autoFilter"), "ref");
        for (pugi::xml_node format : worksheet.children("conditionalFormatting")) {
            mapAttribute(format, "sqref");
        }
        for (pugi::xml_node validation : worksheet.child("dataValidations").children("dataValidation")) {
            mapAttribute(validation, "sqref");
        }
        for (pugi::xml_node link : worksheet.child("hyperlinks").children("hyperlink")) {
            mapAttribute(link, "ref");
        }
    }

    // ---- Writing rows ----

    void Flush()
    {
        // A short write throws; the buffer is cleared only after a full write.
        if (!m_out.empty() && std::fwrite(m_out.data(), 1, m_out.size(), m_file) != m_out.size()) {
            throw WorkbookError("List \"" + m_name + "\" nelze zapsat do dočasného souboru.");
        }
        m_out.clear();
    }

    // Writes an instance: the template rows outside its children with the current shift, each
    // child's repetitions in order between them, and then its own merges. chain holds the instance
    // path, so tags find their records and formulas map within the current repetition. Merges
    // owned by the band are therefore written once per repetition, each with its own rows.
    void EmitInstance(int instanceIndex, std::vector<int>& chain)
    {
        chain.push_back(instanceIndex);
        const Instance instance = m_instances[static_cast<std::size_t>(instanceIndex)];
        const Band& band = m_bands[static_cast<std::size_t>(instance.band)];
        int shift = instance.start - band.first;
        int row = band.first;
        for (std::size_t j = 0; j < band.children.size(); ++j) {
            const Band& child = m_bands[static_cast<std::size_t>(band.children[j])];
            EmitRows(row, child.first - 1, shift, chain);
            const Slot& slot = m_slots[static_cast<std::size_t>(instance.slotBegin) + j];
            for (int k = 0; k < slot.count; ++k) {
                EmitInstance(m_refs[static_cast<std::size_t>(slot.refBegin + k)], chain);
            }
            // Rows after a child move by the amount its output exceeds its template rows.
            shift += slot.height - (child.last - child.first + 1);
            row = child.last + 1;
        }
        EmitRows(row, band.last, shift, chain);
        for (const Merge& merge : m_merges) {
            if (merge.owner == instance.band) {
                m_mergeText += "<mergeCell ref=\"";
                m_mergeText += MapFormula(merge.parts, chain);
                m_mergeText += "\"/>";
            }
        }
        chain.pop_back();
    }

    void EmitRows(int first, int last, int shift, const std::vector<int>& chain)
    {
        // m_rows is ascending, so the first template row at or after first is found by binary
        // search. Template rows absent from the file stay absent in the output.
        auto at =
            std::lower_bound(m_rows.begin(), m_rows.end(), first, [](const TemplateRow& row, int number) {
                return row.row < number;
            });
        for (; at != m_rows.end() && at->row <= last; ++at) {
            EmitRow(*at, at->row + shift, chain);
            // The buffer is written out between rows once it reaches about a megabyte, so a large
            // sheet is not held in memory whole.
            if (m_out.size() >= kFlushBytes) {
                Flush();
            }
        }
    }

    void EmitRow(const TemplateRow& row, int number, const std::vector<int>& chain)
    {
        std::string& out = m_out;
        out += "<row r=\"";
        AppendInteger(out, number);
        out += '"';
        out += row.attributes;
        // A row without cells is written self-closing and keeps its attributes.
        if (row.cells.empty()) {
            out += "/>";
            return;
        }
        out += '>';
        for (const TemplateCell& cell : row.cells) {
            EmitCell(cell, number, chain);
        }
        out += "</row>";
    }

    // Writes the cell start with its new row number and its kept attributes; type supplies the
    // rest of the start tag, or its close, as the caller needs.
    void OpenCell(const TemplateCell& cell, int number, std::string_view type)
    {
        m_out += "<c r=\"";
        m_out += cell.column;
        AppendInteger(m_out, number);
        m_out += '"';
        m_out += cell.attributes;
        m_out += type;
    }

    void EmitCell(const TemplateCell& cell, int number, const std::vector<int>& chain)
    {
        switch (cell.kind) {
        case CellKind::Plain:
            OpenCell(cell, number, "");
            if (cell.content.empty()) {
                m_out += "/>";
            } else {
                m_out += '>';
                m_out += cell.content;
                m_out += "</c>";
            }
            return;
        case CellKind::Formula:
            // A formula is written without a cached value or type, so its result is computed when
            // the workbook is opened, which Run requests through fullCalcOnLoad.
            OpenCell(cell, number, "><f");
            m_out += cell.formulaAttributes;
            if (!cell.formulaRange.empty()) {
                m_out += " ref=\"";
                m_out += MapFormula(cell.formulaRange, chain);
                m_out += '"';
            }
            m_out += '>';
            AppendEscaped(m_out, MapFormula(cell.formula, chain));
            m_out += "</f></c>";
            return;
        case CellKind::Tag:
            EmitTag(cell, number, chain);
            return;
        case CellKind::Text: {
            std::string text;
            // All pieces are joined into one text, with tags in their text form.
            for (const TextPiece& piece : cell.pieces) {
                text += piece.tag ? TagText(*piece.tag, chain) : piece.literal;
            }
            EmitText(cell, number, text);
            return;
        }
        }
    }

    void EmitText(const TemplateCell& cell, int number, std::string_view text)
    {
        // An empty text leaves an empty cell that keeps its attributes.
        if (text.empty()) {
            OpenCell(cell, number, "/>");
            return;
        }
        // Written as an inline string; xml:space preserve keeps leading and trailing spaces.
        OpenCell(cell, number, " t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        AppendEscaped(m_out, text);
        m_out += "</t></is></c>";
    }

    // Opens a value cell; the caller appends the number and closes it.
    void EmitNumberCell(const TemplateCell& cell, int number) { OpenCell(cell, number, "><v>"); }

    // The row of the tag's table that the cell sees: the repetition it is in, else the table's
    // first row; -1 for none.
    int RecordFor(const Tag& tag, const std::vector<int>& chain) const
    {
        // The nearest enclosing instance of a band of the tag's table decides, and an empty
        // repetition gives -1. Outside any such band, the tag sees the table's first row, or -1
        // for an empty table.
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            const Instance& instance = m_instances[static_cast<std::size_t>(*at)];
            if (m_bands[static_cast<std::size_t>(instance.band)].table == tag.table) {
                return instance.record;
            }
        }
        return m_data.Table(tag.table).RecordCount() > 0 ? 0 : -1;
    }

    void EmitTag(const TemplateCell& cell, int number, const std::vector<int>& chain)
    {
        if (cell.tag.value != nullptr) {
            EmitValue(cell, number, *cell.tag.value, cell.tag);
            return;
        }
        const int record = RecordFor(cell.tag, chain);
        const MemTable& table = m_data.Table(cell.tag.table);
        const int field = cell.tag.field;
        // No record or a null field gives an empty cell that keeps its attributes.
        if (record < 0 || table.IsNullAt(record, field)) {
            OpenCell(cell, number, "/>");
            return;
        }
        switch (table.FieldDef(field).type) {
        case FieldType::String:
        case FieldType::Memo:
            EmitText(cell, number, table.StringAt(record, field));
            return;
        case FieldType::Integer:
        case FieldType::AutoInc:
            EmitNumberCell(cell, number);
            AppendInteger(m_out, table.IntegerAt(record, field));
            break;
        case FieldType::Float:
            EmitNumberCell(cell, number);
            AppendNumber(m_out, table.FloatAt(record, field));
            break;
        case FieldType::Money:
            EmitNumberCell(cell, number);
            AppendMoney(m_out, table.MoneyAt(record, field));
            break;
        // Dates are written as their serial number; serial 0 means no date and leaves the cell
        // empty.
        case FieldType::DateTime: {
            const DateSerial date = table.DateAt(record, field);
            if (date == 0) {
                OpenCell(cell, number, "/>");
                return;
            }
            EmitNumberCell(cell, number);
            AppendNumber(m_out, date);
            break;
        }
        case FieldType::Boolean:
            // Booleans become the tag's yes or no text, not a logical value.
            EmitText(cell, number, table.BooleanAt(record, field) ? cell.tag.yesText : cell.tag.noText);
            return;
        }
        m_out += "</v></c>";
    }

    // Writes a caller value according to its variant alternative. A date with serial 0 matches no
    // branch that writes a value, so, like any unlisted alternative, it leaves the cell empty.
    void EmitValue(const TemplateCell& cell, int number, const WorkbookValue& value, const Tag& tag)
    {
        if (const auto* text = std::get_if<std::string>(&value)) {
            EmitText(cell, number, *text);
        } else if (const auto* real = std::get_if<double>(&value)) {
            EmitNumberCell(cell, number);
            AppendNumber(m_out, *real);
            m_out += "</v></c>";
        } else if (const auto* money = std::get_if<Money>(&value)) {
            EmitNumberCell(cell, number);
            AppendMoney(m_out, *money);
            m_out += "</v></c>";
        } else if (const auto* date = std::get_if<WorkbookDate>(&value);
                   date != nullptr && date->serial != 0) {
            EmitNumberCell(cell, number);
            AppendNumber(m_out, date->serial);
            m_out += "</v></c>";
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            EmitText(cell, number, *flag ? tag.yesText : tag.noText);
        } else {
            OpenCell(cell, number, "/>");
        }
    }

    // The tag as text inside a longer text: money and dates as the program displays them.
    std::string TagText(const Tag& tag, const std::vector<int>& chain) const
    {
        // Caller values: numbers appear in shortest form, a zero date appears as nothing, and any
        // other alternative appears as empty text.
        if (tag.value != nullptr) {
            const WorkbookValue& value = *tag.value;
            if (const auto* text = std::get_if<std::string>(&value)) {
                return *text;
            }
            if (const auto* real = std::get_if<double>(&value)) {
                std::string text;
                AppendNumber(text, *real);
                return text;
            }
            if (const auto* money = std::get_if<Money>(&value)) {
                return money->Format(kMoneyDisplayFormat);
            }
            if (const auto* date = std::get_if<WorkbookDate>(&value)) {
                return date->serial == 0 ? "" : DateText(date->serial);
            }
            if (const auto* flag = std::get_if<bool>(&value)) {
                return *flag ? tag.yesText : tag.noText;
            }
            return "";
        }
        const int record = RecordFor(tag, chain);
        const MemTable& table = m_data.Table(tag.table);
        if (record < 0 || table.IsNullAt(record, tag.field)) {
            return "";
        }
        // Field values: only money, dates and booleans get their own form; everything else comes
        // from StringAt.
        switch (table.FieldDef(tag.field).type) {
        case FieldType::Money:
            return table.MoneyAt(record, tag.field).Format(kMoneyDisplayFormat);
        case FieldType::DateTime: {
            const DateSerial date = table.DateAt(record, tag.field);
            return date == 0 ? "" : DateText(date);
        }
        case FieldType::Boolean:
            return table.BooleanAt(record, tag.field) ? tag.yesText : tag.noText;
        default:
            return table.StringAt(record, tag.field);
        }
    }

    // Sheet state: the fields up to m_maxRow come from Load, the instance tree from Layout, and
    // the output fields are used only during Write.
    Package& m_package;
    DataSource& m_data;
    std::string m_name;
    std::string m_part;
    pugi::xml_document m_doc;
    // Template rows in ascending row order, as the binary search in EmitRows needs.
    std::vector<TemplateRow> m_rows;
    std::vector<Band> m_bands;
    std::vector<Merge> m_merges;
    // The first cell of each shared-formula group, keyed by its si.
    std::unordered_map<int, SharedFormula> m_sharedFormulas;
    int m_maxRow = 0;

    // Instance 0 is the sheet band's single copy, and each instance's children come after it.
    std::vector<Instance> m_instances;
    std::vector<Slot> m_slots;
    // The instance indices of all slots, with each slot's run contiguous.
    std::vector<int> m_refs;
    const std::vector<int> m_noRows;

    std::FILE* m_file = nullptr;
    std::string m_out;
    // Merge elements gathered during EmitInstance and spliced in at the merge marker.
    std::string m_mergeText;
};

// ---- The workbook ------------------------------------------------------------------------------

struct FileCloser
{
    // Lets unique_ptr close a temporary file it still owns.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class Filler
{
public:
    // The template is unzipped up front with its unpacked size bounded, and the DataSource checks
    // that every table has data.
    Filler(std::string_view templateBytes, std::string_view templateName, const WorkbookData& data)
        : m_package(ReadZipEntries(templateBytes, "šablona " + std::string(templateName), kMaxTemplateBytes),
                    std::string(templateName))
        , m_data(data)
    {}

    // The order matters: shared strings are loaded before the sheets, which resolve text cells by
    // index, and bands are added before Sheet::Load, which nests them. Each sheet is loaded and
    // laid out before the next, and all of them before defined names are mapped.
    std::string Run()
    {
        ZipEntry& workbookEntry = m_package.Require("xl/workbook.xml");
        m_package.Parse(m_workbook, workbookEntry);
        const std::string relsName = RelsName(workbookEntry.name);
        m_package.Parse(m_rels, m_package.Require(relsName));
        LoadSharedStrings();
        LoadSheets();
        LoadBands();
        for (Sheet& sheet : m_sheets) {
            sheet.Load(m_sharedStrings);
            sheet.Layout();
        }
        FixDefinedNames();
        DropCalculationChain(relsName);
        // calcPr is created when missing so the full-recalculation flag can be set on it.
        m_workbook.child("workbook").child("calcPr") ? void()
                                                     : void(InsertCalcPr(m_workbook.child("workbook")));
        // Removing the attribute first keeps it from appearing twice. The flag makes the
        // spreadsheet application recompute the formulas, which are written without cached values.
        m_workbook.child("workbook").child("calcPr").remove_attribute("fullCalcOnLoad");
        m_workbook.child("workbook").child("calcPr").append_attribute("fullCalcOnLoad").set_value("1");
        // The changed workbook and relationships go back into their entries before assembly.
        workbookEntry.bytes = SaveXml(m_workbook);
        m_package.Find(relsName)->bytes = SaveXml(m_rels);
        return Assemble();
    }

private:
    // Every shared-string relationship of the workbook adds its items in order, so a cell's index
    // selects from their concatenation. Without such a relationship the list stays empty, and any
    // "s" cell is reported as damaged.
    void LoadSharedStrings()
    {
        for (pugi::xml_node relation : m_rels.child("Relationships").children("Relationship")) {
            if (EndsWith(relation.attribute("Type").value(), "/sharedStrings")) {
                const std::string part =
                    ResolveTarget("xl/workbook.xml", relation.attribute("Target").value());
                pugi::xml_document strings;
                m_package.Parse(strings, m_package.Require(part));
                for (pugi::xml_node item : strings.child("sst").children("si")) {
                    m_sharedStrings.push_back(ItemText(item));
                }
            }
        }
    }

    // Each sheet element is matched to its relationship by r:id, and a sheet without one is
    // damaged. The deque builds each Sheet in place and keeps earlier sheets at their addresses.
    void LoadSheets()
    {
        for (pugi::xml_node sheet : m_workbook.child("workbook").child("sheets").children("sheet")) {
            const char* id = sheet.attribute("r:id").value();
            pugi::xml_node relation =
                m_rels.child("Relationships").find_child_by_attribute("Relationship", "Id", id);
            if (!relation) {
                throw WorkbookError(m_package.Damaged(
                    "list \"" + std::string(sheet.attribute("name").value()) + "\" nemá svou část."));
            }
            if (!EndsWith(relation.attribute("Type").value(), "/worksheet")) {
                continue; // chart sheets and the like hold no cells
            }
            m_sheets.emplace_back(m_package,
                                  m_data,
                                  sheet.attribute("name").value(),
                                  ResolveTarget("xl/workbook.xml", relation.attribute("Target").value()));
        }
        if (m_sheets.empty()) {
            throw WorkbookError(m_package.Damaged("sešit nemá žádný list."));
        }
    }

    // Each defined name "__X" marks a band of table X on the sheet its reference names; only the
    // reference's rows matter. Example: "__Items" with "Sheet1!$A$5:$H$7" adds a band of Items
    // over rows 5 to 7. The reference must name a sheet, hold one or two cell references, and have
    // its rows in order.
    void LoadBands()
    {
        for (pugi::xml_node name :
             m_workbook.child("workbook").child("definedNames").children("definedName")) {
            const std::string text = name.attribute("name").value();
            if (!text.starts_with("__")) {
                continue;
            }
            const std::string tableName = text.substr(2);
            // Table names match ignoring ASCII case, so "__items" finds a table named "Items".
            const int table = m_data.TableIndex(tableName);
            if (table < 0) {
                throw WorkbookError("Šablona \"" + m_package.TemplateName() + "\": oblast " + text +
                                    " patří tabulce \"" + tableName + "\", kterou export nemá.");
            }
            Sheet* sheet = nullptr;
            std::vector<FormulaPart> refs;
            // The sheet is found by parsing the text against each sheet name until the first
            // reference is qualified with that sheet.
            for (Sheet& candidate : m_sheets) {
                auto parts = SplitFormula(name.text().get(), candidate.Name());
                std::erase_if(parts, [](const FormulaPart& part) { return !part.isRef; });
                if (!parts.empty() && parts.front().sameSheet && parts.front().qualified) {
                    sheet = &candidate;
                    refs = std::move(parts);
                    break;
                }
            }
            if (sheet == nullptr || refs.size() > 2 || (refs.size() == 2 && refs[0].row > refs[1].row)) {
                throw WorkbookError("Šablona \"" + m_package.TemplateName() + "\": oblast " + text +
                                    " neurčuje řádky listu (\"" + name.text().get() + "\").");
            }
            sheet->AddBand(text, table, refs.front().row, refs.back().row);
        }
    }

    // Defined names move with their rows; "__" names then cover every repetition.
    void FixDefinedNames()
    {
        // Each name's text is parsed once per sheet, and the references qualified with that sheet
        // are mapped at the top level: starts into first repetitions, ends into last ones. A "__"
        // name spanning a band's rows therefore ends up spanning all of its repetitions.
        for (pugi::xml_node name :
             m_workbook.child("workbook").child("definedNames").children("definedName")) {
            std::string text = name.text().get();
            for (const Sheet& sheet : m_sheets) {
                auto parts = SplitFormula(text, sheet.Name());
                std::string mapped;
                for (const FormulaPart& part : parts) {
                    if (part.isRef && part.sameSheet && part.qualified) {
                        AppendRef(mapped, part, sheet.MapRowAtTop(part.row, part.rangeEnd));
                    } else if (part.isRef) {
                        AppendRef(mapped, part, part.row);
                    } else {
                        mapped += part.text;
                    }
                }
                text = std::move(mapped);
            }
            name.text().set(text.c_str());
        }
    }

    // The calculation chain lists formula cells of the template; the workbook recalculates anyway.
    void DropCalculationChain(const std::string& relsName)
    {
        // Relationships of type calcChain are removed together with the parts they point to. The
        // next sibling is taken first because the current node may be removed.
        pugi::xml_node relations = m_rels.child("Relationships");
        for (pugi::xml_node relation = relations.first_child(); relation;) {
            pugi::xml_node next = relation.next_sibling();
            if (EndsWith(relation.attribute("Type").value(), "/calcChain")) {
                m_package.Remove(ResolveTarget("xl/workbook.xml", relation.attribute("Target").value()));
                relations.remove_child(relation);
            }
            relation = next;
        }
        (void)relsName;
        // The content-type entries for the calculation chain are removed as well.
        if (ZipEntry* types = m_package.Find("[Content_Types].xml")) {
            pugi::xml_document doc;
            m_package.Parse(doc, *types);
            pugi::xml_node root = doc.child("Types");
            for (pugi::xml_node entry = root.first_child(); entry;) {
                pugi::xml_node next = entry.next_sibling();
                if (EndsWith(entry.attribute("ContentType").value(), "calcChain+xml")) {
                    root.remove_child(entry);
                }
                entry = next;
            }
            types->bytes = SaveXml(doc);
        }
    }

    // calcPr follows definedNames, or whatever of its predecessors the workbook has.
    static void InsertCalcPr(pugi::xml_node workbook)
    {
        // The workbook schema fixes the order of its children, so calcPr goes after the last of
        // these that is present, or at the end when none is.
        pugi::xml_node after;
        for (const char* name : {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
            if (pugi::xml_node node = workbook.child(name)) {
                after = node;
            }
        }
        if (after) {
            workbook.insert_child_after("calcPr", after);
        } else {
            workbook.append_child("calcPr");
        }
    }

    // Adds the entries in template order. Other parts keep their bytes; each worksheet part is
    // written into its own temporary file, which is flushed, rewound and handed to the writer at
    // the fast compression level. The file is released from the unique_ptr as it is handed over,
    // so it is closed here only when Write or the flush fails.
    std::string Assemble()
    {
        ZipWriter writer;
        for (ZipEntry& entry : m_package.Entries()) {
            const auto sheet = std::find_if(m_sheets.begin(), m_sheets.end(), [&](const Sheet& candidate) {
                return candidate.Part() == entry.name;
            });
            if (sheet == m_sheets.end()) {
                writer.Add(entry.name, std::move(entry.bytes));
                continue;
            }
            std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
            if (!file) {
                throw WorkbookError("Pro list \"" + sheet->Name() + "\" nelze vytvořit dočasný soubor.");
            }
            sheet->Write(file.get());
            if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
                throw WorkbookError("List \"" + sheet->Name() + "\" nelze zapsat do dočasného souboru.");
            }
            writer.AddFile(entry.name, file.release(), kSheetCompressionLevel);
        }
        return writer.Finish(m_package.TemplateName());
    }

    Package m_package;
    DataSource m_data;
    pugi::xml_document m_workbook;
    pugi::xml_document m_rels;
    std::vector<std::string> m_sharedStrings;
    std::deque<Sheet> m_sheets;
};

} // namespace

// Fills a template given as bytes; the name appears in messages.
std::string
FillWorkbook(std::string_view templateBytes, std::string_view templateName, const WorkbookData& data)
{
    return Filler(templateBytes, templateName, data).Run();
}

// Reads the template file, fills it and writes the result atomically. A failed read and a platform
// write error both surface as WorkbookError, the latter carrying the platform's message.
void FillWorkbookFile(const std::filesystem::path& templatePath,
                      const WorkbookData& data,
                      const std::filesystem::path& outputPath)
{
    const std::optional<std::string> bytes = ReadWholeFile(templatePath);
    if (!bytes) {
        throw WorkbookError("Šablonu \"" + templatePath.string() + "\" nelze přečíst.");
    }
    const std::string workbook = FillWorkbook(*bytes, templatePath.string(), data);
    try {
        WriteFileAtomic(outputPath, workbook);
    } catch (const PlatformError& error) {
        throw WorkbookError(error.what());
    }
}

} // namespace solvenda
