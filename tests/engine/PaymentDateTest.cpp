#include "engine/PaymentDate.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/PaymentTestAgenda.h"
#include "host/TBFTable.h"

namespace solvenda {
namespace {

class PaymentDateTest : public ::testing::Test
{
protected:
    DateSerial Find(std::string_view type, std::int64_t cislo, int year = 2025)
    {
        return FindPaymentDate(type, cislo, m_abort, m_payments, std::to_string(year), m_context);
    }

    PaymentTestAgenda m_agenda;
    BookTableCache m_books;
    TBFTable m_payments;
    bool m_abort = false;
    PaymentDateContext m_context{m_agenda.session, m_agenda.ui, m_books, true};
};

TEST_F(PaymentDateTest, LastSameYearEntryInPoradiOrderDecides)
{
    m_agenda.AddYear(2024);
    m_agenda.AddYear(2025);
    // Entries are written out of Poradi order; the index puts them right.
    m_agenda.AddPayments(2025,
                         {
                             {"FV", 1, "", 2, "P", 20, ""},     // cash, 5 March: the last one
                             {"FV", 1, "", 1, "B", 10, ""},     // bank, 10 March
                             {"FV", 1, "2024", 3, "B", 11, ""}, // pays FV 1 of 2024: never counts
                             {"FV", 2, "", 1, "I", 30, ""},
                             {"FV", 3, "", 1, "B", 12, "2024"}, // booked in the 2024 bank book
                             {"FV", 4, "2024", 1, "B", 10, ""}, // only entries of another year
                             {"FV", 5, "", 1, "X", 10, ""},     // unknown kind of paying record
                             {"FV", 6, "", 1, "B", 99, ""},     // paying record missing
                             {"FP", 1, "", 1, "B", 13, ""},     // same number, other module
                         });
    m_agenda.AddBookRecords(
        2025, paymentbook::kBank, {{10, Day(2025, 3, 10)}, {11, Day(2025, 3, 20)}, {13, Day(2025, 4, 2)}});
    m_agenda.AddBookRecords(2025, paymentbook::kCash, {{20, Day(2025, 3, 5)}});
    m_agenda.AddBookRecords(2025, paymentbook::kInternal, {{30, Day(2025, 2, 28)}});
    m_agenda.AddBookRecords(2024, paymentbook::kBank, {{12, Day(2024, 12, 30)}});
    // A payment entered only in the next year's payments table is not seen from 2025.
    m_agenda.AddYear(2026);
    m_agenda.AddPayments(2026, {{"FV", 7, "2025", 1, "B", 10, "2025"}});

    struct Case
    {
        std::string_view type;
        std::int64_t cislo;
        DateSerial expected;
    };
    const Case cases[] = {
        {"FV", 1, Day(2025, 3, 5)},
        {"FV", 2, Day(2025, 2, 28)},
        {"FV", 3, Day(2024, 12, 30)},
        {"FV", 4, 0},
        {"FV", 5, 0},
        {"FV", 6, 0},
        {"FV", 7, 0},
        {"FV", 8, 0},
        {"FP", 1, Day(2025, 4, 2)},
        {"KP", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.cislo));
        EXPECT_EQ(Find(c.type, c.cislo), c.expected);
    }
    EXPECT_FALSE(m_abort);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
    // One bank, cash and internal book of 2025 and the bank book of 2024, each opened once.
    EXPECT_EQ(m_books.Count(), 4);
    EXPECT_TRUE(m_payments.IsOpen());
}

TEST_F(PaymentDateTest, KeepsGoingPastTwoHundredFiftyFourBooks)
{
    m_agenda.AddYear(2025);
    constexpr int kFirstYear = 1901;
    constexpr int kLastYear = 1986; // 86 years of three books: 258 books open at once
    const std::string_view books[] = {paymentbook::kBank, paymentbook::kCash, paymentbook::kInternal};
    const auto dateOf = [](std::int64_t cislo) { return Day(2000, 1, 1) + static_cast<double>(cislo); };

    // Every book holds the records of all documents; copies of one file per book are quicker to
    // make than hundreds of tables.
    std::vector<std::pair<std::int64_t, DateSerial>> records;
    for (std::int64_t cislo = 1; cislo <= 3 * (kLastYear - kFirstYear + 1); ++cislo) {
        records.emplace_back(cislo, dateOf(cislo));
    }
    for (const std::string_view book : books) {
        m_agenda.AddBookRecords(kFirstYear, book, records);
    }
    std::vector<TestPayment> payments;
    std::int64_t document = 0;
    for (int year = kFirstYear; year <= kLastYear; ++year) {
        for (const std::string_view book : books) {
            if (year != kFirstYear) {
                std::filesystem::create_directories(m_agenda.YearFolder(year));
                std::filesystem::copy_file(m_agenda.YearFolder(kFirstYear) / (std::string(book) + ".DAT"),
                                           m_agenda.YearFolder(year) / (std::string(book) + ".DAT"));
            }
            // BANKKNIH is "B", POKLKNIH "P" and INTDOKL "I" in TypeUDokl.
            ++document;
            payments.push_back(
                {"KP", document, "", 1, std::string(book.substr(0, 1)), document, std::to_string(year)});
        }
    }
    m_agenda.AddPayments(2025, payments);

    for (std::int64_t cislo = 1; cislo <= document; ++cislo) {
        ASSERT_EQ(Find("KP", cislo), dateOf(cislo)) << cislo;
    }
    EXPECT_EQ(m_books.Count(), 258);
    EXPECT_FALSE(m_abort);
    m_books.Close();
    EXPECT_EQ(m_books.Count(), 0);
}

TEST_F(PaymentDateTest, MissingTablesStopTheRunWithTheirPath)
{
    m_agenda.AddYear(2025);
    // Without UHRADY.
    EXPECT_EQ(Find("FV", 1), 0);
    EXPECT_TRUE(m_abort);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].text,
              "Nastala chyba při otevírání databáze " + m_agenda.TablePath(2025, "UHRADY") + ".DAT");
    EXPECT_EQ(m_agenda.ui.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(m_agenda.ui.Events().front(), "hide busy");

    // With UHRADY, but the book of the year the entry names does not exist.
    m_agenda.ui.ClearRecords();
    m_abort = false;
    m_agenda.AddPayments(2025, {{"FV", 1, "", 1, "B", 10, "2023"}});
    EXPECT_EQ(Find("FV", 1), 0);
    EXPECT_TRUE(m_abort);
    ASSERT_EQ(m_agenda.ui.Messages().size(), 1u);
    EXPECT_EQ(m_agenda.ui.Messages()[0].text,
              "Nastala chyba při otevírání databáze " + m_agenda.TablePath(2023, "BANKKNIH") + ".DAT");

    // The report shows the message without touching the busy window.
    m_agenda.ui.ClearRecords();
    m_context.hideBusyOnError = false;
    EXPECT_EQ(Find("FV", 1), 0);
    EXPECT_EQ(m_agenda.ui.Events().size(), 1u);
}

} // namespace
} // namespace solvenda
