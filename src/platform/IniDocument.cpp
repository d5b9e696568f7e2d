/*
 * Parses profile bytes into one record per line carrying byte offsets, then answers lookups and
 * edits from those records. A lookup narrows to a section with FindSection, then scans only that
 * body with FindKey; both convert the wanted UTF-8 name into the file's encoding and compare it
 * through Codec. Each edit takes bytes rather than a parsed document, reparses them and copies
 * them through, inserting or cutting only at the recorded offsets.
 */
#include "platform/IniDocument.h"

#include <set>

#include "platform/Encoding.h"

namespace solvenda {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Marks no line: FindKey's miss, and the header of the unnamed section before the first header.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A carriage return counts as a blank, so one left inside a line or before a bare line end is
// trimmed; a newline never reaches here because lines are split on it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Narrows [first, last) of `bytes` to its non-blank part.
void Trim(std::string_view bytes, std::size_t& first, std::size_t& last)
{
    while (first < last && IsBlank(bytes[first])) {
        ++first;
    }
    while (last > first && IsBlank(bytes[last - 1])) {
        --last;
    }
}

// Tests the trimmed content in a fixed order (blank, comment, section, key), so ';a=b' is a
// comment and '[a=b]' a section. The value offsets it records stay absolute in `bytes`.
void Classify(std::string_view bytes, std::size_t contentBegin, IniLine& line)
{
    std::size_t first = contentBegin;
    std::size_t last = line.end;
    Trim(bytes, first, last);
    if (first == last) {
        line.kind = IniLineKind::Blank;
        return;
    }
    if (bytes[first] == ';') {
        line.kind = IniLineKind::Comment;
        return;
    }
    if (bytes[first] == '[') {
        // The name ends at the last "]" of the line, as the profile functions read it.
        const std::size_t close = bytes.substr(first, last - first).rfind(']');
        if (close == std::string_view::npos) {
            line.kind = IniLineKind::Other;
            return;
        }
        std::size_t nameFirst = first + 1;
        std::size_t nameLast = first + close;
        Trim(bytes, nameFirst, nameLast);
        line.kind = IniLineKind::Section;
        line.name.assign(bytes.substr(nameFirst, nameLast - nameFirst));
        return;
    }
    // The first '=' splits name from value, so 'a=b=c' is the key 'a' with the value 'b=c'.
    const std::size_t equals = bytes.substr(first, last - first).find('=');
    if (equals == std::string_view::npos) {
        line.kind = IniLineKind::Other;
        return;
    }
    std::size_t nameFirst = first;
    std::size_t nameLast = first + equals;
    Trim(bytes, nameFirst, nameLast);
    std::size_t valueFirst = first + equals + 1;
    std::size_t valueLast = last;
    Trim(bytes, valueFirst, valueLast);
    line.kind = IniLineKind::Key;
    line.name.assign(bytes.substr(nameFirst, nameLast - nameFirst));
    line.value.assign(bytes.substr(valueFirst, valueLast - valueFirst));
    line.valueBegin = valueFirst;
    line.valueEnd = valueLast;
}

// Text between UTF-8 and the file's encoding, and the file's name comparison.
struct Codec
{
    bool utf8 = false;

    std::string ToFile(std::string_view text) const { return utf8 ? std::string(text) : Utf8ToCp1250(text); }
    std::string FromFile(std::string_view bytes) const
    {
        return utf8 ? RepairUtf8(bytes) : Cp1250ToUtf8(bytes);
    }
    // A UTF-8 file may hold malformed bytes; names are compared as they read back.
    std::string Folded(std::string_view bytes) const
    {
        return utf8 ? UpperCaseCz(RepairUtf8(bytes)) : UpperCaseCp1250(bytes);
    }
    bool Same(std::string_view a, std::string_view b) const
    {
        return utf8 ? SameTextCz(RepairUtf8(a), RepairUtf8(b)) : SameTextCp1250(a, b);
    }
};

// The lines [first, last) of a section's body. `header` is kNone for the keys before the first
// section header, which the profile functions read as the section with the empty name.
struct SectionRange
{
    std::size_t header = kNone;
    std::size_t first = 0;
    std::size_t last = 0;
};

// The next section header at or after `first`, or lines.size() when none follows; a body therefore
// also spans comments, blanks and Other lines.
std::size_t BodyEnd(const IniDocument& doc, std::size_t first)
{
    std::size_t i = first;
    while (i < doc.lines.size() && doc.lines[i].kind != IniLineKind::Section) {
        ++i;
    }
    return i;
}

std::optional<SectionRange> FindSection(const IniDocument& doc, std::string_view section)
{
    // The unnamed section always yields a range, the empty (0, 0) when the file opens with a
    // header.
    if (section.empty()) {
        return SectionRange{kNone, 0, BodyEnd(doc, 0)};
    }
    const Codec codec{doc.utf8};
    const std::string wanted = codec.ToFile(section);
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const IniLine& line = doc.lines[i];
        if (line.kind == IniLineKind::Section && codec.Same(line.name, wanted)) {
            return SectionRange{i, i + 1, BodyEnd(doc, i + 1)};
        }
    }
    return std::nullopt;
}

