/*
 * Implements the INI store over two back ends, chosen once in the constructor: a non-null m_table
 * sends every call to the host table, and a null one sends it to m_ini. Table reads and writes go
 * through ReadTableValue and WriteTableValue. These find a record by section and key with First
 * and Seek2, and they turn host errors into defaults or lost writes. The typed reads convert the
 * HostValue and fall back to the caller's default. In text mode, dates and times are stored as
 * text built by FormatShortDate and FormatTimeText and parsed back by ParseShortDate and
 * ParseTimeText; the table stores them as numbers.
 */
#include "host/TS3IniFile.h"

#include <cmath>
#include <cstdio>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/FilePaths.h"
#include "platform/Locale.h"

namespace solvenda {

namespace {

// "h:mm" or "h:mm:ss" as the fraction of a day.
std::optional<double> ParseTimeText(std::string_view text)
{
    // parts holds hour, minute and second; count is the number of parts begun so far, and digits
    // counts the digits of the current part.
    int parts[3] = {0, 0, 0};
    int count = 0;
    int digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // The first digit opens the hour part; a ':' before any digit fails below because
            // count is still 0.
            if (count == 0 && digits == 0) {
                count = 1;
            }
            parts[count - 1] = parts[count - 1] * 10 + (c - '0');
            // A third digit in one part fails, so each part is 0..99 before TryEncodeTime sees it;
            // e.g. "123:00" stops at its third digit.
            if (++digits > 2) {
                return std::nullopt;
            }
        } else if (c == ':' && count > 0 && count < 3 && digits > 0) {
            ++count;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    // Hour and minute are required, and the text must not end in ':'. E.g. "9:05" ends with count
    // 2 and digits 2 and becomes TryEncodeTime(9, 5, 0), while "", "9" or "9:" give nullopt.
    if (count < 2 || digits == 0) {
        return std::nullopt;
    }
    return TryEncodeTime(parts[0], parts[1], parts[2]);
}

// The hour is unpadded and minutes and seconds take two digits: 9 h 5 min gives "9:05:00", which
// ParseTimeText reads back.
std::string FormatTimeText(DateSerial value)
{
    const TimeOfDay time = DecodeTime(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", time.hour, time.minute, time.second);
    return buffer;
}

// Only spaces are stripped; a tab around the value stays and makes the time parse fail.
std::string Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

TS3IniFile::TS3IniFile(std::filesystem::path fileName)
    : m_fileName(std::move(fileName))
    , m_ini(m_fileName)
{
    // The table's name is the store's name with the extension replaced, e.g. ROK.INI gives
    // ROK.DAT; its existence is checked only here.
    auto tableFile = m_fileName;
    tableFile.replace_extension(".DAT");
    if (!FileExists(tableFile)) {
        return;
    }
    // m_table is set before opening, so an open or index failure still leaves table mode on; the
    // reason goes to m_readError and later reads go through ReadTableValue.
    m_table = std::make_unique<TBFTable>();
    if (m_table->Open(tableFile) != kBfOk) {
        m_readError = m_table->LastError();
    } else if (m_table->SetIndex(inistore::kIndex) != kBfOk) {
        m_readError = m_table->LastError();
    } else {
        m_table->Release();
    }
}

TS3IniFile::~TS3IniFile() = default;

// Called only with m_table set. A missing record or a null stored value both give nullopt, so the
// caller applies its default.
std::optional<HostValue> TS3IniFile::ReadTableValue(std::string_view section, std::string_view key) const
{
    try {
        m_table->First();
        std::optional<HostValue> value;
        if (m_table->Seek2(HostValue(section), HostValue(key)) == kBfFound) {
            value = m_table->Value(inistore::kValue);
        }
        // Release follows each table access, after the value was copied out; every table method in
        // this file keeps that order.
        m_table->Release();
        if (value && value->IsNull()) {
            value.reset();
        }
        return value;
    } catch (const HostError& e) {
        if (m_readError.empty()) {
            m_readError = e.what();
        }
        return std::nullopt;
    }
}

// An existing record gets only its Value replaced. Otherwise a new record is appended with
// Section1, Variable, an empty TypeVar and Value, and Post commits either case.
void TS3IniFile::WriteTableValue(std::string_view section, std::string_view key, const HostValue& value)
{
    try {
        m_table->First();
        if (m_table->Seek2(HostValue(section), HostValue(key)) == kBfFound) {
            m_table->SetValue(inistore::kValue, value);
        } else {
            m_table->Append();
            m_table->SetValue(inistore::kSection1, HostValue(section));
            m_table->SetValue(inistore::kVariable, HostValue(key));
            m_table->SetValue(inistore::kTypeVar, HostValue(std::string()));
            m_table->SetValue(inistore::kValue, value);
        }
        m_table->Post();
        m_table->Release();
    } catch (const HostError&) {
        // The store's contract: a write that fails is lost without a message.
    }
}

std::string
TS3IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    // A null m_table means text mode; each public method starts with this same test.
    if (!m_table) {
        return m_ini.ReadString(section, key, defaultValue);
    }
    const auto value = ReadTableValue(section, key);
    return value ? value->AsString() : std::string(defaultValue);
}

int TS3IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    if (!m_table) {
        return m_ini.ReadInteger(section, key, defaultValue);
    }
    const auto value = ReadTableValue(section, key);
    // A stored value that does not convert to a 32-bit integer, such as text, gives the default
    // just like a missing key.
    return value ? value->TryAsInt32().value_or(defaultValue) : defaultValue;
}

bool TS3IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    if (!m_table) {
        return m_ini.ReadBool(section, key, defaultValue);
    }
    const auto value = ReadTableValue(section, key);
    return value ? value->TryAsBool().value_or(defaultValue) : defaultValue;
}

