// What the demo agenda holds, as plain records before they become host tables: the firms of the
// address book with their contact persons, the code lists, and the documents of each year with the
// payments that settled them. DemoContent draws everything from the seed; DemoLedger numbers the
// records of the bank, cash and internal books across years, because a document of one year may be
// paid through the book of the next.
//
// Dates are whole-day serials (days since 30 December 1899); amounts are in hundredths.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

// The four document tables, in the order the host's readers walk them.
enum class DemoSource
{
    IssuedInvoices,   // VFAKTURY
    ReceivedInvoices, // PFAKTURY
    OtherReceivables, // KNIHPOHL
    OtherLiabilities, // KNIHZAV
};
inline constexpr int kDemoSourceCount = 4;

// How a document ends up; the analyses sort documents by exactly these differences.
enum class DemoFate
{
    PaidOnTime,
    PaidLate,
    PaidNextYear, // paid through the next year's book (URok set)
    Partial,      // part paid, the rest open
    Underpaid,    // paid but for less than one crown, no paid date
    UnpaidOverdue,
    UnpaidWithin, // not yet due
    CreditOpen,   // credit note with negative amounts, not settled
    CreditSettled,
    Overpaid, // negative remainder on an ordinary document
};
inline constexpr int kDemoFateCount = 10;

struct DemoPerson
{
    int cisloZazn = 0;
    std::string email;
    bool mail = false; // "posílat poštu"
    std::string funkce;
};

struct DemoFirm
{
    int cislo = 0;
    std::string ico; // empty for private persons and some foreign firms
    std::string dic;
    std::string name;
    std::string street;
    std::string town;
    std::string postcode;
    std::string country;
    bool foreign = false; // invoiced in EUR
    int skupina = 0;
    std::string kodPartn;
    std::string telPred;
    std::string telCislo;
    std::string telKlap;
    std::string mobilPred;
    std::string mobilCislo;
    std::string www;
    std::string email;
    bool mail = false;
    std::string adrKlice; // address keys, each followed by ";"
    int hlavKOsoba = 0;   // CisloZazn of the main contact person, 0 = none
    int datPor = 0;       // record stamp: day
    double timPor = 0;    // record stamp: time of day as a fraction of a day
    std::vector<DemoPerson> persons;
};

struct DemoCode
{
    std::string zkrat;
    std::string nazev;
};

// One payment of a document: the record of a book in the folder of the payment's year.
struct DemoPayment
{
    char book = 'B'; // 'B' bank book, 'P' cash book, 'I' internal document
    int cislo = 0;   // record number in that book
    int year = 0;
    int date = 0;
};

struct DemoDocument
{
    DemoSource source = DemoSource::IssuedInvoices;
    int year = 0;
    int cislo = 0;
    std::string doklad;
    std::string varSymbol;
    std::string popis;
    std::string druh = "N"; // invoices only
    int firm = 0;           // ADRESARF.Cislo, 0 = no address-book link
    std::string ico;
    std::string name;
    std::string street;
    std::string postcode;
    std::string town;
    std::string prDokl; // the partner's own document number (other liabilities)
    int issued = 0;
    int due = 0;
    int paid = 0;               // 0 = not paid in full
    std::int64_t remaining = 0; // home currency, hundredths; negative for open credit notes
    std::int64_t total = 0;
    std::string currency; // "EUR" or empty
    std::int64_t foreignRemaining = 0;
    std::int64_t foreignTotal = 0;
    bool creditNote = false;
    bool deleted = false;
    int cancelled = 0;
    std::string activity;
    std::string costCentre;
    std::string order;
    int reminder1 = 0;
    int reminder2 = 0;
    int reminderLast = 0;
    DemoFate fate = DemoFate::PaidOnTime;
    std::vector<DemoPayment> payments; // in the order of their entries (Poradi 1, 2, ...)
};

// A row of a year's UHRADY that belongs to a document of another year: the payment was booked in
// this year, the document lies in the year named by hRok.
struct DemoForeignPaymentLink
{
    DemoSource source = DemoSource::IssuedInvoices;
    int cisloHDokl = 0;
    int documentYear = 0;
    int poradi = 0;
    DemoPayment payment;
};

struct DemoBookEntry
{
    int cislo = 0;
    int date = 0;
};

class DemoLedger
{
public:
    // A new record in the book of that year; returns its record number (1, 2, ... per book and year).
    int Book(int year, char book, int date);
    void AddForeignLink(int year, DemoForeignPaymentLink link);

    // The records of one book of one year, in record-number order; the ledger forgets them.
    std::vector<DemoBookEntry> TakeEntries(int year, char book);
    std::vector<DemoForeignPaymentLink> TakeForeignLinks(int year);

private:
    std::map<std::pair<int, char>, std::vector<DemoBookEntry>> m_entries;
    std::map<std::pair<int, char>, int> m_last;
    std::map<int, std::vector<DemoForeignPaymentLink>> m_foreignLinks;
};

class DemoContent
{
public:
    // today: the current day's serial; years firstYear..lastYear, lastYear not after today's year.
    DemoContent(std::uint64_t seed, int firstYear, int lastYear, int today);

    int FirstYear() const { return m_firstYear; }
    int LastYear() const { return m_lastYear; }
    // The last day documents and payments may carry: today, or 31 December of the last year.
    int LastDay() const { return m_lastDay; }

    std::vector<DemoFirm> MakeFirms(int count) const;

    static std::span<const DemoCode> Activities();
    static std::span<const DemoCode> CostCentres();
    static std::span<const DemoCode> AddressKeys();
    static std::vector<DemoCode> Orders(int year);

    // How many documents each year and table get, [year - FirstYear()][source]; the counts add up
    // to documents.
    std::vector<std::array<int, kDemoSourceCount>> Plan(int documents) const;

    // The documents of one year and table, numbered 1..count, handed to sink one at a time (the
    // reference is valid only during the call). Payments are booked in ledger; payments booked in
    // a later year also leave a foreign link there.
    void MakeDocuments(int year,
                       DemoSource source,
                       int count,
                       std::span<const DemoFirm> firms,
                       DemoLedger& ledger,
                       const std::function<void(const DemoDocument&)>& sink) const;

private:
    std::uint64_t m_seed;
    int m_firstYear;
    int m_lastYear;
    int m_today;
    int m_lastDay;
};

// The check digit rule of the Czech IČO: true for eight digits whose last one is the check digit
// of the first seven (weights 8 to 2, modulo 11).
bool IsValidIco(std::string_view ico);
// The eight-digit IČO with the check digit appended to seven digits.
std::string IcoWithCheckDigit(std::string_view sevenDigits);

} // namespace solvenda
