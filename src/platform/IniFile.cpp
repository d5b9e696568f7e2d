#include "platform/IniFile.h"

#include <charconv>
#include <optional>
#include <set>

#include <climits>

#include "platform/Encoding.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"

namespace solvenda {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The lines [first, last) of a section's body. `header` is kNone for the keys before the first
// section header, which the profile functions read as the section with the empty name.
struct SectionRange
{
    std::size_t header = kNone;
    std::size_t first = 0;
    std::size_t last = 0;
};

std::size_t BodyEnd(const IniDocument& doc, std::size_t first)
{
    std::size_t i = first;
    while (i < doc.lines.size() && doc.lines[i].kind != IniLineKind::Section) {
        ++i;
    }
    return i;
}

std::optional<SectionRange> FindSection(const IniDocument& doc, std::string_view sectionCp)
{
    if (sectionCp.empty()) {
        return SectionRange{kNone, 0, BodyEnd(doc, 0)};
    }
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const IniLine& line = doc.lines[i];
        if (line.kind == IniLineKind::Section && SameIniName(line.name, sectionCp)) {
            return SectionRange{i, i + 1, BodyEnd(doc, i + 1)};
        }
    }
    return std::nullopt;
}

std::size_t FindKey(const IniDocument& doc, const SectionRange& range, std::string_view keyCp)
{
    for (std::size_t i = range.first; i < range.last; ++i) {
        const IniLine& line = doc.lines[i];
        if (line.kind == IniLineKind::Key && SameIniName(line.name, keyCp)) {
            return i;
        }
    }
    return kNone;
}

struct Loaded
{
    std::filesystem::path path;
    bool exists = false;
    std::string bytes;
    IniDocument doc;
};

Loaded Load(const std::filesystem::path& path)
{
    Loaded loaded;
    loaded.path = ResolvePath(path);
    if (auto bytes = ReadWholeFile(loaded.path)) {
        loaded.exists = true;
        loaded.bytes = std::move(*bytes);
    }
    loaded.doc = ParseIni(loaded.bytes);
    return loaded;
}

std::optional<std::string>
FindValue(const std::filesystem::path& path, std::string_view section, std::string_view key)
{
    const Loaded loaded = Load(path);
    const auto range = FindSection(loaded.doc, Utf8ToCp1250(section));
    if (!range) {
        return std::nullopt;
    }
    const std::size_t line = FindKey(loaded.doc, *range, Utf8ToCp1250(key));
    if (line == kNone) {
        return std::nullopt;
    }
    return loaded.doc.lines[line].value;
}

// The names of the lines of one kind in [first, last), each name once (its first spelling), in
// UTF-8. The unnamed section of the keys before the first header is no section of its own.
std::vector<std::string>
FirstOccurrences(const IniDocument& doc, std::size_t first, std::size_t last, IniLineKind kind)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = first; i < last; ++i) {
        const IniLine& line = doc.lines[i];
        if (line.kind == kind && !line.name.empty() && seen.insert(UpperCaseCp1250(line.name)).second) {
            names.push_back(Cp1250ToUtf8(line.name));
        }
    }
    return names;
}

bool HasLineBreak(const IniLine& line)
{
    return line.next > line.end;
}

void CheckNames(const std::filesystem::path& path, std::string_view section, std::string_view key)
{
    // A name that the reader would split differently would make the write land under another name.
    const bool badSection = section.find_first_of("]\r\n") != std::string_view::npos;
    const bool badKey = key.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
                        key.front() == ';' || key.front() == '[';
    if (badSection || badKey) {
        throw PlatformError("Neplatný název sekce nebo klíče [" + std::string(section) + "] " +
                            std::string(key) + " v souboru " + path.string());
    }
}

// A value is one line; a line break inside it would start new keys or sections in the file.
std::string OneLine(std::string_view value)
{
    std::string cp = Utf8ToCp1250(value);
    for (char& c : cp) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return cp;
}

void Store(const Loaded& loaded, const std::string& bytes)
{
    if (loaded.exists && bytes == loaded.bytes) {
        return;
    }
    WriteFileAtomic(loaded.path, bytes);
}

std::optional<int> ParseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

IniFile::IniFile(std::filesystem::path path)
    : m_path(std::move(path))
{}

