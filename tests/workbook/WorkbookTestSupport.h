// Hand-made templates and a reader of filled workbooks for the workbook tests: a template is one
// sheet ("List1") given as the XML of its rows, with defined names and merged cells; a filled
// workbook is read back into its cells by reference ("B5").
#pragma once

#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "workbook/ZipArchive.h"

namespace solvenda::test {

// One cell as read back from a filled sheet; each field holds the attribute or child text, or an
// empty string when it is absent.
struct SheetCell
{
    std::string type; // the t attribute
    std::string value;
    std::string formula;
    std::string style;
};

// The parts of a filled workbook that the tests inspect, gathered by ReadFilled.
struct FilledWorkbook
{
    // Keyed by each cell's r attribute, e.g. "B5"; a later cell with the same reference replaces
    // an earlier one.
    std::map<std::string, SheetCell> cells;
    // Merge ranges in the order they appear in the sheet.
    std::vector<std::string> merges;
    std::map<std::string, std::string> names; // defined names
    // The ref of the sheet's dimension element, e.g. "A1:D9".
    std::string dimension;
    // The raw text of xl/workbook.xml, kept so tests can match on it directly.
    std::string workbookXml;
    // The name of every archive entry, in archive order, so tests can check which parts were kept
    // or dropped.
    std::vector<std::string> parts;
};

// Builds a one-sheet package whose parts are all fixed except the rows, defined names and merges.
// Rows, names and refs are pasted into the XML unescaped, so callers must pass text that is
// already valid XML. Names come out sorted by name, because the map iterates in key order.
inline std::string MakeTemplate(const std::string& rows,
                                const std::map<std::string, std::string>& names = {},
                                const std::vector<std::string>& merges = {})
{
    std::string definedNames;
    for (const auto& [name, ref] : names) {
        definedNames += "<definedName name=\"" + name + "\">" + ref + "</definedName>";
    }
    std::string mergeCells;
    for (const std::string& ref : merges) {
        mergeCells += "<mergeCell ref=\"" + ref + "\"/>";
    }
    // Shared strings hold two fixed entries; the second is rich text split into two runs. The calc
    // chain points at A1 whatever rows are given.
    ZipWriter zip;
    zip.Add(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)"
        R"(</Types>)");
    zip.Add(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    zip.Add(
        "xl/workbook.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="List1" sheetId="1" r:id="rId1"/></sheets><definedNames>)" +
            definedNames + "</definedNames></workbook>");
    zip.Add(
        "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)"
        R"(</Relationships>)");
    zip.Add(
        "xl/sharedStrings.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>##Table1.NazevFirmy</t></si><si><r><t>Firma: </t></r><r><t>#.Firma</t></r></si></sst>)");
    zip.Add(
        "xl/calcChain.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="A1" i="1"/></calcChain>)");
    // The dimension stays A1:D9 whatever rows are passed. The mergeCells element is left out
    // entirely when there are no merges.
    zip.Add(
        "xl/worksheets/sheet1.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<dimension ref="A1:D9"/><sheetData>)" +
            rows + "</sheetData>" +
            (mergeCells.empty() ? "" : "<mergeCells>" + mergeCells + "</mergeCells>") + "</worksheet>");
    return zip.Finish("test");
}

// An inline text cell of a template.
inline std::string Text(const std::string& ref, const std::string& text, const std::string& style = "")
{
    // The s attribute is written only for a non-empty style, so Text("A1", "x") gives a cell with
    // just r and t.
    return "<c r=\"" + ref + "\"" + (style.empty() ? "" : " s=\"" + style + "\"") +
           " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

inline std::string Formula(const std::string& ref, const std::string& formula)
{
    // Has no t attribute and a cached value of 0.
    return "<c r=\"" + ref + "\"><f>" + formula + "</f><v>0</v></c>";
}

inline std::string Row(int number, const std::string& cells, const std::string& attributes = "")
{
    // The attributes are appended right after the r attribute, so they must start with a space:
    // Row(3, cells, " ht=\"20\"") gives <row r="3" ht="20">.
    return "<row r=\"" + std::to_string(number) + "\"" + attributes + ">" + cells + "</row>";
}

// Reads only the sheet and workbook parts. If either part is missing, its string stays empty and
// the parse fails. pugixml then hands back null nodes, whose values and texts are empty, so the
// affected fields simply stay empty.
inline FilledWorkbook ReadFilled(const std::string& bytes)
{
    FilledWorkbook filled;
    std::string sheet;
    for (ZipEntry& entry : ReadZipEntries(bytes, "filled", 1u << 30)) {
        filled.parts.push_back(entry.name);
        if (entry.name == "xl/worksheets/sheet1.xml") {
            // Only these two entries are kept; every other entry contributes just its name to
            // parts.
            sheet = std::move(entry.bytes);
        } else if (entry.name == "xl/workbook.xml") {
            filled.workbookXml = std::move(entry.bytes);
        }
    }
    pugi::xml_document doc;
    doc.load_string(sheet.c_str());
    pugi::xml_node worksheet = doc.child("worksheet");
    filled.dimension = worksheet.child("dimension").attribute("ref").value();
    for (pugi::xml_node row : worksheet.child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            SheetCell value;
            value.type = cell.attribute("t").value();
            value.style = cell.attribute("s").value();
            value.formula = cell.child("f").text().get();
            // Inline strings are read from is/t. Every other type, shared strings included,
            // reports the raw v text, so a t="s" cell yields the string index, not the text.
            value.value = value.type == "inlineStr" ? cell.child("is").child("t").text().get()
                                                    : cell.child("v").text().get();
            // A cell without an r attribute is stored under the empty key.
            filled.cells[cell.attribute("r").value()] = value;
        }
    }
    for (pugi::xml_node merge : worksheet.child("mergeCells").children("mergeCell")) {
        filled.merges.push_back(merge.attribute("ref").value());
    }
    pugi::xml_document workbook;
    workbook.load_string(filled.workbookXml.c_str());
    for (pugi::xml_node name : workbook.child("workbook").child("definedNames").children("definedName")) {
        // A repeated name keeps the last definition's text.
        filled.names[name.attribute("name").value()] = name.text().get();
    }
    return filled;
}

} // namespace solvenda::test
