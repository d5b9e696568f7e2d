/*
 * Creates a demo agenda on disk. It checks the options and that the data root is new or empty,
 * then writes data.ini, the users and their rights, and the agenda folder with agenda.ini and the
 * address book. For each accounting year it writes a year folder with the year's values, code
 * lists, documents per source, payment links and payment books. DemoContent generates firms, the
 * document plan and the documents from the seed, the years and today. DemoLedger carries state
 * across years: payments booked in a later year and the entries of the payment books. RowLayout
 * places values by field name, and each HostTableWriter is committed once its table is filled.
 * CreateDemoAgenda turns every failure into a status and a message, and DesktopLaunchCommand
 * builds a shell command that starts the desktop program on a year folder.
 */
#include "demo/DemoAgenda.h"

#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "demo/DemoContent.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "platform/DateSerial.h"
#include "platform/IniFile.h"

namespace solvenda {

namespace {

using namespace std::string_view_literals;

// The one agenda folder created under the data root.
constexpr std::string_view kAgendaFolderName = "AGENDA.001";
// Built before the module's compatibility date, so the demo starts without the upgrade warning.
constexpr std::string_view kProgBuild = "20180925.1";
// Progress is reported every 4096 documents and once more at the end of Build.
constexpr int kProgressStep = 4096;
// These three limits are enforced by CheckOptions.
constexpr int kMaxFirms = 100000;
constexpr int kMaxDocuments = 50000000;
constexpr int kMaxYears = 30;

// The rights of the newer layout by their item names in PRISPOL.
constexpr std::array kRightItems = {
    "VystaveneFaktury"sv,
    "SzSkladDokladu"sv,
    "PristupovaPrava"sv,
    "JUPDTisk"sv,
    "ElObch"sv,
    "SeznamPrijatychObjed"sv,
    "SeznamNabidek"sv,
    "SeznamPPop"sv,
    "SeznamVPop"sv,
    "SeznamVystavenychObj"sv,
    "SeznamPNab"sv,
    "SkPrehledoveSestavy"sv,
    "Verifikace"sv,
    "SeznamPokladnichDokl"sv,
    "JUSzPkDok"sv,
    "SeznamBankovnichDokl"sv,
    "JUSeznamBankovnichDo"sv,
    "SeznamZavazku"sv,
    "JUSeznamZavazku"sv,
    "SeznamPohledavek"sv,
    "JUSzPohled"sv,
    "InterniDoklady"sv,
    "JUInterniDoklady"sv,
    "PrijateFaktury"sv,
    "KonfUdZas"sv,
    "Vysledovka"sv,
    "KUhradDluz"sv,
    "JUKUhradDluz"sv,
};
// The debtors function: double-entry and single-entry bookkeeping.
constexpr std::string_view kDebtorsRight = "KUhradDluz";
constexpr std::string_view kDebtorsRightSingleEntry = "JUKUhradDluz";

// One demo user; an empty osUser means no operating-system login, which WriteRights stores as
// PrihlZp 0.
struct UserTemplate
{
    std::string_view name;
    std::string_view password;
    std::string_view osUser;
    std::string_view note;
    // The value of every right, and of the two debtors rights.
    std::string_view rights;
    std::string_view debtorsRights;
};

// A user who may, one who may through a read-only right, and one who may not. A right missing
// from PRISPOL counts as granted, so the refusal needs its own rows with another letter.
constexpr std::array kUsers = {
    UserTemplate{"Účetní", "demo", "ucetni", "Demo: všechna práva", "A", "A"},
    UserTemplate{"Vedoucí", "vedouci", "", "Demo: práva jen ke čtení", "R", "R"},
    UserTemplate{"Asistentka", "asistent", "", "Demo: bez funkce Dlužníci", "R", "N"},
};

// A row of a table with the values placed by field name, the positions looked up once.
class RowLayout
{
public:
    // Builds an empty row with a typed default for each field: "" for text, 0 for integer, false
    // for boolean and 0.0 for every other type. It then maps each given name to its field index.
    RowLayout(const TableDef& table, std::initializer_list<std::string_view> names)
        : m_empty(table.fields.size())
    {
        for (std::size_t i = 0; i < table.fields.size(); ++i) {
            switch (table.fields[i].type) {
            case HostFieldType::Text:
                m_empty[i] = HostValue(std::string());
                break;
            case HostFieldType::Integer:
                m_empty[i] = HostValue(0);
                break;
            case HostFieldType::Boolean:
                m_empty[i] = HostValue(false);
                break;
            default:
                m_empty[i] = HostValue(0.0);
                break;
            }
        }
        for (std::string_view name : names) {
            // An empty name is a placeholder that keeps the positions fixed, and Set ignores it;
            // an unknown name throws logic_error, which CreateDemoAgenda turns into its failure
            // message.
            const auto index = name.empty() ? std::nullopt : table.FieldIndex(name);
            if (!name.empty() && !index) {
                throw std::logic_error("no field " + std::string(name) + " in " + std::string(table.name));
            }
            m_positions.push_back(index.value_or(kNone));
        }
        // The row starts empty, so Row() is valid even before the first Clear.
        m_row = m_empty;
    }

