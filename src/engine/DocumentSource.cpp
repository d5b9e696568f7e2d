/*
 * Reads one document record of the four document tables field by field and decides whether the
 * document enters the analysis, and with which paid state, remainders and delay. DocumentSources
 * pairs each table definition with a number and a display name. DocumentRecordReader looks up a
 * field's handle once, converts the value once and keeps it under its Field slot, so repeated
 * getters do not touch the table again. A value that cannot be converted throws
 * HostConversionError naming the table, the record number, the field and the value.
 * EvaluateDocument applies its filters in a fixed order, reading only the fields each step needs,
 * and leaves address-key filtering and payment-date lookup to DocumentRunHooks.
 */
#include "engine/DocumentSource.h"

#include <algorithm>
#include <cmath>

#include "host/HostError.h"
#include "host/TBFTable.h"
#include "platform/Helpers.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

const std::array<DocumentSource, 4>& DocumentSources()
{
    // A function-local static, built on the first call and shared by every later call.
    static const std::array<DocumentSource, 4> sources = {{
        {&kVFakturyDef, 0, "vystavené faktury"},
        {&kPFakturyDef, 1, "přijaté faktury - dobropisy"},
        {&kKnihPohlDef, 2, "ostatní pohledávky"},
        {&kKnihZavDef, 3, "ostatní závazky - dobropisy"},
    }};
    return sources;
}

DocumentRecordReader::DocumentRecordReader(TBFTable& table, const DocumentSource& source)
    : m_table(table)
    , m_source(source)
{}

HostValue DocumentRecordReader::Read(Field field, std::string_view name)
{
    // A column below 0 marks a handle not yet looked up, so each field name is resolved at most
    // once per reader.
    if (m_handles[field].column < 0) {
        m_handles[field] = m_table.Field(name);
    }
    return m_table.Value(m_handles[field]);
}

const std::string& DocumentRecordReader::TextField(Field field, std::string_view name)
{
    if (!Loaded(field)) {
        // An empty name means the source has no such field; the text then reads as empty without
        // touching the table.
        if (name.empty()) {
            m_texts[field].clear();
        } else {
            m_texts[field] = Read(field, name).AsString();
        }
        MarkLoaded(field);
    }
    return m_texts[field];
}

void DocumentRecordReader::ThrowValueError(std::string_view name,
                                           const HostValue& value,
                                           std::string_view what)
{
    // The record by its number when that at least can be read.
    std::string record = "?";
    // When the record number itself cannot be read as an integer, the message shows "?" instead.
    if (const auto cislo = m_table.Value(m_source.def->cislo).TryAsInteger()) {
        record = std::to_string(*cislo);
    }
    std::string text = value.AsString();
    // The value is cut to its first 40 bytes and marked with an ellipsis, so a long text field
    // does not flood the message.
    if (text.size() > 40) {
        text = text.substr(0, 40) + "…";
    }
    throw HostConversionError("Tabulka " + m_table.FilePath().string() + ", záznam číslo " + record +
                              ", pole " + std::string(name) + ": hodnotu \"" + text + "\" nelze číst jako " +
                              std::string(what) + ".");
}

double DocumentRecordReader::NumberField(Field field, std::string_view name, NumberKind kind)
{
    if (!Loaded(field)) {
        const HostValue value = Read(field, name);
        const std::optional<double> number = value.TryAsDouble();
        const bool amount = kind == NumberKind::Amount;
        // A missing number, NaN or infinity throws; the message speaks of an amount or a date
        // according to kind.
        if (!number || !std::isfinite(*number)) {
            ThrowValueError(name, value, amount ? "částku" : "datum");
        }
        // Only amounts are range-checked: anything above kMoneyAmountLimit in absolute value
        // throws before it can reach Money. Dates are not checked.
        if (amount && std::fabs(*number) > kMoneyAmountLimit) {
            ThrowValueError(name, value, "částku v rozsahu peněžních hodnot");
        }
        m_numbers[field] = *number;
        MarkLoaded(field);
    }
    return m_numbers[field];
}

std::int64_t DocumentRecordReader::IntegerField(Field field, std::string_view name)
{
    if (!Loaded(field)) {
        const HostValue value = Read(field, name);
        const std::optional<std::int64_t> number = value.TryAsInteger();
        if (!number) {
            ThrowValueError(name, value, "celé číslo");
        }
        m_integers[field] = *number;
        MarkLoaded(field);
    }
    return m_integers[field];
}

bool DocumentRecordReader::BooleanField(Field field, std::string_view name)
{
    if (!Loaded(field)) {
        const HostValue value = Read(field, name);
        const std::optional<bool> flag = value.TryAsBool();
        if (!flag) {
            ThrowValueError(name, value, "logickou hodnotu");
        }
        // Flags share the integer cache, stored as 1 or 0 under their own Field slot.
        m_integers[field] = *flag ? 1 : 0;
        MarkLoaded(field);
    }
    return m_integers[field] != 0;
}

