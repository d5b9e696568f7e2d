/*
 * Identifies the launching user against the host's rights tables and fills the rights record.
 * CheckUser opens the layout's tables through the Tables holder. It then grants everything for an
 * empty users table, or searches by launch password (FindUserByPassword) or by login name
 * (LoginByOsUser). A match leaves the cursors on the user's records, and ReadRights maps each
 * entry of kRightSources onto m_rights. Any false result leaves its reason in m_message.
 */
#include "host/AccessRights.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"

namespace solvenda {

namespace {

constexpr std::string_view kUserNotFound =
    "Aktuální uživatel nebyl nalezen v databázi přístupových práv Money.";

// Where each right of the record stands: its column in PRISTUP (or PRISTUP2) and its item in
// PRISPOL (or column of PRISUZIV for the flags).
struct RightSource
{
    // older is the column in PRISTUP, or in PRISTUP2 when inPristup2 is set; newer is the PRISPOL
    // item, or the PRISUZIV column when flag is set. Flags read as 0 or 1, other rights through
    // RightFromText.
    std::string_view older;
    bool inPristup2;
    std::string_view newer;
    bool flag;
};

// Indexed by AccessRight value, so the entries must keep the enum's declared order: entry i fills
// m_rights[i].
constexpr std::array<RightSource, kAccessRightCount> kRightSources = {{
    {"VystaveneF", false, "VystaveneFaktury", false},
    {"SzSkladDok", false, "SzSkladDokladu", false},
    {"Pristupova", false, "PristupovaPrava", false},
    {"JUPDTisk", false, "JUPDTisk", false},
    {"Elektronic", false, "ElObch", false},
    {"VisPorCenu", false, "VisPorCenu", true},
    {"UzamceniDo", false, "UzamceniDo", true},
    {"SeznamPrij", false, "SeznamPrijatychObjed", false},
    {"SeznamNabi", false, "SeznamNabidek", false},
    {"SeznamPPop", true, "SeznamPPop", false},
    {"SeznamVPop", true, "SeznamVPop", false},
    {"SeznamVyst", false, "SeznamVystavenychObj", false},
    {"SeznamPNab", true, "SeznamPNab", false},
    {"SkPrehledo", false, "SkPrehledoveSestavy", false},
    {"Verifikace", false, "Verifikace", false},
    {"SeznamPokl", false, "SeznamPokladnichDokl", false},
    {"JUSzPkDok", false, "JUSzPkDok", false},
    {"SeznamBank", false, "SeznamBankovnichDokl", false},
    {"JUSeznamBa", false, "JUSeznamBankovnichDo", false},
    {"SeznamZava", false, "SeznamZavazku", false},
    {"JUSeznamZa", false, "JUSeznamZavazku", false},
    {"SeznamPohl", false, "SeznamPohledavek", false},
    {"JUSzPohled", false, "JUSzPohled", false},
    {"InterniDok", false, "InterniDoklady", false},
    {"JUInterniD", true, "JUInterniDoklady", false},
    {"PrijateFak", false, "PrijateFaktury", false},
    {"ZobrAkce", false, "ZobrAkce", true},
    {"KonfUdZas", true, "KonfUdZas", false},
    {"Vysledovka", false, "Vysledovka", false},
    {"KUhradDluz", false, "KUhradDluz", false},
    {"JUKUhradDl", false, "JUKUhradDluz", false},
}};

std::string TextOf(TBFTable& table, std::string_view field)
{
    return table.Value(field).AsString();
}

bool BoolOf(TBFTable& table, std::string_view field)
{
    return table.Value(field).TryAsBool().value_or(false);
}

// USERNAME is tried before USER; unset or empty variables are skipped, and an empty result means
// no login name was found.
std::string OsUserName()
{
    for (const char* name : {"USERNAME", "USER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

// The handles of one layout, open for one CheckUser.
class TS3AccessRights::Tables
{
public:
    TBFTable users;  // PRISTUP or PRISUZIV
    TBFTable rights; // PRISTUP2 or PRISPOL
    // Stays false when the newer layout has no PRISPOL file; ReadRights then gives kRightAll to
    // every non-flag right.
    bool rightsOpen = false;

    void Close()
    {
        users.Close();
        rights.Close();
        rightsOpen = false;
    }
};

std::string ScramblePassword(std::string_view text)
{
    std::string bytes = Utf8ToCp1250(text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The key rises with the position and wraps at 256: byte 0 uses 0xA7, byte 1 uses 0xA8 and
        // byte 89 uses 0x00. XOR with the same key undoes itself, so one function both scrambles
        // and unscrambles.
        const auto key = static_cast<unsigned char>((kPasswordScrambleBase + i) & 0xFF);
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ key);
    }
    return Cp1250ToUtf8(bytes);
}

// The match is exact and case-sensitive: "a", an empty text or anything else gives kRightNone.
int TS3AccessRights::RightFromText(std::string_view text)
{
    if (text == "A") {
        return kRightAll;
    }
    return text == "R" ? kRightRead : kRightNone;
}

TS3AccessRights::TS3AccessRights(std::string folder)
    : m_folder(std::move(folder))
    , m_newerLayout(FileExists(m_folder + "PrisUziv.dat"))
{}

// Used when the users table is empty: flags become 1 and every other right kRightAll.
void TS3AccessRights::GrantEverything()
{
    for (std::size_t i = 0; i < kAccessRightCount; ++i) {
        m_rights[i] = kRightSources[i].flag ? 1 : kRightAll;
    }
    m_jmeno = "uživatel bez jména";
    m_konfigName.clear();
    m_poznamka.clear();
    m_password.clear();
    m_id = 0;
}

void TS3AccessRights::ClearRights()
{
    m_rights.fill(kRightNone);
}

bool TS3AccessRights::CheckUser(std::string_view password)
{
    m_message.clear();
    Tables tables;
    // A lambda because the newer-layout login by OS name opens the tables a second time; it closes
    // first, so each call starts from fresh handles.
    const auto open = [&]() -> bool {
        tables.Close();
        const std::string usersPath =
            m_folder + std::string(m_newerLayout ? prisuziv::kTable : pristup::kTable);
        if (tables.users.Open(usersPath) != kBfOk) {
            m_message = "Nastala chyba při otevírání databáze " + usersPath + ".DAT";
            return false;
        }
        if (tables.users.SetIndex(m_newerLayout ? prisuziv::kIndexJmeno : pristup::kIndexJmeno) != kBfOk) {
            m_message = "Nastala chyba při nastavení indexu databáze " + usersPath + ".DAT";
            return false;
        }
        const std::string rightsPath =
            m_folder + std::string(m_newerLayout ? prispol::kTable : pristup::kTable2);
        // PRISPOL is optional in the newer layout, while the older layout's PRISTUP2 must open.
        if (m_newerLayout && !FileExists(rightsPath + ".DAT")) {
            return true;
        }
        if (tables.rights.Open(rightsPath) != kBfOk) {
            m_message = "Nastala chyba při otevírání databáze " + rightsPath + ".DAT";
            return false;
        }
        // PRISTUP2 gets no index; FindUserByPassword scans it.
        if (m_newerLayout && tables.rights.SetIndex(prispol::kIndexPolozka) != kBfOk) {
            m_message = "Nastala chyba při nastavení indexu databáze " + rightsPath + ".DAT";
            return false;
        }
        tables.rightsOpen = true;
        return true;
    };

    bool result = false;
    try {
        if (!open()) {
            tables.Close();
            return false;
        }
        if (tables.users.RecordCount() < 1) {
            GrantEverything();
            result = true;
        } else {
            // Cleared before searching so that a failed identification keeps no rights from an
            // earlier call.
            ClearRights();
            // The older layout always goes by password, even an empty one; the newer one does so
            // only when a password is given.
            if (!m_newerLayout || !password.empty()) {
                result = FindUserByPassword(tables, password) && ReadRights(tables);
            } else if (open()) {
                result = LoginByOsUser(tables);
            }
        }
    } catch (const HostError& error) {
        // A damaged table: the user cannot be identified, which the caller reports.
        m_message = std::string("Nastala chyba při čtení databáze přístupových práv: ") + error.what();
        result = false;
    }
    tables.Close();
    return result;
}

bool TS3AccessRights::FindUserByPassword(Tables& tables, std::string_view password)
{
    TBFTable& users = tables.users;
    if (users.SetIndex(m_newerLayout ? prisuziv::kIndexPassword : pristup::kIndexPassword) != kBfOk) {
        m_message = "Nastala chyba při nastavení indexu databáze " + m_folder +
                    std::string(m_newerLayout ? prisuziv::kTable : pristup::kTable) + ".DAT";
        return false;
    }
    if (m_newerLayout) {
        // Newer-layout passwords are stored as typed, so an index seek finds the user and leaves
        // the cursor on that record.
        if (users.Seek(HostValue(std::string(password))) != kBfFound) {
            m_message = kUserNotFound;
            return false;
        }
        return true;
    }

    // Older-layout passwords are stored scrambled, so the input is scrambled once and every record
    // is scanned; the loop breaks with the cursor on the first match.
    const std::string scrambled = ScramblePassword(password);
    bool found = false;
    for (int status = users.First(); status == kBfOk; status = users.Next()) {
        if (TextOf(users, pristup::kPassword) == scrambled) {
            found = true;
            break;
        }
    }
    if (!found) {
        m_message = kUserNotFound;
        return false;
    }
    // PRISTUP2 records are linked by the same stored password; the scan leaves the rights cursor
    // on that record for ReadRights.
    const std::string stored = TextOf(users, pristup::kPassword);
    for (int status = tables.rights.First(); status == kBfOk; status = tables.rights.Next()) {
        if (TextOf(tables.rights, pristup::kPassword) == stored) {
            return true;
        }
    }
    m_message =
        "Interní chyba - uživatel ID " + TextOf(users, pristup::kID) + " nebyl nalezen v databázi PRISTUP2.";
    return false;
}

bool TS3AccessRights::LoginByOsUser(Tables& tables)
{
    TBFTable& users = tables.users;
    if (users.RecordCount() < 1) {
        GrantEverything();
        return true;
    }
    ClearRights();
    if (users.SetIndex(prisuziv::kIndexUzivOS) != kBfOk) {
        m_message = "Nastala chyba při nastavení indexu databáze " + m_folder +
                    std::string(prisuziv::kTable) + ".DAT";
        return false;
    }
    // Without a login name no record may match: an empty UzivOS belongs to no one.
    const std::string osUser = OsUserName();
    // A missing or non-integer PrihlZp counts as 0 and rejects the login, just like an unknown
    // name.
    if (osUser.empty() || users.Seek(HostValue(osUser)) != kBfFound ||
        users.Value(prisuziv::kPrihlZp).TryAsInteger().value_or(0) == 0) {
        m_message = kUserNotFound;
        return false;
    }
    return ReadRights(tables);
}

bool TS3AccessRights::ReadRights(Tables& tables)
{
    TBFTable& users = tables.users;
    m_konfigName = TextOf(users, pristup::kKonfigName);
    m_jmeno = TextOf(users, pristup::kJmeno);
    m_poznamka = TextOf(users, pristup::kPoznamka);
    if (!m_newerLayout) {
        m_id = users.Value(pristup::kID).TryAsInteger().value_or(0);
        // Scrambling the stored form again gives the plain password, so Password() returns it
        // unscrambled.
        m_password = ScramblePassword(TextOf(users, pristup::kPassword));
        for (std::size_t i = 0; i < kAccessRightCount; ++i) {
            const RightSource& source = kRightSources[i];
            // Example: SeznamPPop reads its column from the PRISTUP2 record, while VisPorCenu
            // reads a boolean from PRISTUP.
            TBFTable& table = source.inPristup2 ? tables.rights : users;
            m_rights[i] = source.flag ? (BoolOf(table, source.older) ? 1 : 0)
                                      : RightFromText(TextOf(table, source.older));
        }
        return true;
    }

    m_id = users.Value(prisuziv::kID_Pristup).TryAsInteger().value_or(0);
    m_password = TextOf(users, prisuziv::kPassword);
    for (std::size_t i = 0; i < kAccessRightCount; ++i) {
        const RightSource& source = kRightSources[i];
        if (source.flag) {
            m_rights[i] = BoolOf(users, source.newer) ? 1 : 0;
        } else if (!tables.rightsOpen) {
            m_rights[i] = kRightAll;
        } else {
            // PRISPOL is sought by user ID and item name: a record with Hodnota "R" gives 1, and a
            // right with no record gets kRightAll, not kRightNone.
            const std::array<HostValue, 2> keys = {HostValue(m_id), HostValue(std::string(source.newer))};
            m_rights[i] = tables.rights.SeekKeys(keys) == kBfFound
                              ? RightFromText(TextOf(tables.rights, prispol::kHodnota))
                              : kRightAll;
        }
    }
    return true;
}

} // namespace solvenda