    // Starts a row of empty fields.
    std::vector<HostValue>& Clear()
    {
        m_row = m_empty;
        return m_row;
    }
    // Sets the field named at that position of the constructor's list; nothing for an empty name.
    void Set(std::size_t position, HostValue value)
    {
        // position must be below the number of names given to the constructor; it is not checked
        // here.
        if (m_positions[position] != kNone) {
            m_row[m_positions[position]] = std::move(value);
        }
    }
    const std::vector<HostValue>& Row() const { return m_row; }

private:
    // The index used for empty names; no real field can have it.
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<HostValue> m_empty;
    std::vector<HostValue> m_row;
    std::vector<std::size_t> m_positions;
};

// An unknown table name throws logic_error instead of returning null.
const TableDef& Table(std::string_view name)
{
    const TableDef* table = FindHostTableDef(name);
    if (table == nullptr) {
        throw std::logic_error("no host table " + std::string(name));
    }
    return *table;
}

// Amounts are kept in hundredths and stored as doubles: 12345 becomes 123.45.
double Amount(std::int64_t hundredths)
{
    return static_cast<double>(hundredths) / 100.0;
}

std::string YearText(int year)
{
    return std::to_string(year);
}

// A new INI file with its keys in one write: each write of a profile file waits for the disk.
void WriteNewIniFile(const std::filesystem::path& file,
                     std::string_view section,
                     std::span<const std::pair<std::string_view, std::string>> values)
{
    // Every key goes into the one section given.
    std::vector<IniFile::Entry> entries;
    for (const auto& [key, value] : values) {
        entries.push_back({std::string(section), std::string(key), value});
    }
    IniFile(file).WriteStrings(entries);
}

void WriteDataIni(const std::filesystem::path& dataRoot)
{
    const std::array<std::pair<std::string_view, std::string>, 1> values = {
        {{"ProgBuild", std::string(kProgBuild)}}};
    WriteNewIniFile(dataRoot / "data.ini", "Version", values);
}

void WriteRights(const std::filesystem::path& dataRoot, DemoResult& result)
{
    // Both writers stay open while the users are added and are committed only after the last user.
    HostTableWriter users(dataRoot, Table(prisuziv::kTable));
    HostTableWriter rights(dataRoot, Table(prispol::kTable));
    // The ids count from 1 in kUsers order, so the first user has id 1.
    int id = 0;
    for (const UserTemplate& user : kUsers) {
        ++id;
        users.Add({{prisuziv::kJmeno, HostValue(user.name)},
                   {prisuziv::kKonfigName, HostValue(kDemoConfigName)},
                   {prisuziv::kID_Pristup, HostValue(id)},
                   {prisuziv::kPoznamka, HostValue(user.note)},
                   {prisuziv::kPassword, HostValue(user.password)},
                   {prisuziv::kUzivOS, HostValue(user.osUser)},
                   {prisuziv::kPrihlZp, HostValue(user.osUser.empty() ? 0 : 1)},
                   {prisuziv::kVisPorCenu, HostValue(true)},
                   {prisuziv::kUzamceniDo, HostValue(false)},
                   {prisuziv::kZobrAkce, HostValue(true)}});
        for (std::string_view item : kRightItems) {
            // The two debtors items take debtorsRights; every other item takes rights.
            const bool debtors = item == kDebtorsRight || item == kDebtorsRightSingleEntry;
            std::string_view value = debtors ? user.debtorsRights : user.rights;
            // Only user 1 keeps the access-rights item as its template gives it; every other user
            // gets N there.
            if (item == "PristupovaPrava" && id != 1) {
                value = "N";
            }
            rights.Add({{prispol::kFL_Pristup, HostValue(id)},
                        {prispol::kPolozka, HostValue(item)},
                        {prispol::kHodnota, HostValue(value)}});
        }
        // A user counts as able to open the debtors function with A or R; the third user, with N,
        // does not.
        result.users.push_back({std::string(user.name),
                                std::string(user.password),
                                user.debtorsRights == "A" || user.debtorsRights == "R"});
    }
    users.Commit();
    rights.Commit();
}

void WriteAgendaIni(const std::filesystem::path& agendaFolder)
{
    const std::array<std::pair<std::string_view, std::string>, 5> values = {{
        {"Název-obchodní", "DEMO Obchodní společnost s.r.o."},
        {"Telefonní předvolba", "+420"},
        {"Telefonní číslo", "567 123 456"},
        {"Telefonní klapka", "21"},
        {"Email", "ucetni@demo-obchodni.cz"},
    }};
    WriteNewIniFile(agendaFolder / "agenda.ini", "Údaje o firmě", values);
}

void WriteAddressBook(const std::filesystem::path& agendaFolder,
                      const std::vector<DemoFirm>& firms,
                      DemoResult& result)
{
    using namespace adresarf;
    // Each firm row is added first, then the rows of its contact persons; both writers are
    // committed after the last firm.
    HostTableWriter firmWriter(agendaFolder, Table(kTable));
    RowLayout firmRow(Table(kTable), {kCislo,    kICO,        kDIC,        kObchNazev, kObchUlice, kObchMisto,
                                      kObchPsc,  kObchStat,   kSkupina,    kKodPartn,  kTelPred,   kTelCislo,
                                      kTelKlap,  kMobilPred,  kMobilCislo, kWWW,       kEMail,     kMail,
                                      kAdrKlice, kHlavKOsoba, kDatPor,     kTimPor});
    HostTableWriter personWriter(agendaFolder, Table(adresarl::kTable));
    RowLayout personRow(
        Table(adresarl::kTable),
        {adresarl::kCisloFirmy, adresarl::kCisloZazn, adresarl::kEMail, adresarl::kMail, adresarl::kFunkce});
    for (const DemoFirm& firm : firms) {
        firmRow.Clear();
        // p advances in the same order as the names in the firmRow layout, so a new field must go
        // at the same position in both lists.
        std::size_t p = 0;
        firmRow.Set(p++, firm.cislo);
        firmRow.Set(p++, firm.ico);
        firmRow.Set(p++, firm.dic);
        firmRow.Set(p++, firm.name);
        firmRow.Set(p++, firm.street);
        firmRow.Set(p++, firm.town);
        firmRow.Set(p++, firm.postcode);
        firmRow.Set(p++, firm.country);
        firmRow.Set(p++, firm.skupina);
        firmRow.Set(p++, firm.kodPartn);
        firmRow.Set(p++, firm.telPred);
        firmRow.Set(p++, firm.telCislo);
        firmRow.Set(p++, firm.telKlap);
        firmRow.Set(p++, firm.mobilPred);
        firmRow.Set(p++, firm.mobilCislo);
        firmRow.Set(p++, firm.www);
        firmRow.Set(p++, firm.email);
        firmRow.Set(p++, firm.mail);
        firmRow.Set(p++, firm.adrKlice);
        firmRow.Set(p++, firm.hlavKOsoba);
        // The date is stored as its date serial in a double.
        firmRow.Set(p++, static_cast<double>(firm.datPor));
        firmRow.Set(p++, firm.timPor);
        firmWriter.Add(firmRow.Row());
        for (const DemoPerson& person : firm.persons) {
            personRow.Clear();
            // Contact persons are linked to their firm by its number.
            personRow.Set(0, firm.cislo);
            personRow.Set(1, person.cisloZazn);
            personRow.Set(2, person.email);
            personRow.Set(3, person.mail);
            personRow.Set(4, person.funkce);
            personWriter.Add(personRow.Row());
            ++result.counts.contactPersons;
        }
    }
    firmWriter.Commit();
    personWriter.Commit();
    result.counts.firms = static_cast<int>(firms.size());

    HostTableWriter keys(agendaFolder, Table(adklice::kTable));
    // The address keys come from DemoContent and do not depend on the generated firms.
    for (const DemoCode& key : DemoContent::AddressKeys()) {
        keys.Add({{adklice::kKlic, HostValue(key.zkrat)}, {adklice::kPopis, HostValue(key.nazev)}});
    }
    keys.Commit();
}

void WriteYearStore(const std::filesystem::path& yearFolder, int year, bool tableForm)
{
    // The fiscal year is stored as the date serial minus one, as the host keeps it.
    const int from = static_cast<int>(EncodeDate(year, 1, 1)) - 1;
    const int to = static_cast<int>(EncodeDate(year, 12, 31)) - 1;
    const std::array<std::pair<std::string_view, std::string>, 5> values = {{
        {"Účetní rok", YearText(year)},
        {"Hospodářský rok od", std::to_string(from)},
        {"Hospodářský rok do", std::to_string(to)},
        {"Podvojné účetnictví", "Y"},
        {"Symbol měny", "Kč"},
    }};
    // The table form stores each key as a row of section Global with an empty type in the ROK
    // store table; otherwise the same keys go into ROK.INI.
    if (tableForm) {
        HostTableWriter store(yearFolder, IniStoreTableDef("ROK"));
        for (const auto& [key, value] : values) {
            store.Add({{inistore::kSection1, HostValue("Global")},
                       {inistore::kVariable, HostValue(key)},
                       {inistore::kTypeVar, HostValue(std::string())},
                       {inistore::kValue, HostValue(value)}});
        }
        store.Commit();
        return;
    }
    WriteNewIniFile(yearFolder / "ROK.INI", "Global", values);
}

void WriteCodeList(const std::filesystem::path& yearFolder,
                   std::string_view tableName,
                   std::span<const DemoCode> codes)
{
    HostTableWriter writer(yearFolder, Table(tableName));
    for (const DemoCode& code : codes) {
        writer.Add({{codelist::kZkrat, HostValue(code.zkrat)}, {codelist::kNazev, HostValue(code.nazev)}});
    }
    writer.Commit();
}

class PaymentWriter
{
public:
    // Writes one row per payment that links a document (module code, number, year) to a payment
    // (book letter, number, year), and counts the rows for the result.
    explicit PaymentWriter(const std::filesystem::path& yearFolder)
        : m_writer(yearFolder, Table(uhrady::kTable))
        , m_row(Table(uhrady::kTable),
                {uhrady::kTypeHDokl,
                 uhrady::kCisloHDokl,
                 uhrady::kHRok,
                 uhrady::kPoradi,
                 uhrady::kTypeUDokl,
                 uhrady::kCisloUDokl,
                 uhrady::kURok})
    {}

