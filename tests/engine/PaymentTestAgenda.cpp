/*
 * Builds a throwaway agenda under the temp directory and fills its host tables with test rows. The
 * constructor creates the root with its firm tables and fixes the clock, locale and currency; the
 * destructor resets the clock and deletes the whole tree. AddYear creates a year folder with its
 * ROK.INI and document tables, and points the session at that folder. The Add methods then write
 * rows through HostTableWriter and commit them, so a year's tables must exist before documents or
 * payments are added to it. AddBookRecords creates the folder and book table itself.
 */
#include "engine/PaymentTestAgenda.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "host/HostTableWriter.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"

namespace solvenda {

namespace {

// An unknown table name throws, so a misspelt name fails the test instead of dereferencing null.
const TableDef& Table(std::string_view name)
{
    const TableDef* def = FindHostTableDef(name);
    if (def == nullptr) {
        throw std::logic_error("no host table " + std::string(name));
    }
    return *def;
}

// A row in field order with every field empty, filled by name.
class Row
{
public:
    // Text fields start as empty strings and every other field as 0, so unset columns still hold a
    // value of their type.
    explicit Row(const TableDef& table)
        : m_table(table)
    {
        for (const FieldDef& field : table.fields) {
            m_values.push_back(field.type == HostFieldType::Text ? HostValue(std::string()) : HostValue(0));
        }
    }
    void Set(std::string_view field, HostValue value)
    {
        // An empty field name is skipped, so a document table without a given column just drops
        // that value. Any other name must exist, because FieldIndex is dereferenced and at()
        // throws on a bad index.
        if (!field.empty()) {
            m_values.at(*m_table.FieldIndex(field)) = std::move(value);
        }
    }
    const std::vector<HostValue>& Values() const { return m_values; }

private:
    const TableDef& m_table;
    std::vector<HostValue> m_values;
};

} // namespace

PaymentTestAgenda::PaymentTestAgenda()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "solvenda-engine-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix, which is why the string's own
    // buffer is passed.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_root = pattern;
    m_agenda = m_root / "AGENDA.001";
    std::filesystem::create_directories(m_agenda);
    CreateHostTable(m_agenda, Table(adresarf::kTable));
    CreateHostTable(m_agenda, Table(adresarl::kTable));
    // Date-dependent code sees a fixed today until the destructor clears it.
    Clock::SetFixedToday(kTestToday);
    SetProgramLocale(LocaleFormats{});
    session.SetCurrencySymbol("Kč");
    // An interrupt raised through the UI sets the session's flag that running operations can poll.
    ui.SetInterruptAction([this] { session.SetInterruptRequested(true); });
}

PaymentTestAgenda::~PaymentTestAgenda()
{
    Clock::SetFixedToday(std::nullopt);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_root, error);
}

void PaymentTestAgenda::AddYear(int year)
{
    AddYear(year, Day(year, 1, 1), Day(year, 12, 31));
}

void PaymentTestAgenda::AddYear(int year, DateSerial fiscalStart, DateSerial fiscalEnd)
{
    const std::filesystem::path folder = YearFolder(year);
    std::filesystem::create_directories(folder);
    IniFile ini(folder / "ROK.INI");
    ini.WriteString("Global", "Účetní rok", std::to_string(year));
    // Each fiscal bound is written as its DateSerial less one.
    ini.WriteInteger("Global", "Hospodářský rok od", static_cast<int>(fiscalStart) - 1);
    ini.WriteInteger("Global", "Hospodářský rok do", static_cast<int>(fiscalEnd) - 1);
    for (const DocumentTableDef* table : kDocumentTables) {
        CreateHostTable(folder, Table(table->table));
    }
    // The session ends up on the folder of the last year added.
    session.SetYearFolder(folder.string());
}

