/*
 * Exercises the analysis of one firm's documents across the accounting years of a test agenda,
 * along with the free functions that select years, evaluate a summary and rate a firm. A fixture
 * test adds years and documents to PaymentTestAgenda, adjusts the session's analysis settings,
 * then calls SetFirm and AnalyzeFirm through Analyze. A result of 0 means the run finished, and -1
 * means it stopped on an error, a refused question or an interruption. Results are read from the
 * result table, whose cursor Row moves before Field reads it, and from the Summary and Evaluation
 * of the last run. Messages and the busy window are checked through the agenda's scripted
 * interface.
 */
#include "engine/AnalyzaDokladu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/PaymentTestAgenda.h"
#include "platform/Files.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {
namespace {

// Marks a case whose document must not appear in the result at all.
constexpr int kNotTaken = -1;

class AnalyzaDokladuTest : public ::testing::Test
{
protected:
    // These are the session's own settings, so a change made here takes effect on the next
    // Analyze.
    TAnalyzaNastaveni& Settings() { return m_agenda.session.AnalysisSettings(); }

    // Each call sets the firm again before analysing, so one fixture can run several analyses with
    // different settings or firms.
    int Analyze(std::int64_t firm = 1, std::string ico = "", std::string name = "Odběratel s.r.o.")
    {
        m_analysis.SetFirm(firm, std::move(ico), std::move(name));
        return m_analysis.AnalyzeFirm();
    }

    // Moves the result's cursor to the document; false when it has no row.
    bool Row(std::string_view doklad) { return m_analysis.ResultTable().Locate(analysis::kDoklad, doklad); }
    MemField Field(std::string_view name) { return m_analysis.ResultTable().FieldByName(name); }

    // The doklady of the result in row order.
    std::vector<std::string> Doklady()
    {
        std::vector<std::string> doklady;
        MemTable& result = m_analysis.ResultTable();
        for (result.First(); !result.Eof(); result.Next()) {
            doklady.push_back(result.FieldByName(analysis::kDoklad).AsString());
        }
        return doklady;
    }

