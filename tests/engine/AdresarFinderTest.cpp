/*
 * Checks a finder that reads a firm table and its person table from a folder and reports the found
 * firm's telephone, mobile, web, country, address keys and e-mail. SetUp writes six firms and six
 * persons into a temporary folder. Each test builds a TAdresarFinder from Options or from analysis
 * settings, the folder path and a scripted user interface that records messages. A test calls Find
 * with a firm number, or with an IČO when ByICO is set, and then reads the Found accessors, which
 * hold only the result of the last Find. A table that cannot be opened makes Find return false and
 * shows a message through the interface.
 */
#include "engine/AdresarFinder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

using Options = TAdresarFinder::Options;

// Firm 1 has a full contact card and four persons, its main person being no. 2; firms 2 and 3
// share an IČO; firm 4 has no e-mail of its own; firm 5's main person has no e-mail.
class AdresarFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The firm writer lives in its own block, so it is committed and destroyed before the
            // person writer is created over the same folder.
            HostTableWriter firms(m_agenda.Path(), *FindHostTableDef(adresarf::kTable));
            firms.Add({{adresarf::kCislo, 1},
                       {adresarf::kICO, "11111111"},
                       {adresarf::kTelPred, "+420 "},
                       {adresarf::kTelCislo, "541 000 111"},
                       {adresarf::kTelKlap, "22"},
                       {adresarf::kMobilPred, "+420"},
                       {adresarf::kMobilCislo, "777123456"},
                       {adresarf::kWWW, "www.alfa.cz"},
                       {adresarf::kObchStat, "Česká republika"},
                       {adresarf::kAdrKlice, "VIP;"},
                       {adresarf::kEMail, "firma@alfa.cz"},
                       {adresarf::kMail, false},
                       {adresarf::kHlavKOsoba, 2}});
            // Firms 2 and 3 share an IČO, so the IČO search below must join them. Firm 2 has only
            // a mobile, and firm 3 has only a telephone extension.
            firms.Add({{adresarf::kCislo, 2},
                       {adresarf::kICO, "22222222"},
                       {adresarf::kEMail, "a@beta.cz"},
                       {adresarf::kAdrKlice, "K1;"},
                       {adresarf::kMobilCislo, "602000000"}});
            firms.Add({{adresarf::kCislo, 3},
                       {adresarf::kICO, "22222222"},
                       {adresarf::kEMail, "b@beta.cz"},
                       {adresarf::kAdrKlice, "K2;"},
                       {adresarf::kTelKlap, "99"}});
            // Firm 6's IČO begins with the shared one but has one more digit. The IČO search for
            // "22222222" must not pick it up, so matching compares the whole value.
            firms.Add(
                {{adresarf::kCislo, 6}, {adresarf::kICO, "222222220"}, {adresarf::kEMail, "c@gama.cz"}});
            // Firms are written out of number order, with 6 before 4 and 5, so the number lookup
            // cannot rely on row position.
            firms.Add({{adresarf::kCislo, 4}, {adresarf::kHlavKOsoba, 1}});
            // Main person 7 of firm 5 is written below without an e-mail, which drives the
            // fallback to the firm's own address.
            firms.Add(
                {{adresarf::kCislo, 5}, {adresarf::kEMail, "firma@epsilon.cz"}, {adresarf::kHlavKOsoba, 7}});
            firms.Commit();
        }
        HostTableWriter persons(m_agenda.Path(), *FindHostTableDef(adresarl::kTable));
        // Appends one person. The firm number ties the row to a firm's kCislo, and the record
        // number is the value kHlavKOsoba refers to.
        const auto person = [&](int firm, int number, std::string email, bool mail, std::string function) {
            persons.Add({{adresarl::kCisloFirmy, firm},
                         {adresarl::kCisloZazn, number},
                         {adresarl::kEMail, std::move(email)},
                         {adresarl::kMail, mail},
                         {adresarl::kFunkce, std::move(function)}});
        };
        // Firm 1's persons go in as 3, 1, 4, 2, so the expected lists show ordering by number.
        // Person 3 has no e-mail, and the two accountant functions differ only in the case of
        // their first letter.
        person(1, 3, "", true, "účetní");
        person(1, 1, "p1@alfa.cz", true, "Účetní");
        person(1, 4, "p4@alfa.cz", true, "Sklad");
        person(1, 2, "jednatel@alfa.cz", false, "Jednatel");
        person(4, 1, "kontakt@delta.cz", false, "");
        person(5, 7, "", true, "Jednatel");
        persons.Commit();
    }

    // The trailing slash matters because the finder appends table file names straight onto this
    // string, as the open-error message shows.
    std::string Folder() const { return m_agenda.Path().string() + "/"; }

    TestFolder m_agenda;
    ScriptedUserInterface m_ui;
};

