// The host's INI stores (agenda.ini in the agenda folder, ROK.INI in each year folder). Depending
// on the host's version a store is a plain INI text file or a host table with the same base name
// and the extension ".DAT" (fields Section1, Variable, TypeVar, Value; index "Section1+Variable"),
// one record per key. TS3IniFile decides at construction: when NAME.DAT exists it works on that
// table, otherwise on the text file through the platform's INI files.
//
// Table mode never reports an error: a read that finds nothing, or a value that does not convert to
// the asked type, gives the default; a failed write or deletion is lost. Section and key are
// matched byte for byte there, as the host's index compares them. Text mode is the platform's INI
// file (names ignoring case; writes throw PlatformError when the file cannot be written).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostValue.h"
#include "platform/DateSerial.h"
#include "platform/IniFile.h"

namespace solvenda {

class TBFTable;

class TS3IniFile
{
public:
    // fileName: the text store's name, e.g. YearFolder + "ROK.INI". Throws only when the table
    // engine itself fails; a table that cannot be opened shows later as defaults.
    explicit TS3IniFile(std::filesystem::path fileName);
    ~TS3IniFile();
    TS3IniFile(const TS3IniFile&) = delete;
    TS3IniFile& operator=(const TS3IniFile&) = delete;

    bool IsTableMode() const { return m_table != nullptr; }
    // Why the table form could not be read (it could not be opened, or a read failed, a busy or
    // damaged file); empty while every read so far succeeded and in text mode. The reads themselves
    // still give their defaults, so callers that must not go on without the values ask here.
    const std::string& ReadError() const { return m_readError; }
    const std::filesystem::path& FileName() const { return m_fileName; }

    std::string
    ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const; // 32-bit
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
    // Dates and times as date serials; in text mode written in the program's short date format and
    // as h:mm:ss.
    DateSerial ReadDate(std::string_view section, std::string_view key, DateSerial defaultValue) const;
    DateSerial ReadDateTime(std::string_view section, std::string_view key, DateSerial defaultValue) const;
    DateSerial ReadTime(std::string_view section, std::string_view key, DateSerial defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteDate(std::string_view section, std::string_view key, DateSerial value);
    void WriteDateTime(std::string_view section, std::string_view key, DateSerial value);
    void WriteTime(std::string_view section, std::string_view key, DateSerial value);
    void DeleteKey(std::string_view section, std::string_view key);

    // Text mode only; in table mode these do nothing (reads give nothing, 0 bytes).
    // Binary values are written as hexadecimal text; the read returns the number of bytes.
    size_t ReadBinaryStream(std::string_view section, std::string_view key, std::string& bytes) const;
    void WriteBinaryStream(std::string_view section, std::string_view key, std::string_view bytes);
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionValues(std::string_view section) const; // "key=value"
    void EraseSection(std::string_view section);
    void UpdateFile();

private:
    std::optional<HostValue> ReadTableValue(std::string_view section, std::string_view key) const;
    void WriteTableValue(std::string_view section, std::string_view key, const HostValue& value);

    std::filesystem::path m_fileName;
    IniFile m_ini;
    std::unique_ptr<TBFTable> m_table;
    mutable std::string m_readError;
};

} // namespace solvenda
