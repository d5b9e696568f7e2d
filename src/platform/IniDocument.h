// The byte-level model of an INI profile file, kept apart from IniFile so it stays a pure function
// over bytes: IniFile reads through it and edits the file by splicing byte ranges it reports, so
// everything outside the changed range is written back exactly as it was read.
#pragma once

#include <cstddef>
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
    // Section or key name, trimmed, still in the file's encoding (Windows-1250).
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
};

// Splits the bytes into lines and classifies them by the Windows profile rules. Never fails and
// never reads outside `bytes`; blanks are spaces, tabs and stray carriage returns.
IniDocument ParseIni(std::string_view bytes);

// Name comparison of INI files: equal ignoring letter case by the Windows-1250 rules.
bool SameIniName(std::string_view a, std::string_view b);

} // namespace solvenda