    PaymentTestAgenda m_agenda;
    // Declared after m_agenda because it is built from the agenda's session and interface, and
    // members are initialised in declaration order.
    TAnalyzaDokladu m_analysis{m_agenda.session, m_agenda.ui};
};

TEST_F(AnalyzaDokladuTest, SignRuleKindsAndSkippedRecordsOfTheFourSources)
{
    m_agenda.AddYear(2025);
    // Anchors the paid dates, so V-PAID comes out 10 days late and P-ZERO one day early.
    const DateSerial due = kTestToday - 30;
    // Each entry tests one rule: sign, credit, kind, deletion, storno, a missing number or date,
    // or another firm.
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "V-UNPAID", .remaining = 100},
                              {.doklad = "V-PAID", .remaining = 0, .paid = due + 10},
                              {.doklad = "V-NEG", .remaining = -200},
                              {.doklad = "V-DBR+", .remaining = 50, .credit = true},
                              {.doklad = "V-DBR-", .remaining = -200, .credit = true},
                              {.doklad = "V-DBR0", .remaining = 0, .credit = true},
                              {.doklad = "V-KIND", .remaining = 10, .druh = "Z"},
                              {.doklad = "V-DEL", .remaining = 10, .deleted = true},
                              {.doklad = "V-STORNO", .remaining = 10, .storno = 1},
                              {.doklad = "", .remaining = 10},
                              {.doklad = "V-NOISSUE", .remaining = 10, .issued = 0},
                              {.doklad = "V-NODUE", .remaining = 10, .due = 0},
                              {.doklad = "V-OTHER", .remaining = 10, .firm = 2},
                          });
    m_agenda.AddDocuments(2025,
                          kPFakturyDef,
                          {
                              {.doklad = "P-ZERO", .remaining = 0, .paid = due - 1},
                              {.doklad = "P-POS", .remaining = 500},
                              {.doklad = "P-NEG", .remaining = -80},
                              {.doklad = "P-DBR+", .remaining = 500, .credit = true},
                          });
    m_agenda.AddDocuments(
        2025,
        kKnihPohlDef,
        {{.doklad = "KP-KIND", .remaining = 10, .druh = "Z"}, {.doklad = "KP-NEG", .remaining = -5}});
    m_agenda.AddDocuments(
        2025,
        kKnihZavDef,
        {{.doklad = "KZ-POS", .remaining = 30}, {.doklad = "KZ-DBR", .remaining = 30, .credit = true}});

    ASSERT_EQ(Analyze(), 0);

    struct Case
    {
        std::string_view doklad;
        int group; // IntFiltr, or kNotTaken
        double zbyvaUhr;
        int days;
    };
    // V and KP documents are taken with a positive or zero remainder, and P and KZ documents with
    // a negative or zero one. The credit flag reverses the side, and the amount is shown without
    // its sign: V-DBR- with -200 shows 200. Kind "Z" excludes a V document but not a KP one. Group
    // 0 is paid late, 1 is unpaid past due and 2 is paid in time, as the summary counts below
    // confirm.
    const Case cases[] = {
        {"V-UNPAID", 1, 100, 30},      {"V-PAID", 0, 0, 10},
        {"V-NEG", kNotTaken, 0, 0},    {"V-DBR+", kNotTaken, 0, 0},
        {"V-DBR-", 1, 200, 30},        {"V-DBR0", 2, 0, 0},
        {"V-KIND", kNotTaken, 0, 0},   {"V-DEL", kNotTaken, 0, 0},
        {"V-STORNO", kNotTaken, 0, 0}, {"V-NOISSUE", kNotTaken, 0, 0},
        {"V-NODUE", kNotTaken, 0, 0},  {"V-OTHER", kNotTaken, 0, 0},
        {"P-ZERO", 2, 0, 0},           {"P-POS", kNotTaken, 0, 0},
        {"P-NEG", 1, 80, 30},          {"P-DBR+", 1, 500, 30},
        {"KP-KIND", 1, 10, 30},        {"KP-NEG", kNotTaken, 0, 0},
        {"KZ-POS", kNotTaken, 0, 0},   {"KZ-DBR", 1, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doklad);
        ASSERT_EQ(Row(c.doklad), c.group != kNotTaken);
        if (c.group == kNotTaken) {
            continue;
        }
        EXPECT_EQ(Field(analysis::kIntFiltr).AsInteger(), c.group);
        EXPECT_EQ(Field(analysis::kZbyvaUhr).AsMoney(), Money::FromDouble(c.zbyvaUhr));
        EXPECT_EQ(Field(analysis::kDniPoSplat).AsInteger(), c.days);
        EXPECT_EQ(Field(analysis::kMena).AsString(), "Kč");
        EXPECT_EQ(Field(analysis::kRok).AsString(), "2025");
    }
    // The document with an empty number is not put in the result.
    EXPECT_FALSE(Row(""));
    EXPECT_EQ(m_analysis.ResultTable().RecordCount(), 9);
    // Source order, then index order within a source.
    EXPECT_EQ(
        Doklady(),
        (std::vector<std::string>{
            "V-UNPAID", "V-PAID", "V-DBR-", "V-DBR0", "P-ZERO", "P-NEG", "P-DBR+", "KP-KIND", "KZ-DBR"}));

    // One document was paid late (V-PAID), six are unpaid past due and two were paid in time
    // (V-DBR0, P-ZERO). The remainder sum adds the six unpaid amounts, giving 920.
    const AnalysisSummary& s = m_analysis.Summary();
    EXPECT_EQ(s.UhrPoSplPocet, 1);
    EXPECT_EQ(s.NeuhrPoSplPocet, 6);
    EXPECT_EQ(s.UhrVeSplPocet, 2);
    EXPECT_EQ(s.NeuhrVeSplPocet, 0);
    EXPECT_EQ(s.PocetSuma, 9);
    EXPECT_EQ(s.NeuhrPoSplZbyvaUhr, Money::FromDouble(100 + 200 + 80 + 500 + 10 + 30));
    EXPECT_EQ(s.NeuhrZbyvaUhr, s.NeuhrPoSplZbyvaUhr);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
    EXPECT_FALSE(m_agenda.ui.BusyVisible());
}