    void Add(std::string_view moduleCode,
             int cisloHDokl,
             const std::string& hRok,
             int poradi,
             const DemoPayment& payment,
             const std::string& uRok)
    {
        m_row.Clear();
        m_row.Set(0, moduleCode);
        m_row.Set(1, cisloHDokl);
        // In Build, an empty hRok or uRok stands for the year folder being written.
        m_row.Set(2, hRok);
        m_row.Set(3, poradi);
        // The book letter is stored as a one-character text.
        m_row.Set(4, std::string(1, payment.book));
        m_row.Set(5, payment.cislo);
        m_row.Set(6, uRok);
        m_writer.Add(m_row.Row());
        ++m_count;
    }

    int Commit()
    {
        m_writer.Commit();
        return m_count;
    }

private:
    HostTableWriter m_writer;
    RowLayout m_row;
    int m_count = 0;
};

class DocumentWriter
{
public:
    // m_def is kept by reference, so def must outlive the writer. The last name is the PrDokl
    // field only for the KnihZav table, and an empty placeholder for every other table.
    DocumentWriter(const std::filesystem::path& yearFolder, const DocumentTableDef& def)
        : m_def(def)
        , m_writer(yearFolder, Table(def.table))
        , m_row(Table(def.table),
                {def.cislo,
                 def.doklad,
                 def.varSymbol,
                 def.popis,
                 def.druh,
                 def.firmKey,
                 def.ico,
                 def.partnerName,
                 def.partnerStreet,
                 def.partnerPostcode,
                 def.partnerCity,
                 def.issued,
                 def.due,
                 def.paid,
                 def.remaining,
                 def.total,
                 def.currency,
                 def.foreignRemaining,
                 def.foreignTotal,
                 def.creditNote,
                 def.deleted,
                 def.cancelled,
                 def.activity,
                 def.costCentre,
                 def.order,
                 def.reminder1,
                 def.reminder2,
                 def.reminderLast,
                 def.table == kKnihZavDef.table ? knihzav::kPrDokl : std::string_view()})
    {}

