/*
 * Looks firms up in the ADRESARF address-book table and their contact persons in ADRESARL,
 * appending each firm's contact data to six result strings joined with ";". Find opens both tables
 * on first use, seeks by IČO or by firm number according to the options, and calls CollectFirm
 * once per matching firm after setting m_currentFirm, which the contact-person lookups read. After
 * each Find the tables are released but stay open. A host read error closes them, so the next Find
 * reopens both.
 */
#include "engine/AdresarFinder.h"

#include <array>
#include <charconv>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/Encoding.h"

namespace solvenda {

namespace {

// The separator goes only between entries: appending "a" and then "b" gives "a;b".
void AppendJoined(std::string& result, std::string_view value)
{
    if (!result.empty()) {
        result += ';';
    }
    result += value;
}

void AppendIfNotEmpty(std::string& result, std::string_view value)
{
    if (!value.empty()) {
        AppendJoined(result, value);
    }
}

// The firm number of a by-number key; 0 (no firm) for a key that is no decimal integer.
int FirmNumberOf(std::string_view key)
{
    // from_chars does not skip whitespace and reports an error on no digits or on overflow, so "",
    // " 12", "12a" and an out-of-range number all give 0; "12" gives 12.
    int number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (error != std::errc() || end != key.data() + key.size()) {
        return 0;
    }
    return number;
}

} // namespace

TAdresarFinder::Options TAdresarFinder::OptionsFrom(const TAnalyzaNastaveni& reportSettings)
{
    Options options;
    options.EmailTyp = reportSettings.EmailTyp();
    options.ByICO = reportSettings.AdresyHledatDle() == 1;
    options.VlastniEmailKontOsobyFunkceNegace = reportSettings.VlastniEmailKontOsobyFunkceNegace();
    options.VlastniEmailKontOsobyFunkceText = reportSettings.VlastniEmailKontOsobyFunkceText();
    options.VlastniEmailKontOsobyFunkce = reportSettings.VlastniEmailKontOsobyFunkce();
    options.VlastniEmailKontOsobyPosilatPostu = reportSettings.VlastniEmailKontOsobyPosilatPostu();
    options.VlastniEmailKontOsobyJednatel = reportSettings.VlastniEmailKontOsobyJednatel();
    options.VlastniEmailKontOsoby = reportSettings.VlastniEmailKontOsoby();
    options.VlastniEmailFiremniPosilatPostu = reportSettings.VlastniEmailFiremniPosilatPostu();
    options.VlastniEmailFiremni = reportSettings.VlastniEmailFiremni();
    return options;
}

TAdresarFinder::TAdresarFinder(const Options& options, std::string agendaFolder, UserInterface& ui)
    : m_agendaFolder(std::move(agendaFolder))
    , m_options(options)
    , m_ui(ui)
{}

TAdresarFinder::TAdresarFinder(const TAnalyzaNastaveni& reportSettings,
                               std::string agendaFolder,
                               UserInterface& ui)
    : TAdresarFinder(OptionsFrom(reportSettings), std::move(agendaFolder), ui)
{}

TAdresarFinder::~TAdresarFinder()
{
    CloseTables();
}

// Resetting each pointer after Close makes a second call harmless, as when the user closes the
// tables and the destructor runs later. Clearing m_opened makes the next Find open both tables
// again.
void TAdresarFinder::CloseTables()
{
    for (auto* table : {&m_adresar, &m_osoby}) {
        if (*table) {
            (*table)->Close();
            table->reset();
        }
    }
    m_opened = false;
}

bool TAdresarFinder::OpenOne(std::unique_ptr<TBFTable>& table, std::string_view name, std::string_view index)
{
    // The table name is appended to the folder with no separator in between.
    const std::string path = m_agendaFolder + std::string(name);
    table = std::make_unique<TBFTable>();
    if (table->Open(path) != kBfOk) {
        m_ui.ShowMessage(
            "Nastala chyba při otevírání databáze " + path + ".DAT", MessageIcon::Error, MessageButtons::Ok);
        // A failed table stays allocated here; OpenTables closes it.
        return false;
    }
    if (table->SetIndex(index) != kBfOk) {
        m_ui.ShowMessage("Nastala chyba při nastavení indexu databáze " + path + ".DAT",
                         MessageIcon::Error,
                         MessageButtons::Ok);
        return false;
    }
    return true;
}

bool TAdresarFinder::OpenTables()
{
    // Starts from closed tables, so a retry after an earlier failure does not reuse half-opened
    // ones.
    CloseTables();
    // The address-book index has to match the kind of key that Find seeks with: IČO text or firm
    // number. The contact-person table is always indexed by firm.
    if (!OpenOne(
            m_adresar, adresarf::kTable, m_options.ByICO ? adresarf::kIndexICO : adresarf::kIndexCislo) ||
        !OpenOne(m_osoby, adresarl::kTable, adresarl::kIndexFirma)) {
        // Closes whichever table did open, so that m_opened stays false and both tables are tried
        // again on the next Find.
        CloseTables();
        return false;
    }
    m_opened = true;
    return true;
}

bool TAdresarFinder::Find(std::string_view key)
{
    // The results are cleared before anything can fail, so a failed or empty lookup never shows
    // the previous firm's data.
    for (auto* result :
         {&m_foundEmail, &m_foundTelefon, &m_foundMobil, &m_foundInternet, &m_foundStat, &m_foundAdrKlice}) {
        result->clear();
    }
    if (!m_opened && !OpenTables()) {
        return false;
    }
    try {
        if (m_options.ByICO) {
            // An empty IČO is never sought. After the first match the loop walks the index while
            // the IČO stays equal, so every firm with that IČO appends its data.
            if (!key.empty() && m_adresar->Seek(HostValue(key)) == kBfFound) {
                do {
                    if (m_adresar->Value(adresarf::kICO).AsString() != key) {
                        break;
                    }
                    // m_currentFirm is set for each firm before CollectFirm, because the
                    // contact-person lookups seek by it.
                    m_currentFirm = m_adresar->Value(adresarf::kCislo).AsInt32();
                    CollectFirm();
                } while (m_adresar->Next() != kBfEnd);
            }
        } else {
            // A key that is not a number gives 0, and the guard skips the seek for it.
            m_currentFirm = FirmNumberOf(key);
            if (m_currentFirm != 0 && m_adresar->Seek(HostValue(m_currentFirm)) == kBfFound) {
                CollectFirm();
            }
        }
        // The finder stays open for a whole report; the host may write the address book meanwhile.
        m_adresar->Release();
        m_osoby->Release();
    } catch (const HostError& error) {
        // Closing the tables here makes the next Find reopen them from scratch. Data appended
        // before the error stays in the results.
        CloseTables();
        m_ui.ShowMessage(std::string("Nastala chyba při čtení adresáře.\n") + error.what(),
                         MessageIcon::Error,
                         MessageButtons::Ok);
        return false;
    }
    return true;
}

// Reads the address-book record that the table is positioned on. The telephone is prefix, number
// and extension joined with no separator, and it is taken only when the number is present; the
// mobile is handled the same way without an extension.
void TAdresarFinder::CollectFirm()
{
    TBFTable& firm = *m_adresar;
    const std::string telCislo = firm.Value(adresarf::kTelCislo).AsString();
    if (!telCislo.empty()) {
        AppendJoined(m_foundTelefon,
                     firm.Value(adresarf::kTelPred).AsString() + telCislo +
                         firm.Value(adresarf::kTelKlap).AsString());
    }
    const std::string mobilCislo = firm.Value(adresarf::kMobilCislo).AsString();
    if (!mobilCislo.empty()) {
        AppendJoined(m_foundMobil, firm.Value(adresarf::kMobilPred).AsString() + mobilCislo);
    }
    AppendIfNotEmpty(m_foundInternet, firm.Value(adresarf::kWWW).AsString());
    AppendIfNotEmpty(m_foundStat, firm.Value(adresarf::kObchStat).AsString());
    AppendIfNotEmpty(m_foundAdrKlice, firm.Value(adresarf::kAdrKlice).AsString());

    // Case 0 tries the firm's e-mail and then the main contact person's; case 1 tries them in the
    // opposite order. Case 2 may append both the firm's e-mail and the contact persons' e-mails.
    // Any other value adds no e-mail.
    switch (m_options.EmailTyp) {
    case 0: {
        std::string email = firm.Value(adresarf::kEMail).AsString();
        if (email.empty()) {
            email = MainContactEmail();
        }
        AppendIfNotEmpty(m_foundEmail, email);
        break;
    }
    case 1: {
        std::string email = MainContactEmail();
        if (email.empty()) {
            email = firm.Value(adresarf::kEMail).AsString();
        }
        AppendIfNotEmpty(m_foundEmail, email);
        break;
    }
    case 2:
        if (m_options.VlastniEmailFiremni) {
            AppendIfNotEmpty(m_foundEmail, FirmEmail());
        }
        if (m_options.VlastniEmailKontOsoby) {
            AppendIfNotEmpty(m_foundEmail, ContactPersonsEmails());
        }
        break;
    default:
        break;
    }
}

// Seeks ADRESARL with the pair (firm number, the firm's main-contact record number) and returns an
// empty string when no such person exists.
std::string TAdresarFinder::MainContactEmail()
{
    const std::array<HostValue, 2> keys = {HostValue(m_currentFirm),
                                           HostValue(m_adresar->Value(adresarf::kHlavKOsoba).AsInteger())};
    if (m_osoby->SeekKeys(keys) != kBfFound) {
        return {};
    }
    return m_osoby->Value(adresarl::kEMail).AsString();
}

std::string TAdresarFinder::FirmEmail()
{
    // With the mail-sending option set, a firm whose mail flag is off contributes no e-mail.
    if (m_options.VlastniEmailFiremniPosilatPostu && !m_adresar->Value(adresarf::kMail).AsBool()) {
        return {};
    }
    return m_adresar->Value(adresarf::kEMail).AsString();
}

// Walks every contact person of m_currentFirm from the first index match until the firm number
// changes, and joins the e-mails of the persons who pass the filters. Inside a do-while, continue
// jumps to the condition, so Next still advances past a person who was filtered out.
std::string TAdresarFinder::ContactPersonsEmails()
{
    std::string emails;
    if (m_osoby->Seek(HostValue(m_currentFirm)) != kBfFound) {
        return emails;
    }
    const std::int64_t mainPerson = m_adresar->Value(adresarf::kHlavKOsoba).AsInteger();
    const std::string functionText = UpperCaseCz(m_options.VlastniEmailKontOsobyFunkceText);
    do {
        TBFTable& person = *m_osoby;
        if (person.Value(adresarl::kCisloFirmy).AsInteger() != m_currentFirm) {
            break;
        }
        if (m_options.VlastniEmailKontOsobyJednatel &&
            person.Value(adresarl::kCisloZazn).AsInteger() != mainPerson) {
            continue;
        }
        if (m_options.VlastniEmailKontOsobyPosilatPostu && !person.Value(adresarl::kMail).AsBool()) {
            continue;
        }
        if (m_options.VlastniEmailKontOsobyFunkce) {
            // An empty function text is contained in no function.
            const bool contained =
                !functionText.empty() &&
                UpperCaseCz(person.Value(adresarl::kFunkce).AsString()).find(functionText) !=
                    std::string::npos;
            // Both sides are upper-cased, so the test ignores case. With Negace false, the text
            // "ÚČET" keeps "hlavní účetní" and skips "jednatel"; with Negace true it does the
            // reverse. With an empty text, Negace false skips everyone and Negace true keeps
            // everyone.
            if (contained == m_options.VlastniEmailKontOsobyFunkceNegace) {
                continue;
            }
        }
        if (!emails.empty()) {
            emails += ';';
        }
        emails += person.Value(adresarl::kEMail).AsString();
    } while (m_osoby->Next() != kBfEnd);
    return emails;
}

} // namespace solvenda
