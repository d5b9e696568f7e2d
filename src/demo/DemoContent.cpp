/*
 * Builds the demo's content from a seed: the address book of firms, the code lists, how many
 * documents each year and table gets, and the documents with their payments. Each part draws from
 * its own DemoRandom stream, keyed by the seed and a stream number, so the address book does not
 * change when the document count does. MakeFirms fills the address book. Plan splits the document
 * total over years and the four sources. MakeDocuments then runs one DocumentMaker per year and
 * source, refilling a single DemoDocument for each number and passing it to a sink. Payments are
 * numbered in a DemoLedger shared by all calls, and the caller hands its entries and links out
 * once per year and book.
 */
#include "demo/DemoContent.h"

#include <algorithm>
#include <utility>

#include "demo/DemoRandom.h"
#include "demo/DemoVocabulary.h"
#include "platform/DateSerial.h"

namespace solvenda {

namespace {

using namespace std::string_view_literals;

// Streams of the random source; each part of the demo draws from its own.
constexpr std::uint64_t kFirmStream = 1;
// Document streams are this base plus year times kDemoSourceCount plus the source, so each year
// and table has its own stream, kept apart from the firm stream 1.
constexpr std::uint64_t kDocumentStream = 1000;

// The callers add and subtract day counts on these serials, for example today - 10 or issued +
// term, and compare them directly.
int DaySerial(int year, int month, int day)
{
    return static_cast<int>(EncodeDate(year, month, day));
}

int YearOfDay(int day)
{
    return DecodeDate(day).year;
}

// Each digit is a separate draw from 0 to 9, so the stream advances by count draws; a count of 0
// gives an empty text.
std::string Digits(DemoRandom& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + random.Below(10));
    }
    return text;
}

// A first digit from low..high followed by count random digits; the draws are sequenced.
std::string NumberDigits(DemoRandom& random, int low, int high, int count)
{
    std::string text = std::to_string(random.Between(low, high));
    text += Digits(random, count);
    return text;
}