    void Add(const DemoDocument& d)
    {
        m_row.Clear();
        std::size_t p = 0;
        m_row.Set(p++, d.cislo);
        m_row.Set(p++, d.doklad);
        m_row.Set(p++, d.varSymbol);
        m_row.Set(p++, d.popis);
        m_row.Set(p++, d.druh);
        m_row.Set(p++, d.firm);
        m_row.Set(p++, d.ico);
        m_row.Set(p++, d.name);
        m_row.Set(p++, d.street);
        m_row.Set(p++, d.postcode);
        m_row.Set(p++, d.town);
        m_row.Set(p++, static_cast<double>(d.issued));
        m_row.Set(p++, static_cast<double>(d.due));
        m_row.Set(p++, static_cast<double>(d.paid));
        m_row.Set(p++, Amount(d.remaining));
        m_row.Set(p++, Amount(d.total));
        m_row.Set(p++, d.currency);
        m_row.Set(p++, Amount(d.foreignRemaining));
        m_row.Set(p++, Amount(d.foreignTotal));
        m_row.Set(p++, d.creditNote);
        m_row.Set(p++, d.deleted);
        m_row.Set(p++, d.cancelled);
        m_row.Set(p++, d.activity);
        m_row.Set(p++, d.costCentre);
        m_row.Set(p++, d.order);
        m_row.Set(p++, static_cast<double>(d.reminder1));
        m_row.Set(p++, static_cast<double>(d.reminder2));
        m_row.Set(p++, static_cast<double>(d.reminderLast));
        // For tables other than KnihZav this lands on the empty placeholder and is dropped.
        m_row.Set(p++, d.prDokl);
        m_writer.Add(m_row.Row());
    }

