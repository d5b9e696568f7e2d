/*
 * Checks the firm report in its two kinds, debtors and payment morality, against small host
 * agendas written by PaymentTestAgenda and against a generated demo agenda. Two plain tests pin
 * the semicolon code-list helpers used for centres, orders and address keys. The fixture gives its
 * agenda's session and scripted interface to one TReportFirem. A test writes years, firms,
 * documents, payments and lists, changes the report settings, calls Build, and reads the firm rows
 * and the document rows. Each Build refills both datasets, so a test may build several times with
 * different settings.
 */
#include "engine/ReportFirem.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Helpers.h"
#include "demo/DemoAgenda.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/DocumentSource.h"
#include "engine/PaymentTestAgenda.h"
#include "host/TBFTable.h"
#include "lists/DiscardDokladBuilder.h"
#include "lists/DiscardEmailBuilder.h"
#include "lists/RemarkBuilder.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {
namespace {

namespace rf = reportfirms;
namespace rd = reportdocuments;

// Items are joined with ';' and compared whole and case-sensitively. "a" is added beside "A", "A"
// is added to "AB" because "AB" is a different item, and "BC" is not added twice. An empty code
// leaves the list unchanged, and an empty list takes the code without a separator.
TEST(ReportCodeListTest, AppendDistinctCode)
{
    struct Case
    {
        std::string_view list, code, expected;
    };
    const Case cases[] = {
        {"", "A", "A"},
        {"A", "B", "A;B"},
        {"A;B", "A", "A;B"},
        {"A;B", "", "A;B"},
        {"A;B", "a", "A;B;a"},
        {"AB", "A", "AB;A"},
        {"A;BC", "B", "A;BC;B"},
        {"A;BC", "BC", "A;BC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " + " + std::string(c.code));
        EXPECT_EQ(AppendDistinctCode(c.list, c.code), c.expected);
    }
}

// A key counts only when it ends with ';', so "K2" and the trailing K2 of "K1;K2" never match.
// Items match whole ("K;" is not in "KK;") and without regard to case, Czech letters included, and
// one matching key is enough. In these cases an empty key string matches only an empty list.
TEST(ReportCodeListTest, AnyKeyInCodeList)
{
    struct Case
    {
        std::string_view keys, list;
        bool expected;
    };
    const Case cases[] = {
        {"K1;K2;", "K2;", true},
        {"K2", "K2;", false},
        {"", "", true},
        {"", "K2;", false},
        {"K1;", "", false},
        {"k2;", "X;K2;", true},
        {"K;", "KK;", false},
        {"K1;K2", "K2;", false},
        {"VIP;", "vip;", true},
        {"č1;", "Č1;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " in " + std::string(c.list));
        EXPECT_EQ(AnyKeyInCodeList(c.keys, c.list), c.expected);
    }
}

class ReportFiremTest : public ::testing::Test
{
protected:
    // These are the settings Build reads. The session keeps another set for the single-firm
    // analysis, and the demo test sets both.
    TAnalyzaNastaveni& Settings() { return m_agenda.session.ReportSettings(); }

    // A fresh sink for each build means m_progress holds only this build's texts and positions.
    // The result is 0 on success and -1 when the build is interrupted or a table cannot be opened,
    // as the progress test checks.
    int Build(ReportKind kind)
    {
        m_progress = RecordingProgressSink();
        return m_report.Build(kind, m_progress);
    }

    // Doklad -> DnuPoSpl of the document rows.
    std::map<std::string, std::int64_t> Days()
    {
        std::map<std::string, std::int64_t> days;
        MemTable& documents = m_report.ReportDocuments();
        for (documents.First(); !documents.Eof(); documents.Next()) {
            days[documents.FieldByName(rd::kDoklad).AsString()] =
                documents.FieldByName(rd::kDnuPoSpl).AsInteger();
        }
        return days;
    }

    // Locate moves the cursor of the dataset and the field helpers read the current row, so a
    // field check is only meaningful after a successful Document or Firm call.
    bool Document(std::string_view doklad) { return m_report.ReportDocuments().Locate(rd::kDoklad, doklad); }
    MemField DocumentField(std::string_view name) { return m_report.ReportDocuments().FieldByName(name); }
    bool Firm(std::string_view name) { return m_report.ReportFirms().Locate(rf::kNazevFirmy, name); }
    MemField FirmField(std::string_view name) { return m_report.ReportFirms().FieldByName(name); }

    // Adds ZbyvaUhrPoSpl of every firm row by position, without moving a cursor. Tests compare the
    // sum with TotalRemaining to show that the total is exactly the sum of the firm rows.
    Money SumOfFirmRemainders()
    {
        Money sum;
        MemTable& firms = m_report.ReportFirms();
        for (int row = 0; row < firms.RecordCount(); ++row) {
            sum += firms.MoneyAt(row, firms.FieldIndex(rf::kZbyvaUhrPoSpl));
        }
        return sum;
    }

    // Declared before m_report so it is constructed first: m_report's initializer takes its
    // session and interface, which must already exist.
    PaymentTestAgenda m_agenda;
    TReportFirem m_report{m_agenda.session, m_agenda.ui};
    RecordingProgressSink m_progress;
};

TEST_F(ReportFiremTest, KindsToleranceAndDocumentsNotYetDue)
{
    m_agenda.AddYear(2025);
    const DateSerial today = kTestToday;
    // Against the test day 30.6.2025, DUE10 is 10 days overdue and unpaid, and NOTDUE falls due in
    // 5 days. PAID5 was paid 5 days late, and PAIDOK was paid on its due day, so it is never late.
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "DUE10", .remaining = 1000, .due = today - 10},
                              {.doklad = "NOTDUE", .remaining = 500, .due = today + 5},
                              {.doklad = "PAID5", .remaining = 0, .due = today - 20, .paid = today - 15},
                              {.doklad = "PAIDOK", .remaining = 0, .due = today - 20, .paid = today - 20},
                          });
    struct Case
    {
        ReportKind kind;
        bool tolerance;
        bool vcetne;
        std::map<std::string, std::int64_t> expected;
    };
    // Debtors lists unpaid overdue documents, and payment morality adds those paid late; PAIDOK,
    // at 0 days, is in neither. A tolerance of 10 drops documents up to and including 10 days
    // late, which empties both kinds here. Including documents not yet due makes the debtors list
    // every unpaid document whatever the tolerance, with NOTDUE at 0 days, but leaves payment
    // morality unchanged.
    const Case cases[] = {
        {ReportKind::Debtors, false, false, {{"DUE10", 10}}},
        {ReportKind::PaymentMorality, false, false, {{"DUE10", 10}, {"PAID5", 5}}},
        {ReportKind::Debtors, true, false, {}},
        {ReportKind::PaymentMorality, true, false, {}},
        {ReportKind::Debtors, true, true, {{"DUE10", 10}, {"NOTDUE", 0}}},
        {ReportKind::PaymentMorality, true, true, {}},
        {ReportKind::PaymentMorality, false, true, {{"DUE10", 10}, {"PAID5", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.tolerance ? " tolerance" : "") +
                     (c.vcetne ? " vcetne" : ""));
        // Each case sets all three settings, so no case inherits another's choice.
        Settings().SetPocetDniPoSplat(c.tolerance);
        Settings().SetPocetDniPoSplatHodnota(10);
        Settings().SetVcetneDoSplatnosti(c.vcetne);
        ASSERT_EQ(Build(c.kind), 0);
        EXPECT_EQ(m_report.Kind(), c.kind);
        EXPECT_EQ(Days(), c.expected);
    }

    // Returns to a plain payment-morality build whose rows are then read one by one.
    Settings().SetPocetDniPoSplat(false);
    Settings().SetVcetneDoSplatnosti(false);
    ASSERT_EQ(Build(ReportKind::PaymentMorality), 0);
    ASSERT_TRUE(Document("PAID5"));
    // A paid document carries its payment date and shows nothing left to pay, while an unpaid one
    // has a null Uhrazeno.
    EXPECT_EQ(DocumentField(rd::kUhrazeno).AsDate(), today - 15);
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money());
    ASSERT_TRUE(Document("DUE10"));
    EXPECT_TRUE(DocumentField(rd::kUhrazeno).IsNull());
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money::FromDouble(1000));
    // Only DUE10 adds to the total, because PAID5 has nothing left.
    EXPECT_EQ(m_report.TotalRemaining(), Money::FromDouble(1000));
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
}

