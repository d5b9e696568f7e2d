/*
 * Reads and writes INI values for IniFile by parsing the file afresh on every call, so nothing is
 * cached and each read sees the file as it is then. Reads go through Load, then ParseIni, then the
 * IniDocument queries. Writes hand Update a change that maps the old bytes to the new ones. Update
 * applies that change to the current bytes, applies it again under the writers' lock and replaces
 * the file atomically.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include <climits>

#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"

namespace solvenda {

namespace {

// A file's bytes under its resolved name. `exists` tells a missing file from an empty one, and
// Unchanged needs that difference to decide whether a write would create the file.
struct Loaded
{
    std::filesystem::path path;
    bool exists = false;
    std::string bytes;
};

// The file as it is now. With `forWriting`, a file that exists but cannot be read throws: writing
// it would replace everything it holds by the one key.
Loaded Load(const std::filesystem::path& path, bool forWriting)
{
    Loaded loaded;
    loaded.path = ResolvePath(path);
    if (auto bytes = ReadWholeFile(loaded.path)) {
        loaded.exists = true;
        loaded.bytes = std::move(*bytes);
        return loaded;
    }
    // Used only after the read failed, to learn whether the file exists at all. A missing file
    // reads as empty, but one that exists and cannot be read must not be overwritten.
    struct stat info
    {
    };
    if (forWriting && ::stat(loaded.path.c_str(), &info) == 0) {
        throw PlatformError("Nelze přečíst soubor " + loaded.path.string() + ": " + std::strerror(errno));
    }
    return loaded;
}

IniDocument Parse(const std::filesystem::path& path)
{
    return ParseIni(Load(path, false).bytes);
}

// True when writing `bytes` would leave the disk as it is: the same bytes over an existing file,
// or empty output for a missing one. So deleting a key from a file that does not exist creates no
// empty file.
bool Unchanged(const Loaded& loaded, const std::string& bytes)
{
    return bytes == loaded.bytes && (loaded.exists || bytes.empty());
}

// Applies `change` to the file's current bytes and writes the result. Another user's process may
// change the file at the same time: the change is made again under the writers' lock, to what the
// file holds then. A change that changes nothing writes (and locks) nothing.
template <typename Change> void Update(const std::filesystem::path& path, const Change& change)
{
    // The first pass runs without the lock, so a write that changes nothing costs no locking.
    // `change` may therefore run twice and must depend only on the bytes it is given.
    if (const Loaded first = Load(path, true); Unchanged(first, change(first.bytes))) {
        return;
    }
    const FileWriteLock lock(ResolvePath(path));
    // Read again under the lock, because another writer may have replaced the file since the first
    // load. Applying the change to the older bytes would drop that writer's edit.
    const Loaded loaded = Load(path, true);
    const std::string bytes = change(loaded.bytes);
    if (!Unchanged(loaded, bytes)) {
        WriteFileAtomic(loaded.path, bytes);
    }
}

// Accepts an optional sign, then decimal digits or hexadecimal after "0x", "0X" or "$", and
// nothing else. Example: "-0x1F" loses its '-' and "0x" prefix, parses as 31 in base 16 and
// returns -31. "0x" alone fails, because the prefix is only taken when a digit follows it.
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
    // Parsed into long long so that values just outside int, such as the magnitude 2147483648 of
    // INT_MIN, are range-checked after the sign is applied.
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
    return IniValue(Parse(m_path), section, key).value_or(std::string(defaultValue));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    if (auto value = IniValue(Parse(m_path), section, key)) {
        return ParseInteger(*value).value_or(defaultValue);
    }
    return defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default passes through as 1 or 0, so text that is no integer gives back the caller's
    // default. Any non-zero integer, such as "2" or "-1", reads as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    if (auto value = IniValue(Parse(m_path), section, key)) {
        return ParsePlainNumber(*value).value_or(defaultValue);
    }
    return defaultValue;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    WriteStrings({{std::string(section), std::string(key), std::string(value)}});
}

void IniFile::WriteStrings(const std::vector<Entry>& entries)
{
    // Every name is checked before anything is written, so one invalid entry leaves the file
    // untouched.
    for (const Entry& entry : entries) {
        if (!IsValidIniName(entry.section, entry.key)) {
            throw PlatformError("Neplatný název sekce nebo klíče [" + entry.section + "] " + entry.key +
                                " v souboru " + m_path.string());
        }
    }
    Update(m_path, [&entries](std::string bytes) {
        for (const Entry& entry : entries) {
            bytes = IniWithValue(bytes, entry.section, entry.key, entry.value);
        }
        return bytes;
    });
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
    Update(m_path, [&](const std::string& bytes) { return IniWithoutKey(bytes, section, key); });
}

void IniFile::EraseSection(std::string_view section)
{
    Update(m_path, [&](const std::string& bytes) { return IniWithoutSection(bytes, section); });
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    return IniKeyNames(Parse(m_path), section);
}

std::vector<std::string> IniFile::ReadSections() const
{
    return IniSectionNames(Parse(m_path));
}

bool IniFile::SectionExists(std::string_view section) const
{
    return IniHasSection(Parse(m_path), section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return IniValue(Parse(m_path), section, key).has_value();
}

} // namespace solvenda