// Pads with zeros on the left only; a longer value is kept whole, for example ZeroPadded(7, 2) is
// "07" and ZeroPadded(1234567, 6) is "1234567".
std::string ZeroPadded(long long value, int width)
{
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// "541 234 567": a Czech nine-digit number whose first digit says fixed line or mobile.
std::string PhoneNumber(DemoRandom& random, std::string_view firstDigits)
{
    // The first digit comes from firstDigits, which therefore must not be empty; 2, 3 and 3 more
    // digits follow, nine digits in all.
    std::string number(1, firstDigits[static_cast<std::size_t>(random.Below(firstDigits.size()))]);
    number += Digits(random, 2);
    number += ' ';
    number += Digits(random, 3);
    number += ' ';
    number += Digits(random, 3);
    return number;
}

std::string FemaleSurname(std::string_view surname)
{
    // Good enough for the surnames of the vocabulary: Novák -> Nováková, Svoboda -> Svobodová,
    // Černý -> Černá.
    std::string text(surname);
    // "ý" is two bytes in UTF-8, so the byte length of the literal is replaced rather than one
    // char; the tests run in this order, so "ý" wins over the endings below.
    if (text.ends_with("ý")) {
        text.replace(text.size() - "ý"sv.size(), "ý"sv.size(), "á");
    } else if (text.ends_with("a")) {
        text.replace(text.size() - 1, 1, "ová");
    } else if (text.ends_with("ek")) {
        text.replace(text.size() - 2, 2, "ková");
    } else if (text.ends_with("ec")) {
        text.replace(text.size() - 2, 2, "cová");
    } else {
        text += "ová";
    }
    return text;
}

// Codes of the activity list; PickCodes copies a zkrat from here into documents.
const std::array kActivities = {
    DemoCode{"VYR", "Výroba"},
    DemoCode{"OBCH", "Obchod"},
    DemoCode{"SLUZ", "Služby"},
    DemoCode{"SERV", "Servis"},
    DemoCode{"STAV", "Stavební činnost"},
    DemoCode{"DOPR", "Doprava"},
};

const std::array kCostCentres = {
    DemoCode{"CENTR", "Centrála"},
    DemoCode{"PRAHA", "Pobočka Praha"},
    DemoCode{"BRNO", "Pobočka Brno"},
    DemoCode{"OSTR", "Pobočka Ostrava"},
    DemoCode{"VYROBA", "Výrobní hala Jihlava"},
};

// MakeFirms writes the codes EXP, ODB, DOD, VIP and RIZ into a firm's adrKlice, each followed by a
// semicolon.
const std::array kAddressKeys = {
    DemoCode{"ODB", "Odběratel"},
    DemoCode{"DOD", "Dodavatel"},
    DemoCode{"VIP", "Významný zákazník"},
    DemoCode{"RIZ", "Rizikový odběratel"},
    DemoCode{"EXP", "Zahraniční partner"},
    DemoCode{"STAT", "Státní správa"},
};

// Orders(year) numbers these names in this order, so an entry's position plus one is the last two
// digits of its order code.
constexpr std::array kOrderNames = {
    "Rekonstrukce školy"sv,
    "Dodávka technologie"sv,
    "Servisní smlouva"sv,
    "Oprava střechy"sv,
    "Výstavba skladu"sv,
    "Zateplení bytového domu"sv,
    "Modernizace linky"sv,
    "Dodávka nábytku"sv,
    "Údržba zeleně"sv,
    "Elektroinstalace haly"sv,
    "Pravidelný rozvoz"sv,
    "Audit a poradenství"sv,
};

// dicPrefix starts the DIČ and decides the domain stem suffix (" sk" for SK, " eu" otherwise);
// only places with hasIco get an IČO.
struct ForeignPlace
{
    std::string_view country;
    std::string_view town;
    std::string_view postcode;
    std::string_view legalForm;
    std::string_view dicPrefix;
    bool hasIco;
};

constexpr std::array kForeignPlaces = {
    ForeignPlace{"Slovensko", "Bratislava", "811 01", "s.r.o.", "SK", true},
    ForeignPlace{"Slovensko", "Žilina", "010 01", "a.s.", "SK", true},
    ForeignPlace{"Německo", "Dresden", "01067", "GmbH", "DE", false},
    ForeignPlace{"Rakousko", "Linz", "4020", "GmbH", "ATU", false},
};

// Returns the display name and sets domainStem through the out parameter; the stem leaves out the
// legal form, so the domain is built from the name without "s.r.o." or similar.
std::string FirmName(DemoRandom& random, std::string& domainStem)
{
    const auto surname = std::string(random.Pick(DemoVocabulary::MaleSurnames()));
    const auto legal = std::string(random.Pick(DemoVocabulary::LegalForms()));
    // The index drawn by these weights picks one of the five name patterns, the last one being the
    // default case.
    switch (random.Weighted(std::array{30, 25, 20, 15, 10})) {
    case 0: {
        const auto trade = std::string(random.Pick(DemoVocabulary::Trades()));
        domainStem = trade + " " + surname;
        return trade + " " + surname + " " + legal;
    }
    case 1: {
        const auto brand = std::string(random.Pick(DemoVocabulary::Brands()));
        domainStem = brand;
        return brand + " " + legal;
    }
    case 2: {
        const auto brand = std::string(random.Pick(DemoVocabulary::Brands()));
        const auto region = std::string(random.Pick(DemoVocabulary::Regions()));
        domainStem = brand + " " + region;
        return brand + " " + region + " " + legal;
    }
    case 3:
        domainStem = surname + " a syn";
        return surname + " a syn " + legal;
    default: {
        // A sole trader: the person's name, then the trade.
        const auto first = std::string(random.Pick(DemoVocabulary::MaleFirstNames()));
        const auto trade = std::string(random.Pick(DemoVocabulary::Trades()));
        domainStem = trade + " " + surname;
        return first + " " + surname + " - " + trade;
    }
    }
}

// House number from 1 to 2500; in 40 % of addresses a second number from 1 to 60 follows after a
// slash.
std::string StreetAddress(DemoRandom& random)
{
    std::string street(random.Pick(DemoVocabulary::Streets()));
    street += " " + std::to_string(random.Between(1, 2500));
    if (random.Percent(40)) {
        street += "/" + std::to_string(random.Between(1, 60));
    }
    return street;
}

// Adds zero to three persons numbered from 1 in cisloZazn; the domain is the firm's, so personal
// e-mails share it.
void AddContactPersons(DemoRandom& random, DemoFirm& firm, std::string_view domain)
{
    // The drawn index is the count itself: 0 persons with weight 15, 1 with 35, 2 with 30, 3 with
    // 20.
    const int count = static_cast<int>(random.Weighted(std::array{15, 35, 30, 20}));
    const auto functions = DemoVocabulary::Functions();
    for (int i = 1; i <= count; ++i) {
        DemoPerson person;
        person.cisloZazn = i;
        // The first person is the managing director; the others do the paperwork.
        person.funkce =
            std::string(i == 1 ? functions[0] : functions[1 + random.Below(functions.size() - 1)]);
        const std::string first(random.Pick(DemoVocabulary::MaleFirstNames()));
        const std::string surname(random.Pick(DemoVocabulary::MaleSurnames()));
        // The first person never gets the female form; for the others the female e-mail uses the
        // first letter of the given name and the female surname, e.g. "j.novakova@…" if DemoSlug
        // drops the accents.
        const bool female = i > 1 && random.Percent(60);
        if (!random.Percent(12)) {
            person.email = female ? DemoSlug(first).substr(0, 1) + "." + DemoSlug(FemaleSurname(surname))
                                  : DemoSlug(first) + "." + DemoSlug(surname);
            person.email += "@" + std::string(domain);
        }
        person.mail = random.Percent(70);
        firm.persons.push_back(std::move(person));
    }
    if (count > 0 && random.Percent(85)) {
        // hlavKOsoba refers to cisloZazn 1, the director, and is set only when at least one person
        // exists.
        firm.hlavKOsoba = 1;
    }
}

// Amounts in hundredths: mostly tens of thousands of crowns, a few large ones.
std::int64_t InvoiceAmount(DemoRandom& random)
{
    // A range is chosen by weight, then whole crowns inside it; 40 % get 1 to 99 hundredths. For
    // example 12345 crowns becomes 1234500, or 1234567 with 67 hundredths.
    static constexpr std::array<std::pair<int, int>, 4> kRanges = {
        {{300, 5000}, {5000, 50000}, {50000, 300000}, {300000, 2000000}}};
    const auto& range = kRanges[random.Weighted(std::array{30, 42, 23, 5})];
    const std::int64_t crowns = random.Between(range.first, range.second);
    const std::int64_t hundredths = random.Percent(60) ? 0 : random.Between(1, 99);
    return crowns * 100 + hundredths;
}

int DaysLate(DemoRandom& random)
{
    // Days past the due date for a late payment, from 1 to 240, mostly under a month.
    static constexpr std::array<std::pair<int, int>, 4> kRanges = {{{1, 7}, {8, 30}, {31, 90}, {91, 240}}};
    const auto& range = kRanges[random.Weighted(std::array{35, 35, 22, 8})];
    return random.Between(range.first, range.second);
}

char PaymentBook(DemoRandom& random)
{
    // The letter is also the book key in DemoLedger, so each of the three books is numbered on its
    // own.
    static constexpr std::array kBooks = {'B', 'P', 'I'};
    return kBooks[random.Weighted(std::array{80, 14, 6})];
}

std::string_view DocumentPrefix(DemoSource source)
{
    // Indexed by the DemoSource value, so these prefixes must stay in the order of the DemoSource
    // values 0 to 3.
    static constexpr std::array kPrefixes = {"FV"sv, "FP"sv, "OP"sv, "OZ"sv};
    return kPrefixes[static_cast<std::size_t>(source)];
}

bool IsReceivable(DemoSource source)
{
    // Receivables decide the sign of credit notes, whether reminders are made and which fate
    // weights DrawFate uses.
    return source == DemoSource::IssuedInvoices || source == DemoSource::OtherReceivables;
}

bool IsInvoice(DemoSource source)
{
    return source == DemoSource::IssuedInvoices || source == DemoSource::ReceivedInvoices;
}

// The first documents of every year and table show each fate and each special case once, so that
// even a small demo holds all of them; the rest are drawn by weight.
enum class Showcase
{
    None,
    Deleted,
    Cancelled,
    OtherKind,
    NoFirm,
    Foreign,
};

Showcase ShowcaseAt(int index)
{
    // index is zero-based. The first kDemoFateCount documents get a fixed fate in Make. The next
    // six become Deleted, Cancelled, OtherKind, NoFirm and twice Foreign; every other index,
    // including a negative difference, gets None.
    switch (index - kDemoFateCount) {
    case 0:
        return Showcase::Deleted;
    case 1:
        return Showcase::Cancelled;
    case 2:
        return Showcase::OtherKind;
    case 3:
        return Showcase::NoFirm;
    case 4:
    case 5:
        return Showcase::Foreign;
    default:
        return Showcase::None;
    }
}

DemoFate DrawFate(DemoRandom& random, DemoSource source, int yearsAgo)
{
    // Weights in the order of DemoFate. Old documents are mostly settled by now; the current
    // year's recent ones are still open.
    const bool currentYear = yearsAgo == 0;
    // Example: in the current year open is 12 and partial 5; two years back they are 4 and 1; from
    // three years back open stays at 3.
    const int open = std::max(12 - 4 * yearsAgo, 3);
    const int partial = std::max(5 - 2 * yearsAgo, 1);
    if (IsReceivable(source)) {
        const std::array weights = {44, 20, 3, partial, 4, open, currentYear ? 25 : 0, 3, 3, 1};
        return static_cast<DemoFate>(random.Weighted(weights));
    }
    // Liabilities take two thirds of the open weight with integer division, so 12 becomes 8 and 3
    // becomes 2.
    const std::array weights = {48, 18, 3, partial, 1, open * 2 / 3, currentYear ? 20 : 0, 5, 5, 6};
    return static_cast<DemoFate>(random.Weighted(weights));
}

// Makes the documents of one year and source. It keeps references to the content, the random
// stream and the ledger, which must outlive it.
class DocumentMaker
{
public:
    // m_yearEnd is capped at content.LastDay(), so documents of the current year are never issued
    // after that day.
    DocumentMaker(const DemoContent& content,
                  DemoRandom& random,
                  int year,
                  int today,
                  DemoSource source,
                  std::span<const DemoFirm> firms,
                  DemoLedger& ledger)
        : m_content(content)
        , m_random(random)
        , m_year(year)
        , m_today(today)
        , m_source(source)
        , m_firms(firms)
        , m_ledger(ledger)
        , m_yearStart(DaySerial(year, 1, 1))
        , m_yearEnd(std::min(DaySerial(year, 12, 31), content.LastDay()))
        , m_orders(DemoContent::Orders(year))
    {}

    // The steps run in this order because each needs the one before it: dates need the fate,
    // amounts need the partner's currency, payments need the dates and the fate PickDates may
    // change, and reminders need the paid date. Reordering them also shifts every later draw for
    // the seed.
    void Make(int cislo, DemoDocument& document)
    {
        const int index = cislo - 1;
        const Showcase showcase = ShowcaseAt(index);
        // The same object is reused for every number, so it is reset first; fields a step does not
        // set stay at their defaults.
        document = DemoDocument{};
        document.source = m_source;
        document.year = m_year;
        document.cislo = cislo;
        // For example an issued invoice number 57 of 2024 becomes "FV24000057".
        document.doklad =
            std::string(DocumentPrefix(m_source)) + ZeroPadded(m_year % 100, 2) + ZeroPadded(cislo, 6);
        // Received invoices get a random ten-digit symbol (a first digit from 1 to 9, then nine
        // more); the other tables reuse the year and number, for example "24000057".
        document.varSymbol = m_source == DemoSource::ReceivedInvoices
                                 ? NumberDigits(m_random, 1, 9, 9)
                                 : ZeroPadded(m_year % 100, 2) + ZeroPadded(cislo, 6);

        // Document 1 gets the first DemoFate, document 2 the second, and so on up to
        // kDemoFateCount; the rest are drawn with yearsAgo counted from the year of today.
        document.fate = index < kDemoFateCount ? static_cast<DemoFate>(index)
                                               : DrawFate(m_random, m_source, YearOfDay(m_today) - m_year);
        PickPartner(document, showcase);
        PickDates(document);
        PickAmounts(document, showcase);
        PickPayments(document);
        PickReminders(document);
        PickCodes(document);

        const auto descriptions = DemoVocabulary::Descriptions(static_cast<int>(m_source));
        document.popis = std::string(m_random.Pick(descriptions));
        if (document.creditNote) {
            document.popis = "Dobropis - " + document.popis;
        }
        // Only invoices can become advance invoices (druh "Z"); a credit note can be one too, and
        // then both prefixes stack in popis.
        if (IsInvoice(m_source) && (showcase == Showcase::OtherKind || m_random.Percent(2))) {
            document.druh = "Z";
            document.popis = "Zálohová faktura - " + document.popis;
        }
        document.deleted = showcase == Showcase::Deleted || m_random.Below(1000) < 8;
        // The ternary binds last, so this is (showcase or draw) ? 1 : 0; for showcase documents
        // the draw is skipped by short-circuiting.
        document.cancelled = showcase == Showcase::Cancelled || m_random.Below(1000) < 8 ? 1 : 0;
        if (m_source == DemoSource::OtherLiabilities) {
            document.prDokl = document.varSymbol;
        }
    }

private:
    void PickPartner(DemoDocument& document, Showcase showcase)
    {
        // The walk-in case has firm 0, no IČO and no currency; it is also taken when the address
        // book is empty.
        if (showcase == Showcase::NoFirm || m_firms.empty() || m_random.Below(1000) < 15) {
            // Typed on the document, not taken from the address book: a walk-in customer.
            const std::string first(m_random.Pick(DemoVocabulary::MaleFirstNames()));
            const std::string surname(m_random.Pick(DemoVocabulary::MaleSurnames()));
            const DemoTown& town = m_random.Pick(DemoVocabulary::Towns());
            document.firm = 0;
            document.name = first + " " + surname;
            document.street = StreetAddress(m_random);
            document.postcode = std::string(town.postcode);
            document.town = std::string(town.name);
            return;
        }
        const DemoFirm* firm = nullptr;
        // The Foreign showcase takes the first foreign firm in the address book. If there is none
        // (the first one is index 11, so fewer than 12 firms have none), it falls back to the
        // weighted draw below.
        if (showcase == Showcase::Foreign) {
            for (const DemoFirm& candidate : m_firms) {
                if (candidate.foreign) {
                    firm = &candidate;
                    break;
                }
            }
        }
        if (firm == nullptr) {
            // Some customers trade far more than others: the lower of two draws favours the first
            // firms of the address book.
            const auto a = m_random.Below(m_firms.size());
            // Taking the minimum makes index k come up with probability falling in k; for 200
            // firms index 0 has about 1 % and the last index about 0.0025 %.
            const auto b = m_random.Below(m_firms.size());
            firm = &m_firms[static_cast<std::size_t>(std::min(a, b))];
        }
        document.firm = firm->cislo;
        document.ico = firm->ico;
        document.name = firm->name;
        document.street = firm->street;
        document.postcode = firm->postcode;
        document.town = firm->town;
        // Foreign firms always get EUR; 2.5 % of domestic partners are invoiced in euros too.
        if (firm->foreign || m_random.Below(1000) < 25) {
            document.currency = "EUR";
        }
    }

    void PickDates(DemoDocument& document)
    {
        // 14 appears four times in ten, so a two-week term is the most common.
        static constexpr std::array kTerms = {7, 14, 14, 14, 14, 21, 30, 30, 45, 60};
        const int term = kTerms[static_cast<std::size_t>(m_random.Below(kTerms.size()))];
        // Paying in the next year needs a next year in the demo; in the last year the fate becomes
        // PaidLate.
        if (document.fate == DemoFate::PaidNextYear) {
            if (m_year < m_content.LastYear()) {
                document.issued = m_random.Between(DaySerial(m_year, 12, 1), DaySerial(m_year, 12, 24));
            } else {
                document.fate = DemoFate::PaidLate;
            }
        }
        // Not yet due is possible only when the year ends today, that is in the last year with
        // today as the last day. Issuing at most 10 days back with a term of at least 14 days
        // keeps the due date at least 4 days ahead.
        if (document.fate == DemoFate::UnpaidWithin) {
            if (m_yearEnd == m_today) {
                document.issued = m_random.Between(std::max(m_yearStart, m_today - 10), m_today);
            } else {
                document.fate = DemoFate::UnpaidOverdue;
            }
        }
        if (document.issued == 0) {
            document.issued = m_random.Between(m_yearStart, m_yearEnd);
        }
        // A 0 issued value means no case above set the date, so any day of the year is taken.
        document.due =
            document.issued + (document.fate == DemoFate::UnpaidWithin ? std::max(term, 14) : term);
        if (document.fate == DemoFate::UnpaidOverdue && document.due >= m_today) {
            // Too recent to be overdue; an older date keeps the fate when the year has one.
            const int latestIssue = std::min(m_yearEnd, m_today - term - 1);
            // latestIssue is chosen so that due = issued + term is at most today - 1. For example
            // on 5 January with a 30-day term no day of the year qualifies, and the fate falls
            // back to UnpaidWithin.
            if (latestIssue >= m_yearStart) {
                document.issued = m_random.Between(m_yearStart, latestIssue);
                document.due = document.issued + term;
            } else {
                document.fate = DemoFate::UnpaidWithin;
            }
        }
        // A late payment is capped at the last day, so a due date on or after it cannot be paid
        // late; the issue date is moved back, or the fate becomes PaidOnTime.
        if (document.fate == DemoFate::PaidLate && document.due >= m_content.LastDay()) {
            const int latestIssue = std::min(m_yearEnd, m_content.LastDay() - term - 1);
            if (latestIssue >= m_yearStart) {
                document.issued = m_random.Between(m_yearStart, latestIssue);
                document.due = document.issued + term;
            } else {
                document.fate = DemoFate::PaidOnTime;
            }
        }
    }

    // An issued credit note is money we owe back, stored with a negative remainder; a received
    // credit note is money the supplier owes us, stored with a positive one. Only these two
    // directions enter the reports, so the demo keeps them apart by source.
    std::int64_t CreditNoteTotal(std::int64_t invoiceTotal) const
    {
        // A quarter of the invoice total plus one crown, for example 1234567 gives 308741, negated
        // for receivables.
        const std::int64_t amount = invoiceTotal / 4 + 100;
        return IsReceivable(m_source) ? -amount : amount;
    }

    void PickAmounts(DemoDocument& document, Showcase showcase)
    {
        if (showcase == Showcase::Foreign && document.firm != 0) {
            document.currency = "EUR";
        }
        const bool foreign = !document.currency.empty();
        // Thousandths of a crown per euro, fixed per document as the host fixes it on issue.
        const std::int64_t rate = m_random.Between(24000, 25800);
        // Rounds half away from zero from thousandths back to hundredths. With a rate of 25123
        // (25.123 crowns per euro), 10000 euro cents give 251230000, then (251230000 + 500) / 1000
        // = 251230, that is 2512.30 crowns.
        const auto toHome = [rate](std::int64_t euroCents) {
            const std::int64_t scaled = euroCents * rate;
            return (scaled >= 0 ? scaled + 500 : scaled - 500) / 1000;
        };
        std::int64_t total = InvoiceAmount(m_random);
        if (foreign) {
            // Euro amounts are a 25th of a crown amount, at least 1000 cents (10 euros).
            total = std::max<std::int64_t>(total / 25, 1000);
        }
        std::int64_t remaining = 0;
        switch (document.fate) {
        case DemoFate::PaidOnTime:
        case DemoFate::PaidLate:
        case DemoFate::PaidNextYear:
            remaining = 0;
            break;
        case DemoFate::Partial:
            // The remainder is 20 to 80 % of the total, rounded down.
            remaining = total * m_random.Between(20, 80) / 100;
            break;
        case DemoFate::Underpaid:
            // Under one crown in the home currency, also when the document is in euros.
            remaining = foreign ? m_random.Between(1, 3) : m_random.Between(1, 99);
            break;
        case DemoFate::UnpaidOverdue:
        case DemoFate::UnpaidWithin:
            remaining = total;
            break;
        case DemoFate::CreditOpen:
            total = CreditNoteTotal(total);
            remaining = total;
            break;
        case DemoFate::CreditSettled:
            total = CreditNoteTotal(total);
            remaining = 0;
            break;
        case DemoFate::Overpaid:
            // A negative remainder of 1 to 500 whole units, stored in hundredths.
            remaining = -static_cast<std::int64_t>(m_random.Between(1, 500)) * 100;
            break;
        }
        document.creditNote =
            document.fate == DemoFate::CreditOpen || document.fate == DemoFate::CreditSettled;
        if (foreign) {
            document.foreignTotal = total;
            document.foreignRemaining = remaining;
            document.total = toHome(total);
            document.remaining = toHome(remaining);
        } else {
            document.total = total;
            document.remaining = remaining;
        }
    }

    // Books the payment in the year of its date and returns that date, so settle can store it as
    // paid.
    int Pay(DemoDocument& document, int date)
    {
        const int payYear = YearOfDay(date);
        DemoPayment payment;
        payment.book = PaymentBook(m_random);
        payment.year = payYear;
        payment.date = date;
        // Numbers follow the order of Book calls for each year and book, so they depend on the
        // order in which the caller runs years and sources.
        payment.cislo = m_ledger.Book(payYear, payment.book, date);
        document.payments.push_back(payment);
        // A payment falling in another year than its document is also listed for that year; poradi
        // is its one-based position in the document's payments.
        if (payYear != m_year) {
            DemoForeignPaymentLink link;
            link.source = m_source;
            link.cisloHDokl = document.cislo;
            link.documentYear = m_year;
            link.poradi = static_cast<int>(document.payments.size());
            link.payment = payment;
            m_ledger.AddForeignLink(payYear, link);
        }
        return date;
    }

    void PickPayments(DemoDocument& document)
    {
        const int lastDay = m_content.LastDay();
        // issued never lies after the year end or the last day, so this range is never empty.
        const int onTimeEnd = std::min(document.due, lastDay);
        const auto onTime = [&] { return m_random.Between(document.issued, onTimeEnd); };
        const auto late = [&] { return std::min(document.due + DaysLate(m_random), lastDay); };
        // Now and then a document is settled in two payments, the second one completing it.
        const auto settle = [&](int finalDate) {
            // The earlier payment is strictly before the final one, so the final payment always
            // completes the document and sets paid.
            if (finalDate > document.issued && m_random.Percent(10)) {
                Pay(document, m_random.Between(document.issued, finalDate - 1));
            }
            document.paid = Pay(document, finalDate);
        };
        switch (document.fate) {
        case DemoFate::PaidOnTime:
        case DemoFate::CreditSettled:
        case DemoFate::Overpaid:
            // When the due date is not before the last day, a late payment is impossible, so the
            // on-time branch is forced.
            settle(m_random.Percent(80) || document.due >= lastDay ? onTime() : late());
            break;
        case DemoFate::PaidLate:
            settle(late());
            break;
        case DemoFate::PaidNextYear: {
            const int nextYearStart = DaySerial(m_year + 1, 1, 1);
            // A day from 2 to 31 January of the next year, capped at the last day but never before
            // 1 January; on 10 January of that year, for example, the cap is 10 January.
            settle(std::min(m_random.Between(nextYearStart + 1, nextYearStart + 30),
                            std::max(lastDay, nextYearStart)));
            break;
        }
        case DemoFate::Partial: {
            // Partial and underpaid documents never set paid, so PickReminders treats them as open
            // until today.
            Pay(document, onTime());
            if (m_random.Percent(30)) {
                Pay(document, std::min(document.payments.back().date + m_random.Between(1, 20), lastDay));
            }
            break;
        }
        case DemoFate::Underpaid:
            Pay(document, m_random.Percent(50) || document.due >= lastDay ? onTime() : late());
            break;
        case DemoFate::UnpaidOverdue:
        case DemoFate::UnpaidWithin:
        case DemoFate::CreditOpen:
            break;
        }
    }

    void PickReminders(DemoDocument& document)
    {
        if (!IsReceivable(m_source) || document.creditNote) {
            return;
        }
        // Reminders go out while a document is open after its due date.
        const int openUntil = document.paid != 0 ? document.paid : m_today;
        // Reminders need more than 14 days open after the due date. For example, due on day D and
        // paid on D+40: reminder1 might be D+10, reminder2 D+22, and the last one D+34, each after
        // another 55, 50 and 40 % draw.
        if (openUntil - document.due <= 14 || !m_random.Percent(55)) {
            return;
        }
        document.reminder1 = document.due + m_random.Between(7, 14);
        if (openUntil - document.reminder1 > 14 && m_random.Percent(50)) {
            document.reminder2 = document.reminder1 + m_random.Between(10, 14);
            if (openUntil - document.reminder2 > 14 && m_random.Percent(40)) {
                document.reminderLast = document.reminder2 + m_random.Between(10, 14);
            }
        }
    }

    void PickCodes(DemoDocument& document)
    {
        // Each code list is drawn on its own: activity in 70 % of documents, cost centre in 80 %,
        // order in 30 %.
        if (m_random.Percent(70)) {
            document.activity = m_random.Pick(DemoContent::Activities()).zkrat;
        }
        if (m_random.Percent(80)) {
            document.costCentre = m_random.Pick(DemoContent::CostCentres()).zkrat;
        }
        if (m_random.Percent(30)) {
            document.order = m_random.Pick(std::span<const DemoCode>(m_orders)).zkrat;
        }
    }

    const DemoContent& m_content;
    DemoRandom& m_random;
    int m_year;
    int m_today;
    DemoSource m_source;
    std::span<const DemoFirm> m_firms;
    DemoLedger& m_ledger;
    int m_yearStart;
    int m_yearEnd;
    std::vector<DemoCode> m_orders;
};

} // namespace

