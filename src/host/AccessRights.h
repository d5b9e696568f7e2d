// The host's users and their rights. The host keeps them in the data root in one of two layouts:
// the older one (PRISTUP with one record per user and its rights in columns, PRISTUP2 with more
// rights, passwords stored scrambled) and the newer one (PRISUZIV with one record per user,
// PRISPOL with one record per user and right). The file PrisUziv.dat tells which. TS3AccessRights
// identifies the user who started the program, by the launch password or, in the newer layout
// without one, by the operating-system login, and reads the user's rights record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace solvenda {

// The rights record in declared order; the names are the columns of the older layout.
enum class AccessRight
{
    VystaveneF,
    SzSkladDok,
    Pristupova,
    JUPDTisk,
    Elektronic,
    VisPorCenu, // flag
    UzamceniDo, // flag
    SeznamPrij,
    SeznamNabi,
    SeznamPPop,
    SeznamVPop,
    SeznamVyst,
    SeznamPNab,
    SkPrehledo,
    Verifikace,
    SeznamPokl,
    JUSzPkDok,
    SeznamBank,
    JUSeznamBa,
    SeznamZava,
    JUSeznamZa,
    SeznamPohl,
    JUSzPohled,
    InterniDok,
    JUInterniD,
    PrijateFak,
    ZobrAkce, // flag
    KonfUdZas,
    Vysledovka,
    KUhradDluz, // the debtors function in double-entry bookkeeping
    JUKUhradDl, // the debtors function in single-entry bookkeeping
};
inline constexpr std::size_t kAccessRightCount = 31;

// Values of a right; a flag holds 0 (false) or 1 (true).
inline constexpr int kRightNone = 0;
inline constexpr int kRightRead = 1; // "R"
inline constexpr int kRightAll = 2;  // "A"

// The one-byte base of the older layout's password scrambling: byte i of the stored form is byte i
// of the password (Windows-1250) XOR (base + i), modulo 256.
inline constexpr std::uint8_t kPasswordScrambleBase = 0xA7;

// The scrambled form of a UTF-8 text (converted to Windows-1250 and back); applying it twice gives
// the text back.
std::string ScramblePassword(std::string_view text);

class TS3AccessRights
{
public:
    // folder: the data root, with a trailing "/". Decides the layout by PrisUziv.dat there.
    explicit TS3AccessRights(std::string folder);

    // Identifies the user by the password and reads the rights; false with Message() set when a
    // table cannot be opened or read, or no user is found. The tables are open only during the
    // call. An empty password in the newer layout identifies the user by the operating-system
    // login (USERNAME, else USER).
    bool CheckUser(std::string_view password);

    const std::string& Message() const { return m_message; }
    bool NewerLayout() const { return m_newerLayout; }

    const std::string& KonfigName() const { return m_konfigName; }
    const std::string& Jmeno() const { return m_jmeno; }
    std::int64_t ID() const { return m_id; }
    const std::string& Poznamka() const { return m_poznamka; }
    const std::string& Password() const { return m_password; } // unscrambled

    int Right(AccessRight right) const { return m_rights[static_cast<std::size_t>(right)]; }
    bool Flag(AccessRight right) const { return Right(right) != 0; }
    const std::array<int, kAccessRightCount>& Rights() const { return m_rights; }

    // How a stored right reads: "A" 2, "R" 1, anything else 0.
    static int RightFromText(std::string_view text);

private:
    class Tables;

    bool FindUserByPassword(Tables& tables, std::string_view password);
    bool LoginByOsUser(Tables& tables);
    bool ReadRights(Tables& tables);
    void GrantEverything();
    void ClearRights();

    std::string m_folder;
    std::string m_message;
    bool m_newerLayout = false;
    std::string m_konfigName;
    std::string m_jmeno;
    std::int64_t m_id = 0;
    std::string m_poznamka;
    std::string m_password;
    std::array<int, kAccessRightCount> m_rights{};
};

} // namespace solvenda
