// The contact finder: looks a firm up in the address book (ADRESARF, by address-book number or by
// IČO) and its contact persons (ADRESARL) and collects the firm's e-mail addresses, telephone,
// mobile, web address, state and address keys as texts joined by ";". Which e-mail counts as the
// firm's is set by EmailTyp and the custom e-mail options of the report settings. One finder
// serves a whole report build: the tables open on the first Find and stay open until
// CloseTables.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/UserInterface.h"
#include "settings/AnalyzaNastaveni.h"

namespace solvenda {

class TBFTable;

class TAdresarFinder
{
public:
    // The options of the e-mail source and of the search mode, as the report settings hold them.
    struct Options
    {
        int EmailTyp = 0; // 0 firm's general e-mail, 1 main contact person's, 2 custom, other: none
        bool ByICO = false;
        bool VlastniEmailKontOsobyFunkceNegace = false;
        std::string VlastniEmailKontOsobyFunkceText;
        bool VlastniEmailKontOsobyFunkce = false;
        bool VlastniEmailKontOsobyPosilatPostu = false;
        bool VlastniEmailKontOsobyJednatel = false;
        bool VlastniEmailKontOsoby = false;
        bool VlastniEmailFiremniPosilatPostu = false;
        bool VlastniEmailFiremni = false;
    };

    // EmailTyp and the eight VlastniEmail... fields of the settings; ByICO when AdresyHledatDle
    // is 1.
    static Options OptionsFrom(const TAnalyzaNastaveni& reportSettings);

    // agendaFolder holds ADRESARF and ADRESARL; ui shows the open and index errors. Nothing is
    // opened yet. ui must outlive the finder.
    TAdresarFinder(const Options& options, std::string agendaFolder, UserInterface& ui);
    TAdresarFinder(const TAnalyzaNastaveni& reportSettings, std::string agendaFolder, UserInterface& ui);
    ~TAdresarFinder();
    TAdresarFinder(const TAdresarFinder&) = delete;
    TAdresarFinder& operator=(const TAdresarFinder&) = delete;

    // Clears the six results and fills them for the firm: key is its IČO (by IČO: every firm with
    // exactly that IČO contributes) or its address-book number in decimal (by number; 0, or a key
    // that is no number, finds nothing). False only when a table could not be opened or indexed
    // (the error box has been shown; the next Find tries again); a firm that is not in the
    // address book gives true with empty results.
    bool Find(std::string_view key);

    // Closes both tables; the user of the finder calls it when done (the destructor does too).
    void CloseTables();

    const std::string& FoundEmail() const { return m_foundEmail; }
    const std::string& FoundTelefon() const { return m_foundTelefon; }
    const std::string& FoundMobil() const { return m_foundMobil; }
    const std::string& FoundInternet() const { return m_foundInternet; }
    const std::string& FoundStat() const { return m_foundStat; }
    const std::string& FoundAdrKlice() const { return m_foundAdrKlice; }

private:
    bool OpenTables();
    bool OpenOne(std::unique_ptr<TBFTable>& table, std::string_view name, std::string_view index);
    void CollectFirm();
    std::string MainContactEmail();
    std::string FirmEmail();
    std::string ContactPersonsEmails();

    std::string m_foundEmail;
    std::string m_foundTelefon;
    std::string m_foundMobil;
    std::string m_foundInternet;
    std::string m_foundStat;
    std::string m_foundAdrKlice;
    std::unique_ptr<TBFTable> m_adresar;
    std::unique_ptr<TBFTable> m_osoby;
    std::string m_agendaFolder;
    bool m_opened = false;
    int m_currentFirm = 0;
    Options m_options;
    UserInterface& m_ui;
};

} // namespace solvenda