int DemoLedger::Book(int year, char book, int date)
{
    // A missing key starts at 0, so the first number for each year and book is 1; entries are
    // stored in booking order, which need not follow their dates.
    const int cislo = ++m_last[{year, book}];
    m_entries[{year, book}].push_back({cislo, date});
    return cislo;
}

void DemoLedger::AddForeignLink(int year, DemoForeignPaymentLink link)
{
    m_foreignLinks[year].push_back(link);
}

std::vector<DemoBookEntry> DemoLedger::TakeEntries(int year, char book)
{
    // The entries are moved out and erased, so a second call for the same year and book returns an
    // empty list.
    auto found = m_entries.find({year, book});
    if (found == m_entries.end()) {
        return {};
    }
    std::vector<DemoBookEntry> entries = std::move(found->second);
    m_entries.erase(found);
    return entries;
}

std::vector<DemoForeignPaymentLink> DemoLedger::TakeForeignLinks(int year)
{
    // Also one-time: the links for the year are erased after they are handed out.
    auto found = m_foreignLinks.find(year);
    if (found == m_foreignLinks.end()) {
        return {};
    }
    std::vector<DemoForeignPaymentLink> links = std::move(found->second);
    m_foreignLinks.erase(found);
    return links;
}

// The last day is today or 31 December of the last year, whichever comes first, so a range of past
// years ends at its year end.
DemoContent::DemoContent(std::uint64_t seed, int firstYear, int lastYear, int today)
    : m_seed(seed)
    , m_firstYear(firstYear)
    , m_lastYear(lastYear)
    , m_today(today)
    , m_lastDay(std::min(today, DaySerial(lastYear, 12, 31)))
{}