TEST_F(ReportFiremTest, FirmRowsGatherTheirDocumentsContactsCodesAndLists)
{
    m_agenda.AddYear(2025);
    m_agenda.AddFirm({{adresarf::kCislo, 1},
                      {adresarf::kICO, "11111111"},
                      {adresarf::kEMail, "ucetni@alfa.cz"},
                      {adresarf::kObchStat, "Česká republika"}});
    m_agenda.AddFirm({{adresarf::kCislo, 2}, {adresarf::kEMail, "info@beta.cz"}});
    const DateSerial today = kTestToday;
    // The build below uses a 5-day tolerance in payment morality, so T3 (3 days late) drops out
    // and T7 and T12 stay. B1 to B4 and X1 keep the default 30 days. Firm 0 has no link to the
    // address book, so X1 and the KnihZav credit note KZ-DBR form the unlinked row.
    m_agenda.AddDocuments(
        2025,
        kVFakturyDef,
        {
            {.doklad = "T3", .remaining = 10, .ico = "11111111", .due = today - 3, .centre = "C"},
            {.doklad = "T7",
             .remaining = 20,
             .ico = "11111111",
             .due = today - 7,
             .centre = "A",
             .order = "a"},
            {.doklad = "T12",
             .remaining = 30,
             .ico = "11111111",
             .due = today - 12,
             .centre = "B",
             .order = "A"},
            {.doklad = "B1", .remaining = 1, .firm = 2, .centre = "A", .partnerName = "Beta"},
            {.doklad = "B2", .remaining = 2, .firm = 2, .centre = "B", .partnerName = "Jiný název"},
            {.doklad = "B3", .remaining = 3, .firm = 2, .centre = "A", .partnerName = "Beta"},
            {.doklad = "B4", .remaining = 4, .firm = 2, .centre = "", .partnerName = "Beta"},
            {.doklad = "X1", .remaining = 5, .firm = 0, .partnerName = "Pan Novák"},
        });
    // KZ-DBR gets the explicit Cislo 77 instead of a number from the write order.
    m_agenda.AddDocuments(
        2025, kKnihZavDef, {{.doklad = "KZ-DBR", .remaining = 200, .cislo = 77, .firm = 0, .credit = true}});
    TDiscardEmailBuilder addresses(m_agenda.session.AgendaFolder());
    ASSERT_TRUE(addresses.SetEntry("@beta.cz", true, true));
    TDiscardDokladBuilder documents(m_agenda.session.YearFolderOf("2025"));
    ASSERT_TRUE(documents.SetEntry("t12", true, true));
    TRemarkBuilder remarks(m_agenda.session.YearFolderOf("2025"));
    ASSERT_TRUE(remarks.SetRemark("B2", "zavolat", true));

    Settings().SetPocetDniPoSplat(true);
    Settings().SetPocetDniPoSplatHodnota(5);
    ASSERT_EQ(Build(ReportKind::PaymentMorality), 0);
    // Three firm rows (firm 1, firm 2 and the unlinked group) and eight documents: T7, T12, B1 to
    // B4, X1 and KZ-DBR.
    ASSERT_EQ(m_report.ReportFirms().RecordCount(), 3);
    ASSERT_EQ(m_report.ReportDocuments().RecordCount(), 8);

    ASSERT_TRUE(Firm("Odběratel s.r.o."));
    EXPECT_EQ(FirmField(rf::kCisloFirmy).AsInteger(), 1);
    EXPECT_EQ(FirmField(rf::kICO).AsString(), "11111111");
    // From T7 and T12: days 7 + 12 = 19, average 19 / 2 = 9.5, worst 12, and 20 + 30 = 50 left to
    // pay.
    EXPECT_EQ(FirmField(rf::kPocetDokladu).AsInteger(), 2);
    EXPECT_EQ(FirmField(rf::kPocetDnuSuma).AsInteger(), 19);
    EXPECT_EQ(FirmField(rf::kPrumerDnuPoSpl).AsMoney(), Money::FromDouble(9.5));
    EXPECT_EQ(FirmField(rf::kNejDnuPoSpl).AsInteger(), 12);
    EXPECT_EQ(FirmField(rf::kZbyvaUhrPoSpl).AsMoney(), Money::FromDouble(50));
    // Read in index order, by due date: T12 before T7.
    EXPECT_EQ(FirmField(rf::kStrediska).AsString(), "B;A");
    // The two orders differ only in case and both stay, as in AppendDistinctCode. No document has
    // an activity.
    EXPECT_EQ(FirmField(rf::kZakazky).AsString(), "A;a");
    EXPECT_EQ(FirmField(rf::kCinnosti).AsString(), "");
    EXPECT_EQ(FirmField(rf::kEmail).AsString(), "ucetni@alfa.cz");
    EXPECT_EQ(FirmField(rf::kStat).AsString(), "Česká republika");
    EXPECT_FALSE(FirmField(rf::kDiscardEmail).AsBoolean());
    const std::int64_t alfaId = FirmField(rf::kID).AsInteger();

    // The name comes from the firm's first document.
    ASSERT_TRUE(Firm("Beta"));
    // B1, B2, B3 and B4 bring A, B, A and an empty centre; the repeated A and the empty one are
    // not added.
    EXPECT_EQ(FirmField(rf::kStrediska).AsString(), "A;B");
    EXPECT_EQ(FirmField(rf::kEmail).AsString(), "info@beta.cz");
    EXPECT_TRUE(FirmField(rf::kDiscardEmail).AsBoolean());
    EXPECT_EQ(FirmField(rf::kPocetDokladu).AsInteger(), 4);

    // Firm number 0 gathers X1 (5) and the credit note KZ-DBR (200) into 205, with no address-book
    // contact.
    ASSERT_TRUE(Firm("[doklady bez vazby na adresář]"));
    EXPECT_EQ(FirmField(rf::kCisloFirmy).AsInteger(), 0);
    EXPECT_EQ(FirmField(rf::kPocetDokladu).AsInteger(), 2);
    EXPECT_EQ(FirmField(rf::kZbyvaUhrPoSpl).AsMoney(), Money::FromDouble(205));
    EXPECT_EQ(FirmField(rf::kEmail).AsString(), "");

    ASSERT_TRUE(Document("T12"));
    // Each document row points to its firm row through ParentID, which holds the firm row's ID.
    EXPECT_EQ(DocumentField(rd::kParentID).AsInteger(), alfaId);
    EXPECT_TRUE(DocumentField(rd::kDiscardDoklad).AsBoolean());
    EXPECT_FALSE(DocumentField(rd::kIsRemark).AsBoolean());
    EXPECT_EQ(DocumentField(rd::kCisloRoku).AsString(), "2025");
    EXPECT_EQ(DocumentField(rd::kMoneyModule).AsInteger(), 0);
    // CisloRadku is the document's Cislo: T12 was the third written and got 3, while KZ-DBR keeps
    // 77. MoneyModule tells the source table, 0 for VFaktury and 3 for KnihZav.
    EXPECT_EQ(DocumentField(rd::kCisloRadku).AsInteger(), 3);
    EXPECT_EQ(DocumentField(rd::kStredisko).AsString(), "B");
    EXPECT_EQ(DocumentField(rd::kVarSymbol).AsString(), "VST12");
    EXPECT_EQ(DocumentField(rd::kNazevFirmy).AsString(), "Odběratel s.r.o.");
    EXPECT_EQ(DocumentField(rd::kMistoFirmy).AsString(), "Brno");
    EXPECT_EQ(DocumentField(rd::kMena).AsString(), "Kč");
    EXPECT_EQ(DocumentField(rd::kCenaCelkem).AsMoney(), Money::FromDouble(100));
    ASSERT_TRUE(Document("B2"));
    EXPECT_TRUE(DocumentField(rd::kIsRemark).AsBoolean());
    EXPECT_FALSE(DocumentField(rd::kDiscardDoklad).AsBoolean());
    ASSERT_TRUE(Document("KZ-DBR"));
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money::FromDouble(200));
    EXPECT_EQ(DocumentField(rd::kMoneyModule).AsInteger(), 3);
    EXPECT_EQ(DocumentField(rd::kCisloRadku).AsInteger(), 77);

    // 265 is firm 1's 50, plus firm 2's 1 + 2 + 3 + 4, plus the unlinked 205.
    EXPECT_EQ(m_report.TotalRemaining(), Money::FromDouble(50 + 10 + 205));
    EXPECT_EQ(m_report.TotalRemaining(), SumOfFirmRemainders());
}