std::int64_t DocumentRecordReader::Cislo()
{
    return IntegerField(kCislo, m_source.def->cislo);
}
const std::string& DocumentRecordReader::Doklad()
{
    return TextField(kDoklad, m_source.def->doklad);
}
const std::string& DocumentRecordReader::VarSymbol()
{
    return TextField(kVarSymbol, m_source.def->varSymbol);
}
const std::string& DocumentRecordReader::Popis()
{
    return TextField(kPopis, m_source.def->popis);
}
const std::string& DocumentRecordReader::Druh()
{
    return TextField(kDruh, m_source.def->druh);
}
std::int64_t DocumentRecordReader::FirmKey()
{
    return IntegerField(kFirmKey, m_source.def->firmKey);
}
const std::string& DocumentRecordReader::Ico()
{
    return TextField(kIco, m_source.def->ico);
}
const std::string& DocumentRecordReader::PartnerName()
{
    return TextField(kPartnerName, m_source.def->partnerName);
}
const std::string& DocumentRecordReader::PartnerStreet()
{
    return TextField(kPartnerStreet, m_source.def->partnerStreet);
}
const std::string& DocumentRecordReader::PartnerPostcode()
{
    return TextField(kPartnerPostcode, m_source.def->partnerPostcode);
}
const std::string& DocumentRecordReader::PartnerCity()
{
    return TextField(kPartnerCity, m_source.def->partnerCity);
}
DateSerial DocumentRecordReader::Issued()
{
    return NumberField(kIssued, m_source.def->issued, NumberKind::Date);
}
DateSerial DocumentRecordReader::Due()
{
    return NumberField(kDue, m_source.def->due, NumberKind::Date);
}
DateSerial DocumentRecordReader::Paid()
{
    return NumberField(kPaid, m_source.def->paid, NumberKind::Date);
}
double DocumentRecordReader::Remaining()
{
    return NumberField(kRemaining, m_source.def->remaining, NumberKind::Amount);
}
double DocumentRecordReader::Total()
{
    return NumberField(kTotal, m_source.def->total, NumberKind::Amount);
}
const std::string& DocumentRecordReader::Currency()
{
    return TextField(kCurrency, m_source.def->currency);
}
double DocumentRecordReader::ForeignRemaining()
{
    return NumberField(kForeignRemaining, m_source.def->foreignRemaining, NumberKind::Amount);
}
double DocumentRecordReader::ForeignTotal()
{
    return NumberField(kForeignTotal, m_source.def->foreignTotal, NumberKind::Amount);
}
bool DocumentRecordReader::CreditNote()
{
    return BooleanField(kCreditNote, m_source.def->creditNote);
}
bool DocumentRecordReader::Deleted()
{
    return BooleanField(kDeleted, m_source.def->deleted);
}
std::int64_t DocumentRecordReader::Cancelled()
{
    return IntegerField(kCancelled, m_source.def->cancelled);
}
const std::string& DocumentRecordReader::Activity()
{
    return TextField(kActivity, m_source.def->activity);
}
const std::string& DocumentRecordReader::CostCentre()
{
    return TextField(kCostCentre, m_source.def->costCentre);
}
const std::string& DocumentRecordReader::Order()
{
    return TextField(kOrder, m_source.def->order);
}
DateSerial DocumentRecordReader::Reminder1()
{
    return NumberField(kReminder1, m_source.def->reminder1, NumberKind::Date);
}
DateSerial DocumentRecordReader::Reminder2()
{
    return NumberField(kReminder2, m_source.def->reminder2, NumberKind::Date);
}
DateSerial DocumentRecordReader::ReminderLast()
{
    return NumberField(kReminderLast, m_source.def->reminderLast, NumberKind::Date);
}

namespace {

Money RoundedAmount(double amount)
{
    // The amount is rounded before it becomes Money, so the sign and zero tests in
    // EvaluateDocument see the rounded value.
    return Money::FromDouble(RoundValue(1, 2, amount));
}

// Whole days from `from` to `to`, never below 0 and within the range of an int.
int DaysAfter(DateSerial from, DateSerial to)
{
    // Truncated difference, e.g. due 100 and paid 103.5 give 3. A date on or before the due date
    // gives 0, NaN fails the test and gives 0, and the result is capped at 1e9.
    const double days = Trunc(to - from);
    if (!(days > 0)) {
        return 0;
    }
    return static_cast<int>(std::min(days, 1.0e9));
}

} // namespace