std::span<const DemoCode> DemoContent::Activities()
{
    return kActivities;
}
std::span<const DemoCode> DemoContent::CostCentres()
{
    return kCostCentres;
}
std::span<const DemoCode> DemoContent::AddressKeys()
{
    return kAddressKeys;
}

std::vector<DemoCode> DemoContent::Orders(int year)
{
    // For 2024 the codes are "Z2401" to "Z2412".
    std::vector<DemoCode> orders;
    for (std::size_t i = 0; i < kOrderNames.size(); ++i) {
        std::string code = "Z";
        code.append(ZeroPadded(year % 100, 2)).append(ZeroPadded(static_cast<long long>(i) + 1, 2));
        orders.push_back({std::move(code), std::string(kOrderNames[i])});
    }
    return orders;
}

std::vector<DemoFirm> DemoContent::MakeFirms(int count) const
{
    // The firm stream is independent of the documents, so the address book depends only on the
    // seed, the count, the first year and today.
    DemoRandom random(m_seed, kFirmStream);
    std::vector<DemoFirm> firms;
    firms.reserve(static_cast<std::size_t>(std::max(count, 0)));
    const int firstDay = DaySerial(m_firstYear, 1, 1);
    std::vector<std::string> domains; // of each firm, for its branches
    for (int i = 0; i < count; ++i) {
        DemoFirm firm;
        firm.cislo = i + 1;
        std::string domainStem;
        // A few kinds of address-book entries recur at fixed intervals so that a small address
        // book holds each of them: private persons without IČO, foreign partners invoiced in
        // euros, and branches that share the IČO of the firm before them.
        const bool privatePerson = i % 37 == 5;
        const bool foreign = i % 41 == 11;
        // Indexes 7, 50, 93 and so on; 93 is also foreign and therefore not a branch. Index 7
        // (firm 8) becomes a branch of firm 7, which as a plain firm has an IČO.
        const bool branch =
            !foreign && i % 43 == 7 && !firms.empty() && !firms.back().ico.empty() && !firms.back().foreign;
        const DemoTown& town = random.Pick(DemoVocabulary::Towns());
        firm.street = StreetAddress(random);
        firm.town = std::string(town.name);
        firm.postcode = std::string(town.postcode);
        firm.country = "Česká republika";
        if (privatePerson) {
            const std::string first(random.Pick(DemoVocabulary::MaleFirstNames()));
            const std::string surname(random.Pick(DemoVocabulary::MaleSurnames()));
            firm.name = first;
            firm.name.append(" ").append(surname);
        } else if (foreign) {
            const ForeignPlace& place = random.Pick(std::span<const ForeignPlace>(kForeignPlaces));
            const std::string brand(random.Pick(DemoVocabulary::Brands()));
            firm.name = brand + " " + std::string(place.legalForm);
            firm.town = std::string(place.town);
            firm.postcode = std::string(place.postcode);
            firm.country = std::string(place.country);
            firm.foreign = true;
            if (place.hasIco) {
                // Only Slovak places get an IČO, seven digits starting with 3 to 5 plus the check
                // digit; the DIČ is the prefix and nine random digits.
                firm.ico = IcoWithCheckDigit(NumberDigits(random, 3, 5, 6));
            }
            firm.dic = std::string(place.dicPrefix) + Digits(random, 9);
            domainStem = brand + (place.dicPrefix == "SK" ? " sk" : " eu");
        } else if (branch) {
            const DemoFirm& parent = firms.back();
            firm.name = parent.name + " - provozovna " + firm.town;
            firm.ico = parent.ico;
            firm.dic = parent.dic;
            firm.www = parent.www;
            // domains holds full domains, so a branch takes the parent's domain unchanged, and its
            // parent's www if it had one.
            domainStem = domains.back();
        } else {
            firm.name = FirmName(random, domainStem);
            firm.ico = IcoWithCheckDigit(NumberDigits(random, 1, 9, 6));
            if (random.Percent(85)) {
                firm.dic = "CZ" + firm.ico;
            }
        }
        // Private persons have an empty stem and get "seznam.cz"; other firms get a slug of the
        // stem with ".com" if foreign and ".cz" otherwise.
        const std::string domain = branch               ? domainStem
                                   : domainStem.empty() ? "seznam.cz"
                                                        : DemoSlug(domainStem) + (foreign ? ".com" : ".cz");
        domains.push_back(domain);
        firm.skupina = random.Between(0, 3);
        // For example "TUZ00012" for domestic firm 12 and "ZAH00012" for a foreign one.
        firm.kodPartn = (firm.foreign ? "ZAH" : "TUZ") + ZeroPadded(firm.cislo, 5);
        if (random.Percent(85)) {
            firm.telPred = firm.foreign ? "+421" : "+420";
            firm.telCislo = PhoneNumber(random, "2345");
            if (random.Percent(20)) {
                firm.telKlap = std::to_string(random.Between(100, 399));
            }
        }
        if (random.Percent(60)) {
            firm.mobilPred = firm.foreign ? "+421" : "+420";
            firm.mobilCislo = PhoneNumber(random, "67");
        }
        if (!domainStem.empty() && firm.www.empty() && random.Percent(65)) {
            firm.www = "www." + domain;
        }
        if (privatePerson) {
            firm.email = DemoSlug(firm.name) + "@" + domain;
            // The slug's hyphens become dots, turning a slug like "jan-novak" into "jan.novak".
            std::replace(firm.email.begin(), firm.email.end(), '-', '.');
        } else if (!random.Percent(12)) {
            firm.email = (random.Percent(70) ? "info@" : "fakturace@") + domain;
        }
        firm.mail = random.Percent(80);
        if (!privatePerson) {
            AddContactPersons(random, firm, domain);
        }
        if (random.Percent(55)) {
            std::string keys = firm.foreign ? "EXP;" : "";
            keys += random.Percent(75) ? "ODB;" : "DOD;";
            if (random.Percent(20)) {
                keys += random.Percent(60) ? "VIP;" : "RIZ;";
            }
            firm.adrKlice = keys;
        }
        firm.datPor = random.Between(firstDay, m_today);
        // A fraction of a day between 07:00 and 18:00; 09:00 is 32400 / 86400 = 0.375.
        firm.timPor = static_cast<double>(random.Between(7 * 3600, 18 * 3600)) / 86400.0;
        firms.push_back(std::move(firm));
    }
    return firms;
}