TEST_F(ReportFiremTest, ForeignCurrencyCreditNotesAndSettledResidues)
{
    m_agenda.AddYear(2025);
    const DateSerial today = kTestToday;
    // EUR is in euros with a home remainder of 2480.25. DBR is a credit note, and NEG has a
    // negative remainder without the credit flag.
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "EUR",
                               .remaining = 2480.25,
                               .total = 3000,
                               .currency = "EUR",
                               .foreignRemaining = 99.5,
                               .foreignTotal = 120},
                              // Settled in euros five days late; 0.30 Kč of exchange residue left.
                              {.doklad = "EUR-PAID",
                               .remaining = 0.30,
                               .due = today - 20,
                               .paid = today - 15,
                               .currency = "EUR",
                               .foreignRemaining = 0,
                               .foreignTotal = 40},
                              {.doklad = "DBR", .remaining = -200, .credit = true},
                              {.doklad = "NEG", .remaining = -200},
                          });
    // Received invoices enter only as credit notes, so P-POS is left out and P-DBR is in.
    m_agenda.AddDocuments(
        2025,
        kPFakturyDef,
        {{.doklad = "P-POS", .remaining = 500}, {.doklad = "P-DBR", .remaining = 500, .credit = true}});
    ASSERT_EQ(Build(ReportKind::PaymentMorality), 0);

    // NEG and P-POS are absent. Every other row is 30 days late from the default due date, except
    // EUR-PAID, which was paid 5 days late.
    EXPECT_EQ(
        Days(),
        (std::map<std::string, std::int64_t>{{"EUR", 30}, {"EUR-PAID", 5}, {"DBR", 30}, {"P-DBR", 30}}));
    ASSERT_TRUE(Document("EUR"));
    // A foreign-currency row shows the currency's own total and remainder, not the home amounts.
    EXPECT_EQ(DocumentField(rd::kMena).AsString(), "EUR");
    EXPECT_EQ(DocumentField(rd::kCenaCelkem).AsMoney(), Money::FromDouble(120));
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money::FromDouble(99.5));
    ASSERT_TRUE(Document("EUR-PAID"));
    // Nothing is left in euros, so the row shows zero even though 0.30 remains in the home
    // currency.
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money());
    ASSERT_TRUE(Document("DBR"));
    // The credit note's -200 is shown as a positive 200.
    EXPECT_EQ(DocumentField(rd::kZbyvaUhr).AsMoney(), Money::FromDouble(200));
    // The settled euro invoice adds nothing, not its residue.
    ASSERT_TRUE(Firm("Odběratel s.r.o."));
    // In the home currency: 2480.25 + 200 (DBR) + 500 (P-DBR) = 3180.25.
    EXPECT_EQ(FirmField(rf::kZbyvaUhrPoSpl).AsMoney(), Money::FromDouble(2480.25 + 200 + 500));
    EXPECT_EQ(m_report.TotalRemaining(), Money::FromDouble(3180.25));
}

