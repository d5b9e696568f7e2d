// The host's tables as the program knows them: for every table its name, the index expressions the
// program selects and each field with the type the program takes it as. Readers name fields through
// the constants below; the four document tables share one set of roles, mapped to each table's own
// field names by DocumentTableDef, so the report, the analysis and the write-back iterate over them
// alike. Host tables are created only from these definitions (demo agenda, tests).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace solvenda {

// How the program takes a field: Float is an amount; Date and Time are date serials (0 = none).
enum class HostFieldType
{
    Text,
    Integer,
    Float,
    Date,
    Time,
    Boolean
};

struct FieldDef
{
    std::string_view name;
    HostFieldType type;
};

struct TableDef
{
    std::string_view name;                     // upper case, the file is NAME.DAT
    std::span<const FieldDef> fields;          // in creation order
    std::span<const std::string_view> indexes; // index expressions, fields joined by "+"

    // The field of that name, ignoring ASCII letter case; nullptr when there is none.
    const FieldDef* FindField(std::string_view fieldName) const;
    std::optional<size_t> FieldIndex(std::string_view fieldName) const;
};

// Every host table of the program, and the one named so (ignoring case); nullptr when unknown.
std::span<const TableDef> HostTableDefs();
const TableDef* FindHostTableDef(std::string_view tableName);

// The table form of a host INI store: ROK.DAT beside ROK.INI, AGENDA.DAT beside agenda.ini.
const TableDef& IniStoreTableDef(std::string_view baseName); // "ROK" or "AGENDA", else ROK's

namespace adresarf {
inline constexpr std::string_view kTable = "ADRESARF";
inline constexpr std::string_view kCislo = "Cislo";
inline constexpr std::string_view kICO = "ICO";
inline constexpr std::string_view kDIC = "DIC";
inline constexpr std::string_view kObchNazev = "ObchNazev";
inline constexpr std::string_view kObchUlice = "ObchUlice";
inline constexpr std::string_view kObchMisto = "ObchMisto";
inline constexpr std::string_view kObchPsc = "ObchPsc";
inline constexpr std::string_view kObchStat = "ObchStat";
inline constexpr std::string_view kSkupina = "Skupina";
inline constexpr std::string_view kKodPartn = "KodPartn";
inline constexpr std::string_view kTelPred = "TelPred";
inline constexpr std::string_view kTelCislo = "TelCislo";
inline constexpr std::string_view kTelKlap = "TelKlap";
inline constexpr std::string_view kMobilPred = "MobilPred";
inline constexpr std::string_view kMobilCislo = "MobilCislo";
inline constexpr std::string_view kWWW = "WWW";
inline constexpr std::string_view kEMail = "EMail";
inline constexpr std::string_view kMail = "Mail";
inline constexpr std::string_view kAdrKlice = "AdrKlice";
inline constexpr std::string_view kHlavKOsoba = "HlavKOsoba";
inline constexpr std::string_view kDatPor = "DatPor";
inline constexpr std::string_view kTimPor = "TimPor";
inline constexpr std::string_view kIndexCislo = "Cislo";
inline constexpr std::string_view kIndexICO = "ICO";
inline constexpr std::string_view kIndexDatPor = "DatPor+TimPor";
} // namespace adresarf

namespace adresarl {
inline constexpr std::string_view kTable = "ADRESARL";
inline constexpr std::string_view kCisloFirmy = "CisloFirmy";
inline constexpr std::string_view kCisloZazn = "CisloZazn";
inline constexpr std::string_view kEMail = "EMail";
inline constexpr std::string_view kMail = "Mail";
inline constexpr std::string_view kFunkce = "Funkce";
inline constexpr std::string_view kIndexFirma = "CisloFirmy+CisloZazn";
} // namespace adresarl

namespace adklice {
inline constexpr std::string_view kTable = "ADKLICE";
inline constexpr std::string_view kKlic = "Klic";
inline constexpr std::string_view kPopis = "Popis";
} // namespace adklice

// SZCINN (activities), SZSTRED (cost centres) and ZAKAZKY (orders) share their layout.
namespace codelist {
inline constexpr std::string_view kActivities = "SZCINN";
inline constexpr std::string_view kCostCentres = "SZSTRED";
inline constexpr std::string_view kOrders = "ZAKAZKY";
inline constexpr std::string_view kZkrat = "Zkrat";
inline constexpr std::string_view kNazev = "Nazev";
} // namespace codelist

namespace uhrady {
inline constexpr std::string_view kTable = "UHRADY";
inline constexpr std::string_view kTypeHDokl = "TypeHDokl";
inline constexpr std::string_view kCisloHDokl = "CisloHDokl";
inline constexpr std::string_view kHRok = "HRok";
inline constexpr std::string_view kPoradi = "Poradi";
inline constexpr std::string_view kTypeUDokl = "TypeUDokl";
inline constexpr std::string_view kCisloUDokl = "CisloUDokl";
inline constexpr std::string_view kURok = "URok";
inline constexpr std::string_view kIndexDoklad = "TypeHDokl+CisloHDokl+HRok+Poradi";
} // namespace uhrady

