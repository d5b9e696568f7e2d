// An export template is outside input: a user may replace the files in the print forms folder.
// The input is either a whole template (a zip archive) or, so that mutations reach the filler
// rather than the zip checksums, the workbook part and the sheet part of a template that the
// harness packs itself. Filling must either give a workbook whose parts are all well-formed XML or
// fail with a WorkbookError that says what is wrong.
#include <pugixml.hpp>

#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "memtable/MemTable.h"
#include "workbook/WorkbookFiller.h"
#include "workbook/ZipArchive.h"

namespace solvenda::fuzz {

namespace {

const WorkbookData& SampleData()
{
    static const WorkbookData* data = [] {
        auto* firms = new MemTable;
        firms->AddField("ID", FieldType::AutoInc);
        firms->AddString("NazevFirmy", 50);
        firms->AddField("ZbyvaUhrPoSpl", FieldType::Money);
        firms->AddField("DiscardEmail", FieldType::Boolean);
        for (const char* name : {"Alfa & <syn>", "Žluťoučký kůň _x0041_", ""}) {
            firms->Append();
            firms->FieldByName("NazevFirmy").SetString(name);
            firms->FieldByName("ZbyvaUhrPoSpl").SetMoney(Money::FromUnits(-9'223'372'036'854'775'807 - 1));
            firms->Post();
        }
        auto* documents = new MemTable;
        AddEveryTypeFields(*documents);
        documents->AddField("ParentID", FieldType::Integer);
        for (int parent : {1, 1, 2}) {
            documents->Append();
            documents->FieldByName("ParentID").SetInteger(parent);
            documents->FieldByName("Doklad").SetString(std::string("FV\x01\"") + std::to_string(parent));
            documents->FieldByName("Splatno").SetDate(45658.5);
            documents->FieldByName("Kurz").SetFloat(1e300);
            documents->Post();
        }
        auto* result = new WorkbookData;
        result->tables.push_back({"Table1", firms, "", "", ""});
        result->tables.push_back({"Table2", documents, "Table1", "ID", "ParentID"});
        result->values = {{"Nazev", std::string("Seznam dlužníků")}, {"Datum", WorkbookDate{46203}}};
        return result;
    }();
    return *data;
}

std::string PackTemplate(std::string_view workbook, std::string_view sheet)
{
    ZipWriter zip;
    zip.Add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.Add("xl/workbook.xml", std::string(workbook));
    zip.Add("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "</Relationships>");
    zip.Add("xl/worksheets/sheet1.xml", std::string(sheet));
    return zip.Finish("fuzz");
}

} // namespace

int FuzzWorkbookTemplate(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool packed = input.Byte() % 2 == 1;
    std::string bytes;
    if (packed) {
        const std::string_view workbook = input.Until('\0');
        bytes = PackTemplate(workbook, input.Rest());
    } else {
        bytes = std::string(input.Rest());
    }
    std::string filled;
    try {
        filled = FillWorkbook(bytes, "fuzz.xl", SampleData());
    } catch (const WorkbookError& error) {
        Check(std::string_view(error.what()).size() > 10, "a failure says what is wrong");
        return 0;
    }
    for (const ZipEntry& entry : ReadZipEntries(filled, "filled", std::size_t{1} << 31)) {
        if (entry.name.ends_with(".xml") || entry.name.ends_with(".rels")) {
            pugi::xml_document doc;
            Check(static_cast<bool>(doc.load_buffer(entry.bytes.data(), entry.bytes.size())),
                  "every part of a filled workbook is well-formed XML");
        }
    }
    return 0;
}

} // namespace solvenda::fuzz