double TS3IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    if (!m_table) {
        return m_ini.ReadFloat(section, key, defaultValue);
    }
    const auto value = ReadTableValue(section, key);
    return value ? value->TryAsDouble().value_or(defaultValue) : defaultValue;
}

DateSerial TS3IniFile::ReadDate(std::string_view section, std::string_view key, DateSerial defaultValue) const
{
    if (!m_table) {
        // Text mode keeps the date as short-date text; text that does not parse after trimming
        // gives the default.
        return ParseShortDate(Trimmed(m_ini.ReadString(section, key, ""))).value_or(defaultValue);
    }
    // The table keeps date serials as plain numbers, so the float read returns them unchanged.
    return ReadFloat(section, key, defaultValue);
}

DateSerial
TS3IniFile::ReadDateTime(std::string_view section, std::string_view key, DateSerial defaultValue) const
{
    if (!m_table) {
        const std::string text = Trimmed(m_ini.ReadString(section, key, ""));
        // The text is split at its first space: the part before it must be a date, and with no
        // space the date alone is the result.
        const size_t blank = text.find(' ');
        const auto date = ParseShortDate(text.substr(0, blank));
        if (!date) {
            return defaultValue;
        }
        if (blank == std::string::npos) {
            return *date;
        }
        const auto time = ParseTimeText(Trimmed(text.substr(blank + 1)));
        // A time part that does not parse gives the whole default, not the date alone; otherwise
        // the time's day fraction is added to the date serial.
        return time ? *date + *time : defaultValue;
    }
    return ReadFloat(section, key, defaultValue);
}

DateSerial TS3IniFile::ReadTime(std::string_view section, std::string_view key, DateSerial defaultValue) const
{
    if (!m_table) {
        // Only h:mm or h:mm:ss text parses; a date in front makes it fail and gives the default.
        return ParseTimeText(Trimmed(m_ini.ReadString(section, key, ""))).value_or(defaultValue);
    }
    return ReadFloat(section, key, defaultValue);
}

void TS3IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!m_table) {
        m_ini.WriteString(section, key, value);
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    if (!m_table) {
        m_ini.WriteInteger(section, key, value);
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    if (!m_table) {
        m_ini.WriteBool(section, key, value);
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    if (!m_table) {
        m_ini.WriteFloat(section, key, value);
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteDate(std::string_view section, std::string_view key, DateSerial value)
{
    if (!m_table) {
        m_ini.WriteString(section, key, FormatShortDate(value));
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteDateTime(std::string_view section, std::string_view key, DateSerial value)
{
    if (!m_table) {
        // Written as short date, one space, then h:mm:ss, the form ReadDateTime splits at its
        // first space.
        m_ini.WriteString(section, key, FormatShortDate(value) + " " + FormatTimeText(value));
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::WriteTime(std::string_view section, std::string_view key, DateSerial value)
{
    if (!m_table) {
        m_ini.WriteString(section, key, FormatTimeText(value));
        return;
    }
    WriteTableValue(section, key, HostValue(value));
}

void TS3IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    if (!m_table) {
        m_ini.DeleteKey(section, key);
        return;
    }
    try {
        m_table->First();
        // The same lookup as the reads; a key that is not there changes nothing.
        if (m_table->Seek2(HostValue(section), HostValue(key)) == kBfFound) {
            m_table->Delete();
        }
        m_table->Release();
    } catch (const HostError&) {
        // Lost without a message, like a failed write.
    }
}

size_t TS3IniFile::ReadBinaryStream(std::string_view section, std::string_view key, std::string& bytes) const
{
    // bytes is emptied first, so every 0 result leaves it empty; a missing key reads as empty text
    // and also gives 0.
    bytes.clear();
    if (m_table) {
        return 0;
    }
    const std::string text = m_ini.ReadString(section, key, "");
    // Two hex digits make one byte: an odd length, or any non-hex character below, rejects the
    // whole value instead of returning part of it.
    if (text.size() % 2 != 0) {
        return 0;
    }
    // Upper- and lower-case digits are accepted, though WriteBinaryStream writes only upper case.
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    std::string decoded;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return 0;
        }
        decoded += static_cast<char>(high * 16 + low);
    }
    bytes = std::move(decoded);
    return bytes.size();
}

void TS3IniFile::WriteBinaryStream(std::string_view section, std::string_view key, std::string_view bytes)
{
    if (m_table) {
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from indexing kHex with a negative value; e.g. byte 0xA0
        // becomes "A0", and "1F" reads back as 31.
        const auto byte = static_cast<unsigned char>(c);
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    m_ini.WriteString(section, key, text);
}

std::vector<std::string> TS3IniFile::ReadSection(std::string_view section) const
{
    // Table mode gives an empty list, not the table's keys.
    return m_table ? std::vector<std::string>() : m_ini.ReadSection(section);
}

std::vector<std::string> TS3IniFile::ReadSections() const
{
    return m_table ? std::vector<std::string>() : m_ini.ReadSections();
}

std::vector<std::string> TS3IniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    if (!m_table) {
        for (const auto& key : m_ini.ReadSection(section)) {
            // Each key is read again with ReadString, so a key with an empty value gives "key=".
            lines.push_back(key + "=" + m_ini.ReadString(section, key, ""));
        }
    }
    return lines;
}

void TS3IniFile::EraseSection(std::string_view section)
{
    if (!m_table) {
        // In table mode the section is left untouched.
        m_ini.EraseSection(section);
    }
}

void TS3IniFile::UpdateFile()
{
    // The platform's INI file writes each change through at once; nothing is buffered.
}

} // namespace solvenda
