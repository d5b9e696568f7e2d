/*
 * Loads the reminder attachment template and provides the text helpers its rendering uses.
 * LoadTemplate reads the Windows-1250 file twice: once as UTF-8 text, from which TemplateSection
 * cuts the header, footer and summation between marker lines, and once through IniFile, whose
 * [TableDef] keys fill the Columns table row by row. HtmlEscape and ReplaceTags prepare the values
 * and fill the "<#name>" tags. HtmlToText has libxml2 parse a fragment into a document, then walks
 * its element tree with a TextCollector that turns text nodes and block ends into CR LF separated
 * lines.
 */
#include "mailing/HtmlTemplate.h"

#include <algorithm>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "mailing/EmailingSetting.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace solvenda {

namespace {

// The INI section of the template that holds Count and the numbered FieldName, Align and Title
// keys.
constexpr std::string_view kTableDef = "TableDef";
// Upper bound for Count, so even a huge value in the file loops at most 1000 times.
constexpr int kMaxColumns = 1000;

// Linear match against the fixed list of tag names whose end starts a new line; the comparison
// counts case, and libxml2's HTML parser hands over lower-case names.
bool IsBlockElement(std::string_view name)
{
    static constexpr std::string_view kBlocks[] = {
        "p",     "div",   "br",         "tr",      "li",      "h1",      "h2",     "h3",
        "h4",    "h5",    "h6",         "table",   "ul",      "ol",      "dl",     "dt",
        "dd",    "pre",   "blockquote", "hr",      "address", "section", "header", "footer",
        "thead", "tbody", "tfoot",      "caption", "center",  "form",    "body"};
    for (const std::string_view block : kBlocks) {
        if (name == block) {
            return true;
        }
    }
    return false;
}

// Only these five ASCII characters collapse; any other byte, such as the two UTF-8 bytes of a
// non-breaking space, is kept as text.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Collects the shown text: runs of white space become one blank, a block end a line break.
class TextCollector
{
public:
    // A blank is only owed when the line already has text, so white space at a line's start is
    // dropped; it is written just before the next visible character, so white space at a line's
    // end never is.
    void Text(std::string_view text)
    {
        for (const char c : text) {
            if (IsSpace(c)) {
                m_pendingSpace = !m_line.empty();
            } else {
                if (m_pendingSpace) {
                    m_line += ' ';
                    m_pendingSpace = false;
                }
                m_line += c;
            }
        }
    }

    // Table cells carry no block end, so a blank is owed between cell texts:
    // "<td>a</td><td>b</td>" gives "a b".
    void Cell() { m_pendingSpace = !m_line.empty(); }

    // Pushes the line even when it is empty; Result later trims and merges those empty lines.
    void BlockEnd()
    {
        m_lines.push_back(m_line);
        m_line.clear();
        m_pendingSpace = false;
    }

    // Flushes the open line, drops empty lines at both ends and keeps one empty line of any run;
    // lines "", "a", "", "", "b", "" give "a\r\n\r\nb".
    std::string Result()
    {
        BlockEnd();
        std::size_t first = 0;
        std::size_t last = m_lines.size();
        while (first < last && m_lines[first].empty()) {
            ++first;
        }
        while (last > first && m_lines[last - 1].empty()) {
            --last;
        }
        std::string text;
        // Browsers show at most one empty line between blocks of text.
        bool previousEmpty = false;
        for (std::size_t i = first; i < last; ++i) {
            if (m_lines[i].empty() && previousEmpty) {
                continue;
            }
            previousEmpty = m_lines[i].empty();
            if (i != first) {
                text += "\r\n";
            }
            text += m_lines[i];
        }
        return text;
    }

private:
    // Finished lines, the line being built and whether a blank is owed before its next character.
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_pendingSpace = false;
};

// Walks a sibling chain in document order, descending into each element before ending its block,
// so the text of nested elements comes before the line break of their parent.
void CollectText(xmlNode* node, TextCollector& out, int depth)
{
    // Deeper nesting than any template needs is cut off rather than recursed into.
    if (depth > 200) {
        return;
    }
    for (xmlNode* child = node; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content != nullptr) {
                out.Text(reinterpret_cast<const char*>(child->content));
            }
            continue;
        }
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::string_view name =
            child->name != nullptr ? reinterpret_cast<const char*>(child->name) : "";
        // Content of these elements is never shown by a browser, so their subtrees are skipped
        // entirely.
        if (name == "script" || name == "style" || name == "head" || name == "title") {
            continue;
        }
        if (name == "td" || name == "th") {
            out.Cell();
        }
        CollectText(child->children, out, depth + 1);
        if (IsBlockElement(name)) {
            out.BlockEnd();
        }
    }
}

} // namespace

