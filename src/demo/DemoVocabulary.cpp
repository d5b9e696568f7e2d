/*
 * Holds the fixed Czech word tables of the demo as constexpr arrays of string views and hands each
 * one out as a span through a static accessor. The spans point into static storage, so callers may
 * keep them for the life of the program. Descriptions picks one of four tables by a source number.
 * DemoSlug lower-cases UTF-8 text, maps Czech letters to plain ASCII, keeps digits and collapses
 * every other run of characters into a single dash.
 */
#include "demo/DemoVocabulary.h"

#include <array>

#include "platform/Encoding.h"

namespace solvenda {

namespace {

using namespace std::string_view_literals;

// Each town pairs its name with a postcode in the "NNN NN" form that DemoTown documents.
constexpr std::array kTowns = {
    DemoTown{"Praha 1", "110 00"},
    DemoTown{"Praha 4", "140 00"},
    DemoTown{"Praha 9", "190 00"},
    DemoTown{"Brno", "602 00"},
    DemoTown{"Ostrava", "702 00"},
    DemoTown{"Plzeň", "301 00"},
    DemoTown{"Liberec", "460 01"},
    DemoTown{"Olomouc", "779 00"},
    DemoTown{"České Budějovice", "370 01"},
    DemoTown{"Hradec Králové", "500 02"},
    DemoTown{"Ústí nad Labem", "400 01"},
    DemoTown{"Pardubice", "530 02"},
    DemoTown{"Zlín", "760 01"},
    DemoTown{"Havířov", "736 01"},
    DemoTown{"Kladno", "272 01"},
    DemoTown{"Most", "434 01"},
    DemoTown{"Opava", "746 01"},
    DemoTown{"Frýdek-Místek", "738 01"},
    DemoTown{"Jihlava", "586 01"},
    DemoTown{"Teplice", "415 01"},
    DemoTown{"Děčín", "405 02"},
    DemoTown{"Karlovy Vary", "360 01"},
    DemoTown{"Jablonec nad Nisou", "466 01"},
    DemoTown{"Mladá Boleslav", "293 01"},
    DemoTown{"Prostějov", "796 01"},
    DemoTown{"Přerov", "750 02"},
    DemoTown{"Česká Lípa", "470 01"},
    DemoTown{"Třebíč", "674 01"},
    DemoTown{"Tábor", "390 02"},
    DemoTown{"Znojmo", "669 02"},
    DemoTown{"Kolín", "280 02"},
    DemoTown{"Písek", "397 01"},
    DemoTown{"Kroměříž", "767 01"},
    DemoTown{"Vsetín", "755 01"},
    DemoTown{"Šumperk", "787 01"},
    DemoTown{"Žďár nad Sázavou", "591 01"},
    DemoTown{"Havlíčkův Brod", "580 01"},
    DemoTown{"Uherské Hradiště", "686 01"},
    DemoTown{"Třinec", "739 61"},
    DemoTown{"Náchod", "547 01"},
};

constexpr std::array kStreets = {
    "Husova"sv,     "Masarykova"sv, "Nádražní"sv,    "Palackého"sv, "Komenského"sv, "Jiráskova"sv,
    "Smetanova"sv,  "Sokolská"sv,   "Tyršova"sv,     "Školní"sv,    "Zahradní"sv,   "Polní"sv,
    "Lidická"sv,    "Žižkova"sv,    "Havlíčkova"sv,  "Pražská"sv,   "Brněnská"sv,   "Revoluční"sv,
    "Průmyslová"sv, "U Mlýna"sv,    "Lesní"sv,       "Krátká"sv,    "Dlouhá"sv,     "Na Výsluní"sv,
    "Za Humny"sv,   "Třída Míru"sv, "Jungmannova"sv, "Nerudova"sv,  "Květná"sv,     "Vodárenská"sv,
    "Šafaříkova"sv, "Čapkova"sv,    "Riegrova"sv,    "K Nádraží"sv, "Okružní"sv,    "Družstevní"sv,
};

// Only male first names are listed, to go with the masculine surnames below.
constexpr std::array kMaleFirstNames = {
    "Jan"sv,      "Petr"sv,  "Josef"sv,  "Pavel"sv,    "Martin"sv, "Tomáš"sv,     "Jaroslav"sv,
    "Miroslav"sv, "Jiří"sv,  "Zdeněk"sv, "Václav"sv,   "Michal"sv, "František"sv, "Karel"sv,
    "Lukáš"sv,    "Jakub"sv, "Milan"sv,  "Vladimír"sv, "David"sv,  "Ondřej"sv,
};

// Surnames in the masculine form; a female contact person gets the "-ová" form.
constexpr std::array kMaleSurnames = {
    "Novák"sv,   "Svoboda"sv, "Novotný"sv,  "Dvořák"sv,   "Černý"sv,  "Procházka"sv, "Kučera"sv,
    "Veselý"sv,  "Horák"sv,   "Němec"sv,    "Pokorný"sv,  "Marek"sv,  "Pospíšil"sv,  "Hájek"sv,
    "Jelínek"sv, "Král"sv,    "Růžička"sv,  "Beneš"sv,    "Fiala"sv,  "Sedláček"sv,  "Doležal"sv,
    "Zeman"sv,   "Kolář"sv,   "Navrátil"sv, "Čermák"sv,   "Vaněk"sv,  "Urban"sv,     "Blažek"sv,
    "Kříž"sv,    "Kovář"sv,   "Bartoš"sv,   "Vlček"sv,    "Polák"sv,  "Musil"sv,     "Šimek"sv,
    "Konečný"sv, "Malý"sv,    "Holub"sv,    "Štěpánek"sv, "Kadlec"sv,
};

// Trades, regions and brands are the three kinds of firm-name stems that the header describes.
constexpr std::array kTrades = {
    "Stavebniny"sv,  "Elektro"sv,         "Autoservis"sv,  "Truhlářství"sv,    "Pekařství"sv,
    "Zámečnictví"sv, "Tiskárna"sv,        "Kovovýroba"sv,  "Instalatérství"sv, "Zahradnictví"sv,
    "Doprava"sv,     "Účetní kancelář"sv, "Velkoobchod"sv, "Projekce"sv,       "Stavební firma"sv,
    "Pila"sv,        "Pivovar"sv,         "Vinařství"sv,   "Lakovna"sv,        "Čalounictví"sv,
};

constexpr std::array kRegions = {
    "Vysočina"sv,
    "Morava"sv,
    "Šumava"sv,
    "Krkonoše"sv,
    "Polabí"sv,
    "Haná"sv,
    "Podřipsko"sv,
    "Slovácko"sv,
    "Valašsko"sv,
    "Podkrkonoší"sv,
    "Chodsko"sv,
    "Posázaví"sv,
    "Brdy"sv,
    "Jeseníky"sv,
};

constexpr std::array kBrands = {
    "Elektrox"sv,   "Stavmont"sv,    "Agrotrans"sv,        "Dřevotex"sv,
    "Kovoplast"sv,  "Ekotherm"sv,    "Technoservis"sv,     "Mlékárna Bohemia"sv,
    "Pekos"sv,      "Metalex"sv,     "Autodíly Plus"sv,    "Teplotechnika"sv,
    "Vodos"sv,      "Zemos"sv,       "Ocelárna Moravia"sv, "Papírna Čistá"sv,
    "Sklo Union"sv, "Textilana"sv,   "Nábytek Horal"sv,    "Staving"sv,
    "Chemos"sv,     "Softcentrum"sv, "Betonárna Sever"sv,  "Kamenictví Žula"sv,
};

// Entries repeat so that a uniform pick over the span, such as DemoRandom::Pick, weights the
// forms: "s.r.o." comes out 3 times in 8 and "a.s." 2 times in 8.
constexpr std::array kLegalForms = {
    "s.r.o."sv,
    "s.r.o."sv,
    "s.r.o."sv,
    "spol. s r.o."sv,
    "a.s."sv,
    "a.s."sv,
    "v.o.s."sv,
    "k.s."sv,
};

// Texts for source 0 of Descriptions; the next three tables serve sources 1, 2 and 3.
constexpr std::array kIssuedDescriptions = {
    "Prodej zboží"sv,
    "Fakturujeme Vám za služby"sv,
    "Stavební práce"sv,
    "Servis a opravy"sv,
    "Dodávka materiálu"sv,
    "Poradenská činnost"sv,
    "Nájemné"sv,
    "Doprava zboží"sv,
    "Montáž zařízení"sv,
    "Tisk propagačních materiálů"sv,
    "Projektová dokumentace"sv,
    "Vedení účetnictví"sv,
};

constexpr std::array kReceivedDescriptions = {
    "Nákup materiálu"sv,
    "Elektrická energie"sv,
    "Telekomunikační služby"sv,
    "Pohonné hmoty"sv,
    "Nájem kanceláří"sv,
    "Opravy a údržba"sv,
    "Kancelářské potřeby"sv,
    "Nákup zboží"sv,
    "Právní služby"sv,
    "Pojištění majetku"sv,
    "Software a licence"sv,
};

constexpr std::array kOtherReceivableDescriptions = {
    "Pohledávka za pojišťovnou"sv,
    "Smluvní pokuta"sv,
    "Vyúčtování záloh"sv,
    "Poskytnutá půjčka"sv,
    "Náhrada škody"sv,
    "Penále z prodlení"sv,
    "Přefakturace nákladů"sv,
    "Postoupená pohledávka"sv,
};

constexpr std::array kOtherLiabilityDescriptions = {
    "Vyúčtování energií"sv,
    "Přijatá záloha"sv,
    "Zápočet pohledávek"sv,
    "Přijatá půjčka"sv,
    "Náhrada cestovních výdajů"sv,
    "Nájem vozidla"sv,
    "Vratka kauce"sv,
};

// The first entry, "jednatel", is the function of a firm's main contact person.
constexpr std::array kFunctions = {
    "jednatel"sv,
    "účetní"sv,
    "obchodní zástupce"sv,
    "ředitel"sv,
    "fakturace"sv,
    "vedoucí provozu"sv,
    "asistentka"sv,
    "hlavní účetní"sv,
};

} // namespace

// Each accessor converts its std::array to a span implicitly; the span's size is the table's size.
std::span<const DemoTown> DemoVocabulary::Towns()
{
    return kTowns;
}
std::span<const std::string_view> DemoVocabulary::Streets()
{
    return kStreets;
}
std::span<const std::string_view> DemoVocabulary::MaleFirstNames()
{
    return kMaleFirstNames;
}
std::span<const std::string_view> DemoVocabulary::MaleSurnames()
{
    return kMaleSurnames;
}
std::span<const std::string_view> DemoVocabulary::Trades()
{
    return kTrades;
}
std::span<const std::string_view> DemoVocabulary::Regions()
{
    return kRegions;
}
std::span<const std::string_view> DemoVocabulary::Brands()
{
    return kBrands;
}
std::span<const std::string_view> DemoVocabulary::LegalForms()
{
    return kLegalForms;
}
std::span<const std::string_view> DemoVocabulary::Functions()
{
    return kFunctions;
}

// Any source other than 0, 1 or 2, including a negative one, gets the other-liabilities table.
std::span<const std::string_view> DemoVocabulary::Descriptions(int source)
{
    switch (source) {
    case 0:
        return kIssuedDescriptions;
    case 1:
        return kReceivedDescriptions;
    case 2:
        return kOtherReceivableDescriptions;
    default:
        return kOtherLiabilityDescriptions;
    }
}

// Works byte by byte over the lower-cased text: it keeps ASCII letters and digits, replaces a
// listed two-byte letter with its plain letter, and lets anything else only mark a pending dash.
// "Dvořák a syn" gives "dvo", then "r" for "ř", then "a" for "á", then "k"; the space marks a
// dash, so "a" is written as "-a", and the result is "dvorak-a-syn".
std::string DemoSlug(std::string_view utf8)
{
    // Two-byte UTF-8 sequences of the Czech lower-case letters and their plain counterparts.
    static constexpr std::array<std::pair<std::string_view, char>, 15> kPlain = {{
        {"á", 'a'},
        {"č", 'c'},
        {"ď", 'd'},
        {"é", 'e'},
        {"ě", 'e'},
        {"í", 'i'},
        {"ň", 'n'},
        {"ó", 'o'},
        {"ř", 'r'},
        {"š", 's'},
        {"ť", 't'},
        {"ú", 'u'},
        {"ů", 'u'},
        {"ý", 'y'},
        {"ž", 'z'},
    }};
    // The replacement table holds lower-case letters only, so the text is lower-cased before any
    // lookup.
    const std::string lower = LowerCaseCz(utf8);
    std::string slug;
    // A dash is written only in front of the next kept character and only when the slug is not
    // empty. Leading and trailing separators therefore vanish, and a run such as ", " becomes one
    // dash.
    bool pendingDash = false;
    for (std::size_t i = 0; i < lower.size();) {
        char plain = 0;
        std::size_t length = 1;
        const char c = lower[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            plain = c;
        } else {
            for (const auto& [letter, replacement] : kPlain) {
                // compare with a count that runs past the end of the text compares only the bytes
                // that remain, so a truncated sequence at the end never matches.
                if (lower.compare(i, letter.size(), letter) == 0) {
                    plain = replacement;
                    length = letter.size();
                    break;
                }
            }
            // A lead byte of the form 11xxxxxx opens a multi-byte sequence; the loop then takes in
            // its 10xxxxxx continuation bytes, so the whole character counts as one separator. A
            // stray continuation byte on its own counts as a one-byte separator.
            if (plain == 0 && (static_cast<unsigned char>(c) & 0xC0) == 0xC0) {
                // Skip the whole sequence of another non-ASCII character.
                while (i + length < lower.size() &&
                       (static_cast<unsigned char>(lower[i + length]) & 0xC0) == 0x80) {
                    ++length;
                }
            }
        }
        if (plain != 0) {
            if (pendingDash && !slug.empty()) {
                slug += '-';
            }
            pendingDash = false;
            slug += plain;
        } else {
            pendingDash = true;
        }
        // length is 1 for ASCII, the letter's byte count for a table match, or the whole skipped
        // sequence.
        i += length;
    }
    return slug;
}

} // namespace solvenda
