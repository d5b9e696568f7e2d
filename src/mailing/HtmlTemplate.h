// The attachment template of the reminder e-mails: a Windows-1250 text file in PrintFormsFolder,
// read two ways at once. As lines it holds three HTML sections, each between two marker lines
// "{%header%}", "{%footer%}", "{%summation%}"; as an INI file its [TableDef] block lists the
// columns of the document table (Count, FieldNameN, AlignN, TitleN). The run fills the header and
// footer tags ("<#AgendaNazev>", "<#Summation>", ...) and renders one table row per document.
// The standard template "_attach.dat" ships in the set-up package.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "memtable/MemTable.h"

namespace solvenda {

// Column fields of THtmlTemplate::Columns.
namespace templatecolumns {
inline constexpr std::string_view kFieldName = "FieldName";
inline constexpr std::string_view kAlign = "Align";
inline constexpr std::string_view kTitle = "Title";
} // namespace templatecolumns

class THtmlTemplate
{
public:
    explicit THtmlTemplate(std::string path);

    // Fills Header, Footer, Summation and Columns; false with ErrorText set when the file is missing
    // ("Soubor "%s" nebyl nalezen.") or cannot be read ("Nelze načíst soubor "%s".").
    bool LoadTemplate();

    const std::string& Path() const { return m_path; }
    std::string ErrorText;
    std::string Header;
    std::string Footer;
    std::string Summation;
    // FieldName (string 255), Align (integer: 0 none, 1 left, 2 right, 3 centre), Title (string 255).
    MemTable Columns;

private:
    std::string m_path;
};

// The text between the first and the last marker line "{%name%}" (exact, whole line), lines joined
// with CR LF; empty when the marker occurs fewer than twice or the two are adjacent. `text` is
// split at CR LF, LF or CR.
std::string TemplateSection(std::string_view text, std::string_view name);

// "&", "<", ">" and the double quote as character references.
std::string HtmlEscape(std::string_view text);

// Replaces every tag "<#name>" (the name up to the next ">", case counting) by what `value` gives
// for the name; an unknown tag (value returns false) is replaced by nothing. A "<#" without a
// closing ">" stays as it is. Replacement texts are not scanned again.
std::string ReplaceTags(std::string_view text,
                        const std::function<bool(std::string_view name, std::string& value)>& value);

// The text a browser shows for an HTML fragment: markup dropped, white space collapsed, block
// ends (paragraphs, divisions, table rows, list items, headings, "br") as line breaks (CR LF),
// no empty lines at the ends. Text that is not markup ("<#Mena>") stays. Empty when the fragment
// gives no document.
std::string HtmlToText(std::string_view html);

} // namespace solvenda