    void Commit() { m_writer.Commit(); }
    // The module code marks this table's documents in the payment rows.
    std::string_view ModuleCode() const { return m_def.moduleCode; }

private:
    const DocumentTableDef& m_def;
    HostTableWriter m_writer;
    RowLayout m_row;
};

void WriteBook(const std::filesystem::path& yearFolder, int year, char book, DemoLedger& ledger)
{
    // B is the bank book, P the cash book and any other letter the internal book. The internal
    // book takes its date from DatUcPr, the others from DatPlat.
    const std::string_view tableName = book == 'B'   ? paymentbook::kBank
                                       : book == 'P' ? paymentbook::kCash
                                                     : paymentbook::kInternal;
    const std::string_view dateField = book == 'I' ? paymentbook::kDatUcPr : paymentbook::kDatPlat;
    HostTableWriter writer(yearFolder, Table(tableName));
    RowLayout row(Table(tableName), {paymentbook::kCislo, dateField});
    // Each book gets the entries the ledger hands over for this year and letter.
    for (const DemoBookEntry& entry : ledger.TakeEntries(year, book)) {
        row.Clear();
        row.Set(0, entry.cislo);
        row.Set(1, static_cast<double>(entry.date));
        writer.Add(row.Row());
    }
    writer.Commit();
}

// Every SQLite connection opened while it lives skips the flushes to disk. The demo writes some
// forty new files in a few hundred transactions; waiting for the disk after each of them made a
// small demo take seconds on a busy machine, and a half-written demo is simply made again. The
// table writer offers no such mode, so this uses SQLite's hook for new connections.
extern "C" int SkipDiskFlushes(sqlite3* db, const char** /*error*/, const sqlite3_api_routines* /*api*/)
{
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

class UnflushedWrites
{
public:
    // The hook is registered in the constructor and cancelled in the destructor.
    // sqlite3_auto_extension is process-wide, so every connection opened anywhere while an
    // instance lives skips the flushes. Copying is deleted so the hook is cancelled only once.
    UnflushedWrites() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SkipDiskFlushes)); }
    ~UnflushedWrites() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&SkipDiskFlushes)); }
    UnflushedWrites(const UnflushedWrites&) = delete;
    UnflushedWrites& operator=(const UnflushedWrites&) = delete;
};