TEST_F(ReportFiremTest, SmallUnderpaymentWithAPaymentLeavesTheDebtors)
{
    m_agenda.AddYear(2025);
    const DateSerial due = kTestToday - 30;
    // Three receivables share one due date. HALF and FULL become KnihPohl documents 1 and 2 by
    // write order, and NOPAY gets no payment.
    m_agenda.AddDocuments(2025,
                          kKnihPohlDef,
                          {
                              {.doklad = "HALF", .remaining = 0.50, .due = due},
                              {.doklad = "FULL", .remaining = 1.00, .due = due},
                              {.doklad = "NOPAY", .remaining = 0.50, .due = due},
                          });
    // Each row links document KP n, order 1, to bank record B 5, which the next line dates two
    // days after the due date.
    m_agenda.AddPayments(2025, {{"KP", 1, "", 1, "B", 5, ""}, {"KP", 2, "", 1, "B", 5, ""}});
    m_agenda.AddBookRecords(2025, paymentbook::kBank, {{5, due + 2}});
    // Underpayments below 1.00 on a document with a payment are ignored. HALF (0.50) is ignored;
    // FULL is kept because of its amount, and NOPAY because nothing was paid.
    Settings().SetIgnorovatNedoplatky(true);
    Settings().SetIgnorovatNedoplatkyCastka(Money::FromDouble(1.00));

    ASSERT_EQ(Build(ReportKind::Debtors), 0);
    EXPECT_EQ(Days(), (std::map<std::string, std::int64_t>{{"FULL", 30}, {"NOPAY", 30}}));
    // In payment morality HALF counts as paid on the payment date, two days late.
    ASSERT_EQ(Build(ReportKind::PaymentMorality), 0);
    ASSERT_TRUE(Document("HALF"));
    EXPECT_EQ(DocumentField(rd::kDnuPoSpl).AsInteger(), 2);
    EXPECT_EQ(DocumentField(rd::kUhrazeno).AsDate(), due + 2);
    // 1.50 is FULL's 1.00 plus NOPAY's 0.50; HALF adds nothing.
    EXPECT_EQ(m_report.TotalRemaining(), Money::FromDouble(1.50));
}