// EmailTyp 2 selects a custom e-mail built from the firm's address, its persons' addresses or
// both, as chosen by the two flags.
Options Custom(bool firemni, bool kontOsoby)
{
    Options options;
    options.EmailTyp = 2;
    options.VlastniEmailFiremni = firemni;
    options.VlastniEmailKontOsoby = kontOsoby;
    return options;
}

TEST_F(AdresarFinderTest, CollectsTheContactCardByNumber)
{
    TAdresarFinder finder(Options{}, Folder(), m_ui);
    ASSERT_TRUE(finder.Find("1"));
    EXPECT_EQ(finder.FoundTelefon(), "+420 541 000 11122"); // prefix, number and extension run together
    EXPECT_EQ(finder.FoundMobil(), "+420777123456");
    EXPECT_EQ(finder.FoundInternet(), "www.alfa.cz");
    EXPECT_EQ(finder.FoundStat(), "Česká republika");
    EXPECT_EQ(finder.FoundAdrKlice(), "VIP;");
    EXPECT_EQ(finder.FoundEmail(), "firma@alfa.cz");

    // Each Find replaces every result; firm 0, an unknown firm and a key that is no number find
    // nothing and still succeed. An extension without a number is no telephone.
    for (const char* key : {"3", "0", "999", "", "x1"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(finder.Find(key));
        EXPECT_EQ(finder.FoundEmail(), std::string(key) == "3" ? "b@beta.cz" : "");
        EXPECT_EQ(finder.FoundTelefon(), "");
        EXPECT_EQ(finder.FoundMobil(), "");
        EXPECT_EQ(finder.FoundInternet(), "");
        EXPECT_EQ(finder.FoundStat(), "");
        EXPECT_EQ(finder.FoundAdrKlice(), std::string(key) == "3" ? "K2;" : "");
    }
    // None of the lookups that found nothing showed a message to the user.
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(AdresarFinderTest, JoinsEveryFirmWithTheSameICO)
{
    Options options;
    options.ByICO = true;
    TAdresarFinder finder(options, Folder(), m_ui);
    // Firms 2 and 3 match, and their e-mails and address keys are joined with ';'. Each key list
    // already ends in ';', so the join gives "K1;;K2;". Firm 3's lone extension makes no
    // telephone.
    ASSERT_TRUE(finder.Find("22222222"));
    EXPECT_EQ(finder.FoundEmail(), "a@beta.cz;b@beta.cz");
    EXPECT_EQ(finder.FoundAdrKlice(), "K1;;K2;");
    EXPECT_EQ(finder.FoundMobil(), "602000000");
    EXPECT_EQ(finder.FoundTelefon(), "");
    // An empty IČO finds nothing, even though firms 4 and 5 were written without one.
    ASSERT_TRUE(finder.Find(""));
    EXPECT_EQ(finder.FoundEmail(), "");
    // A shorter IČO finds nothing, so it is not matched as a prefix either.
    ASSERT_TRUE(finder.Find("2222222"));
    EXPECT_EQ(finder.FoundEmail(), "");

    TAnalyzaNastaveni settings;
    // OptionsFrom turns AdresyHledatDle 1 into an IČO search and 2 into a search by number.
    settings.SetAdresyHledatDle(1);
    EXPECT_TRUE(TAdresarFinder::OptionsFrom(settings).ByICO);
    settings.SetAdresyHledatDle(2);
    EXPECT_FALSE(TAdresarFinder::OptionsFrom(settings).ByICO);
}

TEST_F(AdresarFinderTest, EmailBySource)
{
    struct Case
    {
        const char* name;
        Options options;
        const char* firm;
        const char* email;
    };
    // Copies the options, applies the change to the copy and returns it, so each case starts from
    // its own value.
    const auto with = [](Options options, auto change) {
        change(options);
        return options;
    };
    // Default options give the firm's e-mail and fall back to the main person's (firm 4). EmailTyp
    // 1 gives the main person's and falls back to the firm's (firm 5), while EmailTyp 3 gives
    // nothing. Firm 1's own kMail is false and persons 1, 3 and 4 have kMail true, which explains
    // the cases with post.
    const Case cases[] = {
        {"general", Options{}, "1", "firma@alfa.cz"},
        {"general, none: main person", Options{}, "4", "kontakt@delta.cz"},
        {"main person", with(Options{}, [](Options& o) { o.EmailTyp = 1; }), "1", "jednatel@alfa.cz"},
        {"main person without e-mail: general",
         with(Options{}, [](Options& o) { o.EmailTyp = 1; }),
         "5",
         "firma@epsilon.cz"},
        {"unknown source", with(Options{}, [](Options& o) { o.EmailTyp = 3; }), "1", ""},
        {"custom, nothing chosen", Custom(false, false), "1", ""},
        {"custom, firm", Custom(true, false), "1", "firma@alfa.cz"},
        {"custom, firm with post only",
         with(Custom(true, false), [](Options& o) { o.VlastniEmailFiremniPosilatPostu = true; }),
         "1",
         ""},
        // Persons in the order of their numbers; one without an e-mail leaves an empty place.
        {"custom, persons", Custom(false, true), "1", "p1@alfa.cz;jednatel@alfa.cz;;p4@alfa.cz"},
        {"custom, firm and persons",
         Custom(true, true),
         "1",
         "firma@alfa.cz;p1@alfa.cz;jednatel@alfa.cz;;p4@alfa.cz"},
        {"custom, main person only",
         with(Custom(true, true), [](Options& o) { o.VlastniEmailKontOsobyJednatel = true; }),
         "1",
         "firma@alfa.cz;jednatel@alfa.cz"},
        {"custom, persons with post",
         with(Custom(false, true), [](Options& o) { o.VlastniEmailKontOsobyPosilatPostu = true; }),
         "1",
         "p1@alfa.cz;;p4@alfa.cz"},
        {"custom, function in any letter case",
         with(Custom(false, true),
              [](Options& o) {
                  // Upper-case "ÚČET" must match both "Účetní" and "účetní", so the comparison
                  // ignores case even for accented letters. Persons 1 and 3 pass, and 3 leaves an
                  // empty place.
                  o.VlastniEmailKontOsobyFunkce = true;
                  o.VlastniEmailKontOsobyFunkceText = "ÚČET";
              }),
         "1",
         "p1@alfa.cz;"},
        {"custom, function negated",
         with(Custom(false, true),
              [](Options& o) {
                  // Negation keeps the persons whose function does not contain the text, which are
                  // persons 2 and 4.
                  o.VlastniEmailKontOsobyFunkce = true;
                  o.VlastniEmailKontOsobyFunkceText = "účet";
                  o.VlastniEmailKontOsobyFunkceNegace = true;
              }),
         "1",
         "jednatel@alfa.cz;p4@alfa.cz"},
        {"custom, empty function text passes nobody",
         with(Custom(false, true), [](Options& o) { o.VlastniEmailKontOsobyFunkce = true; }),
         "1",
         ""},
        {"custom, empty function text negated passes all",
         with(Custom(false, true),
              [](Options& o) {
                  o.VlastniEmailKontOsobyFunkce = true;
                  o.VlastniEmailKontOsobyFunkceNegace = true;
              }),
         "1",
         "p1@alfa.cz;jednatel@alfa.cz;;p4@alfa.cz"},
        {"custom, a firm without persons", Custom(false, true), "2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh finder is built for each case because the options are fixed at construction.
        TAdresarFinder finder(c.options, Folder(), m_ui);
        ASSERT_TRUE(finder.Find(c.firm));
        EXPECT_EQ(finder.FoundEmail(), c.email);
    }

    TAnalyzaNastaveni settings;
    // The constructor that takes settings applies them as OptionsFrom would. Custom e-mail from
    // persons, limited to the main person, yields only person 2's address for firm 1.
    settings.SetEmailTyp(2);
    settings.SetVlastniEmailKontOsoby(true);
    settings.SetVlastniEmailKontOsobyJednatel(true);
    TAdresarFinder fromSettings(settings, Folder(), m_ui);
    ASSERT_TRUE(fromSettings.Find("1"));
    EXPECT_EQ(fromSettings.FoundEmail(), "jednatel@alfa.cz");
}

TEST_F(AdresarFinderTest, OpenErrorsAreShownAndTheNextFindTriesAgain)
{
    TestFolder empty;
    // Only the firm table is copied, so opening the person table fails.
    std::filesystem::copy_file(m_agenda.Path() / "ADRESARF.DAT", empty.Path() / "ADRESARF.DAT");
    const std::string folder = empty.Path().string() + "/";
    TAdresarFinder finder(Options{}, folder, m_ui);
    // Find fails, shows one message naming the missing file with the folder prefix, and leaves no
    // result behind.
    EXPECT_FALSE(finder.Find("1"));
    EXPECT_EQ(m_ui.MessageTexts(),
              std::vector<std::string>{"Nastala chyba při otevírání databáze " + folder + "ADRESARL.DAT"});
    EXPECT_EQ(finder.FoundEmail(), "");

    // With the person table now present the same finder succeeds, so a failed open is retried on
    // the next Find rather than remembered.
    std::filesystem::copy_file(m_agenda.Path() / "ADRESARL.DAT", empty.Path() / "ADRESARL.DAT");
    ASSERT_TRUE(finder.Find("1"));
    EXPECT_EQ(finder.FoundEmail(), "firma@alfa.cz");
    // After CloseTables the next Find opens the tables again and still succeeds.
    finder.CloseTables();
    ASSERT_TRUE(finder.Find("4"));
    EXPECT_EQ(finder.FoundEmail(), "kontakt@delta.cz");
}

} // namespace
} // namespace solvenda
