// The four host document tables as the single-firm analysis and the two reports read them, and the
// rules both apply to every document: which documents enter at all (number, dates, deleted and
// cancelled flags, kind, code filters), what is left to pay in the document's and in the home
// currency after the sign rule of receivables and liabilities, whether the document counts as paid
// (a small underpayment counts as paid on the date of its last payment) and how many days after
// its due date it was paid or has stayed unpaid.
//
// A reader walks a table through TBFTable and hands each record to EvaluateDocument through a
// DocumentRecordReader, which reads a field only when a rule or the caller asks for it and never
// twice for one record: most documents of a large agenda leave at the first rules and cost only
// the few fields those rules need.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/HostSchema.h"
#include "host/HostTableEngine.h"
#include "platform/DateSerial.h"
#include "platform/Money.h"

namespace solvenda {

class TAnalyzaNastaveni;
class TBFTable;

// One document table in the order the readers walk them (VFAKTURY, PFAKTURY, KNIHPOHL, KNIHZAV).
struct DocumentSource
{
    const DocumentTableDef* def;
    int moneyModule;             // 0 VFAKTURY, 1 PFAKTURY, 2 KNIHPOHL, 3 KNIHZAV
    std::string_view statusName; // how the report's status text names the table
};

const std::array<DocumentSource, 4>& DocumentSources();

// The fields of the current record of a document table, each read from the table on first use and
// kept until Reset. Texts as stored; dates are serials (0 = none); amounts as stored, unrounded;
// null reads as the type's empty value. A value that cannot be read in its field's type (an amount
// held as a text that is no number, a date or an amount that is no finite number, an amount beyond
// kMoneyAmountLimit) is never taken as 0, which would
// read as "paid": it throws HostConversionError naming the table file, the record's number and
// the field. Engine failures are thrown as HostError. The table stays open with the same columns for the
// reader's lifetime: each field is looked up by name once, on its first read.
class DocumentRecordReader
{
public:
    DocumentRecordReader(TBFTable& table, const DocumentSource& source);

    const DocumentSource& Source() const { return m_source; }
    // Forgets the values read, for the next record.
    void Reset() { m_loaded = 0; }

    std::int64_t Cislo();
    const std::string& Doklad();
    const std::string& VarSymbol();
    const std::string& Popis();
    const std::string& Druh(); // empty for the books, which have no kind
    std::int64_t FirmKey();
    const std::string& Ico();
    const std::string& PartnerName();
    const std::string& PartnerStreet();
    const std::string& PartnerPostcode();
    const std::string& PartnerCity();
    DateSerial Issued();
    DateSerial Due();
    DateSerial Paid();
    double Remaining();
    double Total();
    const std::string& Currency();
    double ForeignRemaining();
    double ForeignTotal();
    bool CreditNote();
    bool Deleted();
    std::int64_t Cancelled();
    const std::string& Activity();
    const std::string& CostCentre();
    const std::string& Order();
    DateSerial Reminder1();
    DateSerial Reminder2();
    DateSerial ReminderLast();

private:
    enum Field : int
    {
        kCislo,
        kDoklad,
        kVarSymbol,
        kPopis,
        kDruh,
        kFirmKey,
        kIco,
        kPartnerName,
        kPartnerStreet,
        kPartnerPostcode,
        kPartnerCity,
        kIssued,
        kDue,
        kPaid,
        kRemaining,
        kTotal,
        kCurrency,
        kForeignRemaining,
        kForeignTotal,
        kCreditNote,
        kDeleted,
        kCancelled,
        kActivity,
        kCostCentre,
        kOrder,
        kReminder1,
        kReminder2,
        kReminderLast,
        kFieldCount
    };

    bool Loaded(Field field) const { return (m_loaded >> field) & 1u; }
    void MarkLoaded(Field field) { m_loaded |= std::uint32_t{1} << field; }
    enum class NumberKind
    {
        Amount,
        Date
    };

    HostValue Read(Field field, std::string_view name);
    [[noreturn]] void ThrowValueError(std::string_view name, const HostValue& value, std::string_view what);
    const std::string& TextField(Field field, std::string_view name);
    double NumberField(Field field, std::string_view name, NumberKind kind);
    std::int64_t IntegerField(Field field, std::string_view name);
    bool BooleanField(Field field, std::string_view name);

    TBFTable& m_table;
    const DocumentSource& m_source;
    std::uint32_t m_loaded = 0;
    std::array<FieldHandle, kFieldCount> m_handles{};
    std::array<std::string, kFieldCount> m_texts;
    std::array<double, kFieldCount> m_numbers{};
    std::array<std::int64_t, kFieldCount> m_integers{};
};

// What the rules decided for a document that enters.
struct DocumentOutcome
{
    bool foreign = false;    // the document has a currency code
    Money remainingHome;     // home-currency remainder, made positive; 0 for a paid document
    Money remainingDoc;      // remainder in the document's currency, made positive; 0 when paid
    bool paid = false;       // remainingDoc is 0, or a small underpayment with a payment found
    DateSerial paidDate = 0; // the document's paid date, or the last payment's date; 0 = none
    int days = 0;            // whole days after the due date (paid: to paidDate, else to today), >= 0
};

enum class DocumentVerdict
{
    Skip,  // the document does not enter
    Take,  // it enters; the outcome is filled
    Failed // a table could not be opened or indexed; the message has been shown
};

// What the rules need from the run that applies them.
class DocumentRunHooks
{
public:
    // The report's address-key filter, asked after the code filters; the analysis has none.
    virtual DocumentVerdict FilterAddressKeys(DocumentRecordReader& /*document*/)
    {
        return DocumentVerdict::Take;
    }
    // The date of the document's last payment (0 = none found); failed is set when UHRADY or a
    // book could not be opened or indexed.
    virtual DateSerial FindPaymentDate(std::string_view typeCode, std::int64_t cislo, bool& failed) = 0;

protected:
    ~DocumentRunHooks() = default;
};

// Applies the rules to the reader's current record, in this order: document number, issue date,
// issue-date bounds (NacitatDokladyOd and the effective NacitatDokladyDo, both inclusive), due
// date, deleted flag, cancellation, kind "N" (invoices only), the activity, centre and job filters,
// the address-key filter of the hooks, amounts rounded to two decimals, the sign rule (receivables
// drop negative remainders unless credit notes and positive ones of credit notes; liabilities the
// other way round; what is left is made positive), paid, the underpayment rule
// (IgnorovatNedoplatky: a remainder strictly below the limit with a payment found counts as paid
// on that payment's date) and the days after the due date, before any tolerance. `today` is a
// whole-day serial.
//
// A paid document leaves nothing to pay: its home-currency remainder is 0 even when the host kept
// an exchange residue beside a settled foreign-currency amount.
DocumentVerdict EvaluateDocument(DocumentRecordReader& document,
                                 const TAnalyzaNastaveni& settings,
                                 DateSerial today,
                                 DocumentRunHooks& hooks,
                                 DocumentOutcome& outcome);

// The days after the tolerance of the settings: 0 when the tolerance (PocetDniPoSplat) is on and
// days is at most PocetDniPoSplatHodnota, else days.
int ToleratedDays(const TAnalyzaNastaveni& settings, int days);

// The host's error texts of a table that cannot be opened or indexed, path without ".DAT".
std::string OpenErrorText(std::string_view tablePath);
std::string IndexErrorText(std::string_view tablePath); // "... nastavení indexu v databázi ..."

} // namespace solvenda