// The books a payment points into: BANKKNIH and POKLKNIH date it by DatPlat, INTDOKL by DatUcPr.
namespace paymentbook {
inline constexpr std::string_view kBank = "BANKKNIH";
inline constexpr std::string_view kCash = "POKLKNIH";
inline constexpr std::string_view kInternal = "INTDOKL";
inline constexpr std::string_view kCislo = "Cislo";
inline constexpr std::string_view kDatPlat = "DatPlat";
inline constexpr std::string_view kDatUcPr = "DatUcPr";
inline constexpr std::string_view kIndexCislo = "Cislo";
} // namespace paymentbook

namespace pristup {
inline constexpr std::string_view kTable = "PRISTUP";
inline constexpr std::string_view kTable2 = "PRISTUP2";
inline constexpr std::string_view kJmeno = "Jmeno";
inline constexpr std::string_view kKonfigName = "KonfigName";
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kPoznamka = "Poznamka";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kVisPorCenu = "VisPorCenu";
inline constexpr std::string_view kUzamceniDo = "UzamceniDo";
inline constexpr std::string_view kZobrAkce = "ZobrAkce";
inline constexpr std::string_view kIndexJmeno = "Jmeno";
inline constexpr std::string_view kIndexPassword = "Password";
// The right columns of PRISTUP and of PRISTUP2, each holding "A", "R" or another letter.
inline constexpr std::array<std::string_view, 23> kRights = {
    "VystaveneF", "SzSkladDok", "JUPDTisk",   "Elektronic", "Pristupova", "SeznamPrij",
    "SeznamNabi", "SeznamVyst", "SkPrehledo", "Verifikace", "SeznamPokl", "JUSzPkDok",
    "SeznamBank", "JUSeznamBa", "SeznamZava", "JUSeznamZa", "SeznamPohl", "JUSzPohled",
    "InterniDok", "PrijateFak", "Vysledovka", "KUhradDluz", "JUKUhradDl"};
inline constexpr std::array<std::string_view, 5> kRights2 = {
    "SeznamPPop", "SeznamVPop", "SeznamPNab", "JUInterniD", "KonfUdZas"};
} // namespace pristup

namespace prisuziv {
inline constexpr std::string_view kTable = "PRISUZIV";
inline constexpr std::string_view kJmeno = "Jmeno";
inline constexpr std::string_view kKonfigName = "KonfigName";
inline constexpr std::string_view kID_Pristup = "ID_Pristup";
inline constexpr std::string_view kPoznamka = "Poznamka";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kUzivOS = "UzivOS";
inline constexpr std::string_view kPrihlZp = "PrihlZp";
inline constexpr std::string_view kVisPorCenu = "VisPorCenu";
inline constexpr std::string_view kUzamceniDo = "UzamceniDo";
inline constexpr std::string_view kZobrAkce = "ZobrAkce";
inline constexpr std::string_view kIndexJmeno = "Jmeno";
inline constexpr std::string_view kIndexUzivOS = "UzivOS";
inline constexpr std::string_view kIndexPassword = "Password";
} // namespace prisuziv

namespace prispol {
inline constexpr std::string_view kTable = "PRISPOL";
inline constexpr std::string_view kFL_Pristup = "FL_Pristup";
inline constexpr std::string_view kPolozka = "Polozka";
inline constexpr std::string_view kHodnota = "Hodnota";
inline constexpr std::string_view kIndexPolozka = "FL_Pristup+Polozka";
} // namespace prispol

namespace inistore {
inline constexpr std::string_view kSection1 = "Section1";
inline constexpr std::string_view kVariable = "Variable";
inline constexpr std::string_view kTypeVar = "TypeVar";
inline constexpr std::string_view kValue = "Value";
inline constexpr std::string_view kIndex = "Section1+Variable";
} // namespace inistore

// One document table under the shared roles. An empty name means the table has no such field
// (KNIHPOHL and KNIHZAV have no document kind).
struct DocumentTableDef
{
    std::string_view table;
    std::string_view moduleCode; // the table's code in UHRADY.TypeHDokl
    bool receivable;             // VFAKTURY, KNIHPOHL; the others are liabilities
    std::string_view cislo;      // record number, integer
    std::string_view doklad;     // document number, text
    std::string_view varSymbol;
    std::string_view popis;
    std::string_view druh;    // one letter; "N" is the kind the analyses take
    std::string_view firmKey; // ADRESARF.Cislo of the partner, integer
    std::string_view ico;     // partner IČO, text
    std::string_view partnerName;
    std::string_view partnerStreet;
    std::string_view partnerPostcode;
    std::string_view partnerCity;
    std::string_view issued;    // date
    std::string_view due;       // date
    std::string_view paid;      // date
    std::string_view remaining; // amount, home currency
    std::string_view total;     // amount, home currency
    std::string_view currency;  // empty for the home currency
    std::string_view foreignRemaining;
    std::string_view foreignTotal;
    std::string_view creditNote; // boolean
    std::string_view deleted;    // boolean
    std::string_view cancelled;  // integer, 0 = valid
    std::string_view activity;
    std::string_view costCentre;
    std::string_view order;
    std::string_view reminder1; // dates written by the write-back
    std::string_view reminder2;
    std::string_view reminderLast;
    std::string_view indexFirmKey; // index expressions: address-number mode, IČO mode, record number
    std::string_view indexIco;
    std::string_view indexCislo;
};

