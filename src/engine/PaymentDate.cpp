/*
 * Finds the date of a document's last same-year payment by following its entry in the year's
 * payments table into a bank, cash or internal book. It also keeps the books such lookups open in
 * a per-run cache. FindPaymentDate opens the caller's payments handle on first use and walks the
 * document's entries. It then picks the paying book from the entry's type and asks BookTableCache
 * for it; the cache opens each (table, year) pair once and keeps it until Close. Every lookup
 * releases its read on the payments table and the book before it returns.
 */
#include "engine/PaymentDate.h"

#include <array>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "engine/DocumentSource.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/Encoding.h"

namespace solvenda {

namespace {

// When hideBusy is set the busy window is hidden before the error box is shown.
void ShowError(UserInterface& ui, bool hideBusy, const std::string& text)
{
    if (hideBusy) {
        ui.HideBusy();
    }
    ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

// Links an entry's TypeUDokl code to the book it points into and to the field holding that book
// record's date.
struct PayingBook
{
    std::string_view typeUDokl;
    std::string_view table;
    std::string_view dateField;
};

// Only these three codes lead to a date; FindPaymentDate returns 0 for any other TypeUDokl.
constexpr std::array<PayingBook, 3> kPayingBooks = {{
    {"B", paymentbook::kBank, paymentbook::kDatPlat},
    {"P", paymentbook::kCash, paymentbook::kDatPlat},
    {"I", paymentbook::kInternal, paymentbook::kDatUcPr},
}};

} // namespace

BookTableCache::BookTableCache() = default;

BookTableCache::~BookTableCache()
{
    Close();
}

TBFTable* BookTableCache::Book(const SessionContext& session,
                               UserInterface& ui,
                               bool hideBusyOnError,
                               std::string_view tableName,
                               std::string_view yearNumber)
{
    // The key joins both names in upper case, so names differing only in letter case share one
    // cached table.
    std::string name = UpperCaseCz(tableName) + UpperCaseCz(yearNumber);
    if (const auto found = m_idByName.find(name); found != m_idByName.end()) {
        return m_books[found->second].get();
    }

    auto book = std::make_unique<TBFTable>(session.TableEngines());
    const std::string path = session.YearFolderOf(yearNumber) + std::string(tableName);
    // On either failure the new table is dropped with `book` and nothing enters the maps, which is
    // why a later call for the same pair tries again.
    if (book->Open(path) != kBfOk) {
        ShowError(ui, hideBusyOnError, OpenErrorText(path));
        return nullptr;
    }
    if (book->SetIndex(paymentbook::kIndexCislo) != kBfOk) {
        ShowError(ui, hideBusyOnError, "Nastala chyba při nastavení indexu v " + path + ".DAT");
        return nullptr;
    }
    // The ID is the index the table gets in m_books; the vector holds unique_ptrs, so pointers
    // returned earlier stay valid as books are appended, until Close.
    m_idByName.emplace(std::move(name), static_cast<int>(m_books.size()));
    m_books.push_back(std::move(book));
    return m_books.back().get();
}

void BookTableCache::Close()
{
    // Only tables still open are closed; then both containers are emptied, leaving the cache ready
    // for another run.
    for (auto& book : m_books) {
        if (book->IsOpen()) {
            book->Close();
        }
    }
    m_books.clear();
    m_idByName.clear();
}

DateSerial FindPaymentDate(std::string_view typeCode,
                           std::int64_t documentNumber,
                           bool& abortFlag,
                           TBFTable& payments,
                           std::string_view yearNumber,
                           const PaymentDateContext& context)
{
    // The handle is opened only on the first lookup of a year; the caller closes it at the year's
    // end, so the next year's first lookup opens that year's table.
    if (!payments.IsOpen()) {
        const std::string path = context.session.YearFolderOf(yearNumber) + std::string(uhrady::kTable);
        if (payments.Open(path) != kBfOk) {
            ShowError(context.ui, context.hideBusyOnError, OpenErrorText(path));
            abortFlag = true;
            return 0;
        }
        if (payments.SetIndex(uhrady::kIndexDoklad) != kBfOk) {
            payments.Close();
            ShowError(context.ui, context.hideBusyOnError, IndexErrorText(path));
            abortFlag = true;
            return 0;
        }
    }

    // A lookup keeps no read on the payments table or a book between documents: the host posts
    // payments while a report runs, and a read held until the next lookup would make it wait.
    struct ReleaseAfterLookup
    {
        TBFTable& table;
        ~ReleaseAfterLookup() { table.Release(); }
    } releasePayments{payments};

    // The index is searched on the pair (module code, document number); no match means no payment
    // entry and a result of 0.
    const std::array<HostValue, 2> keys = {HostValue(std::string(typeCode)), HostValue(documentNumber)};
    if (payments.SeekKeys(keys) != kBfFound) {
        return 0;
    }

    // The last same-year entry in Poradi order decides, whatever its date.
    bool remembered = false;
    std::string typeUDokl;
    std::int64_t cisloUDokl = 0;
    std::string uRok;
    // The walk goes forward from the first match and stops at the first entry of another document
    // or at the table's end; an entry whose number cannot be read as an integer compares unequal
    // and also stops it.
    do {
        if (payments.Value(uhrady::kTypeHDokl).AsString() != typeCode ||
            payments.Value(uhrady::kCisloHDokl).TryAsInteger() != documentNumber) {
            break;
        }
        // Each same-year entry overwrites the remembered link, so after the loop it holds the last
        // one: a bank entry followed by a cash entry leaves the cash record to decide.
        if (TrimText(payments.Value(uhrady::kHRok).AsString()).empty()) {
            remembered = true;
            typeUDokl = payments.Value(uhrady::kTypeUDokl).AsString();
            cisloUDokl = payments.Value(uhrady::kCisloUDokl).TryAsInteger().value_or(0);
            uRok = TrimText(payments.Value(uhrady::kURok).AsString());
            if (uRok.empty()) {
                uRok = yearNumber;
            }
        }
    } while (payments.Next() != kBfEnd);
    if (!remembered) {
        return 0;
    }

    const PayingBook* payingBook = nullptr;
    for (const PayingBook& candidate : kPayingBooks) {
        if (typeUDokl == candidate.typeUDokl) {
            payingBook = &candidate;
        }
    }
    if (payingBook == nullptr) {
        return 0;
    }

    // A null book means the open or index failed and the box has been shown, so the run is asked
    // to stop through abortFlag.
    TBFTable* book =
        context.books.Book(context.session, context.ui, context.hideBusyOnError, payingBook->table, uRok);
    if (book == nullptr) {
        abortFlag = true;
        return 0;
    }
    // Made only once the book is known, so the book's read is released on both returns below, as
    // releasePayments does for the payments table.
    const ReleaseAfterLookup releaseBook{*book};
    if (book->Seek(HostValue(cisloUDokl)) != kBfFound) {
        return 0;
    }
    // A date field that cannot be read as a number gives 0, the same as no payment found.
    return book->Value(payingBook->dateField).TryAsDouble().value_or(0.0);
}

} // namespace solvenda
