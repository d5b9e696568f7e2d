// INI profile files with the Windows rules: section and key names case-insensitive (Czech letters
// included), the first occurrence wins, values trimmed, a missing file reads as empty and is created
// by the first write. Files are stored in Windows-1250; names and values are UTF-8 here.
// A write changes one key in place and keeps every other byte of the file; every write is atomic.
// The file name itself is found ignoring case (ResolvePath). Values come back as stored, enclosing
// quotes included (UnquoteText removes them where the caller wrote them). A file that an editor
// saved as UTF-8 with a byte order mark is read and written as UTF-8. The byte-level rules are in
// IniDocument.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

class IniFile
{
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return m_path; }

    // Reads never fail: a missing or unreadable file, section or key gives the default.
    std::string
    ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal (or 0x hexadecimal) integer; anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer value: non-zero is true. Anything else gives the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // A number with "." or the program's decimal separator; anything else gives the default.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;

    // Writes throw PlatformError when the file cannot be written, when it exists but cannot be read
    // (it would lose what it holds) or for a name the file cannot hold (IsValidIniName); the old
    // file then stays whole. Section and key names are never empty, except the section "" of the
    // keys before the first section header.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    void WriteFloat(std::string_view section, std::string_view key, double value);
    // Several values in one replacement of the file, in order, as WriteString would write them one
    // by one. Each single write flushes the file to disk; a save of many keys wants one flush.
    struct Entry
    {
        std::string section;
        std::string key;
        std::string value;
    };
    void WriteStrings(const std::vector<Entry>& entries);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Key names of one section and the section names, in file order, first occurrences only.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

private:
    std::filesystem::path m_path;
};

} // namespace solvenda