// Returns an empty string when the options are usable and fills firstYear and lastYear; otherwise
// it returns the Czech message shown to the user.
std::string CheckOptions(const DemoOptions& options, int currentYear, int& firstYear, int& lastYear)
{
    if (options.dataRoot.empty()) {
        return "Není zadána složka dat pro demo agendu.";
    }
    if (options.firms < 1 || options.firms > kMaxFirms) {
        return "Počet firem musí být od 1 do " + std::to_string(kMaxFirms) + ".";
    }
    if (options.documents < 0 || options.documents > kMaxDocuments) {
        return "Počet dokladů musí být od 0 do " + std::to_string(kMaxDocuments) + ".";
    }
    firstYear = options.firstYear;
    lastYear = options.lastYear;
    // With neither year given, the span is the current year Y and the two years before it, Y-2..Y.
    if (firstYear == 0 && lastYear == 0) {
        firstYear = currentYear - 2;
        lastYear = currentYear;
    }
    if (firstYear < 1990 || lastYear < firstYear) {
        return "Neplatné rozmezí účetních let " + std::to_string(firstYear) + "-" + std::to_string(lastYear) +
               ".";
    }
    if (lastYear > currentYear) {
        return "Poslední účetní rok nesmí být pozdější než letošní rok " + std::to_string(currentYear) + ".";
    }
    // At most 30 years inclusive: a difference of 29 passes, 30 is rejected.
    if (lastYear - firstYear >= kMaxYears) {
        return "Demo agenda může mít nejvýše " + std::to_string(kMaxYears) + " účetních let.";
    }
    return {};
}

