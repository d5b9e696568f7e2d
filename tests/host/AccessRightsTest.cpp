/*
 * Checks TS3AccessRights, which finds the current user in the host's access tables and loads that
 * user's rights. There are two layouts: the older one keeps scrambled passwords in PRISTUP with a
 * second record in PRISTUP2, and the newer one keeps plain passwords in PRISUZIV with one PRISPOL
 * row per right. Each test writes the tables into a temporary folder, either with HostTableWriter
 * or damaged through raw SQL. It then builds TS3AccessRights on that folder and calls CheckUser.
 * After that it reads the name, ID, rights and flags, or Message when CheckUser fails.
 */
#include "host/AccessRights.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TempFolder.h"
#include "platform/Encoding.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

const TableDef& Def(std::string_view name)
{
    return *FindHostTableDef(name);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // Saves any old value before changing it, so the destructor can put it back. A null value
    // unsets the variable, which lets a case test the absence of USERNAME or USER.
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back the saved value, or unsets the variable if it had none. Only the name pointer is
    // kept, so the string passed in must outlive this object; the callers here pass literals.
    ~ScopedEnv()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Copying is deleted, so each variable is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    // Empty when the variable was unset before the test.
    std::optional<std::string> m_old;
};

class AccessRightsTest : public ::testing::Test
{
protected:
    // Ends in "/" because the expected error messages join this folder directly with a file name,
    // as in folder + "PRISUZIV.DAT".
    std::string Folder() const { return temp.Path().string() + "/"; }
    // Builds a fresh object for each check and prints Message when CheckUser gives the wrong
    // answer. The object is returned so the caller can inspect the rights it loaded.
    TS3AccessRights Check(std::string_view password, bool expected)
    {
        TS3AccessRights rights(Folder());
        EXPECT_EQ(rights.CheckUser(password), expected) << rights.Message();
        return rights;
    }
    // Every right slot must be something other than kRightNone. One sample right must be fully
    // granted, and one sample flag must be set.
    void ExpectEverythingGranted(const TS3AccessRights& rights)
    {
        for (std::size_t i = 0; i < kAccessRightCount; ++i) {
            EXPECT_NE(rights.Rights()[i], kRightNone) << i;
        }
        EXPECT_EQ(rights.Right(AccessRight::KUhradDluz), kRightAll);
        EXPECT_TRUE(rights.Flag(AccessRight::ZobrAkce));
    }
    // Opens a table file directly through sqlite to damage it. ASSERT_EQ only works here because
    // the helper returns void.
    void Sql(const std::string& file, const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((temp.Path() / file).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    TempFolder temp;
};

// ScramblePassword undoes itself. Bytes 1 to 255 are converted from Windows-1250 so that every
// byte value is covered, and 300 characters run the position index past 255. Any text that is not
// empty must change.
TEST(PasswordScrambleTest, ScramblingTwiceGivesTheTextBack)
{
    std::string everyByte;
    for (int c = 1; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    const std::string texts[] = {
        "", "heslo", "Žluťoučký kůň", std::string(300, 'x'), Cp1250ToUtf8(everyByte)};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(ScramblePassword(ScramblePassword(text)), text);
        if (!text.empty()) {
            EXPECT_NE(ScramblePassword(text), text);
        }
    }
    // Byte i is XORed with base + i.
    const std::string scrambled = Utf8ToCp1250(ScramblePassword("aaa"));
    // Compared as Windows-1250 bytes. The cast to unsigned char keeps only the low byte of 'a' ^
    // (base + i).
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(scrambled[i]),
                  static_cast<unsigned char>('a' ^ (kPasswordScrambleBase + i)));
    }
}

TEST_F(AccessRightsTest, HostWithoutUsersGrantsEverything)
{
    // The folder is emptied before each layout, so one pass never sees the other layout's tables.
    // With both tables empty, any password is accepted and gives the unnamed default user with ID
    // 0.
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer layout" : "older layout");
        fs::remove_all(temp.Path());
        fs::create_directories(temp.Path());
        if (newer) {
            CreateHostTable(temp.Path(), Def("PRISUZIV"));
            CreateHostTable(temp.Path(), Def("PRISPOL"));
        } else {
            CreateHostTable(temp.Path(), Def("PRISTUP"));
            CreateHostTable(temp.Path(), Def("PRISTUP2"));
        }
        const TS3AccessRights rights = Check("whatever", true);
        EXPECT_EQ(rights.NewerLayout(), newer);
        EXPECT_EQ(rights.Jmeno(), "uživatel bez jména");
        EXPECT_EQ(rights.ID(), 0);
        ExpectEverythingGranted(rights);
    }
}

