// INI profile files with the Windows rules: section and key names case-insensitive (Czech letters
// included), the first occurrence wins, values trimmed, a missing file reads as empty and is created
// by the first write. Files are stored in Windows-1250; names and values are UTF-8 here.
// A write changes one key in place and keeps every other byte of the file; every write is atomic.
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

    // Writes throw PlatformError when the file cannot be written; the old file then stays whole.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    void WriteFloat(std::string_view section, std::string_view key, double value);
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
