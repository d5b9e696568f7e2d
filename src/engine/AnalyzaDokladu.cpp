/*
 * Analyses the documents of one firm. AnalyzeFirm picks the fiscal years to read, and Run walks
 * every document source of each year through DocumentWalk, limited to the firm by IČO or by firm
 * number. AddRow appends one row per document to the in-memory table m_result and adds to the
 * counts, reminder levels, delays and remaining amounts in m_summary. After the walk, AnalyzeFirm
 * derives the average delay and the totals, and EvaluateSummary turns the summary into sentences,
 * colours and a rating. SetFirm must come before AnalyzeFirm, and each run rebuilds the result
 * table.
 */
#include "engine/AnalyzaDokladu.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/OperationBoundary.h"
#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "engine/DocumentSource.h"
#include "engine/DocumentWalk.h"
#include "engine/PaymentDate.h"
#include "host/TBFTable.h"
#include "platform/Encoding.h"
#include "platform/Helpers.h"
#include "platform/Locale.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

namespace analysis {
// Gives the column names "GrafFlag1" to "GrafFlag9" that CreateResultTable adds and SetGraphFlags
// fills.
std::string GrafFlagName(int number)
{
    return "GrafFlag" + std::to_string(number);
}
} // namespace analysis

namespace {

// The delay (days) each timeline flag after the first needs to exceed.
constexpr std::array<int, 8> kGraphThresholds = {7, 14, 21, 30, 60, 90, 180, 365};

// The same bar text is written into every timeline column that a delay reaches.
constexpr std::string_view kGraphBar = "nnnnnnn";
constexpr std::string_view kPaidTimeline = "<<< časová osa uhrazení po splatnosti ";
constexpr std::string_view kDebtTimeline = "<<< časová osa dluhu ";

struct GroupTexts
{
    std::string_view stavField;
    std::string_view stavText;
};

// AddRow indexes this array by the numeric value of DocumentGroup, so the order here has to follow
// that enum. CreateResultTable adds the state columns in this same order.
constexpr std::array<GroupTexts, 4> kGroupTexts = {{
    {analysis::kStavUhrPoSpl, "uhrazeno po splatnosti"},
    {analysis::kStavNeuhrPoSpl, "dosud neuhrazeno po splatnosti"},
    {analysis::kStavUhrVeSpl, "uhrazeno ve splatnosti"},
    {analysis::kStavNeuhrVeSpl, "dosud neuhrazeno ve splatnosti"},
}};

// Hides the busy window however the run ends.
class BusyWindow
{
public:
    // Shows nothing by itself; AnalyzeFirm calls ShowBusy right after building it, and the
    // destructor hides the window on every return or exception.
    explicit BusyWindow(UserInterface& ui)
        : m_ui(ui)
    {}
    ~BusyWindow() { m_ui.HideBusy(); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    UserInterface& m_ui;
};

} // namespace

std::string TextColour::Hex() const
{
    char text[8];
    // Each component becomes two upper-case hex digits: red 255, green 0 and blue 128 give
    // "#FF0080". The buffer holds '#', six digits and the terminator.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", red, green, blue);
    return text;
}

AnalysisRating RatingOf(int lateCount, int pocetSuma)
{
    AnalysisRating rating;
    // In integers: 7 late of 14 is 50, where 7 / (14 / 100) in floating point gives 49.
    rating.PodilPoSplatnosti =
        pocetSuma > 0 ? static_cast<int>(std::int64_t{lateCount} * 100 / std::int64_t{pocetSuma}) : 0;
    const int share = rating.PodilPoSplatnosti;
    if (share <= 0) {
        rating.text = "TOP firma";
        rating.picture = 4;
        return rating;
    }
    rating.text = std::to_string(share) + "% dokladů po splatnosti";
    // Bands of the share: 1 to 25 gives picture 3, 26 to 50 gives 2, 51 to 75 gives 1, and above
    // 75 gives 0. For example, 3 late out of 10 gives 30, the text "30% dokladů po splatnosti" and
    // picture 2.
    rating.picture = share <= 25 ? 3 : share <= 50 ? 2 : share <= 75 ? 1 : 0;
    return rating;
}

// The first sentence comes from the paid documents and the second from the unpaid ones; the comma
// ending the first joins them into one sentence. The delay texts are filled only when some delay
// is above zero. The rating is computed only when there are documents and otherwise keeps its
// default.
AnalysisEvaluation EvaluateSummary(const AnalysisSummary& summary, std::string_view currencySymbol)
{
    AnalysisEvaluation evaluation;
    if (summary.UhrPoSplPocet > 0) {
        evaluation.firstSentence = {"Firma hradila některé doklady po splatnosti,", kRed};
    } else if (summary.UhrVeSplPocet >= 1) {
        evaluation.firstSentence = {"Tato firma v minulosti hradila všechny doklady ve splatnosti,", kGreen};
    } else {
        evaluation.firstSentence = {"U této firmy nejsou dosud evidovány žádné uhrazené pohledávky,", kBlack};
    }
    if (summary.NeuhrPoSplPocet > 0) {
        evaluation.secondSentence = {"jsou evidovány dosud neuhrazené doklady po splatnosti.", kRed};
    } else if (summary.NeuhrVeSplPocet >= 1) {
        evaluation.secondSentence = {"jsou evidovány neuhrazené doklady ve splatnosti.", kNavy};
    } else {
        evaluation.secondSentence = {"nejsou evidovány žádné neuhrazené pohledávky.", kBlack};
    }
    if (summary.MaxDniPoSplat > 0) {
        evaluation.averageText = "Průměrný počet dnů po splatnosti je " +
                                 FormatPlainNumber(summary.PrumerDniPoSplat.ToDouble()) + ".";
        evaluation.highestDelayText = "Nejvyšší počet dnů po splatnosti (" +
                                      std::to_string(summary.MaxDniPoSplat) + ") byl zaznamenán u dokladu";
        evaluation.highestDelayDoklad = summary.MaxDniPoSplatDoklad;
    }
    evaluation.remainderHeading = "Zbývá uhradit v " + std::string(currencySymbol);
    if (summary.PocetSuma > 0) {
        // Paid-late and still-unpaid-late documents both count as late for the rating.
        evaluation.rating = RatingOf(summary.UhrPoSplPocet + summary.NeuhrPoSplPocet, summary.PocetSuma);
    }
    return evaluation;
}

// Returns 0 with the chosen years, or -1 with an empty list. Without fromActive every listed year
// is read, whatever toActive says. With fromActive alone, a year is skipped when it ends before
// fromDate. With both flags, a year is kept when its calendar years overlap the wanted ones: a
// year from 1 July 2023 to 30 June 2024 is kept for the range September 2024 to March 2025,
// because both sides reduce to 2024.
int SelectYearsToRead(SessionContext& session,
                      UserInterface& ui,
                      bool fromActive,
                      bool toActive,
                      DateSerial fromDate,
                      DateSerial toDate,
                      std::vector<YearToRead>& years)
{
    years.clear();
    if (session.LoadYearList(session.AgendaFolder(), ui) != 0) {
        return -1;
    }
    const MemTable& list = session.mtYear();
    const int nameField = list.FieldIndex(kYearName);
    const int numberField = list.FieldIndex(kYearNumber);
    const int wantedFirst = DecodeDate(fromDate).year;
    const int wantedLast = DecodeDate(toDate).year;
    for (int row = 0; row < list.RecordCount(); ++row) {
        YearToRead year{list.StringAt(row, nameField), list.StringAt(row, numberField)};
        if (fromActive) {
            // A year whose dates cannot be read is neither read nor silently left out.
            std::string error;
            const std::optional<FiscalYear> fiscal =
                ReadFiscalYearChecked(session.YearFolderOf(year.number), error);
            if (!fiscal) {
                ui.HideBusy();
                ui.ShowMessage("Nelze načíst údaje účetního roku " + year.name + " (ROK." + year.number +
                                   "): " + error,
                               MessageIcon::Error,
                               MessageButtons::Ok);
                // Clears the list so that the caller never sees a partial selection next to the
                // -1.
                years.clear();
                return -1;
            }
            bool skip = false;
            if (!toActive) {
                skip = fiscal->end < fromDate;
            } else {
                const int first = std::max(DecodeDate(fiscal->start).year, wantedFirst);
                const int last = std::min(DecodeDate(fiscal->end).year, wantedLast);
                skip = first > last;
            }
            if (skip) {
                continue;
            }
        }
        years.push_back(std::move(year));
    }
    return 0;
}

// Takes the from and to flags and dates from the analysis settings.
int SelectYearsToRead(SessionContext& session,
                      UserInterface& ui,
                      const TAnalyzaNastaveni& settings,
                      std::vector<YearToRead>& years)
{
    return SelectYearsToRead(session,
                             ui,
                             settings.NacitatDokladyOd(),
                             settings.NacitatDokladyDo(),
                             settings.NacitatDokladyOdDatum(),
                             settings.NacitatDokladyDoDatum(),
                             years);
}

// The highest reminder that is set wins: a last reminder alone gives level 3 even when the first
// two are 0. Level 0 gives an empty text, and level 2 gives "Počet upomínek: 2".
std::pair<int, std::string> ReminderLevel(DocumentRecordReader& document)
{
    int level = 0;
    if (document.Reminder1() != 0) {
        level = 1;
    }
    if (document.Reminder2() != 0) {
        level = 2;
    }
    if (document.ReminderLast() != 0) {
        level = 3;
    }
    return {level, level > 0 ? "Počet upomínek: " + std::to_string(level) : std::string()};
}

// One run of AnalyzeFirm: its table handles, the book cache and the year being read.
class TAnalyzaDokladu::Run final : public DocumentRunHooks
{
public:
    // Both tables use the session's table engines. m_today is fixed once per run, so every
    // document is measured against the same day.
    Run(TAnalyzaDokladu& owner, const TAnalyzaNastaveni& settings)
        : m_owner(owner)
        , m_settings(settings)
        , m_documents(owner.m_session.TableEngines())
        , m_payments(owner.m_session.TableEngines())
    {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // -1 when the run failed or was interrupted.
    int ReadAllYears(const std::vector<YearToRead>& years);

    // DocumentWalk calls this hook to find a payment date. It passes on the payments table, which
    // is reused across sources and closed at the end of each year, together with the number of the
    // year being read.
    DateSerial FindPaymentDate(std::string_view typeCode, std::int64_t cislo, bool& failed) override
    {
        return solvenda::FindPaymentDate(typeCode,
                                         cislo,
                                         failed,
                                         m_payments,
                                         m_yearNumber,
                                         {m_owner.m_session, m_owner.m_ui, m_books, true});
    }

private:
    enum class Status
    {
        Done,
        Failed,
        Interrupted
    };

    Status ReadSource(const DocumentSource& source, const std::string& yearName);
    void AddRow(DocumentRecordReader& document, const DocumentOutcome& outcome);
    // Hides the busy window before the error box; DocumentWalk gets this function as its failure
    // reporter.
    void Fail(const std::string& message)
    {
        m_owner.m_ui.HideBusy();
        m_owner.m_ui.ShowMessage(message, MessageIcon::Error, MessageButtons::Ok);
    }

    TAnalyzaDokladu& m_owner;
    const TAnalyzaNastaveni& m_settings;
    TBFTable m_documents;
    TBFTable m_payments;
    BookTableCache m_books;
    std::string m_yearNumber;
    DateSerial m_today = Clock::Today();
    // The sum of tolerated days over late documents only; AnalyzeFirm divides it by the late
    // count.
    std::int64_t m_sumOfDays = 0;

    // Lets AnalyzeFirm read m_sumOfDays after ReadAllYears.
    friend class TAnalyzaDokladu;
};

// Reads each year's sources in the order DocumentSources gives and stops at the first one that
// fails or is interrupted. The payments table is closed after every year, the failed one included,
// and the book cache once at the end. Failure and interruption both give -1.
int TAnalyzaDokladu::Run::ReadAllYears(const std::vector<YearToRead>& years)
{
    Status status = Status::Done;
    for (const YearToRead& year : years) {
        m_yearNumber = year.number;
        for (const DocumentSource& source : DocumentSources()) {
            status = ReadSource(source, year.name);
            if (status != Status::Done) {
                break;
            }
        }
        if (m_payments.IsOpen()) {
            m_payments.Close();
        }
        if (status != Status::Done) {
            break;
        }
    }
    m_books.Close();
    return status == Status::Done ? 0 : -1;
}

TAnalyzaDokladu::Run::Status TAnalyzaDokladu::Run::ReadSource(const DocumentSource& source,
                                                              const std::string& yearName)
{
    SessionContext& session = m_owner.m_session;
    UserInterface& ui = m_owner.m_ui;
    // Setting 1 searches by IČO and any other value by firm number. The key, the index and the
    // range test all follow this one choice.
    const bool byIco = m_settings.AdresyHledatDle() == 1;
    ui.ShowBusy("Analyzuji doklady " + yearName + ", prosím čekejte... ", true);

    const HostValue key = byIco ? HostValue(m_owner.m_firmIco) : HostValue(m_owner.m_firmNumber);
    DocumentWalkOptions options;
    options.index = byIco ? source.def->indexIco : source.def->indexFirmKey;
    // The walk keeps a pointer to key, which lives until walk.Run returns in this same function.
    options.key = &key;
    options.inRange = [this, byIco](DocumentRecordReader& document) {
        return byIco ? document.Ico() == m_owner.m_firmIco : document.FirmKey() == m_owner.m_firmNumber;
    };
    DocumentWalk walk(
        m_settings, m_today, *this, session, ui, [this](const std::string& text) { Fail(text); });
    const WalkStatus status =
        walk.Run(m_documents,
                 session.YearFolderOf(m_yearNumber) + std::string(source.def->table),
                 source,
                 options,
                 [this](DocumentRecordReader& document, const DocumentOutcome& outcome) {
                     // Returning true lets the walk go on to the next document.
                     AddRow(document, outcome);
                     return true;
                 });
    return status == WalkStatus::Done     ? Status::Done
           : status == WalkStatus::Failed ? Status::Failed
                                          : Status::Interrupted;
}

// Fills one row and adds the document to the summary. The tolerated delay (days) decides the
// group, the maximum and the sum of days, while the raw delay goes into the DniPoSplat column and
// the timeline flags. Rows store outcome.remainingDoc, and the summary sums outcome.remainingHome.
void TAnalyzaDokladu::Run::AddRow(DocumentRecordReader& document, const DocumentOutcome& outcome)
{
    using namespace analysis;
    MemTable& result = m_owner.m_result;
    AnalysisSummary& summary = m_owner.m_summary;
    const int rawDays = outcome.days;
    const int days = ToleratedDays(m_settings, rawDays);

    result.Append();
    result.FieldByName(kCislo).SetInteger(document.Cislo());
    result.FieldByName(kRok).SetString(m_yearNumber);
    result.FieldByName(kDoklad).SetString(document.Doklad());
    result.FieldByName(kVarSymbol).SetString(document.VarSymbol());
    result.FieldByName(kPopis).SetString(document.Popis());
    result.FieldByName(kNazevFirmy).SetString(document.PartnerName());
    result.FieldByName(kUliceFirmy).SetString(document.PartnerStreet());
    result.FieldByName(kPSCFirmy).SetString(document.PartnerPostcode());
    result.FieldByName(kMistoFirmy).SetString(document.PartnerCity());
    result.FieldByName(kStredisko).SetString(document.CostCentre());
    result.FieldByName(kZakazka).SetString(document.Order());
    result.FieldByName(kCinnost).SetString(document.Activity());
    result.FieldByName(kVystaveno).SetDate(document.Issued());
    result.FieldByName(kSplatno).SetDate(document.Due());
    // A date of 0 means no payment was found, and the Uhrazeno column stays empty.
    if (outcome.paidDate != 0) {
        result.FieldByName(kUhrazeno).SetDate(outcome.paidDate);
    }
    result.FieldByName(kZbyvaUhr).SetMoney(outcome.remainingDoc);
    // A foreign-currency document shows its own currency and foreign total; any other shows the
    // session currency and the home total.
    if (outcome.foreign) {
        result.FieldByName(kMena).SetString(document.Currency());
        result.FieldByName(kCelkemSDPH).SetMoney(Money::FromDouble(document.ForeignTotal()));
    } else {
        result.FieldByName(kMena).SetString(m_owner.m_session.CurrencySymbol());
        result.FieldByName(kCelkemSDPH).SetMoney(Money::FromDouble(document.Total()));
    }
    const auto [reminderLevel, reminderText] = ReminderLevel(document);
    result.FieldByName(kUpominkyTxt).SetString(reminderText);

    if (days > summary.MaxDniPoSplat) {
        summary.MaxDniPoSplat = days;
        summary.MaxDniPoSplatDoklad = document.Doklad();
    }

    // A tolerated delay of 0 or less counts as within the due date, whether the document is paid
    // or not.
    const DocumentGroup group = outcome.paid
                                    ? (days > 0 ? DocumentGroup::UhrPoSpl : DocumentGroup::UhrVeSpl)
                                    : (days > 0 ? DocumentGroup::NeuhrPoSpl : DocumentGroup::NeuhrVeSpl);
    const int groupCode = static_cast<int>(group);
    // Only the state column of the document's own group gets text; kIntFiltr carries the group
    // code for filtering.
    result.FieldByName(kGroupTexts[groupCode].stavField).SetString(kGroupTexts[groupCode].stavText);
    result.FieldByName(kIntFiltr).SetInteger(groupCode);
    result.FieldByName(kGrafNadpis).SetString(outcome.paid ? kPaidTimeline : kDebtTimeline);
    // Only the two late groups add to m_sumOfDays, and only the unpaid groups add remaining
    // amounts.
    switch (group) {
    case DocumentGroup::UhrPoSpl:
        summary.UhrPoSplPocet += 1;
        summary.UhrPoSplUpominek += reminderLevel;
        m_sumOfDays += days;
        break;
    case DocumentGroup::NeuhrPoSpl:
        summary.NeuhrPoSplPocet += 1;
        summary.NeuhrPoSplUpominek += reminderLevel;
        m_sumOfDays += days;
        summary.NeuhrPoSplZbyvaUhr += outcome.remainingHome;
        break;
    case DocumentGroup::UhrVeSpl:
        summary.UhrVeSplPocet += 1;
        summary.UhrVeSplUpominek += reminderLevel;
        break;
    case DocumentGroup::NeuhrVeSpl:
        summary.NeuhrVeSplPocet += 1;
        summary.NeuhrVeSplUpominek += reminderLevel;
        summary.NeuhrVeSplZbyvaUhr += outcome.remainingHome;
        break;
    }

    result.FieldByName(kDniPoSplat).SetInteger(rawDays);
    // Must run before Post, because it writes the flag columns of the record being appended.
    m_owner.SetGraphFlags(rawDays);
    result.Post();
}

TAnalyzaDokladu::TAnalyzaDokladu(SessionContext& session, UserInterface& ui)
    : m_session(session)
    , m_ui(ui)
{
    // Builds the columns at once, so that m_result has its structure before any analysis runs.
    CreateResultTable();
}

TAnalyzaDokladu::~TAnalyzaDokladu() = default;

// Sets the firm that AnalyzeFirm reads: the IČO when searching by IČO, the number otherwise, and
// the name for the warning text.
void TAnalyzaDokladu::SetFirm(std::int64_t cislo, std::string ico, std::string name)
{
    m_firmNumber = cislo;
    m_firmIco = std::move(ico);
    m_firmName = std::move(name);
}

int TAnalyzaDokladu::AnalyzeFirm()
{
    const TAnalyzaNastaveni& settings = m_session.AnalysisSettings();
    // A blank IČO would match other firms without an IČO, so the user is asked first. Answering No
    // returns -1 before the summary and the table are reset, so the previous results stay.
    if (settings.AdresyHledatDle() == 1 && TrimText(m_firmIco).empty()) {
        const std::string question =
            "Je nastaveno vyhledávání dokladů podle IČO, aktuálně vybraná firma \"" + m_firmName +
            "\" je však bez uvedené kolonky IČO - do analýzy tedy nesprávně vstoupí i "
            "doklady jiných firem bez IČO. Chcete přesto pokračovat?";
        if (m_ui.ShowMessage(question, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
            return -1;
        }
    }

    BusyWindow busy(m_ui);
    m_ui.ShowBusy("Analyzuji doklady, prosím čekejte...", true);
    // Clears any earlier interrupt request before the new run starts.
    m_session.SetInterruptRequested(false);
    m_summary = AnalysisSummary{};
    CreateResultTable();

    return RunOperation(m_ui, [&] {
        std::vector<YearToRead> years;
        if (SelectYearsToRead(m_session, m_ui, settings, years) != 0) {
            return -1;
        }

        Run run(*this, settings);
        const int status = run.ReadAllYears(years);

        // The totals are derived from whatever rows were added, even when the run ended with -1.
        // With no late documents PrumerDniPoSplat keeps its reset value.
        AnalysisSummary& s = m_summary;
        const int lateCount = s.UhrPoSplPocet + s.NeuhrPoSplPocet;
        if (lateCount > 0) {
            s.PrumerDniPoSplat = Money::FromDouble(
                RoundValue(1, 2, static_cast<double>(run.m_sumOfDays) / static_cast<double>(lateCount)));
        }
        s.PocetSuma = s.UhrPoSplPocet + s.NeuhrPoSplPocet + s.UhrVeSplPocet + s.NeuhrVeSplPocet;
        s.UpominekSuma =
            s.UhrPoSplUpominek + s.NeuhrPoSplUpominek + s.UhrVeSplUpominek + s.NeuhrVeSplUpominek;
        s.NeuhrZbyvaUhr = s.NeuhrPoSplZbyvaUhr + s.NeuhrVeSplZbyvaUhr;
        return status;
    });
}

// Reset drops the previous rows and columns, so every AnalyzeFirm starts from an empty table with
// these columns in this order. Money columns get the shared display format, and the table is
// sorted descending.
void TAnalyzaDokladu::CreateResultTable()
{
    using namespace analysis;
    m_result.Reset();
    m_result.AddField(std::string(kCislo), FieldType::Integer);
    // The full year number: ROK.2025 has four characters, and later steps find the folder by it.
    m_result.AddString(std::string(kRok), 10);
    m_result.AddString(std::string(kDoklad), 10);
    m_result.AddString(std::string(kVarSymbol), 20);
    m_result.AddString(std::string(kPopis), 50);
    m_result.AddString(std::string(kNazevFirmy), 50);
    m_result.AddString(std::string(kUliceFirmy), 30);
    m_result.AddString(std::string(kPSCFirmy), 10);
    m_result.AddString(std::string(kMistoFirmy), 40);
    m_result.AddField(std::string(kVystaveno), FieldType::DateTime);
    m_result.AddField(std::string(kSplatno), FieldType::DateTime);
    m_result.AddField(std::string(kUhrazeno), FieldType::DateTime);
    m_result.AddField(std::string(kDniPoSplat), FieldType::Integer);
    m_result.AddField(std::string(kZbyvaUhr), FieldType::Money);
    m_result.AddField(std::string(kCelkemSDPH), FieldType::Money);
    m_result.AddString(std::string(kUpominkyTxt), 255);
    // One state column for each group, in the order of kGroupTexts.
    for (const GroupTexts& texts : kGroupTexts) {
        m_result.AddString(std::string(texts.stavField), 255);
    }
    m_result.AddString(std::string(kMena), 4);
    m_result.AddString(std::string(kStredisko), 10);
    m_result.AddString(std::string(kZakazka), 10);
    m_result.AddString(std::string(kCinnost), 10);
    m_result.AddString(std::string(kGrafNadpis), 50);
    // Nine flags: GrafFlag1 for any delay and GrafFlag2 to GrafFlag9 for the eight thresholds. The
    // count has to stay 1 + kGraphThresholds.size().
    for (int flag = 1; flag <= 9; ++flag) {
        m_result.AddString(GrafFlagName(flag), 10);
    }
    m_result.AddField(std::string(kIntFiltr), FieldType::Integer);

    for (int field = 0; field < m_result.FieldCount(); ++field) {
        if (m_result.FieldDef(field).type == FieldType::Money) {
            m_result.SetDisplayFormat(field, std::string(kMoneyDisplayFormat));
        }
    }
    m_result.SetSortOrder(SortOrder::Descending);
}

// For 25 days: GrafFlag1 is set, then 25 exceeds 7, 14 and 21, which sets flags 2 to 4, and the
// loop stops at 30. A delay of 0 or less sets no flag.
void TAnalyzaDokladu::SetGraphFlags(int days)
{
    if (days <= 0) {
        return;
    }
    m_result.FieldByName(analysis::GrafFlagName(1)).SetString(kGraphBar);
    for (size_t i = 0; i < kGraphThresholds.size() && days > kGraphThresholds[i]; ++i) {
        m_result.FieldByName(analysis::GrafFlagName(static_cast<int>(i) + 2)).SetString(kGraphBar);
    }
}

// Uses the session's currency symbol for the "Zbývá uhradit" heading.
AnalysisEvaluation TAnalyzaDokladu::Evaluation() const
{
    return EvaluateSummary(m_summary, m_session.CurrencySymbol());
}

} // namespace solvenda