// Svoboda and Dvořák share a password, so the order of records decides which user is found. Rights
// letters map as A to all, R to read and X to none.
TEST_F(AccessRightsTest, OlderLayoutFindsTheUserByTheScrambledPassword)
{
    {
        HostTableWriter users(temp.Path(), Def("PRISTUP"));
        users.Add(
            {{"Jmeno", "Novák"}, {"ID", 4}, {"Password", ScramblePassword("jiné")}, {"KUhradDluz", "A"}});
        users.Add({{"Jmeno", "Svoboda"},
                   {"ID", 5},
                   {"KonfigName", "Sklad"},
                   {"Poznamka", "účetní"},
                   {"Password", ScramblePassword("tajné")},
                   {"ZobrAkce", true},
                   {"KUhradDluz", "R"},
                   {"JUKUhradDl", "X"},
                   {"VystaveneF", "A"}});
        users.Add(
            {{"Jmeno", "Dvořák"}, {"ID", 6}, {"Password", ScramblePassword("tajné")}, {"KUhradDluz", "A"}});
        users.Commit();
        HostTableWriter second(temp.Path(), Def("PRISTUP2"));
        // PRISTUP2 rows are told apart here only by their password. Svoboda's rights for KonfUdZas
        // and SeznamPPop come from the "tajné" row.
        second.Add({{"Password", ScramblePassword("jiné")}, {"KonfUdZas", "R"}});
        second.Add({{"Password", ScramblePassword("tajné")}, {"KonfUdZas", "A"}, {"SeznamPPop", "R"}});
        second.Commit();
    }
    const TS3AccessRights rights = Check("tajné", true);
    EXPECT_FALSE(rights.NewerLayout());
    EXPECT_EQ(rights.Jmeno(), "Svoboda") << "the first record with the password counts";
    EXPECT_EQ(rights.ID(), 5);
    EXPECT_EQ(rights.KonfigName(), "Sklad");
    EXPECT_EQ(rights.Poznamka(), "účetní");
    EXPECT_EQ(rights.Password(), "tajné");
    EXPECT_EQ(rights.Right(AccessRight::KUhradDluz), kRightRead);
    EXPECT_EQ(rights.Right(AccessRight::JUKUhradDl), kRightNone);
    EXPECT_EQ(rights.Right(AccessRight::VystaveneF), kRightAll);
    EXPECT_EQ(rights.Right(AccessRight::KonfUdZas), kRightAll) << "read from PRISTUP2";
    EXPECT_EQ(rights.Right(AccessRight::SeznamPPop), kRightRead);
    EXPECT_TRUE(rights.Flag(AccessRight::ZobrAkce));
    EXPECT_FALSE(rights.Flag(AccessRight::VisPorCenu));

    // The match is exact, so "tajne" without its accent finds nobody.
    EXPECT_EQ(Check("tajne", false).Message(),
              "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.");
}

// The user is found in PRISTUP, but with no PRISTUP2 record the check fails, and the message names
// ID 17.
TEST_F(AccessRightsTest, OlderLayoutUserWithoutSecondRecord)
{
    {
        HostTableWriter users(temp.Path(), Def("PRISTUP"));
        users.Add({{"Jmeno", "Novák"}, {"ID", 17}, {"Password", ScramblePassword("x")}});
        users.Commit();
        CreateHostTable(temp.Path(), Def("PRISTUP2"));
    }
    EXPECT_EQ(Check("x", false).Message(),
              "Interní chyba - uživatel ID 17 nebyl nalezen v databázi PRISTUP2.");
}

class NewerLayoutTest : public AccessRightsTest
{
protected:
    // Three users: Novák has a password, an OS login and PrihlZp set, Malá has PrihlZp 0, and the
    // third has neither a password nor a login name. PRISPOL rows link to users through FL_Pristup
    // = ID_Pristup. The item "JUKUhradDluz" feeds AccessRight::JUKUhradDl, and the value N gives
    // kRightNone.
    void SetUp() override
    {
        HostTableWriter users(temp.Path(), Def("PRISUZIV"));
        users.Add({{"Jmeno", "Novák"},
                   {"ID_Pristup", 3},
                   {"Password", "heslo"},
                   {"UzivOS", "novak"},
                   {"PrihlZp", 1}});
        users.Add(
            {{"Jmeno", "Malá"}, {"ID_Pristup", 4}, {"Password", "mala"}, {"UzivOS", "mala"}, {"PrihlZp", 0}});
        users.Add({{"Jmeno", "Bez přihlášení"}, {"ID_Pristup", 5}, {"UzivOS", ""}, {"PrihlZp", 1}});
        users.Commit();
        HostTableWriter items(temp.Path(), Def("PRISPOL"));
        items.Add({{"FL_Pristup", 3}, {"Polozka", "KUhradDluz"}, {"Hodnota", "R"}});
        items.Add({{"FL_Pristup", 3}, {"Polozka", "JUKUhradDluz"}, {"Hodnota", "N"}});
        items.Add({{"FL_Pristup", 4}, {"Polozka", "KUhradDluz"}, {"Hodnota", "A"}});
        items.Commit();
    }
};

