// The byte-level model of an INI profile file and every lookup and edit on it, as pure functions
// over bytes (IniFile only adds the file around them). Edits splice the byte ranges the parser
// reports, so everything outside the changed range is written back exactly as it was read.
//
// Names and values cross this interface as UTF-8. The bytes are Windows-1250, unless the file
// begins with a UTF-8 byte order mark (an editor's doing): then they are UTF-8 and stay so.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

enum class IniLineKind
{
    Blank,   // nothing but blanks
    Comment, // first non-blank character ";"
    Section, // "[name]"
    Key,     // "name=value"
    Other    // anything else (a line without "=", a "[" without "]"); ignored by every lookup
};

// One line. Offsets index the parsed bytes: [begin, end) is the line without its line break,
// [end, next) the line break ("\r\n", "\n" or nothing on a last line without one).
struct IniLine
{
    IniLineKind kind = IniLineKind::Blank;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    // Section or key name, trimmed, in the file's encoding.
    std::string name;
    // Key lines: the trimmed value and where it stands ([valueBegin, valueEnd)); an empty value
    // stands at the end of the line.
    std::string value;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

struct IniDocument
{
    std::vector<IniLine> lines;
    // "\r\n" unless the first line break of the file is a bare "\n".
    std::string lineBreak = "\r\n";
    // The file begins with a UTF-8 byte order mark (kept as it is, outside every line's content).
    bool utf8 = false;
};

// Splits the bytes into lines and classifies them by the Windows profile rules. Never fails and
// never reads outside `bytes`; blanks are spaces, tabs and stray carriage returns.
IniDocument ParseIni(std::string_view bytes);

// Lookups. Section and key names match ignoring letter case by the Windows-1250 rules; the first
// occurrence of a section and of a key in it wins. The section "" holds the keys before the first
// section header. Values come back trimmed, otherwise as stored (enclosing quotes stay).
std::optional<std::string> IniValue(const IniDocument& doc, std::string_view section, std::string_view key);
bool IniHasSection(const IniDocument& doc, std::string_view section);
// Section names, or the key names of one section, in file order, each once in its first spelling.
std::vector<std::string> IniSectionNames(const IniDocument& doc);
std::vector<std::string> IniKeyNames(const IniDocument& doc, std::string_view section);

// A section or key name the file could not hold as given, so it would be read back under
// another name: a key that is empty, holds "=" or begins with ";" or "[", a section name with "]",
// either with a line break. Writes refuse such names.
bool IsValidIniName(std::string_view section, std::string_view key);

// Edits: the new bytes of the whole file. Setting a value replaces the first occurrence in place,
// else adds the key after the last non-blank line of the section, else adds the section at the
// end of the file; line breaks in the value become blanks, so the value stays on its line.
std::string
IniWithValue(std::string_view bytes, std::string_view section, std::string_view key, std::string_view value);
// Without the first occurrence of the key; the bytes unchanged when there is none.
std::string IniWithoutKey(std::string_view bytes, std::string_view section, std::string_view key);
// Without every occurrence of the section (header and body), so no later duplicate comes to light.
std::string IniWithoutSection(std::string_view bytes, std::string_view section);

} // namespace solvenda