DocumentVerdict EvaluateDocument(DocumentRecordReader& document,
                                 const TAnalyzaNastaveni& settings,
                                 DateSerial today,
                                 DocumentRunHooks& hooks,
                                 DocumentOutcome& outcome)
{
    // Reset first, so a Skip or Failed verdict leaves no values from the previous document.
    outcome = DocumentOutcome{};
    if (document.Doklad().empty()) {
        return DocumentVerdict::Skip;
    }
    const DateSerial issued = document.Issued();
    if (issued == 0) {
        return DocumentVerdict::Skip;
    }
    // The upper issue-date bound applies only together with the lower one. With "from" off, no
    // issue-date filter is applied at all.
    if (settings.NacitatDokladyOd()) {
        if (settings.NacitatDokladyOdDatum() > issued) {
            return DocumentVerdict::Skip;
        }
        if (settings.NacitatDokladyDo() && settings.NacitatDokladyDoDatum() < issued) {
            return DocumentVerdict::Skip;
        }
    }
    const DateSerial due = document.Due();
    // Documents without a due date, deleted ones and any with a non-zero cancellation value are
    // skipped.
    if (due == 0 || document.Deleted() || document.Cancelled() != 0) {
        return DocumentVerdict::Skip;
    }
    // Only sources that define a type field filter on it, keeping type "N"; other sources pass
    // this step.
    if (!document.Source().def->druh.empty() && document.Druh() != "N") {
        return DocumentVerdict::Skip;
    }
    // Each code filter (activity, cost centre, order) applies only when enabled in the settings;
    // failing any one skips the document.
    if ((settings.Cinnosti() &&
         !PassesCodeFilter(true, settings.CinnostiNegace(), settings.CinnostiText(), document.Activity())) ||
        (settings.Strediska() &&
         !PassesCodeFilter(
             true, settings.StrediskaNegace(), settings.StrediskaText(), document.CostCentre())) ||
        (settings.Zakazky() &&
         !PassesCodeFilter(true, settings.ZakazkyNegace(), settings.ZakazkyText(), document.Order()))) {
        return DocumentVerdict::Skip;
    }
    // The hook may skip the document or report a failure; any verdict other than Take is passed on
    // unchanged.
    if (const DocumentVerdict verdict = hooks.FilterAddressKeys(document); verdict != DocumentVerdict::Take) {
        return verdict;
    }

    // A document counts as foreign when its currency is non-empty; the sign test then uses the
    // document-currency remainder.
    outcome.foreign = !document.Currency().empty();
    Money remainingHome = RoundedAmount(document.Remaining());
    Money remainingDoc = outcome.foreign ? RoundedAmount(document.ForeignRemaining()) : remainingHome;
    const bool credit = document.CreditNote();
    const Money zero;
    // For receivables the remainder must not be negative on a normal document or positive on a
    // credit note; for payables the signs are reversed. A zero remainder always passes. Example: a
    // receivable with remainder -50 that is not a credit note is skipped.
    const bool wrongSign = document.Source().def->receivable
                               ? (remainingDoc < zero && !credit) || (remainingDoc > zero && credit)
                               : (remainingDoc > zero && !credit) || (remainingDoc < zero && credit);
    if (wrongSign) {
        return DocumentVerdict::Skip;
    }
    // Remainders that are negative here, after the sign test, are turned positive so both the home
    // and document-currency figures count upward.
    if (remainingDoc < zero) {
        remainingDoc = -remainingDoc;
        remainingHome = -remainingHome;
    }

    outcome.paid = remainingDoc <= zero;
    outcome.paidDate = document.Paid();
    // With underpayments ignored and a home remainder below the threshold, the hook's last payment
    // date marks the document paid. Example: threshold 10, remaining 3.50 and a payment found on
    // day 200 gives paid, paid date 200. A failed lookup aborts the document; no payment found
    // leaves it unpaid.
    if (!outcome.paid && settings.IgnorovatNedoplatky() &&
        settings.IgnorovatNedoplatkyCastka() > remainingHome) {
        bool failed = false;
        const DateSerial lastPayment =
            hooks.FindPaymentDate(document.Source().def->moduleCode, document.Cislo(), failed);
        if (failed) {
            return DocumentVerdict::Failed;
        }
        if (lastPayment != 0) {
            outcome.paidDate = lastPayment;
            outcome.paid = true;
        }
    }
    // Paid documents, including those treated as paid above, carry no remainder.
    if (outcome.paid) {
        remainingDoc = zero;
        remainingHome = zero;
    }
    outcome.remainingDoc = remainingDoc;
    outcome.remainingHome = remainingHome;
    // Delay runs to the paid date for paid documents and to today for unpaid ones.
    outcome.days = outcome.paid ? DaysAfter(due, outcome.paidDate) : DaysAfter(due, today);
    return DocumentVerdict::Take;
}

int ToleratedDays(const TAnalyzaNastaveni& settings, int days)
{
    // With the tolerance enabled and a limit of 5, 3 days give 0 and 8 days stay 8; the tolerance
    // is not subtracted. With it disabled, days are returned unchanged.
    return settings.PocetDniPoSplat() && days <= settings.PocetDniPoSplatHodnota() ? 0 : days;
}

std::string OpenErrorText(std::string_view tablePath)
{
    // The path is given without extension; ".DAT" is appended for the message.
    return "Nastala chyba při otevírání databáze " + std::string(tablePath) + ".DAT";
}

std::string IndexErrorText(std::string_view tablePath)
{
    return "Nastala chyba při nastavení indexu v databázi " + std::string(tablePath) + ".DAT";
}

} // namespace solvenda
