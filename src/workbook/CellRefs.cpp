/*
 * Parses column letters and cell references, and splits formula texts into literal pieces and
 * reference pieces that can be written back with another row. SplitFormula walks a formula once.
 * Quoted texts, bracketed parts, function names and every other non-reference token go into merged
 * literal pieces through AppendLiteral, and RefPart recognises tokens such as "B5". A sheet
 * qualifier seen just before a reference decides whether it is marked as on the formula's own
 * sheet. AppendRef writes a reference piece back as its column text, an optional "$" and the row
 * it is given.
 */
#include "workbook/CellRefs.h"

#include <algorithm>

namespace solvenda {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters of names, function names, numbers and unquoted sheet names.
bool IsNameChar(char c)
{
    // '$' and '.' count as name characters so "$B$5" stays one token, and bytes from 0x80 up keep
    // UTF-8 names whole.
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Case folding covers ASCII A–Z only, so "seznam" matches "Seznam" but accented letters must match
// byte for byte.
bool SameSheetName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A token such as "$B$5" as a reference piece; nullopt when it is not one.
std::optional<FormulaPart> RefPart(std::string_view token)
{
    // The text is read as an optional "$", 1–3 column letters within the last column, an optional
    // "$" and 1–7 row digits with no leading zero. For example, "$B$5" gives text "$B",
    // absoluteRow and row 5, while "A01" and "AB" give nullopt.
    std::size_t pos = 0;
    if (pos < token.size() && token[pos] == '$') {
        ++pos;
    }
    const std::size_t lettersStart = pos;
    while (pos < token.size() && IsAsciiLetter(token[pos])) {
        ++pos;
    }
    if (!ColumnNumber(token.substr(lettersStart, pos - lettersStart))) {
        return std::nullopt;
    }
    FormulaPart part;
    part.isRef = true;
    // The column's own "$" stays in the text, so AppendRef reproduces an absolute column
    // unchanged.
    part.text = std::string(token.substr(0, pos));
    if (pos < token.size() && token[pos] == '$') {
        part.absoluteRow = true;
        ++pos;
    }
    // Allowing at most 7 digits keeps the row arithmetic far from int overflow before the
    // kMaxSheetRows check.
    if (pos == token.size() || pos + 7 < token.size() || token[pos] == '0') {
        return std::nullopt;
    }
    int row = 0;
    for (; pos < token.size(); ++pos) {
        if (!IsDigit(token[pos])) {
            return std::nullopt;
        }
        row = row * 10 + (token[pos] - '0');
    }
    if (row > kMaxSheetRows) {
        return std::nullopt;
    }
    part.row = row;
    return part;
}

void AppendLiteral(std::vector<FormulaPart>& parts, std::string_view text)
{
    // Adjacent literals merge, so a ":" is a piece of its own only when it directly follows a
    // reference, which is what SplitFormula's range check looks for.
    if (!parts.empty() && !parts.back().isRef) {
        parts.back().text += text;
    } else {
        parts.push_back({std::string(text)});
    }
}

} // namespace

std::optional<int> ColumnNumber(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3) {
        return std::nullopt;
    }
    int column = 0;
    for (const char c : letters) {
        if (!IsAsciiLetter(c)) {
            return std::nullopt;
        }
        // The OR with 0x20 lowercases an ASCII letter. For example, "AA" gives 1*26+1 = 27 and
        // "XFD" gives (24*26+6)*26+4 = 16384, the last column allowed.
        column = column * 26 + ((c | 0x20) - 'a' + 1);
    }
    if (column > kMaxSheetColumns) {
        return std::nullopt;
    }
    return column;
}