// The data root must be new or an empty folder; nothing that is there is ever overwritten.
std::string CheckDataRoot(const std::filesystem::path& dataRoot)
{
    std::error_code error;
    // symlink_status does not follow links, so a link, even to an empty folder, is not a directory
    // and is rejected. A missing path is accepted before the error is looked at.
    const auto status = std::filesystem::symlink_status(dataRoot, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    if (error) {
        return "Složku " + dataRoot.string() + " nelze prověřit: " + error.message();
    }
    if (status.type() != std::filesystem::file_type::directory) {
        return "Cesta " + dataRoot.string() +
               " už existuje a není to složka; demo agenda se vytváří jen do nové nebo prázdné složky.";
    }
    std::filesystem::directory_iterator entries(dataRoot, error);
    if (error) {
        return "Složku " + dataRoot.string() + " nelze přečíst: " + error.message();
    }
    // Only whether a first entry exists is checked; any entry makes the folder unusable.
    if (entries != std::filesystem::directory_iterator()) {
        return "Složka " + dataRoot.string() +
               " už existuje a není prázdná; demo agenda se vytváří jen do nové nebo prázdné složky.";
    }
    return {};
}

void Build(const DemoOptions& options,
           int firstYear,
           int lastYear,
           int today,
           const std::function<void(int, int)>& progress,
           DemoResult& result)
{
    // Lives for the whole build, so every table writer's connection skips the disk flushes.
    const UnflushedWrites unflushed;
    // create_directories also creates missing parents; an existing empty data root is fine.
    std::filesystem::create_directories(options.dataRoot);
    WriteDataIni(options.dataRoot);
    WriteRights(options.dataRoot, result);

    const std::filesystem::path agendaFolder = options.dataRoot / kAgendaFolderName;
    std::filesystem::create_directory(agendaFolder);
    result.agendaFolder = agendaFolder;
    WriteAgendaIni(agendaFolder);

    // All generated content depends on the seed, the year span and today.
    const DemoContent content(options.seed, firstYear, lastYear, today);
    const std::vector<DemoFirm> firms = content.MakeFirms(options.firms);
    WriteAddressBook(agendaFolder, firms, result);

    // The plan gives the document count per year and source, indexed [year - firstYear][source].
    const auto plan = content.Plan(options.documents);
    DemoLedger ledger;
    int done = 0;
    for (int year = firstYear; year <= lastYear; ++year) {
        const std::filesystem::path yearFolder = agendaFolder / ("ROK." + YearText(year));
        std::filesystem::create_directory(yearFolder);
        result.years.push_back(year);
        // After the loop this holds the last, newest year's folder.
        result.yearFolder = yearFolder;
        // The oldest year keeps its values in the table form, as an agenda carried over from an
        // older host version does.
        WriteYearStore(yearFolder, year, year == firstYear && firstYear < lastYear);
        WriteCodeList(yearFolder, codelist::kActivities, DemoContent::Activities());
        WriteCodeList(yearFolder, codelist::kCostCentres, DemoContent::CostCentres());
        const std::vector<DemoCode> orders = DemoContent::Orders(year);
        WriteCodeList(yearFolder, codelist::kOrders, orders);

        PaymentWriter payments(yearFolder);
        // Payments booked in this year for documents of earlier years: the host records them here
        // too, marked with the document's year.
        for (const DemoForeignPaymentLink& link : ledger.TakeForeignLinks(year)) {
            payments.Add(kDocumentTables[static_cast<std::size_t>(link.source)]->moduleCode,
                         link.cisloHDokl,
                         YearText(link.documentYear),
                         link.poradi,
                         link.payment,
                         std::string());
        }
        for (int source = 0; source < kDemoSourceCount; ++source) {
            DocumentWriter documents(yearFolder, *kDocumentTables[static_cast<std::size_t>(source)]);
            const int count =
                plan[static_cast<std::size_t>(year - firstYear)][static_cast<std::size_t>(source)];
            content.MakeDocuments(
                year, static_cast<DemoSource>(source), count, firms, ledger, [&](const DemoDocument& d) {
                    documents.Add(d);
                    int poradi = 0;
                    for (const DemoPayment& payment : d.payments) {
                        payments.Add(documents.ModuleCode(),
                                     d.cislo,
                                     std::string(),
                                     ++poradi,
                                     payment,
                                     payment.year == year ? std::string() : YearText(payment.year));
                    }
                    ++done;
                    // With progress set, it is reported at every multiple of kProgressStep, with
                    // the requested total as the second value.
                    if (progress && done % kProgressStep == 0) {
                        progress(done, options.documents);
                    }
                });
            documents.Commit();
            // The count comes from the plan, not from the documents the callback saw.
            result.counts.documents += count;
        }
        result.counts.payments += payments.Commit();
        // The books are written after the year's documents, which are given the same ledger.
        for (char book : {'B', 'P', 'I'}) {
            WriteBook(yearFolder, year, book, ledger);
        }
    }
    // A final report follows, so the last value is exact: 10000 documents give calls at 4096, 8192
    // and 10000.
    if (progress) {
        progress(done, options.documents);
    }
}

} // namespace

