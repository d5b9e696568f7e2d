// A small host agenda in a temporary folder for the tests of payment dates, the single-firm
// analysis and the reports: AGENDA.001 with an address book and the year folders the test asks
// for, each with ROK.INI and the four document tables (empty until the test fills them), plus the
// payments table and books where the test writes them. Everything goes through the host schema,
// as the host would have written it. The clock is fixed (30.6.2025) and the locale is Czech while
// the agenda lives.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "host/HostSchema.h"
#include "host/HostValue.h"
#include "platform/DateSerial.h"

namespace solvenda {

inline DateSerial Day(int year, int month, int day)
{
    return EncodeDate(year, month, day);
}

// The day the tests run on.
inline const DateSerial kTestToday = Day(2025, 6, 30);

// One document under the shared roles; what a test leaves alone is a valid, unpaid-free invoice of
// firm 1 issued 60 and due 30 days before the test day.
struct TestDocument
{
    std::string doklad{};
    double remaining = 0; // home currency, as stored
    double total = 100;
    std::int64_t cislo = 0; // 0: numbered 1, 2, ... in the order written to the table
    std::int64_t firm = 1;
    std::string ico{};
    DateSerial issued = kTestToday - 60;
    DateSerial due = kTestToday - 30;
    DateSerial paid = 0;
    bool credit = false;
    std::string currency{};
    double foreignRemaining = 0;
    double foreignTotal = 0;
    std::string druh = "N";
    bool deleted = false;
    int storno = 0;
    std::string activity{};
    std::string centre{};
    std::string order{};
    std::string partnerName = "Odběratel s.r.o.";
    DateSerial reminder1 = 0;
    DateSerial reminder2 = 0;
    DateSerial reminderLast = 0;
};

struct TestPayment
{
    std::string typeHDokl;
    std::int64_t cisloHDokl = 0;
    std::string hRok;
    int poradi = 1;
    std::string typeUDokl;
    std::int64_t cisloUDokl = 0;
    std::string uRok;
};

class PaymentTestAgenda
{
public:
    PaymentTestAgenda();
    ~PaymentTestAgenda();
    PaymentTestAgenda(const PaymentTestAgenda&) = delete;
    PaymentTestAgenda& operator=(const PaymentTestAgenda&) = delete;

    // The folder ROK.<year> with ROK.INI (fiscal year = calendar year unless given) and the four
    // empty document tables. The session's current year is the last one added.
    void AddYear(int year);
    void AddYear(int year, DateSerial fiscalStart, DateSerial fiscalEnd);

    void AddDocuments(int year, const DocumentTableDef& table, const std::vector<TestDocument>& documents);
    void AddPayments(int year, const std::vector<TestPayment>& payments);
    // Records (Cislo, date) of BANKKNIH, POKLKNIH (DatPlat) or INTDOKL (DatUcPr).
    void AddBookRecords(int year,
                        std::string_view table,
                        const std::vector<std::pair<std::int64_t, DateSerial>>& records);
    void AddFirm(std::initializer_list<std::pair<std::string_view, HostValue>> fields);

    std::filesystem::path YearFolder(int year) const;
    // The path a reader shows in its messages: the year folder as the session resolves it + table.
    std::string TablePath(int year, std::string_view table) const;

    const std::filesystem::path& Root() const { return m_root; }
    SessionContext session;
    ScriptedUserInterface ui;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_agenda;
};

} // namespace solvenda