std::string ColumnLetters(int column)
{
    std::string letters;
    while (column > 0) {
        // This is bijective base 26. For example, 28 gives rest 1 ('B') and then column 1 and rest
        // 0 ('A'), so "AB". Zero or a negative column gives "".
        const int rest = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

std::optional<CellRef> ParseCellRef(std::string_view text)
{
    const auto part = RefPart(text);
    if (!part) {
        return std::nullopt;
    }
    std::string_view letters = part->text;
    if (!letters.empty() && letters.front() == '$') {
        letters.remove_prefix(1);
    }
    // Dereferencing is sound here because RefPart has already accepted these letters through
    // ColumnNumber.
    return CellRef{*ColumnNumber(letters), part->row};
}

std::vector<FormulaPart> SplitFormula(std::string_view formula, std::string_view sheetName)
{
    std::vector<FormulaPart> parts;
    std::size_t pos = 0;
    // The sheet of the next reference: set by "Sheet!" or "'Sheet'!", foreign after "[1]".
    enum class Qualifier
    {
        None,
        SameSheet,
        OtherSheet
    } pending = Qualifier::None;
    const auto qualify = [&](bool same) { pending = same ? Qualifier::SameSheet : Qualifier::OtherSheet; };
    bool external = false;
    while (pos < formula.size()) {
        const char c = formula[pos];
        // Double quotes are string texts, single quotes are sheet names, and "[...]" marks an
        // external workbook. An unterminated one runs to the end of the formula.
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t end = pos + 1;
            while (end < formula.size()) {
                if (formula[end] == close) {
                    // A doubled quote stands for one inside the quoted text.
                    if (close != ']' && end + 1 < formula.size() && formula[end + 1] == close) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = std::min(end + 1, formula.size());
            const std::string_view quoted = formula.substr(pos, end - pos);
            AppendLiteral(parts, quoted);
            if (c == '[') {
                external = true;
            } else if (c == '\'' && end < formula.size() && formula[end] == '!') {
                // The surrounding quotes are stripped, but doubled inner quotes stay, so
                // "'O''Brien'" is compared as "O''Brien".
                std::string name(quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0));
                // A sheet named after "[1]" belongs to another workbook and never counts as the
                // same sheet.
                qualify(!external && SameSheetName(name, sheetName));
                external = false;
                AppendLiteral(parts, "!");
                ++end;
            }
            pos = end;
            continue;
        }
        // An operator, space or comma ends any pending qualifier, so a qualifier only reaches a
        // token directly after it.
        if (!IsNameChar(c)) {
            AppendLiteral(parts, formula.substr(pos, 1));
            pending = Qualifier::None;
            external = false;
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < formula.size() && IsNameChar(formula[end])) {
            ++end;
        }
        const std::string_view token = formula.substr(pos, end - pos);
        if (end < formula.size() && formula[end] == '!') {
            qualify(!external && SameSheetName(token, sheetName));
            external = false;
            AppendLiteral(parts, formula.substr(pos, end + 1 - pos));
            pos = end + 1;
            continue;
        }
        // A token before "(" is a function call. "LOG10(" would otherwise parse as column LOG, row
        // 10.
        const bool call = end < formula.size() && formula[end] == '(';
        auto ref = call ? std::nullopt : RefPart(token);
        if (ref) {
            // An unqualified reference is on the formula's sheet unless "[...]" directly preceded
            // it.
            ref->sameSheet = pending == Qualifier::None ? !external : pending == Qualifier::SameSheet;
            ref->qualified = pending != Qualifier::None;
            // The second cell of a range belongs to the first one's sheet.
            if (parts.size() >= 2 && parts.back().text == ":" && parts[parts.size() - 2].isRef) {
                ref->rangeEnd = true;
                ref->sameSheet = parts[parts.size() - 2].sameSheet;
                ref->qualified = parts[parts.size() - 2].qualified;
            }
            parts.push_back(std::move(*ref));
        } else {
            AppendLiteral(parts, token);
        }
        pending = Qualifier::None;
        external = false;
        pos = end;
    }
    return parts;
}

void AppendRef(std::string& out, const FormulaPart& part, int row)
{
    out += part.text;
    if (part.absoluteRow) {
        out += '$';
    }
    // Digits are collected least significant first and then emitted in reverse. For example, row
    // 120 is buffered as "021" and written as "120". Row 0 writes "0".
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + row % 10);
        row /= 10;
    } while (row > 0 && length < 11);
    while (length > 0) {
        out += digits[--length];
    }
}

} // namespace solvenda