TEST_F(ReportFiremTest, IcoModeSharesRowsByIcoIgnoringCase)
{
    m_agenda.AddYear(2025);
    m_agenda.AddFirm({{adresarf::kCislo, 1}, {adresarf::kICO, "AB123"}, {adresarf::kEMail, "a@alfa.cz"}});
    // A firm without IČO in the address book must not lend its contacts to documents without one.
    m_agenda.AddFirm({{adresarf::kCislo, 5}, {adresarf::kEMail, "nikdo@bez-ico.cz"}});
    m_agenda.AddDocuments(
        2025,
        kVFakturyDef,
        {
            {.doklad = "F1", .remaining = 1, .firm = 1, .ico = "AB123", .partnerName = "Alfa"},
            {.doklad = "F2", .remaining = 2, .firm = 2, .ico = "ab123", .partnerName = "Alfa 2"},
            {.doklad = "N1", .remaining = 4, .firm = 3, .ico = "", .partnerName = "Bez"},
            {.doklad = "N2", .remaining = 8, .firm = 5, .ico = "", .partnerName = "Bez 2"},
        });
    // With value 1, documents are grouped by IČO instead of by firm number, as the checks below
    // show.
    Settings().SetAdresyHledatDle(1);
    ASSERT_EQ(Build(ReportKind::Debtors), 0);
    ASSERT_EQ(m_report.ReportFirms().RecordCount(), 2);
    // F1 and F2 have different firm numbers but the same IČO apart from case. They share one row
    // named after F1, with no firm number and with the e-mail of the address-book firm holding
    // that IČO.
    ASSERT_TRUE(Firm("Alfa"));
    EXPECT_EQ(FirmField(rf::kCisloFirmy).AsInteger(), 0);
    EXPECT_EQ(FirmField(rf::kICO).AsString(), "AB123");
    EXPECT_EQ(FirmField(rf::kPocetDokladu).AsInteger(), 2);
    EXPECT_EQ(FirmField(rf::kEmail).AsString(), "a@alfa.cz");
    // N1 and N2 have no IČO and share one row: 4 + 8 = 12.
    ASSERT_TRUE(Firm("[doklady bez IČO]"));
    EXPECT_EQ(FirmField(rf::kPocetDokladu).AsInteger(), 2);
    EXPECT_EQ(FirmField(rf::kZbyvaUhrPoSpl).AsMoney(), Money::FromDouble(12));
    EXPECT_EQ(FirmField(rf::kEmail).AsString(), "");
}