TEST_F(AnalyzaDokladuTest, ForeignCurrencyShowsItsOwnAmountsAndSumsTheHomeOnes)
{
    m_agenda.AddYear(2025);
    // EUR-OPEN's crown remainder of 2500.004 enters the summary as 2500, while its row shows the
    // euro figures of 100 and 120.5.
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "EUR-OPEN",
                               .remaining = 2500.004,
                               .total = 3000,
                               .currency = "EUR",
                               .foreignRemaining = 100,
                               .foreignTotal = 120.5},
                              // Settled in euros; the host kept an exchange residue in crowns.
                              {.doklad = "EUR-RESID",
                               .remaining = 0.30,
                               .due = kTestToday - 10,
                               .paid = kTestToday - 5,
                               .currency = "EUR",
                               .foreignRemaining = 0,
                               .foreignTotal = 40},
                              {.doklad = "EUR-SOON",
                               .remaining = 1234.5,
                               .due = kTestToday + 5,
                               .currency = "EUR",
                               .foreignRemaining = 50},
                          });
    ASSERT_EQ(Analyze(), 0);

    ASSERT_TRUE(Row("EUR-OPEN"));
    EXPECT_EQ(Field(analysis::kMena).AsString(), "EUR");
    EXPECT_EQ(Field(analysis::kZbyvaUhr).AsMoney(), Money::FromDouble(100));
    EXPECT_EQ(Field(analysis::kCelkemSDPH).AsMoney(), Money::FromDouble(120.5));
    ASSERT_TRUE(Row("EUR-RESID"));
    // With no euros left the document counts as paid five days late (due - 10 to paid - 5), and
    // its crown residue neither shows in the row nor enters the summary.
    EXPECT_EQ(Field(analysis::kIntFiltr).AsInteger(), 0);
    EXPECT_EQ(Field(analysis::kZbyvaUhr).AsMoney(), Money());
    EXPECT_EQ(Field(analysis::kDniPoSplat).AsInteger(), 5);

    const AnalysisSummary& s = m_analysis.Summary();
    // Past due there is only EUR-OPEN's 2500 crowns. EUR-SOON, due in five days, fills the
    // within-due sum, so the total is 2500 + 1234.5 = 3734.5.
    EXPECT_EQ(s.NeuhrPoSplZbyvaUhr, Money::FromDouble(2500));
    EXPECT_EQ(s.NeuhrVeSplZbyvaUhr, Money::FromDouble(1234.5));
    EXPECT_EQ(s.NeuhrZbyvaUhr, Money::FromDouble(3734.5));
}

TEST_F(AnalyzaDokladuTest, SmallUnderpaymentCountsAsPaidOnTheLastPaymentDate)
{
    m_agenda.AddYear(2025);
    const DateSerial due = kTestToday - 40;
    m_agenda.AddDocuments(
        2025,
        kVFakturyDef,
        {
            {.doklad = "U-PAYMENT", .remaining = 0.30, .due = due},
            {.doklad = "U-NONE", .remaining = 0.30, .due = due},
            {.doklad = "U-LIMIT", .remaining = 1.00, .due = due},
            // In euros the test uses the crowns left, not the euros.
            {.doklad = "U-EUR", .remaining = 0.50, .due = due, .currency = "EUR", .foreignRemaining = 0.02},
        });
    // Bank record 7 and cash record 8 supply the payment dates due + 3 and due + 1.
    m_agenda.AddPayments(
        2025, {{"FV", 1, "", 1, "B", 7, ""}, {"FV", 3, "", 1, "B", 7, ""}, {"FV", 4, "", 1, "P", 8, ""}});
    m_agenda.AddBookRecords(2025, paymentbook::kBank, {{7, due + 3}});
    m_agenda.AddBookRecords(2025, paymentbook::kCash, {{8, due + 1}});
    // Remainders below 1.00 crown are ignored when a payment date is found for the document.
    Settings().SetIgnorovatNedoplatky(true);
    Settings().SetIgnorovatNedoplatkyCastka(Money::FromDouble(1.00));

    ASSERT_EQ(Analyze(), 0);
    struct Case
    {
        std::string_view doklad;
        int group;
        int days;
        DateSerial uhrazeno;
        double zbyvaUhr;
    };
    // U-PAYMENT is 0.30 with a bank payment, so it counts as paid three days late. U-NONE finds no
    // payment date and stays a debt. U-LIMIT equals the limit and stays a debt, so the comparison
    // is strict. U-EUR is judged by its 0.50 crowns and takes the cash date.
    const Case cases[] = {
        {"U-PAYMENT", 0, 3, due + 3, 0},
        {"U-NONE", 1, 40, 0, 0.30},
        {"U-LIMIT", 1, 40, 0, 1.00},
        {"U-EUR", 0, 1, due + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doklad);
        ASSERT_TRUE(Row(c.doklad));
        EXPECT_EQ(Field(analysis::kIntFiltr).AsInteger(), c.group);
        EXPECT_EQ(Field(analysis::kDniPoSplat).AsInteger(), c.days);
        EXPECT_EQ(Field(analysis::kUhrazeno).AsDate(), c.uhrazeno);
        EXPECT_EQ(Field(analysis::kUhrazeno).IsNull(), c.uhrazeno == 0);
        EXPECT_EQ(Field(analysis::kZbyvaUhr).AsMoney(), Money::FromDouble(c.zbyvaUhr));
    }
    // Only U-NONE's 0.30 and U-LIMIT's 1.00 remain, giving 1.30.
    EXPECT_EQ(m_analysis.Summary().NeuhrPoSplZbyvaUhr, Money::FromDouble(1.30));

    // Off, the underpayment is an ordinary debt and the payments table is never read.
    Settings().SetIgnorovatNedoplatky(false);
    ASSERT_EQ(Analyze(), 0);
    // All four documents then count as unpaid past due.
    EXPECT_EQ(m_analysis.Summary().NeuhrPoSplPocet, 4);
}