std::size_t FindKey(const IniDocument& doc, const std::optional<SectionRange>& range, std::string_view key)
{
    if (!range) {
        return kNone;
    }
    const Codec codec{doc.utf8};
    const std::string wanted = codec.ToFile(key);
    for (std::size_t i = range->first; i < range->last; ++i) {
        const IniLine& line = doc.lines[i];
        if (line.kind == IniLineKind::Key && codec.Same(line.name, wanted)) {
            return i;
        }
    }
    return kNone;
}

// The names of the lines of one kind in [first, last), each once in its first spelling. The
// unnamed section of the keys before the first header is no section of its own.
std::vector<std::string>
FirstOccurrences(const IniDocument& doc, std::size_t first, std::size_t last, IniLineKind kind)
{
    const Codec codec{doc.utf8};
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = first; i < last; ++i) {
        const IniLine& line = doc.lines[i];
        // Names are deduplicated by their folded form, so 'Abc' then 'ABC' yields only 'Abc';
        // empty names, such as '[]' or a key line '=x', are skipped.
        if (line.kind == kind && !line.name.empty() && seen.insert(codec.Folded(line.name)).second) {
            names.push_back(codec.FromFile(line.name));
        }
    }
    return names;
}

} // namespace

IniDocument ParseIni(std::string_view bytes)
{
    IniDocument document;
    document.utf8 = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    bool breakSeen = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        IniLine line;
        line.begin = pos;
        const std::size_t newline = bytes.find('\n', pos);
        if (newline == std::string_view::npos) {
            line.end = bytes.size();
            line.next = bytes.size();
        } else {
            line.end = newline;
            line.next = newline + 1;
            if (line.end > line.begin && bytes[line.end - 1] == '\r') {
                --line.end;
            }
            // The first break decides the style of every break added later; a file without a
            // newline keeps the default '\r\n'.
            if (!breakSeen) {
                breakSeen = true;
                document.lineBreak = line.end == newline ? "\n" : "\r\n";
            }
        }
        const std::size_t contentBegin =
            pos == 0 && document.utf8 ? std::min(kUtf8Bom.size(), line.end) : pos;
        Classify(bytes, contentBegin, line);
        document.lines.push_back(std::move(line));
        pos = document.lines.back().next;
    }
    return document;
}

std::optional<std::string> IniValue(const IniDocument& doc, std::string_view section, std::string_view key)
{
    const std::size_t line = FindKey(doc, FindSection(doc, section), key);
    if (line == kNone) {
        return std::nullopt;
    }
    return Codec{doc.utf8}.FromFile(doc.lines[line].value);
}

bool IniHasSection(const IniDocument& doc, std::string_view section)
{
    // The unnamed section is never reported as existing, though FindSection always finds it.
    return !section.empty() && FindSection(doc, section).has_value();
}

std::vector<std::string> IniSectionNames(const IniDocument& doc)
{
    return FirstOccurrences(doc, 0, doc.lines.size(), IniLineKind::Section);
}

std::vector<std::string> IniKeyNames(const IniDocument& doc, std::string_view section)
{
    const auto range = FindSection(doc, section);
    if (!range) {
        return {};
    }
    return FirstOccurrences(doc, range->first, range->last, IniLineKind::Key);
}

bool IsValidIniName(std::string_view section, std::string_view key)
{
    // An empty section is allowed and names the unnamed section; a key beginning with ';' or '['
    // would read back as a comment or a header.
    const bool badSection = section.find_first_of("]\r\n") != std::string_view::npos;
    const bool badKey = key.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
                        key.front() == ';' || key.front() == '[';
    return !badSection && !badKey;
}

