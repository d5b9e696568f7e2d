// The analysis of one firm: how it pays. Every document of the firm in the four document tables
// of every selected year enters (the analysis settings decide which), is found paid or unpaid and
// late or not, and lands in one of four groups: paid after the due date (0), unpaid after (1),
// paid within (2) and unpaid within the due date (3). The result is a table with one row per
// document, a summary of counts, reminder counts, open amounts and delays, and the evaluation a
// front end prints from it: two sentences with their colours, the average and the highest delay,
// and a rating of the share of late documents.
//
// Only the firm's own records are read: each table is entered through an index whose first field
// is the firm key (its address-book number or its IČO) and left at the first record of another
// firm, so the cost follows the firm's documents, not the size of the agenda.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memtable/MemTable.h"
#include "platform/DateSerial.h"
#include "platform/Money.h"

namespace solvenda {

class SessionContext;
class TAnalyzaNastaveni;
class UserInterface;
class DocumentRecordReader;

// The document groups, as IntFiltr holds them.
enum class DocumentGroup : int
{
    UhrPoSpl = 0,   // paid after the due date
    NeuhrPoSpl = 1, // unpaid after the due date
    UhrVeSpl = 2,   // paid within the due date
    NeuhrVeSpl = 3, // unpaid within the due date
};

// Fields of the result table.
namespace analysis {
inline constexpr std::string_view kCislo = "Cislo";
inline constexpr std::string_view kRok = "Rok";
inline constexpr std::string_view kDoklad = "Doklad";
inline constexpr std::string_view kVarSymbol = "VarSymbol";
inline constexpr std::string_view kPopis = "Popis";
inline constexpr std::string_view kNazevFirmy = "NazevFirmy";
inline constexpr std::string_view kUliceFirmy = "UliceFirmy";
inline constexpr std::string_view kPSCFirmy = "PSCFirmy";
inline constexpr std::string_view kMistoFirmy = "MistoFirmy";
inline constexpr std::string_view kVystaveno = "Vystaveno";
inline constexpr std::string_view kSplatno = "Splatno";
inline constexpr std::string_view kUhrazeno = "Uhrazeno";
inline constexpr std::string_view kDniPoSplat = "DniPoSplat";
inline constexpr std::string_view kZbyvaUhr = "ZbyvaUhr";
inline constexpr std::string_view kCelkemSDPH = "CelkemSDPH";
inline constexpr std::string_view kUpominkyTxt = "UpominkyTxt";
inline constexpr std::string_view kStavUhrPoSpl = "StavUhrPoSpl";
inline constexpr std::string_view kStavNeuhrPoSpl = "StavNeuhrPoSpl";
inline constexpr std::string_view kStavUhrVeSpl = "StavUhrVeSpl";
inline constexpr std::string_view kStavNeuhrVeSpl = "StavNeuhrVeSpl";
inline constexpr std::string_view kMena = "Mena";
inline constexpr std::string_view kStredisko = "Stredisko";
inline constexpr std::string_view kZakazka = "Zakazka";
inline constexpr std::string_view kCinnost = "Cinnost";
inline constexpr std::string_view kGrafNadpis = "GrafNadpis";
inline constexpr std::string_view kIntFiltr = "IntFiltr";
// GrafFlag1 .. GrafFlag9: the timeline bars; a set flag holds "nnnnnnn".
std::string GrafFlagName(int number);
} // namespace analysis

// The summary of a run; every value is 0 (or empty) before the first run and reset by each run.
struct AnalysisSummary
{
    int UhrPoSplUpominek = 0; // sums of the reminder levels of each group's documents
    int NeuhrPoSplUpominek = 0;
    int UhrVeSplUpominek = 0;
    int NeuhrVeSplUpominek = 0;
    int UpominekSuma = 0;
    Money NeuhrZbyvaUhr;             // home-currency remainder of all unpaid documents
    Money NeuhrPoSplZbyvaUhr;        // ... of the unpaid documents after the due date
    Money NeuhrVeSplZbyvaUhr;        // ... within the due date
    std::string MaxDniPoSplatDoklad; // Doklad of the first document with the highest delay
    Money PrumerDniPoSplat;          // average days of the late documents, two decimals
    int MaxDniPoSplat = 0;
    int UhrPoSplPocet = 0; // documents of each group
    int NeuhrPoSplPocet = 0;
    int UhrVeSplPocet = 0;
    int NeuhrVeSplPocet = 0;
    int PocetSuma = 0;
};

// A colour of the evaluation texts.
struct TextColour
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const TextColour&) const = default;
    // "#RRGGBB", upper-case hexadecimal digits.
    std::string Hex() const;
};

inline constexpr TextColour kBlack{0, 0, 0};
inline constexpr TextColour kGreen{0, 128, 0};
inline constexpr TextColour kRed{255, 0, 0};
inline constexpr TextColour kNavy{0, 0, 128};

