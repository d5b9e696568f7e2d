#include "platform/IniDocument.h"

#include "platform/Encoding.h"

namespace solvenda {

namespace {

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

void Classify(std::string_view bytes, IniLine& line)
{
    std::size_t first = line.begin;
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

} // namespace

IniDocument ParseIni(std::string_view bytes)
{
    IniDocument document;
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
            if (!breakSeen) {
                breakSeen = true;
                document.lineBreak = line.end == newline ? "\n" : "\r\n";
            }
        }
        Classify(bytes, line);
        document.lines.push_back(std::move(line));
        pos = document.lines.back().next;
    }
    return document;
}

bool SameIniName(std::string_view a, std::string_view b)
{
    return SameTextCp1250(a, b);
}

} // namespace solvenda