TEST_F(ReportFiremTest, AddressKeyFilterWithNegation)
{
    m_agenda.AddYear(2025);
    m_agenda.AddFirm({{adresarf::kCislo, 1}, {adresarf::kAdrKlice, "K1;K2;"}});
    m_agenda.AddFirm({{adresarf::kCislo, 2}, {adresarf::kAdrKlice, "K3;"}});
    m_agenda.AddDocuments(2025,
                          kVFakturyDef,
                          {
                              {.doklad = "F1", .remaining = 1, .firm = 1},
                              {.doklad = "F2", .remaining = 1, .firm = 2},
                              {.doklad = "F1B", .remaining = 1, .firm = 1},
                              {.doklad = "X0", .remaining = 1, .firm = 0},
                          });
    // The key "k2;" matches firm 1's "K1;K2;" regardless of case. With negation the other
    // documents pass, including X0, whose firm 0 has no keys at all.
    Settings().SetAdrKlice(true);
    Settings().SetAdrKliceText("k2;");
    struct Case
    {
        bool negation;
        std::set<std::string> expected;
    };
    const Case cases[] = {{false, {"F1", "F1B"}}, {true, {"F2", "X0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.negation);
        Settings().SetAdrKliceNegace(c.negation);
        ASSERT_EQ(Build(ReportKind::Debtors), 0);
        std::set<std::string> doklady;
        // Only the document numbers matter here, not their days.
        for (const auto& [doklad, days] : Days()) {
            doklady.insert(doklad);
        }
        EXPECT_EQ(doklady, c.expected);
    }
}

TEST_F(ReportFiremTest, DateFromWithoutDateToSkipsEarlierYearsAndDocuments)
{
    m_agenda.AddYear(2023);
    m_agenda.AddYear(2024);
    m_agenda.AddDocuments(2023, kVFakturyDef, {{.doklad = "Y23", .remaining = 1, .issued = Day(2023, 6, 1)}});
    m_agenda.AddDocuments(2024,
                          kVFakturyDef,
                          {
                              {.doklad = "Y24-OLD", .remaining = 1, .issued = Day(2023, 12, 31)},
                              {.doklad = "Y24", .remaining = 1, .issued = Day(2024, 1, 1)},
                          });
    // The 2023 folder would fail if it were read at all.
    std::filesystem::remove(m_agenda.YearFolder(2023) / "PFAKTURY.DAT");
    Settings().SetNacitatDokladyOd(true);
    // Documents issued before 1.1.2024 are skipped and the 2023 folder is not opened. Y24-OLD is
    // dropped by its date even though it sits in the 2024 folder.
    Settings().SetNacitatDokladyOdDatum(Day(2024, 1, 1));
    ASSERT_EQ(Build(ReportKind::Debtors), 0);
    EXPECT_EQ(Days(), (std::map<std::string, std::int64_t>{{"Y24", 30}}));
}

TEST_F(ReportFiremTest, ProgressRhythmInterruptionAndMissingTable)
{
    m_agenda.AddYear(2025);
    // 250 documents share the number D; Days would merge them, so rows are counted instead.
    std::vector<TestDocument> many(250, TestDocument{.doklad = "D", .remaining = 1});
    m_agenda.AddDocuments(2025, kVFakturyDef, many);

    ASSERT_EQ(Build(ReportKind::Debtors), 0);
    // One text at the start, one for each table read, and an empty text at the end.
    EXPECT_EQ(m_progress.statusTexts,
              (std::vector<std::string>{"Procházím doklady, prosím čekejte...",
                                        "Procházím vystavené faktury 2025, prosím čekejte...",
                                        "Procházím přijaté faktury - dobropisy 2025, prosím čekejte...",
                                        "Procházím ostatní pohledávky 2025, prosím čekejte...",
                                        "Procházím ostatní závazky - dobropisy 2025, prosím čekejte...",
                                        ""}));
    // As recorded: 0 before the tables; 0, 100 and 200 while the 250 invoices are read; 0 for each
    // of the three other tables; and 250 at the end, which is also the maximum here.
    EXPECT_EQ(m_progress.positions, (std::vector<int>{0, 0, 100, 200, 0, 0, 0, 250}));
    EXPECT_EQ(m_progress.maximum, 250);
    EXPECT_EQ(m_report.ReportDocuments().RecordCount(), 250);

    // The interrupt control is used while events are processed after the 101st record; the
    // record after it is the last one read.
    m_agenda.ui.InterruptAfterProcessEvents(4);
    // An interrupted build returns -1, keeps the rows read so far and shows no message.
    EXPECT_EQ(Build(ReportKind::Debtors), -1);
    EXPECT_EQ(m_report.ReportDocuments().RecordCount(), 102);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());

    // Resets the scripted interrupt, so the -1 below comes from the missing KNIHPOHL table, which
    // is reported in exactly one message.
    m_agenda.ui.InterruptAfterProcessEvents(0);
    std::filesystem::remove(m_agenda.YearFolder(2025) / "KNIHPOHL.DAT");
    EXPECT_EQ(Build(ReportKind::Debtors), -1);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].text,
              "Nastala chyba při otevírání databáze " + m_agenda.TablePath(2025, "KNIHPOHL") + ".DAT");
    // The status text is cleared even when the build fails.
    EXPECT_EQ(m_progress.statusTexts.back(), "");
}

