// fuzz_seeds FOLDER: writes the seed corpus of every fuzz target into FOLDER/<target>/, each seed
// made by the program's own writers (list files, saved tables, cache headers, INI writes, host
// tables), so the fuzzers start from the forms the program really reads. The output is
// deterministic; fuzz/corpus holds what it wrote.
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "engine/SeznamFirem.h"
#include "harness/FuzzSupport.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "lists/ListFile.h"
#include "memtable/MemTable.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "settings/ProgramSettings.h"
#include "workbook/ZipArchive.h"

namespace fs = std::filesystem;
using namespace solvenda;

namespace {

// Set by main from its one argument before any seed is written; every Seed call puts its file
// under this folder.
fs::path g_root;

// Makes the target's folder on first use and truncates any file already there, so running again
// into the same folder gives the same bytes.
void Seed(const std::string& target, const std::string& name, std::string_view bytes)
{
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One raw byte, used for mode bytes and length prefixes; the conversion to char keeps the value
// modulo 256.
std::string Byte(int value)
{
    return std::string(1, static_cast<char>(value));
}

void LaunchParameterSeeds()
{
    // Marker pairs of the form ?NAME=value?NAME, joined by NUL bytes, with a non-ASCII value and a
    // value holding a slash.
    const std::string host = std::string("?MAIN=/srv/money/?MAIN") + '\0' +
                             "?AKTROK=/srv/data/AGENDA.001/ROK.2019?AKTROK" + '\0' + "?MVERZE=17.100?MVERZE" +
                             '\0' + "?AKTHESLO=tajné heslo?AKTHESLO" + '\0' + "?AKTCFGNAME=a/b?AKTCFGNAME";
    Seed("launch_parameters", "host", host);
    // Markers in lower and mixed case, where the closing marker's case differs from the opening
    // one, plus a comma decimal and a value that is only blanks.
    Seed("launch_parameters",
         "lower_case_markers",
         std::string("?main=x?Main ?aktrok=C:\\DATA\\agenda.002\\rok.2024\\?AKTrok") + '\0' +
             "?MVERZE=9,50?mverze ?AKTCFGNAME=   ?aktcfgname");
    // Text holding '=' before the first marker.
    Seed("launch_parameters", "equals_first", std::string("a=b ?MAIN=x?MAIN"));
    // An opening ?MAIN= with no closing marker before the next marker starts.
    Seed("launch_parameters", "unclosed", std::string("text ?MAIN=x ?AKTROK=y?AKTROK"));
}

// The settings files are written by the program's own IniFile and SaveSettings into the scratch
// folder, then read back whole as seed bytes.
void IniSeeds(const fs::path& work)
{
    // Three length bytes and the names of the edit, then the file.
    const auto edit = [](std::string_view section, std::string_view key, std::string_view value) {
        // Each part gets a one-byte length before it: edit("MAIN", "TypSestavy", "5") gives byte
        // 4, MAIN, byte 10, TypSestavy, byte 1, 5.
        return Byte(static_cast<int>(section.size())) + std::string(section) +
               Byte(static_cast<int>(key.size())) + std::string(key) + Byte(static_cast<int>(value.size())) +
               std::string(value);
    };

    const fs::path settings = work / "Default001.ini";
    {
        // The inner block destroys this IniFile before ReadWholeFile reads the file below.
        IniFile ini(settings);
        // The values cover a quoted list, a comma decimal, a dotted date and a quoted non-ASCII
        // text.
        ini.WriteStrings({{"MAIN", "TypSestavy", "2"},
                          {"MAIN", "ZavritOkno", "0"},
                          {"FORMS", "LastIndexAdresar", "ObchNazev"},
                          {"ANALYZANASTAVENI", "CinnostiText", "\"OBCH;SLUZ;\""},
                          {"ANALYZANASTAVENI", "IgnorovatNedoplatkyCastka", "0,5"},
                          {"ANALYZANASTAVENI", "NacitatDokladyOdDatum", "1.1.2025"},
                          {"REPORTNASTAVENI", "VlastniEmailKontOsobyFunkceText", "\"účetní\""}});
    }
    Seed("ini", "settings", edit("MAIN", "TypSestavy", "5") + *ReadWholeFile(settings));
    // The same file seeds the settings target as a file holding only some of the keys.
    Seed("settings", "partial", *ReadWholeFile(settings));
    // Defaults apart from two changed values, so SaveSettings writes every key.
    ProgramSettings full;
    full.AnalysisSettings.SetCinnostiText("OBCH;");
    full.ReportSettings.SetIgnorovatNedoplatkyCastka(Money::FromUnits(12'345));
    std::string error;
    const fs::path saved = work / "Full001.ini";
    SaveSettings(saved, full, error);
    Seed("settings", "full", *ReadWholeFile(saved));

    // Section and key names with non-ASCII letters, blanks and a hyphen.
    const fs::path agenda = work / "agenda.ini";
    {
        IniFile ini(agenda);
        ini.WriteString("Údaje o firmě", "Název-obchodní", "Žlutá ryba s.r.o.");
        ini.WriteString("Údaje o firmě", "Email", "info@example.cz");
        ini.WriteString("Global", "Podvojné účetnictví", "Y");
    }
    // The edit names the section in another letter case and pads the value with blanks.
    Seed("ini",
         "host_store",
         edit("údaje o FIRMĚ", "Telefonní číslo", " 777 123 456 ") + *ReadWholeFile(agenda));
    // The edit has an empty section name and a line break in its value; the file has a key before
    // any section, a comment, two sections differing only in case, an unclosed bracket, a line
    // without '=', a padded section name and a quoted value.
    Seed("ini",
         "hand_edited",
         edit("", "first", "a\r\nb") +
             "first=1\n; comment\n[A]\nk = v \n[a]\nk=duplicate\n[B\nno equals\n  [ C ]  \r\nx=\"quoted\"");
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends.
    Seed("ini", "bom", edit("Nová", "klíč", "€") + "\xEF\xBB\xBF[Sekce]\r\nKlíč=hodnota\r\n");
}

void ListFileSeeds()
{
    // The first byte chooses the number of fields per row (1 + byte % 3).
    Seed("list_file", "emails", Byte(0) + WriteListFile({{"dluznik@example.cz"}, {"@spam.cz"}}));
    // Two fields per row (byte 1), including a 300-character document name and an empty year.
    Seed("list_file",
         "documents",
         Byte(1) +
             WriteListFile({{"FV-2025-001", "2025"}, {"ZV/0042", ""}, {std::string(300, 'x'), "2024"}}));
    Seed("list_file",
         "remarks",
         Byte(2) + WriteListFile({{"FV-2025-001", "2025", "Upomínka odeslána 1.2.2025; slíbil zaplatit"}}));
    // A list file with no rows.
    Seed("list_file", "empty", Byte(0) + WriteListFile({}));
    // An older program wrote texts as UTF-16 (type 12); the reader still takes them.
    std::string wide = WriteListFile({{"ab"}});
    // Locates the writer's record of the text "ab" as it appears in the written file.
    const std::size_t at = wide.find("\x06\x02"
                                     "ab");
    // Swaps those four bytes for the nine-byte record, keeping the rest of the writer's framing.
    wide.replace(at, 4, std::string("\x12\x02\x00\x00\x00\x0D\x01\x3F\xD8", 9));
    Seed("list_file", "utf16", Byte(0) + wide);
}

std::string EveryTypeTableBytes()
{
    // One filled row and one row of nulls over fields of every type, with a display format on
    // field 5 and a label on field 0.
    MemTable table;
    fuzz::AddEveryTypeFields(table);
    table.SetDisplayFormat(5, "# ### ### ##0.00");
    table.SetDisplayLabel(0, "Číslo dokladu");
    table.Append();
    table.FieldByName("Doklad").SetString("FV-2025-001");
    table.FieldByName("IntFiltr").SetInteger(42);
    table.FieldByName("DiscardDoklad").SetBoolean(true);
    table.FieldByName("Kurz").SetFloat(24.5);
    table.FieldByName("ZbyvaUhr").SetMoney(Money::FromUnits(15'000'000));
    // A date serial with a half-day fraction, so the time part is not zero.
    table.FieldByName("Splatno").SetDate(45658.5);
    table.FieldByName("Poznamka").SetString("Žluťoučký kůň");
    table.Post();
    table.Append(); // nulls
    table.Post();
    return table.SaveToBytes();
}

// The body of a saved table, as the wrapped mode of the harnesses takes it.
std::string Body(const std::string& saved)
{
    // Drops the first 16 and the last 4 bytes of the saved form; a 100-byte save gives bytes 16
    // through 95, 80 bytes.
    return saved.substr(16, saved.size() - 20);
}

void MemTableSeeds()
{
    const std::string every = EveryTypeTableBytes();
    // First byte: bit 0 wraps the rest as a body (bit 2: of format version 1, else 2), bit 1 also
    // loads into a table with fields. The *_v1 seeds hold bodies an earlier version wrote.
    Seed("memtable_file", "every_type", Byte(2) + every);
    // Byte 3 sets bits 0 and 1 and leaves bit 2 clear: the body is rewrapped as format version 2
    // and also loaded into a table with fields.
    Seed("memtable_file", "every_type_body", Byte(3) + Body(every));

    MemTable firms;
    // The firm cache snapshot uses the firm list's own field layout, so it is the form the cache
    // really holds.
    TSeznamFirem::DefineFields(firms);
    firms.Append();
    firms.FieldByName("Cislo").SetInteger(1);
    firms.FieldByName("ObchNazev").SetString("Firma s.r.o.");
    firms.FieldByName("ICO").SetString("12345678");
    firms.Post();
    const std::string cache = firms.SaveToBytes();
    // Byte 1: wrapped as a version 2 body, without the load into a table with fields.
    Seed("memtable_file", "firm_cache_body", Byte(1) + Body(cache));
    Seed("memtable_file", "empty", Byte(0) + MemTable().SaveToBytes());

    // Cache: a mode byte (bit 0 wraps the snapshot as a body, bit 2 of version 1, bit 1 reads
    // without the cache), the 12-byte header, the snapshot.
    Seed("cache_header", "current", Byte(0) + FormatFirmCacheHeader(1, 45657.5) + cache);
    Seed("cache_header", "current_body", Byte(1) + FormatFirmCacheHeader(1, 45657.25) + Body(cache));
    // A stamp far in the future.
    Seed("cache_header", "future_stamp", Byte(1) + FormatFirmCacheHeader(1, 2958465.99) + Body(cache));
    // Header version 0 over a table whose fields are not the firm list's.
    Seed("cache_header", "old_version", Byte(0) + FormatFirmCacheHeader(0, 45000) + every);
}

void FilterSeeds()
{
    // First byte: the field a locate uses.
    const char* filters[] = {"(IntFiltr = 0) OR (IntFiltr = 2)",
                             "IntFiltr = -1",
                             "DiscardDoklad = False",
                             "Doklad = 'FV-2025-001' AND ZbyvaUhr >= 1500.50",
                             "Splatno < '1.1.2025' OR Splatno > 45658.5",
                             "NOT (Poznamka IS NULL) AND Kurz <> 1e3",
                             "[Doklad] = \"x\"\"y\" OR ID != 3",
                             "((((IntFiltr <= 9223372036854775807))))"};
    // n is both the seed's number and its first byte, so each filter locates on a different field.
    int n = 0;
    for (const char* filter : filters) {
        Seed("filter", "filter" + std::to_string(n), Byte(n) + filter);
        ++n;
    }
}

void HostValueSeeds()
{
    // First byte: bits 0-2 the kind of the value (text, integer, float, boolean, null), bits 3-5 the
    // storage class in the store table (text, integer, real, blob, null).
    const auto little = [](std::uint64_t bits) {
        std::string out;
        for (int i = 0; i < 8; ++i) {
            out += static_cast<char>((bits >> (8 * i)) & 0xFFu);
        }
        return out;
    };
    const char* texts[] = {
        "12", " 1,5 ", "abc", "-9223372036854775808", "1e308", "0x10", "True", "31.12.2024", "12:30:15"};
    int n = 0;
    for (const char* text : texts) {
        // Kind 0 with storage 0: text stored as text, covering padded, hex, exponent, boolean,
        // date and time forms.
        Seed("host_value", "text" + std::to_string(n++), Byte(0) + text);
    }
    // Byte 9 is integer kind in integer storage; the value is one below the 32-bit minimum, so it
    // needs all 64 bits.
    Seed("host_value", "integer", Byte(1 | (1 << 3)) + little(static_cast<std::uint64_t>(-2147483649LL)));
    // Byte 18 is float kind in real storage, carrying the double's exact bit pattern.
    Seed("host_value", "float", Byte(2 | (2 << 3)) + little(std::bit_cast<std::uint64_t>(45658.75)));
    // Byte 24 is text kind stored as a blob.
    Seed("host_value", "blob", Byte(0 | (3 << 3)) + "\xC3\x28\xFF");
    // Byte 36 is null kind in null storage, with no value bytes after it.
    Seed("host_value", "null", Byte(4 | (4 << 3)));
}

using NamedRow = std::vector<std::pair<std::string_view, HostValue>>;

void HostTableSeed(const fs::path& work, std::string_view tableName, const std::vector<NamedRow>& rows)
{
    // choice stays 0 when no definition has this name; when several match, the last one wins.
    const auto defs = HostTableDefs();
    int choice = 0;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == tableName) {
            choice = static_cast<int>(i);
        }
    }
    const TableDef& def = defs[static_cast<std::size_t>(choice)];
    const fs::path folder = work / "tables";
    // Cleared for each table, so the folder holds only this table's file.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        HostTableWriter writer(folder, def);
        for (const NamedRow& row : rows) {
            std::vector<HostValue> values;
            for (const FieldDef& field : def.fields) {
                // Every field starts at its type's empty value; the row's named values then
                // overwrite their fields.
                values.push_back(EmptyFieldValue(field.type));
            }
            for (const auto& [name, value] : row) {
                // The optional index is dereferenced, so every name in a row must be a field of
                // the table.
                values[*def.FieldIndex(name)] = value;
            }
            writer.Add(values);
        }
        writer.Commit();
    }
    // Small pages keep the seed small, so mutations land in the few pages that matter.
    const std::string file = HostTableFile(folder, def).string();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // In SQLite a new page size applies to an existing database only when VACUUM rebuilds it.
    sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string bytes = *ReadWholeFile(file);
    // The low bits choose the table definition; the _write seed also sets the high bit, so choice
    // must stay below 128 to keep the two apart.
    Seed("host_table", std::string(tableName), Byte(choice) + bytes);
    Seed("host_table", std::string(tableName) + "_write", Byte(choice | 0x80) + bytes);
}

void HostTableSeeds(const fs::path& work)
{
    // The second address book row leaves the date and time fields at their empty values.
    HostTableSeed(
        work,
        adresarf::kTable,
        {{{adresarf::kCislo, 1},
          {adresarf::kICO, "12345678"},
          {adresarf::kObchNazev, "Firma s.r.o."},
          {adresarf::kDatPor, 45658.0},
          {adresarf::kTimPor, 0.5}},
         {{adresarf::kCislo, 2}, {adresarf::kICO, "87654321"}, {adresarf::kObchNazev, "Žlutá ryba"}}});
    // Two payments share the key FV 1 and differ in other fields.
    HostTableSeed(work,
                  uhrady::kTable,
                  {{{uhrady::kTypeHDokl, "FV"}, {uhrady::kCisloHDokl, 1}, {uhrady::kTypeUDokl, "B"}},
                   {{uhrady::kTypeHDokl, "FV"}, {uhrady::kCisloHDokl, 1}, {uhrady::kURok, "2024"}},
                   {{uhrady::kTypeHDokl, "KP"}, {uhrady::kCisloHDokl, 3}, {uhrady::kTypeUDokl, "I"}}});
    HostTableSeed(
        work,
        kVFakturyDef.table,
        {{{kVFakturyDef.cislo, 1},
          {kVFakturyDef.doklad, "FV-2025-001"},
          {kVFakturyDef.firmKey, 1},
          {kVFakturyDef.due, 45658.0},
          {kVFakturyDef.remaining, 1500.5}},
         {{kVFakturyDef.cislo, 2}, {kVFakturyDef.doklad, "FV-2025-002"}, {kVFakturyDef.firmKey, 2}}});
}

// The shipped export templates, whole and as the workbook and sheet parts the harness packs.
void WorkbookTemplateSeeds()
{
    // Only files with the .xl extension in the print forms folder are used.
    for (const auto& entry : fs::directory_iterator(SOLVENDA_PRINT_FORMS_DIR)) {
        if (entry.path().extension() != ".xl") {
            continue;
        }
        const std::string bytes = *ReadWholeFile(entry.path());
        // Drops the stem's first character: Xname.xl is seeded as name.
        const std::string name = entry.path().stem().string().substr(1);
        Seed("workbook_template", name, Byte(0) + bytes);
        std::string workbook;
        std::string sheet;
        // If the archive lacks either part, that part stays empty in the parts seed.
        for (const ZipEntry& part : ReadZipEntries(bytes, name, 1u << 24)) {
            if (part.name == "xl/workbook.xml") {
                workbook = part.bytes;
            } else if (part.name == "xl/worksheets/sheet1.xml") {
                sheet = part.bytes;
            }
        }
        // Mode 1: the workbook part and the sheet part, separated by one NUL byte.
        Seed("workbook_template", name + "_parts", Byte(1) + workbook + '\0' + sheet);
    }
}

// The host's build dates around the compatibility date, and code-list texts as the list editor
// writes them.
void WizardTextSeeds()
{
    // A build string with a suffix after a dot.
    Seed("wizard_texts", "build_before", "20180930.1");
    Seed("wizard_texts", "build_after", "20250117");
    // A date whose month field is 13.
    Seed("wizard_texts", "build_invalid", "20181301");
    Seed("wizard_texts", "codes", "VYR;SLUZ;ŘEŠENÍ;");
    // An empty code between separators and no closing semicolon.
    Seed("wizard_texts", "codes_open_end", "A;;B;C");
}

} // namespace

int main(int argc, char** argv)
{
    // Returns 2 for a usage error, 0 when every seed is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    // One scratch folder serves as the work area for both the INI and the host table seeds.
    const fs::path work = fuzz::ScratchFolder();
    LaunchParameterSeeds();
    IniSeeds(work);
    ListFileSeeds();
    MemTableSeeds();
    FilterSeeds();
    HostValueSeeds();
    HostTableSeeds(work);
    WorkbookTemplateSeeds();
    WizardTextSeeds();
    return 0;
}