TEST_F(AnalyzaDokladuTest, ToleranceMovesTheGroupButKeepsTheRealDelayAndBars)
{
    m_agenda.AddYear(2025);
    const DateSerial due = kTestToday - 100;
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "LATE-3", .due = due, .paid = due + 3},
                              {.doklad = "LATE-10", .due = due, .paid = due + 10},
                              {.doklad = "OPEN-100", .remaining = 5, .due = due},
                          });
    // Late payments of up to 5 days are tolerated.
    Settings().SetPocetDniPoSplat(true);
    Settings().SetPocetDniPoSplatHodnota(5);
    ASSERT_EQ(Analyze(), 0);

    struct Case
    {
        std::string_view doklad;
        int group;
        int days;
        int flags;
        std::string_view nadpis;
    };
    // LATE-3 falls within the tolerance and moves to the in-time group, yet it keeps its 3 days
    // and one flag. LATE-10 stays late, and OPEN-100 is unpaid. The graph heading depends on
    // whether the document is paid.
    const Case cases[] = {
        {"LATE-3", 2, 3, 1, "<<< časová osa uhrazení po splatnosti "},
        {"LATE-10", 0, 10, 2, "<<< časová osa uhrazení po splatnosti "},
        {"OPEN-100", 1, 100, 7, "<<< časová osa dluhu "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doklad);
        ASSERT_TRUE(Row(c.doklad));
        EXPECT_EQ(Field(analysis::kIntFiltr).AsInteger(), c.group);
        EXPECT_EQ(Field(analysis::kDniPoSplat).AsInteger(), c.days);
        EXPECT_EQ(Field(analysis::kGrafNadpis).AsString(), c.nadpis);
        for (int flag = 1; flag <= 9; ++flag) {
            EXPECT_EQ(Field(analysis::GrafFlagName(flag)).AsString(), flag <= c.flags ? "nnnnnnn" : "")
                << flag;
        }
    }
    // The cursor is still on OPEN-100, the last case, so only its unpaid-past-due state text is
    // set.
    EXPECT_EQ(Field(analysis::kStavNeuhrPoSpl).AsString(), "dosud neuhrazeno po splatnosti");
    EXPECT_EQ(Field(analysis::kStavUhrPoSpl).AsString(), "");
    // The tolerated document leaves the average: (10 + 100) / 2.
    EXPECT_EQ(m_analysis.Summary().PrumerDniPoSplat, Money::FromDouble(55));
    // The maximum takes the real delay, unaffected by the tolerance.
    EXPECT_EQ(m_analysis.Summary().MaxDniPoSplat, 100);
}

TEST_F(AnalyzaDokladuTest, GraphFlagsAreCumulativeByThreshold)
{
    // Each pair gives days past due and the flags expected. There are none up to 0, then one more
    // flag at each threshold shown: 7 days keep one flag while 8 give two, and 365 keep eight
    // while 366 give nine.
    const std::pair<int, int> cases[] = {{-3, 0},
                                         {0, 0},
                                         {1, 1},
                                         {7, 1},
                                         {8, 2},
                                         {14, 2},
                                         {15, 3},
                                         {22, 4},
                                         {31, 5},
                                         {61, 6},
                                         {100, 7},
                                         {181, 8},
                                         {365, 8},
                                         {366, 9}};
    MemTable& result = m_analysis.ResultTable();
    for (const auto& [days, flags] : cases) {
        SCOPED_TRACE(days);
        // SetGraphFlags writes into the record being appended, so it runs between Append and Post.
        // Field then reads the posted row under the cursor.
        result.Append();
        m_analysis.SetGraphFlags(days);
        result.Post();
        for (int flag = 1; flag <= 9; ++flag) {
            EXPECT_EQ(Field(analysis::GrafFlagName(flag)).AsString(), flag <= flags ? "nnnnnnn" : "") << flag;
        }
    }
}

