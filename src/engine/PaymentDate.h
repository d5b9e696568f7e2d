// The date of a document's last payment, for documents whose small unpaid remainder the settings
// ask to ignore (IgnorovatNedoplatky). The payments table UHRADY of the document's year links the
// document (module code and record number) to its payments in Poradi order; the last one of the
// same year points into the bank book BANKKNIH, the cash book POKLKNIH or the internal documents
// INTDOKL of the year named in the entry, whose record gives the date.
//
// A run (one analysis, one report build) keeps the payments table of the year it reads open from
// the first lookup to the end of that year, and every book it needed open until the run ends, in
// its BookTableCache. The cache has no fixed limit on the number of (book, year) pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DateSerial.h"

namespace solvenda {

class SessionContext;
class TBFTable;
class UserInterface;

// The books opened during one run, each (table name, year number) pair opened once and kept open
// until Close or the cache's end. Names compare ignoring letter case.
class BookTableCache
{
public:
    BookTableCache();
    ~BookTableCache();
    BookTableCache(const BookTableCache&) = delete;
    BookTableCache& operator=(const BookTableCache&) = delete;

    // The book tableName of the year folder AgendaFolder + "ROK." + yearNumber, open with the index
    // "Cislo". On first use it is opened; when that fails the error box is shown (after hiding the
    // busy window when hideBusyOnError), nothing is kept and the result is nullptr; a later call
    // tries again. The cache owns the table.
    TBFTable* Book(const SessionContext& session,
                   UserInterface& ui,
                   bool hideBusyOnError,
                   std::string_view tableName,
                   std::string_view yearNumber);

    // Closes and frees every table; the cache is empty and usable again.
    void Close();
    // Number of books open.
    int Count() const { return static_cast<int>(m_books.size()); }

private:
    std::vector<std::unique_ptr<TBFTable>> m_books;  // by ID, in the order of first use
    std::unordered_map<std::string, int> m_idByName; // upper-case table name + year number -> ID
};

// What FindPaymentDate needs besides its own arguments: where the agenda lies, where messages go,
// the run's cache, and whether the busy window is hidden before an error box (the analysis shows
// one; the report shows its progress elsewhere).
struct PaymentDateContext
{
    const SessionContext& session;
    UserInterface& ui;
    BookTableCache& books;
    bool hideBusyOnError = true;
};

// The date of the last same-year payment of the document typeCode ("FV", "FP", "KP", "KZ") with
// record number documentNumber, read from the payments table of the year folder yearNumber:
// `payments` is the caller's handle, opened here (with its index) when it is not open yet and
// left open for the caller to close at the end of the year. Entries whose HRok is set (they pay a
// same-numbered document of another year) are passed over; the last remaining entry in Poradi
// order decides, an empty URok meaning yearNumber. Result: the bank or cash record's DatPlat, the
// internal document's DatUcPr, or 0 when there is no such entry, the entry names another kind of
// record or the record does not exist. When UHRADY or the book cannot be opened or indexed, the
// error box has been shown, abortFlag is set and the result is 0.
DateSerial FindPaymentDate(std::string_view typeCode,
                           std::int64_t documentNumber,
                           bool& abortFlag,
                           TBFTable& payments,
                           std::string_view yearNumber,
                           const PaymentDateContext& context);

} // namespace solvenda