std::string
IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    if (auto value = FindValue(m_path, section, key)) {
        return Cp1250ToUtf8(*value);
    }
    return std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    if (auto value = FindValue(m_path, section, key)) {
        return ParseInteger(*value).value_or(defaultValue);
    }
    return defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    if (auto value = FindValue(m_path, section, key)) {
        return ParsePlainNumber(*value).value_or(defaultValue);
    }
    return defaultValue;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    CheckNames(m_path, section, key);
    const Loaded loaded = Load(m_path);
    const IniDocument& doc = loaded.doc;
    const std::string sectionCp = Utf8ToCp1250(section);
    const std::string keyCp = Utf8ToCp1250(key);
    const std::string valueCp = OneLine(value);
    const std::string& lb = doc.lineBreak;

    std::string out;
    const auto range = FindSection(doc, sectionCp);
    const std::size_t keyLine = range ? FindKey(doc, *range, keyCp) : kNone;
    if (keyLine != kNone) {
        const IniLine& line = doc.lines[keyLine];
        out.reserve(loaded.bytes.size() + valueCp.size());
        out.append(loaded.bytes, 0, line.valueBegin);
        out += valueCp;
        out.append(loaded.bytes, line.valueEnd);
    } else if (range) {
        // After the section's last non-blank line, so the blank lines that part it from the next
        // section stay where they are.
        std::size_t after = range->header;
        for (std::size_t i = range->first; i < range->last; ++i) {
            if (doc.lines[i].kind != IniLineKind::Blank) {
                after = i;
            }
        }
        const std::string entry = keyCp + "=" + valueCp;
        if (after == kNone) {
            out = entry + lb + loaded.bytes;
        } else {
            const IniLine& line = doc.lines[after];
            out.append(loaded.bytes, 0, line.next);
            if (HasLineBreak(line)) {
                out += entry + lb;
            } else {
                out += lb + entry;
            }
            out.append(loaded.bytes, line.next);
        }
    } else {
        out = loaded.bytes;
        if (!out.empty() && out.back() != '\n') {
            out += lb;
        }
        out += "[" + sectionCp + "]" + lb + keyCp + "=" + valueCp + lb;
    }
    Store(loaded, out);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FormatPlainNumber(value));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const Loaded loaded = Load(m_path);
    const auto range = FindSection(loaded.doc, Utf8ToCp1250(section));
    const std::size_t keyLine = range ? FindKey(loaded.doc, *range, Utf8ToCp1250(key)) : kNone;
    if (keyLine == kNone) {
        return;
    }
    const IniLine& line = loaded.doc.lines[keyLine];
    std::string out = loaded.bytes;
    out.erase(line.begin, line.next - line.begin);
    Store(loaded, out);
}

void IniFile::EraseSection(std::string_view section)
{
    if (section.empty()) {
        return;
    }
    const Loaded loaded = Load(m_path);
    const IniDocument& doc = loaded.doc;
    const std::string sectionCp = Utf8ToCp1250(section);
    // Every occurrence goes, so no later duplicate of the section takes its place.
    std::string out;
    out.reserve(loaded.bytes.size());
    bool erased = false;
    std::size_t i = 0;
    while (i < doc.lines.size()) {
        const IniLine& line = doc.lines[i];
        if (line.kind == IniLineKind::Section && SameIniName(line.name, sectionCp)) {
            i = BodyEnd(doc, i + 1);
            erased = true;
            continue;
        }
        out.append(loaded.bytes, line.begin, line.next - line.begin);
        ++i;
    }
    if (erased) {
        Store(loaded, out);
    }
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    const Loaded loaded = Load(m_path);
    const auto range = FindSection(loaded.doc, Utf8ToCp1250(section));
    if (!range) {
        return {};
    }
    return FirstOccurrences(loaded.doc, range->first, range->last, IniLineKind::Key);
}

std::vector<std::string> IniFile::ReadSections() const
{
    const Loaded loaded = Load(m_path);
    return FirstOccurrences(loaded.doc, 0, loaded.doc.lines.size(), IniLineKind::Section);
}

bool IniFile::SectionExists(std::string_view section) const
{
    if (section.empty()) {
        return false;
    }
    return FindSection(Load(m_path).doc, Utf8ToCp1250(section)).has_value();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindValue(m_path, section, key).has_value();
}

} // namespace solvenda