TEST_F(AnalyzaDokladuTest, SummaryAverageHighestDelayRemindersAndEvaluation)
{
    m_agenda.AddYear(2024);
    m_agenda.AddYear(2025);
    // All four documents share one due date in 2024, though the B documents sit in the 2025 year
    // folder.
    const DateSerial due = Day(2024, 12, 1);
    m_agenda.AddDocuments(
        2024, kVFakturyDef, {{.doklad = "A-4", .due = due, .paid = due + 4, .reminderLast = due + 2}});
    m_agenda.AddDocuments(
        2025,
        kVFakturyDef,
        {
            {.doklad = "B-3", .due = due, .paid = due + 3, .reminder1 = due + 1, .reminder2 = due + 2},
            {.doklad = "B-4", .due = due, .paid = due + 4, .reminder1 = due + 1},
            {.doklad = "B-0", .due = due, .paid = due},
        });
    ASSERT_EQ(Analyze(), 0);

    // A-4 has only a last-reminder date yet reports three reminders, while B-3 with two reminder
    // dates reports two.
    ASSERT_TRUE(Row("A-4"));
    EXPECT_EQ(Field(analysis::kRok).AsString(), "2024");
    EXPECT_EQ(Field(analysis::kUpominkyTxt).AsString(), "Počet upomínek: 3");
    ASSERT_TRUE(Row("B-3"));
    EXPECT_EQ(Field(analysis::kUpominkyTxt).AsString(), "Počet upomínek: 2");
    ASSERT_TRUE(Row("B-0"));
    EXPECT_EQ(Field(analysis::kUpominkyTxt).AsString(), "");

    const AnalysisSummary& s = m_analysis.Summary();
    // The three late documents average (4 + 3 + 4) / 3 = 3.67. B-0, paid on its due date, is not
    // late and stays out of the average.
    EXPECT_EQ(s.PrumerDniPoSplat, Money::FromDouble(3.67));
    EXPECT_EQ(s.MaxDniPoSplat, 4);
    EXPECT_EQ(s.MaxDniPoSplatDoklad, "A-4"); // the first of the two read
    // Reminders on late documents add up to 3 + 2 + 1 = 6.
    EXPECT_EQ(s.UhrPoSplUpominek, 6);
    EXPECT_EQ(s.UpominekSuma, 6);

    const AnalysisEvaluation e = m_analysis.Evaluation();
    EXPECT_EQ(e.firstSentence.text, "Firma hradila některé doklady po splatnosti,");
    EXPECT_EQ(e.firstSentence.colour.Hex(), "#FF0000");
    EXPECT_EQ(e.secondSentence.text, "nejsou evidovány žádné neuhrazené pohledávky.");
    EXPECT_EQ(e.secondSentence.colour.Hex(), "#000000");
    EXPECT_EQ(e.averageText, "Průměrný počet dnů po splatnosti je 3,67.");
    EXPECT_EQ(e.highestDelayText, "Nejvyšší počet dnů po splatnosti (4) byl zaznamenán u dokladu");
    EXPECT_EQ(e.highestDelayDoklad, "A-4");
    EXPECT_EQ(e.remainderHeading, "Zbývá uhradit v Kč");
    ASSERT_TRUE(e.rating.has_value());
    // Three late documents out of four give 75% and picture 1.
    EXPECT_EQ(e.rating->PodilPoSplatnosti, 75);
    EXPECT_EQ(e.rating->text, "75% dokladů po splatnosti");
    EXPECT_EQ(e.rating->picture, 1);
}

TEST_F(AnalyzaDokladuTest, FirmWithoutDocumentsHasNoAverageAndNoRating)
{
    m_agenda.AddYear(2025);
    // With no documents the average, the highest delay and the rating are absent rather than zero.
    ASSERT_EQ(Analyze(), 0);
    EXPECT_EQ(m_analysis.ResultTable().RecordCount(), 0);
    EXPECT_EQ(m_analysis.Summary().PocetSuma, 0);
    const AnalysisEvaluation e = m_analysis.Evaluation();
    EXPECT_EQ(e.firstSentence.text, "U této firmy nejsou dosud evidovány žádné uhrazené pohledávky,");
    EXPECT_EQ(e.secondSentence.text, "nejsou evidovány žádné neuhrazené pohledávky.");
    EXPECT_FALSE(e.averageText.has_value());
    EXPECT_FALSE(e.highestDelayText.has_value());
    EXPECT_FALSE(e.rating.has_value());
}