std::vector<std::array<int, kDemoSourceCount>> DemoContent::Plan(int documents) const
{
    // Years share the documents by the days they cover; within a year the issued invoices
    // dominate, as they do in a trading firm.
    static constexpr std::array<long long, kDemoSourceCount> kSourceWeights = {50, 20, 18, 12};
    // Each weight is the source weight times the days the year covers up to the last day, at least
    // 1. A current year with 100 days weighs about 100/365 of a full year.
    std::vector<long long> weights;
    for (int year = m_firstYear; year <= m_lastYear; ++year) {
        for (long long sourceWeight : kSourceWeights) {
            const int days = std::min(DaySerial(year, 12, 31), m_lastDay) - DaySerial(year, 1, 1) + 1;
            weights.push_back(sourceWeight * std::max(days, 1));
        }
    }
    long long weightSum = 0;
    for (long long weight : weights) {
        weightSum += weight;
    }
    // Largest remainders, so the counts add up exactly.
    std::vector<long long> counts(weights.size());
    // Example: 1000 documents and weights 18250, 7300, 6570, 4380, 5000, 2000, 1800, 1200 give 996
    // whole shares. The four largest remainders (.99, .81, .71, .53) each get one more document,
    // so the counts add up to exactly 1000.
    std::vector<std::pair<long long, std::size_t>> remainders;
    long long assigned = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const long long share = weights[i] * documents;
        counts[i] = share / weightSum;
        assigned += counts[i];
        remainders.push_back({share % weightSum, i});
    }
    // A stable sort keeps year and source order among equal remainders, so the result does not
    // vary between standard libraries.
    std::stable_sort(
        remainders.begin(), remainders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; assigned < documents; ++i, ++assigned) {
        ++counts[remainders[i % remainders.size()].second];
    }
    std::vector<std::array<int, kDemoSourceCount>> plan(
        static_cast<std::size_t>(m_lastYear - m_firstYear + 1));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Weights were pushed year by year with the sources inside, so i / kDemoSourceCount is the
        // year offset and i % kDemoSourceCount the source.
        plan[i / kDemoSourceCount][i % kDemoSourceCount] = static_cast<int>(counts[i]);
    }
    return plan;
}