TEST_F(NewerLayoutTest, FindsTheUserByPasswordAndReadsRightsByItem)
{
    const TS3AccessRights rights = Check("heslo", true);
    EXPECT_TRUE(rights.NewerLayout());
    EXPECT_EQ(rights.Jmeno(), "Novák");
    EXPECT_EQ(rights.ID(), 3);
    EXPECT_EQ(rights.Right(AccessRight::KUhradDluz), kRightRead);
    EXPECT_EQ(rights.Right(AccessRight::JUKUhradDl), kRightNone);
    EXPECT_EQ(rights.Right(AccessRight::VystaveneF), kRightAll)
        << "a right without its item counts as granted";
    // Passwords are compared case-sensitively in this layout.
    EXPECT_EQ(Check("HESLO", false).Message(),
              "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.");
}

// With an empty password the login name comes from USERNAME, or from USER when USERNAME is unset
// or empty. The matching record must have PrihlZp set.
TEST_F(NewerLayoutTest, EmptyPasswordLogsInByTheOperatingSystemUser)
{
    struct Case
    {
        const char* username;
        const char* user;
        const char* expectedName; // nullptr: not found
    };
    const Case cases[] = {
        {"novak", nullptr, "Novák"},
        {nullptr, "novak", "Novák"}, // USER when USERNAME is not set
        {"", "novak", "Novák"},
        {"mala", nullptr, nullptr},  // PrihlZp not set
        {"nikdo", nullptr, nullptr}, // no such login
        {nullptr, nullptr, nullptr}, // no login name: the record with an empty UzivOS is nobody's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.username ? c.username : "-") + "/" + (c.user ? c.user : "-"));
        // Both objects are destroyed at the end of each pass, so the next case starts from the
        // original environment.
        ScopedEnv username("USERNAME", c.username);
        ScopedEnv user("USER", c.user);
        TS3AccessRights rights(Folder());
        const bool found = rights.CheckUser("");
        EXPECT_EQ(found, c.expectedName != nullptr);
        if (c.expectedName != nullptr) {
            EXPECT_EQ(rights.Jmeno(), c.expectedName);
        } else {
            EXPECT_EQ(rights.Message(),
                      "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.");
        }
    }
}

// Malá logs in by password even though her PrihlZp is 0. Without PRISPOL, every right is granted
// except the three entries skipped below, which are not compared against kRightAll.
TEST_F(NewerLayoutTest, WithoutPrispolEveryRightIsGranted)
{
    fs::remove(temp.Path() / "PRISPOL.DAT");
    const TS3AccessRights rights = Check("mala", true);
    for (std::size_t i = 0; i < kAccessRightCount; ++i) {
        const auto right = static_cast<AccessRight>(i);
        if (right != AccessRight::VisPorCenu && right != AccessRight::UzamceniDo &&
            right != AccessRight::ZobrAkce) {
            EXPECT_EQ(rights.Right(right), kRightAll) << i;
        }
    }
    EXPECT_FALSE(rights.Flag(AccessRight::ZobrAkce)) << "flags still come from the user's record";
}

// Each case rebuilds the folder and calls SetUp again by hand before damaging one table. Only the
// start of the message is compared.
TEST_F(NewerLayoutTest, DamagedTablesFailWithAMessage)
{
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        std::string expectedStart;
    };
    const std::string folder = Folder();
    const Case cases[] = {
        {"users table is no table",
         [&] { std::ofstream(temp.Path() / "PRISUZIV.DAT", std::ios::trunc) << "garbage"; },
         "Nastala chyba při otevírání databáze " + folder + "PRISUZIV.DAT"},
        {"rights table is no table",
         [&] { std::ofstream(temp.Path() / "PRISPOL.DAT", std::ios::trunc) << "garbage"; },
         "Nastala chyba při otevírání databáze " + folder + "PRISPOL.DAT"},
        {"rights table lacks its index field",
         [&] {
             // Keeps a PRISPOL table but without its Polozka column, so opening succeeds and
             // setting the index fails.
             Sql("PRISPOL.DAT", "DROP TABLE PRISPOL; CREATE TABLE PRISPOL(FL_Pristup INTEGER, Hodnota TEXT)");
         },
         "Nastala chyba při nastavení indexu databáze " + folder + "PRISPOL.DAT"},
        {"users table lacks a field that is read",
         [&] { Sql("PRISUZIV.DAT", "ALTER TABLE PRISUZIV DROP COLUMN Poznamka"); },
         "Nastala chyba při čtení databáze přístupových práv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.Path());
        fs::create_directories(temp.Path());
        SetUp();
        c.damage();
        const TS3AccessRights rights = Check("heslo", false);
        EXPECT_EQ(rights.Message().substr(0, c.expectedStart.size()), c.expectedStart) << rights.Message();
    }
}

} // namespace
} // namespace solvenda