TEST(AnalysisEvaluationTest, SentencesAndRatings)
{
    struct SentenceCase
    {
        int uhrPoSpl, uhrVeSpl, neuhrPoSpl, neuhrVeSpl;
        std::string_view first;
        std::string_view firstColour;
        std::string_view second;
        std::string_view secondColour;
    };
    const SentenceCase sentences[] = {
        {0,
         2,
         0,
         1,
         "Tato firma v minulosti hradila všechny doklady ve splatnosti,",
         "#008000",
         "jsou evidovány neuhrazené doklady ve splatnosti.",
         "#000080"},
        {1,
         0,
         1,
         1,
         "Firma hradila některé doklady po splatnosti,",
         "#FF0000",
         "jsou evidovány dosud neuhrazené doklady po splatnosti.",
         "#FF0000"},
    };
    for (const SentenceCase& c : sentences) {
        SCOPED_TRACE(c.first);
        AnalysisSummary s;
        s.UhrPoSplPocet = c.uhrPoSpl;
        s.UhrVeSplPocet = c.uhrVeSpl;
        s.NeuhrPoSplPocet = c.neuhrPoSpl;
        s.NeuhrVeSplPocet = c.neuhrVeSpl;
        // EvaluateSummary is driven here only by the four counts. Any document paid late or left
        // unpaid past due turns its sentence red.
        const AnalysisEvaluation e = EvaluateSummary(s, "Kč");
        EXPECT_EQ(e.firstSentence.text, c.first);
        EXPECT_EQ(e.firstSentence.colour.Hex(), c.firstColour);
        EXPECT_EQ(e.secondSentence.text, c.second);
        EXPECT_EQ(e.secondSentence.colour.Hex(), c.secondColour);
    }

    struct RatingCase
    {
        int late, total, share;
        std::string_view text;
        int picture;
    };
    // Zero late documents give "TOP firma" and picture 4. From 1 to 25% the picture is 3, from 33
    // to 50% it is 2, at 51% it is 1, and from 80 to 100% it is 0. The share is rounded, so 1 of 3
    // gives 33.
    const RatingCase ratings[] = {
        {1, 3, 33, "33% dokladů po splatnosti", 2},
        {0, 5, 0, "TOP firma", 4},
        {7, 14, 50, "50% dokladů po splatnosti", 2},
        {1, 4, 25, "25% dokladů po splatnosti", 3},
        {1, 100, 1, "1% dokladů po splatnosti", 3},
        {51, 100, 51, "51% dokladů po splatnosti", 1},
        {4, 5, 80, "80% dokladů po splatnosti", 0},
        {3, 3, 100, "100% dokladů po splatnosti", 0},
    };
    for (const RatingCase& c : ratings) {
        SCOPED_TRACE(std::to_string(c.late) + " of " + std::to_string(c.total));
        const AnalysisRating r = RatingOf(c.late, c.total);
        EXPECT_EQ(r.PodilPoSplatnosti, c.share);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.picture, c.picture);
    }
}

TEST_F(AnalyzaDokladuTest, IcoModeTakesEveryFirmOfTheIcoAndAsksAboutAnEmptyOne)
{
    m_agenda.AddYear(2025);
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "F1", .remaining = 1, .firm = 1, .ico = "12345678"},
                              {.doklad = "F2", .remaining = 1, .firm = 2, .ico = "12345678"},
                              {.doklad = "F3", .remaining = 1, .firm = 3, .ico = "87654321"},
                              {.doklad = "N4", .remaining = 1, .firm = 4, .ico = ""},
                              {.doklad = "N5", .remaining = 1, .firm = 5, .ico = ""},
                          });
    m_agenda.AddDocuments(
        2025, kKnihZavDef, {{.doklad = "Z1", .remaining = -1, .firm = 9, .ico = "12345678"}});
    // AdresyHledatDle 1 selects documents by IČO rather than by firm number.
    Settings().SetAdresyHledatDle(1);

    // Firms 1 and 2 and the KZ document of firm 9 share the IČO, while F3 has another IČO and is
    // left out.
    ASSERT_EQ(Analyze(1, "12345678"), 0);
    EXPECT_EQ(Doklady(), (std::vector<std::string>{"F1", "F2", "Z1"}));
    EXPECT_TRUE(m_agenda.ui.Messages().empty());

    const std::string question =
        "Je nastaveno vyhledávání dokladů podle IČO, aktuálně vybraná firma \"Bez IČO\" je "
        "však bez uvedené kolonky IČO - do analýzy tedy nesprávně vstoupí i doklady jiných "
        "firem bez IČO. Chcete přesto pokračovat?";
    m_agenda.ui.ClearRecords();
    m_agenda.ui.QueueAnswer(MessageAnswer::No);
    // A blank IČO counts as missing, so the user is asked first. Answering No ends the run with -1
    // before any busy window appears, which leaves the question as the only event.
    EXPECT_EQ(Analyze(4, " ", "Bez IČO"), -1);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].text, question);
    EXPECT_EQ(m_agenda.ui.Messages()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(m_agenda.ui.Events().size(), 1u); // no busy window

    m_agenda.ui.QueueAnswer(MessageAnswer::Yes);
    // Once confirmed, the analysis takes every document without an IČO, here those of firms 4 and
    // 5.
    ASSERT_EQ(Analyze(4, "", "Bez IČO"), 0);
    EXPECT_EQ(Doklady(), (std::vector<std::string>{"N4", "N5"}));
}