struct EvaluationSentence
{
    std::string text;
    TextColour colour;
};

// The share of late documents and how the window shows it.
struct AnalysisRating
{
    int PodilPoSplatnosti = 0; // late documents x 100, divided by PocetSuma, truncated
    std::string text;          // "TOP firma" or e.g. "20% dokladů po splatnosti"
    int picture = 0;           // 0 worst to 4 best
};

// The texts a front end places under the result.
struct AnalysisEvaluation
{
    EvaluationSentence firstSentence;
    EvaluationSentence secondSentence;
    // Only when MaxDniPoSplat > 0: "Průměrný počet dnů po splatnosti je 3,67." with the program's
    // decimal separator, and "Nejvyšší počet dnů po splatnosti (40) byl zaznamenán u dokladu"
    // followed, as a separate text, by the document number.
    std::optional<std::string> averageText;
    std::optional<std::string> highestDelayText;
    std::string highestDelayDoklad;
    std::string remainderHeading;         // "Zbývá uhradit v " + CurrencySymbol
    std::optional<AnalysisRating> rating; // only when PocetSuma > 0
};

// The evaluation of a summary; currencySymbol is the home currency's.
AnalysisEvaluation EvaluateSummary(const AnalysisSummary& summary, std::string_view currencySymbol);
// The rating of a share: 0 "TOP firma" (4), 1-25 (3), 26-50 (2), 51-75 (1), more (0).
AnalysisRating RatingOf(int lateCount, int pocetSuma);

// A year folder a run reads: its display name and number, from the year list.
struct YearToRead
{
    std::string name;   // YearName
    std::string number; // YearNumber
};

// The years a run reads, in the order of the session's year list, which is loaded again first
// (the selection itself is not stored there, so two runs never share it). -1 when the agenda has
// no year or when a year's fiscal dates are needed and its ROK.INI / ROK.DAT cannot be read (the
// error box has been shown), else 0. Without fromActive every year is read. With fromActive
// alone, a year whose fiscal year ended before fromDate is left out. With both, a year is read
// when any calendar year its fiscal year touches lies in the calendar years of fromDate to toDate.
int SelectYearsToRead(SessionContext& session,
                      UserInterface& ui,
                      bool fromActive,
                      bool toActive,
                      DateSerial fromDate,
                      DateSerial toDate,
                      std::vector<YearToRead>& years);
// The same, with the date filter of the analysis or report settings.
int SelectYearsToRead(SessionContext& session,
                      UserInterface& ui,
                      const TAnalyzaNastaveni& settings,
                      std::vector<YearToRead>& years);

// The reminder level of a document (0-3: the first, second and last reminder dates, each set date
// overriding the one before) and its text, "Počet upomínek: 2", empty for 0.
std::pair<int, std::string> ReminderLevel(DocumentRecordReader& document);

class TAnalyzaDokladu
{
public:
    // session gives the folders, the year list, the interrupt flag, CurrencySymbol and the
    // AnalysisSettings; ui the busy window, the messages and event processing. Both must outlive
    // the object.
    TAnalyzaDokladu(SessionContext& session, UserInterface& ui);
    ~TAnalyzaDokladu();
    TAnalyzaDokladu(const TAnalyzaDokladu&) = delete;
    TAnalyzaDokladu& operator=(const TAnalyzaDokladu&) = delete;

    // The firm from the picker's row: address-book number, IČO and trade name.
    void SetFirm(std::int64_t cislo, std::string ico, std::string name);
    std::int64_t FirmNumber() const { return m_firmNumber; }
    const std::string& FirmIco() const { return m_firmIco; }
    const std::string& FirmName() const { return m_firmName; }

    // Runs the analysis. 0 when the result is complete; -1 when the user declined the question
    // about a firm without IČO in IČO mode, when the agenda has no year, when a table could not
    // be opened or indexed (the error box has been shown) or when the user interrupted (nothing
    // shown). The result table holds the rows read so far in every case.
    int AnalyzeFirm();

    // Frees the result table and makes it again, empty, with its fields.
    void CreateResultTable();
    // Fills the timeline flags of the result table's row being appended or edited: none for
    // days <= 0, else GrafFlag1 and every further flag whose threshold (7, 14, 21, 30, 60, 90,
    // 180, 365 days) days exceeds.
    void SetGraphFlags(int days);

    MemTable& ResultTable() { return m_result; }
    const MemTable& ResultTable() const { return m_result; }
    const AnalysisSummary& Summary() const { return m_summary; }
    AnalysisEvaluation Evaluation() const;

private:
    class Run;

    SessionContext& m_session;
    UserInterface& m_ui;
    std::int64_t m_firmNumber = 0;
    std::string m_firmIco;
    std::string m_firmName;
    AnalysisSummary m_summary;
    MemTable m_result;
};

} // namespace solvenda