// A generated agenda: the datasets agree with each other, with the host tables and with the
// single-firm analysis of the same firms.
TEST_F(ReportFiremTest, DemoAgendaInvariants)
{
    DemoOptions options;
    // 40 firms and 1500 documents generated from seed 7, in a folder under the fixture's temporary
    // root.
    options.dataRoot = m_agenda.Root() / "demo";
    options.seed = 7;
    options.firms = 40;
    options.documents = 1500;
    const DemoResult demo = CreateDemoAgenda(options);
    ASSERT_EQ(demo.status, 0) << demo.message;
    SessionContext& session = m_agenda.session;
    // Points the session at the generated year folder instead of the fixture's own.
    session.SetYearFolder(demo.yearFolder.string());
    // The report and the single-firm analysis read separate settings. Both get the same threshold
    // and the same inclusion of documents not yet due, so the comparison at the end is like for
    // like.
    for (TAnalyzaNastaveni* settings : {&session.ReportSettings(), &session.AnalysisSettings()}) {
        settings->SetIgnorovatNedoplatky(true);
        settings->SetIgnorovatNedoplatkyCastka(Money::FromDouble(100));
        settings->SetVcetneDoSplatnosti(true);
    }

    // The home-currency remainder of a report row, read back from its host document.
    std::map<std::pair<std::int64_t, std::string>, std::unique_ptr<TBFTable>> tables;
    // Opens each (module, year) table once, keeps it in tables indexed by Cislo, and returns the
    // host remainder passed through RoundValue and made positive, as report rows show credit
    // notes. EXPECT is used instead of ASSERT because ASSERT cannot appear in a lambda that
    // returns a value.
    const auto hostRemainder = [&](std::int64_t module, const std::string& year, std::int64_t cislo) {
        auto& table = tables[{module, year}];
        const DocumentSource& source = DocumentSources()[static_cast<size_t>(module)];
        if (!table) {
            table = std::make_unique<TBFTable>();
            EXPECT_EQ(table->Open(session.YearFolderOf(year) + std::string(source.def->table)), kBfOk);
            EXPECT_EQ(table->SetIndex(source.def->indexCislo), kBfOk);
        }
        EXPECT_EQ(table->Seek(HostValue(cislo)), kBfFound);
        return Money::FromDouble(std::fabs(RoundValue(1, 2, table->Value(source.def->remaining).AsDouble())));
    };

    for (const ReportKind kind : {ReportKind::Debtors, ReportKind::PaymentMorality}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_EQ(Build(kind), 0);
        const MemTable& firms = m_report.ReportFirms();
        const MemTable& documents = m_report.ReportDocuments();
        // Guards against an empty report passing every check below.
        ASSERT_GT(documents.RecordCount(), 20);

        // A zero count for each firm ID lets the find below catch a document whose ParentID
        // matches no firm row.
        std::map<std::int64_t, std::int64_t> countById;
        for (int row = 0; row < firms.RecordCount(); ++row) {
            countById[firms.IntegerAt(row, firms.FieldIndex(rf::kID))] = 0;
        }
        Money documentsHome;
        for (int row = 0; row < documents.RecordCount(); ++row) {
            const auto parent = countById.find(documents.IntegerAt(row, documents.FieldIndex(rd::kParentID)));
            ASSERT_NE(parent, countById.end()) << row;
            ++parent->second;
            const bool paid = !documents.IsNullAt(row, documents.FieldIndex(rd::kUhrazeno));
            // Debtors holds only unpaid rows that have something left to pay.
            if (kind == ReportKind::Debtors) {
                EXPECT_FALSE(paid) << row;
                EXPECT_GT(documents.MoneyAt(row, documents.FieldIndex(rd::kZbyvaUhr)), Money()) << row;
            }
            // Only unpaid rows add their host remainder; a paid row's residue is not part of any
            // total.
            if (!paid) {
                documentsHome +=
                    hostRemainder(documents.IntegerAt(row, documents.FieldIndex(rd::kMoneyModule)),
                                  documents.StringAt(row, documents.FieldIndex(rd::kCisloRoku)),
                                  documents.IntegerAt(row, documents.FieldIndex(rd::kCisloRadku)));
            }
        }
        // Each firm's PocetDokladu must equal the number of document rows pointing to it.
        for (int row = 0; row < firms.RecordCount(); ++row) {
            EXPECT_EQ(firms.IntegerAt(row, firms.FieldIndex(rf::kPocetDokladu)),
                      countById[firms.IntegerAt(row, firms.FieldIndex(rf::kID))]);
        }
        EXPECT_EQ(m_report.TotalRemaining(), SumOfFirmRemainders());
        // The report total must agree both with its firm rows and with the host tables.
        EXPECT_EQ(m_report.TotalRemaining(), documentsHome);
    }

    // Every unpaid document of a firm is in the debtors report (all of them, due or not), so
    // the analysis of each firm owes what its report row says.
    ASSERT_EQ(Build(ReportKind::Debtors), 0);
    MemTable& firms = m_report.ReportFirms();
    int compared = 0;
    // Compares up to 8 firms linked to the address book; the row with firm number 0 has no single
    // firm to analyse.
    for (int row = 0; row < firms.RecordCount() && compared < 8; ++row) {
        const std::int64_t cislo = firms.IntegerAt(row, firms.FieldIndex(rf::kCisloFirmy));
        if (cislo == 0) {
            continue;
        }
        SCOPED_TRACE(cislo);
        TAnalyzaDokladu analysis(session, m_agenda.ui);
        analysis.SetFirm(cislo, "", "");
        ASSERT_EQ(analysis.AnalyzeFirm(), 0);
        // The analysis splits unpaid documents into overdue and not yet due. Together they must
        // match the firm row's count, and their remainder must match its ZbyvaUhrPoSpl.
        EXPECT_EQ(analysis.Summary().NeuhrZbyvaUhr, firms.MoneyAt(row, firms.FieldIndex(rf::kZbyvaUhrPoSpl)));
        EXPECT_EQ(analysis.Summary().NeuhrPoSplPocet + analysis.Summary().NeuhrVeSplPocet,
                  firms.IntegerAt(row, firms.FieldIndex(rf::kPocetDokladu)));
        ++compared;
    }
    // Fails when the demo report has fewer than 8 linked firms to compare.
    EXPECT_EQ(compared, 8);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
}

} // namespace
} // namespace solvenda