std::string
IniWithValue(std::string_view bytes, std::string_view section, std::string_view key, std::string_view value)
{
    const IniDocument doc = ParseIni(bytes);
    const Codec codec{doc.utf8};
    std::string valueBytes = codec.ToFile(value);
    // Any CR or LF byte of the converted value becomes a space, so 'a\nb' is stored as 'a b' on
    // one line.
    for (char& c : valueBytes) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    const std::string& lb = doc.lineBreak;
    const auto range = FindSection(doc, section);
    const std::size_t keyLine = FindKey(doc, range, key);

    std::string out;
    out.reserve(bytes.size() + key.size() + valueBytes.size() + section.size() + 8);
    // An existing key keeps its spelling, spacing and line break; only the value bytes are
    // swapped. Example: 'Name =  old \r\n' set to 'new' becomes 'Name =  new \r\n'.
    if (keyLine != kNone) {
        const IniLine& line = doc.lines[keyLine];
        out.append(bytes.substr(0, line.valueBegin));
        out += valueBytes;
        out.append(bytes.substr(line.valueEnd));
        return out;
    }
    const std::string entry = codec.ToFile(key) + "=" + valueBytes;
    // A missing section goes at the end, after a break when the last line has none, spelled as the
    // caller gave it.
    if (!range) {
        out.append(bytes);
        if (!out.empty() && out.back() != '\n') {
            out += lb;
        }
        out += "[" + codec.ToFile(section) + "]" + lb + entry + lb;
        return out;
    }
    // After the section's last non-blank line, so the blank lines that part it from the next
    // section stay where they are.
    std::size_t after = range->header;
    for (std::size_t i = range->first; i < range->last; ++i) {
        if (doc.lines[i].kind != IniLineKind::Blank) {
            after = i;
        }
    }
    if (after == kNone) {
        // The unnamed section without a line yet: the key opens the file, after a byte order mark.
        const std::size_t start = doc.utf8 ? kUtf8Bom.size() : 0;
        out.append(bytes.substr(0, start));
        out += entry + lb;
        out.append(bytes.substr(start));
        return out;
    }
    const IniLine& line = doc.lines[after];
    out.append(bytes.substr(0, line.next));
    // A line with its own break gets the entry plus a break after it; a last line without one gets
    // a break before the entry and none after. Example: '[s]\r\na=1' plus b=2 gives
    // '[s]\r\na=1\r\nb=2'.
    out += line.next > line.end ? entry + lb : lb + entry;
    out.append(bytes.substr(line.next));
    return out;
}

std::string IniWithoutKey(std::string_view bytes, std::string_view section, std::string_view key)
{
    const IniDocument doc = ParseIni(bytes);
    const std::size_t keyLine = FindKey(doc, FindSection(doc, section), key);
    std::string out(bytes);
    if (keyLine != kNone) {
        const IniLine& line = doc.lines[keyLine];
        // The first line keeps a byte order mark in front of it.
        const std::size_t begin =
            line.begin == 0 && doc.utf8 ? std::min(kUtf8Bom.size(), line.end) : line.begin;
        // The whole line is cut together with its break, so no empty line is left behind.
        out.erase(begin, line.next - begin);
    }
    return out;
}

std::string IniWithoutSection(std::string_view bytes, std::string_view section)
{
    const IniDocument doc = ParseIni(bytes);
    // The unnamed section cannot be removed; its keys stay.
    if (section.empty()) {
        return std::string(bytes);
    }
    const Codec codec{doc.utf8};
    const std::string wanted = codec.ToFile(section);
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < doc.lines.size()) {
        const IniLine& line = doc.lines[i];
        // Every matching header is dropped with its body up to the next header; all other lines
        // are copied byte for byte.
        if (line.kind == IniLineKind::Section && codec.Same(line.name, wanted)) {
            // A byte order mark in front of a removed first header is kept, so the file stays
            // UTF-8.
            if (line.begin == 0 && doc.utf8) {
                out += kUtf8Bom;
            }
            i = BodyEnd(doc, i + 1);
            continue;
        }
        out.append(bytes.substr(line.begin, line.next - line.begin));
        ++i;
    }
    return out;
}

} // namespace solvenda