void PaymentTestAgenda::AddDocuments(int year,
                                     const DocumentTableDef& table,
                                     const std::vector<TestDocument>& documents)
{
    HostTableWriter writer(YearFolder(year), Table(table.table));
    std::int64_t number = 0;
    for (const TestDocument& d : documents) {
        Row row(Table(table.table));
        ++number;
        // A document that gives cislo 0 gets its position in the list, so F1, F2 and F3 get 1, 2
        // and 3.
        row.Set(table.cislo, d.cislo != 0 ? d.cislo : number);
        row.Set(table.doklad, d.doklad);
        // The variable symbol and description are derived from the document number, e.g. "VSF1"
        // and "Popis F1".
        row.Set(table.varSymbol, "VS" + d.doklad);
        row.Set(table.popis, "Popis " + d.doklad);
        row.Set(table.druh, d.druh);
        row.Set(table.firmKey, d.firm);
        row.Set(table.ico, d.ico);
        row.Set(table.partnerName, d.partnerName);
        row.Set(table.partnerStreet, "Dlouhá 1");
        row.Set(table.partnerPostcode, "602 00");
        row.Set(table.partnerCity, "Brno");
        row.Set(table.issued, d.issued);
        row.Set(table.due, d.due);
        row.Set(table.paid, d.paid);
        row.Set(table.remaining, d.remaining);
        row.Set(table.total, d.total);
        row.Set(table.currency, d.currency);
        row.Set(table.foreignRemaining, d.foreignRemaining);
        row.Set(table.foreignTotal, d.foreignTotal);
        row.Set(table.creditNote, d.credit);
        row.Set(table.deleted, d.deleted);
        row.Set(table.cancelled, d.storno);
        row.Set(table.activity, d.activity);
        row.Set(table.costCentre, d.centre);
        row.Set(table.order, d.order);
        row.Set(table.reminder1, d.reminder1);
        row.Set(table.reminder2, d.reminder2);
        row.Set(table.reminderLast, d.reminderLast);
        writer.Add(row.Values());
    }
    writer.Commit();
}

void PaymentTestAgenda::AddPayments(int year, const std::vector<TestPayment>& payments)
{
    HostTableWriter writer(YearFolder(year), Table(uhrady::kTable));
    for (const TestPayment& p : payments) {
        writer.Add({{uhrady::kTypeHDokl, p.typeHDokl},
                    {uhrady::kCisloHDokl, p.cisloHDokl},
                    {uhrady::kHRok, p.hRok},
                    {uhrady::kPoradi, p.poradi},
                    {uhrady::kTypeUDokl, p.typeUDokl},
                    {uhrady::kCisloUDokl, p.cisloUDokl},
                    {uhrady::kURok, p.uRok}});
    }
    writer.Commit();
}

void PaymentTestAgenda::AddBookRecords(int year,
                                       std::string_view table,
                                       const std::vector<std::pair<std::int64_t, DateSerial>>& records)
{
    const std::string_view dateField =
        table == paymentbook::kInternal ? paymentbook::kDatUcPr : paymentbook::kDatPlat;
    std::filesystem::create_directories(YearFolder(year));
    HostTableWriter writer(YearFolder(year), Table(table));
    for (const auto& [cislo, date] : records) {
        writer.Add({{paymentbook::kCislo, cislo}, {dateField, date}});
    }
    writer.Commit();
}

void PaymentTestAgenda::AddFirm(std::initializer_list<std::pair<std::string_view, HostValue>> fields)
{
    HostTableWriter writer(m_agenda, Table(adresarf::kTable));
    writer.Add(fields);
    writer.Commit();
}

std::filesystem::path PaymentTestAgenda::YearFolder(int year) const
{
    return m_agenda / ("ROK." + std::to_string(year));
}

std::string PaymentTestAgenda::TablePath(int year, std::string_view table) const
{
    // The year folder as the session spells it, followed by the table name without an extension;
    // callers append ".DAT".
    return session.YearFolderOf(std::to_string(year)) + std::string(table);
}

} // namespace solvenda