// A failed check returns with its message and leaves status as DemoResult gives it; only a
// finished build sets 0 and an exception sets -1.
DemoResult CreateDemoAgenda(const DemoOptions& options,
                            const std::function<void(int done, int total)>& progress)
{
    DemoResult result;
    result.dataRoot = options.dataRoot;
    try {
        // Today is truncated to a whole day serial; its year is the current year used by
        // CheckOptions.
        const int today = static_cast<int>(Trunc(Clock::Today()));
        int firstYear = 0;
        int lastYear = 0;
        result.message = CheckOptions(options, DecodeDate(today).year, firstYear, lastYear);
        if (result.message.empty()) {
            result.message = CheckDataRoot(options.dataRoot);
        }
        if (!result.message.empty()) {
            return result;
        }
        Build(options, firstYear, lastYear, today, progress, result);
        result.status = 0;
        result.message = "Demo agenda vytvořena v " + options.dataRoot.string() + ": " +
                         std::to_string(result.counts.firms) + " firem, " +
                         std::to_string(result.counts.documents) + " dokladů, účetní roky " +
                         std::to_string(firstYear) + "-" + std::to_string(lastYear) + ".";
    } catch (const std::exception& e) {
        // Any exception ends the build here; files already written stay on disk.
        result.status = -1;
        result.message =
            "Demo agendu v " + options.dataRoot.string() + " se nepodařilo vytvořit: " + e.what();
    }
    return result;
}

// Single-quotes text for a POSIX shell; each quote inside becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string DesktopLaunchCommand(const std::filesystem::path& yearFolder,
                                 std::string_view password,
                                 std::string_view program,
                                 std::string_view hostVersion,
                                 std::string_view configName)
{
    // MAIN is required at start-up but read by nothing; the host passes its data folder there.
    const std::filesystem::path folder = yearFolder.has_filename() ? yearFolder : yearFolder.parent_path();
    // Two levels up from the year folder: year folder, then agenda folder, then data root.
    const std::filesystem::path dataRoot = folder.parent_path().parent_path();
    const std::array<std::pair<std::string_view, std::string>, 5> parameters = {{
        {"MAIN", dataRoot.string()},
        {"AKTROK", folder.string()},
        {"MVERZE", std::string(hostVersion)},
        {"AKTHESLO", std::string(password)},
        {"AKTCFGNAME", std::string(configName)},
    }};
    std::string command = ShellQuote(program);
    for (const auto& [name, value] : parameters) {
        command += ' ';
        std::string word = "?";
        // Each parameter becomes one quoted word ?NAME=value?NAME; the configuration name demo
        // gives ?AKTCFGNAME=demo?AKTCFGNAME.
        word.append(name).append("=").append(value).append("?").append(name);
        command += ShellQuote(word);
    }
    return command;
}

} // namespace solvenda
