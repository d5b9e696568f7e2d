/*
 * Checks the debtors-rights step against a TestAgenda whose users differ only in the value of the
 * debtors item. Each case builds a fresh SessionContext and ScriptedUserInterface, runs AccessStep
 * on a TPristupPrava bound to both, and compares the verdict, the recorded message texts and
 * icons, and the busy window's show and hide events. A second test corrupts the users table file
 * itself and expects CheckRights to return -1 with one error message.
 */
#include "app/PristupPrava.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"
#include "app/TestAgenda.h"

namespace solvenda {
namespace {

const std::string kRefusal =
    "Litujeme, ale pro zobrazení požadované funkce nemáte potřebná přístupová práva. Požádejte "
    "administrátora "
    "(uživatele s povolenou funkcí \"Přístupová práva\" v Money) o zpřístupnění funkce Účetnictví/Kontrola "
    "úhrad/Dlužníci.";

TEST(PristupPravaTest, AccessStep)
{
    TestAgenda agenda;
    // ROK.2023 is single entry, so its cases read the single-entry rights item, while ROK.2024
    // reads the double-entry one.
    agenda.AddYear({"ROK.2023", "Rok 2023", 2023, false, /*doubleEntry=*/false});
    agenda.AddYear({"ROK.2024", "Rok 2024", 2024});
    agenda.AddUsers();
    // The user "bez" holds "N" in double entry and "-" in single entry; "cteni" holds "R" in both.
    struct Case
    {
        const char* year;
        const char* password;
        bool granted;
        std::vector<std::string> messages;
    };
    const std::string notFound = "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.";
    const std::string failed = "Při načítání přístupových práv došlo k chybě.";
    // The password "nikdo" matches no user, which yields two messages: the not-found text, then
    // the general failure.
    const Case cases[] = {
        {"ROK.2024", "heslo", true, {}},
        {"ROK.2024", "cteni", true, {}},
        {"ROK.2023", "cteni", true, {}},
        {"ROK.2024", "bez", false, {kRefusal}},
        {"ROK.2023", "bez", false, {kRefusal}},
        {"ROK.2024", "nikdo", false, {notFound, failed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " " + c.password);
        SessionContext context;
        context.SetYearFolder(agenda.YearFolder(c.year));
        context.SetUserPassword(c.password);
        ScriptedUserInterface ui;
        TPristupPrava check(context, ui);
        EXPECT_EQ(AccessStep(check, ui), c.granted);
        EXPECT_EQ(ui.MessageTexts(), c.messages);
        EXPECT_EQ(ui.Events().front(), "busy: Ověření přístupových práv\nčekejte prosím...");
        EXPECT_FALSE(ui.BusyVisible());
        if (!c.messages.empty()) {
            // No granted case carries a message, so here one message means the Warning refusal and
            // two mean the Error pair.
            EXPECT_EQ(ui.Messages().back().icon,
                      c.granted ? MessageIcon::Information
                                : (c.messages.size() == 1 ? MessageIcon::Warning : MessageIcon::Error));
        }
    }
}

TEST(PristupPravaTest, MissingUsersTableIsAnErrorOfItsOwn)
{
    TestAgenda agenda;
    agenda.AddYear({"ROK.2024", "Rok 2024", 2024});
    // AddUsers is never called, so this text is the only PrisUziv.dat, and opening it must fail.
    std::ofstream(agenda.dataRoot / "PrisUziv.dat") << "not a table";
    SessionContext context;
    context.SetYearFolder(agenda.YearFolder());
    ScriptedUserInterface ui;
    TPristupPrava check(context, ui);
    EXPECT_EQ(check.CheckRights(), -1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    // rfind from position 0 is a prefix test: the text must start with the open-error wording
    // followed by the data root path.
    EXPECT_EQ(ui.Messages()[0].text.rfind(
                  "Nastala chyba při otevírání databáze " + agenda.dataRoot.string() + "/", 0),
              0u)
        << ui.Messages()[0].text;
    // The message shows while the busy window is still up.
    EXPECT_EQ(ui.Events().back(), "hide busy");
}

} // namespace
} // namespace solvenda
