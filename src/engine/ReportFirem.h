// The firm report builder: the report of current debtors and the payment-morality report. Every
// selected accounting year's four document tables are walked once, whole, in index order; each
// document that passes the report settings and that the report kind takes becomes one row of
// ReportDocuments and is added into its firm's row of ReportFirms (counts, days, what is left to
// pay, the distinct centre, job and activity codes, and the contacts from the address book).
// The report window, the export, the reminder run and the write-back read the two datasets.
//
// Walking a table reads only the fields the rules need until a document is taken; firm rows are
// found through a hash of their keys, and their sums are kept beside the dataset and written into
// it when the walk ends, so a large agenda costs about one pass over its tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "memtable/MemTable.h"
#include "platform/Money.h"

namespace solvenda {

class ProgressSink;
class SessionContext;
class UserInterface;

// 1 is the report of debtors; every other value (0 as a rule) the payment-morality report.
enum class ReportKind : std::uint8_t
{
    PaymentMorality = 0,
    Debtors = 1,
};

// Fields of ReportFirms and ReportDocuments.
namespace reportfirms {
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kCisloFirmy = "CisloFirmy";
inline constexpr std::string_view kICO = "ICO";
inline constexpr std::string_view kNazevFirmy = "NazevFirmy";
inline constexpr std::string_view kNejDnuPoSpl = "NejDnuPoSpl";
inline constexpr std::string_view kPocetDokladu = "PocetDokladu";
inline constexpr std::string_view kPrumerDnuPoSpl = "PrumerDnuPoSpl";
inline constexpr std::string_view kPocetDnuSuma = "PocetDnuSuma";
inline constexpr std::string_view kZbyvaUhrPoSpl = "ZbyvaUhrPoSpl";
inline constexpr std::string_view kDiscardEmail = "DiscardEmail";
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kTelefon = "Telefon";
inline constexpr std::string_view kMobil = "Mobil";
inline constexpr std::string_view kInternet = "Internet";
inline constexpr std::string_view kStat = "Stat";
inline constexpr std::string_view kStrediska = "Strediska";
inline constexpr std::string_view kZakazky = "Zakazky";
inline constexpr std::string_view kCinnosti = "Cinnosti";
} // namespace reportfirms

namespace reportdocuments {
inline constexpr std::string_view kParentID = "ParentID";
inline constexpr std::string_view kDoklad = "Doklad";
inline constexpr std::string_view kVarSymbol = "VarSymbol";
inline constexpr std::string_view kVystaveno = "Vystaveno";
inline constexpr std::string_view kSplatno = "Splatno";
inline constexpr std::string_view kUhrazeno = "Uhrazeno";
inline constexpr std::string_view kCenaCelkem = "CenaCelkem";
inline constexpr std::string_view kZbyvaUhr = "ZbyvaUhr";
inline constexpr std::string_view kMena = "Mena";
inline constexpr std::string_view kNazevFirmy = "NazevFirmy";
inline constexpr std::string_view kUliceFirmy = "UliceFirmy";
inline constexpr std::string_view kPSCFirmy = "PSCFirmy";
inline constexpr std::string_view kMistoFirmy = "MistoFirmy";
inline constexpr std::string_view kDnuPoSpl = "DnuPoSpl";
inline constexpr std::string_view kCisloRoku = "CisloRoku";
inline constexpr std::string_view kDiscardDoklad = "DiscardDoklad";
inline constexpr std::string_view kIsRemark = "IsRemark";
inline constexpr std::string_view kMoneyModule = "MoneyModule";
inline constexpr std::string_view kCisloRadku = "CisloRadku";
inline constexpr std::string_view kStredisko = "Stredisko";
inline constexpr std::string_view kZakazka = "Zakazka";
inline constexpr std::string_view kCinnost = "Cinnost";
inline constexpr std::string_view kPopis = "Popis";
} // namespace reportdocuments

// The list with the code appended after a ";" unless the code is empty or already in the list
// (";" + code + ";" found in ";" + list + ";", letter case counting): "A;B" and "A" give "A;B",
// "A;B" and "a" give "A;B;a", "" and "A" give "A".
std::string AppendDistinctCode(std::string_view list, std::string_view code);

// True when both texts are empty, or when a piece of keys that is followed by ";" occurs as
// ";" + piece + ";" in ";" + list, both in upper case: "K1;K2;" and "K2;" give true, "K2" (no
// separator after it) and "K2;" give false.
bool AnyKeyInCodeList(std::string_view keys, std::string_view list);

class TReportFirem
{
public:
    // session gives the folders, the year list, the interrupt flag, CurrencySymbol and the
    // ReportSettings; ui the messages and event processing. Both must outlive the object.
    TReportFirem(SessionContext& session, UserInterface& ui);
    ~TReportFirem();
    TReportFirem(const TReportFirem&) = delete;
    TReportFirem& operator=(const TReportFirem&) = delete;

    // Builds both datasets anew for the report kind; progress receives the status texts and the
    // records read of the current table (every 100 records, with pending events processed and the
    // interrupt flag polled). 0 on success; -1 when the agenda has no year, a table could not be
    // opened or indexed, the address book could not be read (each has shown its message) or the
    // user interrupted (nothing shown).
    int Build(ReportKind kind, ProgressSink& progress);

    // Frees both datasets and makes them again, empty, with their fields; money fields display
    // as "# ### ### ##0.00".
    void CreateReportDatasets();

    ReportKind Kind() const { return m_kind; }
    MemTable& ReportFirms() { return m_firms; }
    MemTable& ReportDocuments() { return m_documents; }
    const MemTable& ReportFirms() const { return m_firms; }
    const MemTable& ReportDocuments() const { return m_documents; }

    // Sum of the home-currency remainders of every document taken, in money units; the report
    // window lowers it when the user removes a firm.
    Money TotalRemaining() const { return m_totalRemaining; }
    void SetTotalRemaining(Money value) { m_totalRemaining = value; }

private:
    class Builder;

    SessionContext& m_session;
    UserInterface& m_ui;
    ReportKind m_kind = ReportKind::PaymentMorality;
    Money m_totalRemaining;
    MemTable m_firms;
    MemTable m_documents;
};

} // namespace solvenda