void DemoContent::MakeDocuments(int year,
                                DemoSource source,
                                int count,
                                std::span<const DemoFirm> firms,
                                DemoLedger& ledger,
                                const std::function<void(const DemoDocument&)>& sink) const
{
    // Each year and source has its own stream, so a table's documents do not depend on how many
    // the other tables get.
    DemoRandom random(m_seed,
                      kDocumentStream + static_cast<std::uint64_t>(year) * kDemoSourceCount +
                          static_cast<std::uint64_t>(source));
    DocumentMaker maker(*this, random, year, m_today, source, firms, ledger);
    // One object is refilled for every number, so the sink must copy whatever it keeps beyond its
    // call.
    DemoDocument document;
    for (int cislo = 1; cislo <= count; ++cislo) {
        maker.Make(cislo, document);
        sink(document);
    }
}

bool IsValidIco(std::string_view ico)
{
    // Exactly eight ASCII digits, the last matching the check digit computed from the first seven.
    if (ico.size() != 8 ||
        !std::all_of(ico.begin(), ico.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return IcoWithCheckDigit(ico.substr(0, 7)) == ico;
}

std::string IcoWithCheckDigit(std::string_view sevenDigits)
{
    int sum = 0;
    for (std::size_t i = 0; i < 7 && i < sevenDigits.size(); ++i) {
        // Weights 8 down to 2. For "1234567" the sum is 8+14+18+20+20+18+14 = 112, 112 % 11 = 2,
        // and (11 - 2) % 10 = 9 gives "12345679". A remainder of 0 gives check 1, and a remainder
        // of 1 gives 0.
        sum += (sevenDigits[i] - '0') * static_cast<int>(8 - i);
    }
    const int check = (11 - sum % 11) % 10;
    return std::string(sevenDigits) + static_cast<char>('0' + check);
}

} // namespace solvenda