// Only sets up the three column fields; nothing is read until LoadTemplate.
THtmlTemplate::THtmlTemplate(std::string path)
    : m_path(std::move(path))
{
    Columns.AddString(std::string(templatecolumns::kFieldName), 255);
    Columns.AddField(std::string(templatecolumns::kAlign), FieldType::Integer);
    Columns.AddString(std::string(templatecolumns::kTitle), 255);
}

// ErrorText is cleared first, so it describes only this call's failure. The checks run on the path
// as given, the reading on the path ResolvePath returns.
bool THtmlTemplate::LoadTemplate()
{
    ErrorText.clear();
    if (!FileExists(m_path)) {
        ErrorText = "Soubor \"" + m_path + "\" nebyl nalezen.";
        return false;
    }
    const std::filesystem::path resolved = ResolvePath(m_path);
    const std::optional<std::string> bytes = ReadWholeFile(resolved);
    if (!bytes) {
        ErrorText = "Nelze načíst soubor \"" + m_path + "\".";
        return false;
    }
    // The sections are cut from the converted UTF-8 text; the INI reader below opens the file on
    // its own.
    const std::string text = Cp1250ToUtf8(*bytes);
    Header = TemplateSection(text, "header");
    Footer = TemplateSection(text, "footer");
    Summation = TemplateSection(text, "summation");

    // Emptied before refilling, so loading again leaves only the current file's columns.
    Columns.EmptyTable();
    const IniFile ini(resolved);
    // A count beyond any real table (a damaged file) would only make the run crawl.
    const int count = std::min(ini.ReadInteger(kTableDef, "Count", 1), kMaxColumns);
    // A Count of zero or less leaves Columns empty; missing numbered keys give an empty field name
    // and title and alignment 0.
    for (int n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        Columns.Append();
        Columns.FieldByName(templatecolumns::kFieldName)
            .SetString(ini.ReadString(kTableDef, "FieldName" + number, ""));
        Columns.FieldByName(templatecolumns::kAlign)
            .SetInteger(ini.ReadInteger(kTableDef, "Align" + number, 0));
        Columns.FieldByName(templatecolumns::kTitle)
            .SetString(ini.ReadString(kTableDef, "Title" + number, ""));
        Columns.Post();
    }
    return true;
}

// Lines "{%header%}", "<p>x</p>", "<p>y</p>", "{%header%}" give "<p>x</p>\r\n<p>y</p>". With three
// markers the middle marker line lies inside the range and is returned as text.
std::string TemplateSection(std::string_view text, std::string_view name)
{
    const std::vector<std::string> lines = SplitBodyLines(text);
    const std::string marker = "{%" + std::string(name) + "%}";
    std::size_t first = lines.size();
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == marker) {
            if (first == lines.size()) {
                first = i;
            }
            last = i;
        }
    }
    std::string section;
    // One marker gives first == last and two adjacent markers last == first + 1; both leave
    // nothing between them.
    if (first == lines.size() || last <= first + 1) {
        return section;
    }
    for (std::size_t i = first + 1; i < last; ++i) {
        if (i != first + 1) {
            section += "\r\n";
        }
        section += lines[i];
    }
    return section;
}

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Scans left to right from pos: "A<#X>B" with X given as "1" yields "A1B". Text after the last
// tag, or from an unclosed "<#" on, is appended unchanged.
std::string ReplaceTags(std::string_view text,
                        const std::function<bool(std::string_view name, std::string& value)>& value)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find("<#", pos);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find('>', open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, open - pos));
        std::string replacement;
        // A false return writes nothing, so an unknown tag vanishes together with its markers.
        if (value(text.substr(open + 2, close - open - 2), replacement)) {
            out += replacement;
        }
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

std::string HtmlToText(std::string_view html)
{
    // The fragment goes into a blank page, as a browser control is given it.
    const std::string page = "<html><body>" + std::string(html) + "</body></html>";
    // RECOVER keeps going through broken markup, NOERROR and NOWARNING silence the report, NONET
    // forbids network loads, and NOIMPLIED stops libxml2 from adding its own html and body, since
    // the wrapper above already provides them.
    htmlDocPtr doc = htmlReadMemory(page.data(),
                                    static_cast<int>(page.size()),
                                    nullptr,
                                    "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED);
    if (doc == nullptr) {
        return {};
    }
    TextCollector collector;
    CollectText(xmlDocGetRootElement(doc), collector, 0);
    xmlFreeDoc(doc);
    return collector.Result();
}

} // namespace solvenda