inline constexpr DocumentTableDef kVFakturyDef{
    .table = "VFAKTURY",
    .moduleCode = "FV",
    .receivable = true,
    .cislo = "Cislo",
    .doklad = "Doklad",
    .varSymbol = "VarSymbol",
    .popis = "Popis",
    .druh = "Druh",
    .firmKey = "Odberatel",
    .ico = "O_ICO",
    .partnerName = "O_NazevOb",
    .partnerStreet = "O_UliceOb",
    .partnerPostcode = "O_PscOb",
    .partnerCity = "O_MestoOb",
    .issued = "Vystaveno",
    .due = "Splatno",
    .paid = "Uhrazeno",
    .remaining = "Proplatit",
    .total = "KUhradeSDP",
    .currency = "Mena",
    .foreignRemaining = "ValutyProp",
    .foreignTotal = "ValutyKUhr",
    .creditNote = "Dobropis",
    .deleted = "FlagDel",
    .cancelled = "Storno",
    .activity = "Cinnost",
    .costCentre = "Stredisko",
    .order = "Zakazka",
    .reminder1 = "DateUpom1",
    .reminder2 = "DateUpom2",
    .reminderLast = "DateUpomL",
    .indexFirmKey = "Odberatel+Splatno",
    .indexIco = "O_ICO",
    .indexCislo = "Cislo",
};

// Received invoices differ from issued ones only in the partner's fields.
inline constexpr DocumentTableDef kPFakturyDef = [] {
    DocumentTableDef def = kVFakturyDef;
    def.table = "PFAKTURY";
    def.moduleCode = "FP";
    def.receivable = false;
    def.firmKey = "Dodavatel";
    def.ico = "D_ICO";
    def.partnerName = "D_NazevOb";
    def.partnerStreet = "D_UliceOb";
    def.partnerPostcode = "D_PscOb";
    def.partnerCity = "D_MestoOb";
    def.indexFirmKey = "Dodavatel";
    def.indexIco = "D_ICO";
    return def;
}();

inline constexpr DocumentTableDef kKnihPohlDef{
    .table = "KNIHPOHL",
    .moduleCode = "KP",
    .receivable = true,
    .cislo = "Cislo",
    .doklad = "Doklad",
    .varSymbol = "VarSym",
    .popis = "Popis",
    .druh = "",
    .firmKey = "AdCislo",
    .ico = "AdICO",
    .partnerName = "AdNazev",
    .partnerStreet = "AdUlice",
    .partnerPostcode = "AdPSC",
    .partnerCity = "AdMesto",
    .issued = "DatVyst",
    .due = "DatSpl",
    .paid = "UhDatum",
    .remaining = "UhZbyva",
    .total = "Celkem",
    .currency = "Mena",
    .foreignRemaining = "ValutyProp",
    .foreignTotal = "ValutyKUhr",
    .creditNote = "Dbrpis",
    .deleted = "Del",
    .cancelled = "Storno",
    .activity = "Cinnost",
    .costCentre = "Stred",
    .order = "Zakazka",
    .reminder1 = "DatUpom1",
    .reminder2 = "DatUpom2",
    .reminderLast = "DatUpomL",
    .indexFirmKey = "AdCislo+DatSpl",
    .indexIco = "AdICO",
    .indexCislo = "Cislo",
};

// Other liabilities share the layout of other receivables; the IČO index adds PrDokl.
inline constexpr DocumentTableDef kKnihZavDef = [] {
    DocumentTableDef def = kKnihPohlDef;
    def.table = "KNIHZAV";
    def.moduleCode = "KZ";
    def.receivable = false;
    def.indexIco = "AdICO+PrDokl";
    return def;
}();

// The four document tables in the order the readers walk them.
inline constexpr std::array<const DocumentTableDef*, 4> kDocumentTables = {
    &kVFakturyDef, &kPFakturyDef, &kKnihPohlDef, &kKnihZavDef};

// The document table of that name or module code ("FV", "FP", "KP", "KZ"), ignoring case;
// nullptr when there is none.
const DocumentTableDef* FindDocumentTableDef(std::string_view tableName);
const DocumentTableDef* FindDocumentTableByModule(std::string_view moduleCode);

namespace knihzav {
inline constexpr std::string_view kPrDokl = "PrDokl"; // only the second part of the IČO index
} // namespace knihzav

} // namespace solvenda