TEST_F(AnalyzaDokladuTest, DateBoundsSelectYearsAndDocuments)
{
    m_agenda.AddYear(2023);
    m_agenda.AddYear(2024);
    m_agenda.AddYear(2025);
    m_agenda.AddDocuments(2023, kVFakturyDef, {{.doklad = "Y23", .issued = Day(2023, 12, 31)}});
    m_agenda.AddDocuments(2024,
                          kVFakturyDef,
                          {
                              {.doklad = "Y24-FIRST", .issued = Day(2024, 1, 1)},
                              {.doklad = "Y24-LAST", .issued = Day(2024, 12, 31)},
                          });
    // A document of the 2025 folder issued in 2024: read only while the folder is.
    m_agenda.AddDocuments(
        2025,
        kVFakturyDef,
        {{.doklad = "Y25-OLD", .issued = Day(2024, 12, 30)}, {.doklad = "Y25", .issued = Day(2025, 1, 2)}});

    struct Case
    {
        bool from, to;
        DateSerial fromDate, toDate;
        std::vector<std::string> expected;
    };
    // Bounds include their own days: a lower bound of 1 January keeps Y24-FIRST, and an upper one
    // of 31 December keeps Y24-LAST. A year folder is read only when its year meets the bounds.
    // Y25-OLD, though dated inside 2024, therefore appears only when the bounds reach 2025.
    const Case cases[] = {
        {false, false, 0, 0, {"Y23", "Y24-FIRST", "Y24-LAST", "Y25-OLD", "Y25"}},
        // An upper bound without the lower one is not in force.
        {false, true, 0, Day(2024, 6, 1), {"Y23", "Y24-FIRST", "Y24-LAST", "Y25-OLD", "Y25"}},
        {true, false, Day(2024, 1, 1), 0, {"Y24-FIRST", "Y24-LAST", "Y25-OLD", "Y25"}},
        {true, true, Day(2024, 1, 1), Day(2024, 12, 30), {"Y24-FIRST"}},
        {true, true, Day(2024, 1, 2), Day(2024, 12, 31), {"Y24-LAST"}},
        {true, true, Day(2024, 12, 30), Day(2025, 1, 1), {"Y24-LAST", "Y25-OLD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + std::to_string(c.to) + " " + std::to_string(c.fromDate));
        Settings().SetNacitatDokladyOd(c.from);
        Settings().SetNacitatDokladyDo(c.to);
        Settings().SetNacitatDokladyOdDatum(c.fromDate);
        Settings().SetNacitatDokladyDoDatum(c.toDate);
        ASSERT_EQ(Analyze(), 0);
        EXPECT_EQ(Doklady(), c.expected);
    }
}

TEST_F(AnalyzaDokladuTest, SelectYearsToReadFollowsFiscalYears)
{
    // Fiscal years from July to June, named by the year they end in.
    m_agenda.AddYear(2023, Day(2022, 7, 1), Day(2023, 6, 30));
    m_agenda.AddYear(2024, Day(2023, 7, 1), Day(2024, 6, 30));
    m_agenda.AddYear(2025, Day(2024, 7, 1), Day(2025, 6, 30));

    struct Case
    {
        bool from, to;
        DateSerial fromDate, toDate;
        std::vector<std::string> read;
    };
    // A lower bound of 1 July 2023 drops the year ending in June 2023, and one day earlier keeps
    // it.
    const Case cases[] = {
        {false, false, 0, 0, {"2023", "2024", "2025"}},
        {true, false, Day(2023, 7, 1), 0, {"2024", "2025"}},
        {true, false, Day(2023, 6, 30), 0, {"2023", "2024", "2025"}},
        // 2024 is touched by the fiscal years ending in 2024 and 2025.
        {true, true, Day(2024, 3, 1), Day(2024, 3, 1), {"2024", "2025"}},
        {true, true, Day(2022, 1, 1), Day(2022, 12, 31), {"2023"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromDate) + " " + std::to_string(c.toDate));
        std::vector<YearToRead> years;
        ASSERT_EQ(SelectYearsToRead(m_agenda.session, m_agenda.ui, c.from, c.to, c.fromDate, c.toDate, years),
                  0);
        std::vector<std::string> read;
        for (const YearToRead& year : years) {
            read.push_back(year.number);
        }
        EXPECT_EQ(read, c.read);
        // The session's list keeps every year, unmarked.
        const MemTable& list = m_agenda.session.mtYear();
        ASSERT_EQ(list.RecordCount(), 3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_FALSE(list.BooleanAt(row, list.FieldIndex(kZpracovano)));
        }
    }
}

TEST_F(AnalyzaDokladuTest, AYearWhoseStoreCannotBeReadIsReportedNotLeftOut)
{
    m_agenda.AddYear(2024);
    m_agenda.AddYear(2025);
    Settings().SetNacitatDokladyOd(true);
    Settings().SetNacitatDokladyOdDatum(Day(2024, 1, 1));
    std::vector<YearToRead> years;

    // Missing, and present in its table form but damaged.
    std::filesystem::remove(m_agenda.YearFolder(2024) / "ROK.INI");
    EXPECT_EQ(Analyze(), -1);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(m_agenda.ui.Messages()[0].text.starts_with("Nelze načíst údaje účetního roku"))
        << m_agenda.ui.Messages()[0].text;

    m_agenda.ui.ClearRecords();
    // A ROK.DAT that cannot be read as a store makes selection return -1 with no years and a
    // message naming ROK.2024.
    WriteFileAtomic(m_agenda.YearFolder(2024) / "ROK.DAT", "SQLite format 3 but damaged");
    EXPECT_EQ(SelectYearsToRead(m_agenda.session, m_agenda.ui, true, false, Day(2024, 1, 1), 0, years), -1);
    EXPECT_TRUE(years.empty());
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_NE(m_agenda.ui.Messages()[0].text.find("ROK.2024"), std::string::npos);

    // Without a date bound no fiscal dates are needed: every year is read.
    EXPECT_EQ(SelectYearsToRead(m_agenda.session, m_agenda.ui, false, false, 0, 0, years), 0);
    EXPECT_EQ(years.size(), 2u);
}

TEST_F(AnalyzaDokladuTest, CodeFiltersWithNegation)
{
    m_agenda.AddYear(2025);
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "A", .activity = "A", .centre = "S1", .order = "Z1"},
                              {.doklad = "B", .activity = "b", .centre = "S2", .order = "Z1"},
                              {.doklad = "NONE", .activity = "", .centre = "", .order = ""},
                          });
    // The address-key filter belongs to the reports only.
    Settings().SetAdrKlice(true);
    Settings().SetAdrKliceText("NIKDO;");

    enum Filter
    {
        kActivity,
        kCentre,
        kOrder
    };
    struct Case
    {
        Filter filter;
        std::string list;
        bool negation;
        std::vector<std::string> expected;
    };
    // An empty list matches only documents with an empty code, and when negated it matches only
    // those with a code. In every case the address-key filter set above removes nothing.
    const Case cases[] = {
        {kActivity, "A;", false, {"A"}},
        {kActivity, "A;B;", false, {"A", "B"}}, // letter case ignored
        {kActivity, "A;", true, {"B", "NONE"}},
        {kActivity, "", false, {"NONE"}},
        {kActivity, "", true, {"A", "B"}},
        {kCentre, "S2;", false, {"B"}},
        {kCentre, "S2;", true, {"A", "NONE"}},
        {kOrder, "Z1;", false, {"A", "B"}},
        {kOrder, "Z1;", true, {"NONE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + c.list + (c.negation ? " negated" : ""));
        TAnalyzaNastaveni& s = Settings();
        // Only one filter is on per case, but all three receive the list and the negation, so the
        // filters that are off must ignore them.
        s.SetCinnosti(c.filter == kActivity);
        s.SetCinnostiText(c.list);
        s.SetCinnostiNegace(c.negation);
        s.SetStrediska(c.filter == kCentre);
        s.SetStrediskaText(c.list);
        s.SetStrediskaNegace(c.negation);
        s.SetZakazky(c.filter == kOrder);
        s.SetZakazkyText(c.list);
        s.SetZakazkyNegace(c.negation);
        ASSERT_EQ(Analyze(), 0);
        EXPECT_EQ(Doklady(), c.expected);
    }
}

TEST_F(AnalyzaDokladuTest, InterruptionAndMissingTableEndTheRun)
{
    m_agenda.AddYear(2025);
    m_agenda.AddDocuments(2025, kVFakturyDef, {{.doklad = "D1"}, {.doklad = "D2"}, {.doklad = "D3"}});

    // The run is interrupted after two event-processing calls. The rows written so far stay, no
    // message is shown and the busy window is closed.
    m_agenda.ui.InterruptAfterProcessEvents(2);
    EXPECT_EQ(Analyze(), -1);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
    EXPECT_EQ(Doklady(), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_FALSE(m_agenda.ui.BusyVisible());

    // Zero turns the interruption off, so this run goes on to reach the missing table.
    m_agenda.ui.InterruptAfterProcessEvents(0);
    // Removing one table of the year makes the whole run fail, with an error message naming that
    // table's path.
    std::filesystem::remove(m_agenda.YearFolder(2025) / "KNIHZAV.DAT");
    EXPECT_EQ(Analyze(), -1);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].text,
              "Nastala chyba při otevírání databáze " + m_agenda.TablePath(2025, "KNIHZAV") + ".DAT");
    EXPECT_EQ(m_agenda.ui.Messages()[0].icon, MessageIcon::Error);
    EXPECT_FALSE(m_agenda.ui.BusyVisible());
}

} // namespace
} // namespace solvenda
