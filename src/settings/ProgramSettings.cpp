/*
 * Reads and writes the settings file through IniFile. Loading reads each key with its default;
 * saving collects every key in a Writer and hands them to the file in one Commit. The two analysis
 * sections are driven by one table, kAnalysisFields, which both LoadAnalysisSettings and
 * SaveAnalysisSettings walk with std::visit, so a field added to the table is loaded and saved
 * alike. SaveSettings turns a PlatformError into -1 and a message; LoadSettings reports nothing.
 */
#include "settings/ProgramSettings.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/DateSerial.h"
#include "platform/Helpers.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"
#include "platform/PlatformError.h"

namespace solvenda {

namespace {

constexpr const char* kSectionMain = "MAIN";
constexpr const char* kSectionForms = "FORMS";
// Counted in characters, not bytes: a byte of the form 10xxxxxx continues the character before it.
constexpr std::size_t kMaxTextCharacters = 2047;

// The profile functions hand back at most this many characters of a text value.
std::string LimitText(std::string text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The test fires on the lead byte of the 2048th character, when characters is 2047 before
        // the increment. Cutting there never splits a multi-byte sequence. A text of exactly 2047
        // characters stays whole.
        if ((byte & 0xC0) != 0x80 && characters++ == kMaxTextCharacters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string ReadText(const IniFile& ini, const char* section, const char* key, std::string_view defaultValue)
{
    // The default is limited as well, since it passes through the same cut.
    return LimitText(ini.ReadString(section, key, defaultValue));
}

std::string ReadQuotedText(const IniFile& ini, const char* section, const char* key)
{
    // The limit is applied before unquoting, so the surrounding quotes count among the 2047
    // characters.
    return UnquoteText(ReadText(ini, section, key, ""));
}

// A date in the stored conventions; a file written by an older version under another locale
// still reads in the program's formats.
std::optional<DateSerial> ReadDate(const IniFile& ini, const char* section, const char* key)
{
    const std::string text = ini.ReadString(section, key, "");
    // The stored conventions are tried first, then the default formats of ParseShortDate. Trunc
    // drops any time of day, so a date always loads as a whole-day serial.
    if (auto date = ParseShortDate(text, StoredFormats())) {
        return Trunc(*date);
    }
    if (auto date = ParseShortDate(text)) {
        return Trunc(*date);
    }
    return std::nullopt;
}

// An amount with "," or "."; nullopt for anything else and beyond the range of money.
std::optional<Money> ReadAmount(const IniFile& ini, const char* section, const char* key)
{
    const auto value = ParsePlainNumber(ini.ReadString(section, key, ""), StoredFormats());
    // Infinite, NaN and out-of-limit values give nullopt and so the default 0. They are not left
    // to FromDouble, which would turn NaN into zero and saturate large amounts.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kMoneyAmountLimit) {
        return std::nullopt;
    }
    return Money::FromDouble(*value);
}

// Collects every key and writes them in one replacement of the file, so that a failure or a crash
// leaves the old file whole, never half of the keys saved.
class Writer
{
public:
    // Only the IniFile object is made here; the file is not touched until Commit.
    explicit Writer(const std::filesystem::path& path)
        : m_ini(path)
    {}
    void Text(const char* section, const char* key, std::string_view value)
    {
        // Entries are kept in call order.
        m_entries.push_back({section, key, std::string(value)});
    }
    void Quoted(const char* section, const char* key, std::string_view value)
    {
        Text(section, key, QuoteText(value));
    }
    void Integer(const char* section, const char* key, int value)
    {
        Text(section, key, std::to_string(value));
    }
    // A boolean is written as "1" or "0".
    void Bool(const char* section, const char* key, bool value) { Text(section, key, value ? "1" : "0"); }
    void Date(const char* section, const char* key, DateSerial value)
    {
        Text(section, key, FormatShortDate(value, StoredFormats()));
    }
    void Amount(const char* section, const char* key, Money value)
    {
        Text(section, key, FormatAmountSetting(value));
    }
    // One WriteStrings for every collected entry. When an exception leaves SaveSettings before
    // this call, nothing is written.
    void Commit() { m_ini.WriteStrings(m_entries); }

private:
    IniFile m_ini;
    std::vector<IniFile::Entry> m_entries;
};

// The fields of TAnalyzaNastaveni as the settings file holds them, each under its own name, in the
// order they are saved, with the defaults of missing keys: loading and saving are loops over it.
using T = TAnalyzaNastaveni;
struct BoolField
{
    // Member-function pointers into TAnalyzaNastaveni: get is called when saving, set when
    // loading.
    bool (T::*get)() const;
    void (T::*set)(bool);
    // Used only when loading, for a missing or unreadable key.
    bool defaultValue;
};
struct IntegerField
{
    int (T::*get)() const;
    void (T::*set)(int);
    int defaultValue;
};
struct TextField // a code list or a text, in double quotes; default empty
{
    const std::string& (T::*get)() const;
    void (T::*set)(std::string);
};
struct DateField // in the stored conventions; default today
{
    DateSerial (T::*get)() const;
    void (T::*set)(DateSerial);
};
struct AmountField // a plain number in the stored conventions; default 0
{
    Money (T::*get)() const;
    void (T::*set)(Money);
};
struct AnalysisField
{
    // The key in the file; it is also the name of the field.
    const char* key;
    // The alternative held picks which Writer method saves the field and which reader loads it.
    std::variant<BoolField, IntegerField, TextField, DateField, AmountField> field;
};

// NacitatDokladyDo is saved as it is in force (only together with NacitatDokladyOd).
const AnalysisField kAnalysisFields[] = {
    {"NacitatDokladyOd", BoolField{&T::NacitatDokladyOd, &T::SetNacitatDokladyOd, false}},
    {"NacitatDokladyOdDatum", DateField{&T::NacitatDokladyOdDatum, &T::SetNacitatDokladyOdDatum}},
    {"NacitatDokladyDo", BoolField{&T::NacitatDokladyDo, &T::SetNacitatDokladyDo, false}},
    {"NacitatDokladyDoDatum", DateField{&T::NacitatDokladyDoDatum, &T::SetNacitatDokladyDoDatum}},
    {"AdresyHledatDle", IntegerField{&T::AdresyHledatDle, &T::SetAdresyHledatDle, 0}},
    {"PocetDniPoSplat", BoolField{&T::PocetDniPoSplat, &T::SetPocetDniPoSplat, false}},
    {"PocetDniPoSplatHodnota", IntegerField{&T::PocetDniPoSplatHodnota, &T::SetPocetDniPoSplatHodnota, 0}},
    {"VcetneDoSplatnosti", BoolField{&T::VcetneDoSplatnosti, &T::SetVcetneDoSplatnosti, false}},
    {"Cinnosti", BoolField{&T::Cinnosti, &T::SetCinnosti, false}},
    {"CinnostiText", TextField{&T::CinnostiText, &T::SetCinnostiText}},
    {"CinnostiNegace", BoolField{&T::CinnostiNegace, &T::SetCinnostiNegace, false}},
    {"Strediska", BoolField{&T::Strediska, &T::SetStrediska, false}},
    {"StrediskaText", TextField{&T::StrediskaText, &T::SetStrediskaText}},
    {"StrediskaNegace", BoolField{&T::StrediskaNegace, &T::SetStrediskaNegace, false}},
    {"Zakazky", BoolField{&T::Zakazky, &T::SetZakazky, false}},
    {"ZakazkyText", TextField{&T::ZakazkyText, &T::SetZakazkyText}},
    {"ZakazkyNegace", BoolField{&T::ZakazkyNegace, &T::SetZakazkyNegace, false}},
    {"AdrKlice", BoolField{&T::AdrKlice, &T::SetAdrKlice, false}},
    {"AdrKliceText", TextField{&T::AdrKliceText, &T::SetAdrKliceText}},
    {"AdrKliceNegace", BoolField{&T::AdrKliceNegace, &T::SetAdrKliceNegace, false}},
    {"IgnorovatNedoplatky", BoolField{&T::IgnorovatNedoplatky, &T::SetIgnorovatNedoplatky, false}},
    {"IgnorovatNedoplatkyCastka",
     AmountField{&T::IgnorovatNedoplatkyCastka, &T::SetIgnorovatNedoplatkyCastka}},
    {"FiltrUhrPoSpl", BoolField{&T::FiltrUhrPoSpl, &T::SetFiltrUhrPoSpl, true}},
    {"FiltrNeuhrPoSpl", BoolField{&T::FiltrNeuhrPoSpl, &T::SetFiltrNeuhrPoSpl, false}},
    {"FiltrUhrVeSpl", BoolField{&T::FiltrUhrVeSpl, &T::SetFiltrUhrVeSpl, false}},
    {"FiltrNeuhrVeSpl", BoolField{&T::FiltrNeuhrVeSpl, &T::SetFiltrNeuhrVeSpl, false}},
    {"DokladyTriditDle", IntegerField{&T::DokladyTriditDle, &T::SetDokladyTriditDle, 6}},
    {"EmailTyp", IntegerField{&T::EmailTyp, &T::SetEmailTyp, 0}},
    {"VlastniEmailFiremni", BoolField{&T::VlastniEmailFiremni, &T::SetVlastniEmailFiremni, false}},
    {"VlastniEmailFiremniPosilatPostu",
     BoolField{&T::VlastniEmailFiremniPosilatPostu, &T::SetVlastniEmailFiremniPosilatPostu, false}},
    {"VlastniEmailKontOsoby", BoolField{&T::VlastniEmailKontOsoby, &T::SetVlastniEmailKontOsoby, false}},
    {"VlastniEmailKontOsobyJednatel",
     BoolField{&T::VlastniEmailKontOsobyJednatel, &T::SetVlastniEmailKontOsobyJednatel, false}},
    {"VlastniEmailKontOsobyPosilatPostu",
     BoolField{&T::VlastniEmailKontOsobyPosilatPostu, &T::SetVlastniEmailKontOsobyPosilatPostu, false}},
    {"VlastniEmailKontOsobyFunkce",
     BoolField{&T::VlastniEmailKontOsobyFunkce, &T::SetVlastniEmailKontOsobyFunkce, false}},
    {"VlastniEmailKontOsobyFunkceText",
     TextField{&T::VlastniEmailKontOsobyFunkceText, &T::SetVlastniEmailKontOsobyFunkceText}},
    {"VlastniEmailKontOsobyFunkceNegace",
     BoolField{&T::VlastniEmailKontOsobyFunkceNegace, &T::SetVlastniEmailKontOsobyFunkceNegace, false}},
};

// Merges the lambdas into one visitor. std::visit then calls the lambda that takes the held
// alternative, and a variant alternative without a lambda fails to compile.
template <typename... Visitors> struct Overloaded : Visitors...
{
    using Visitors::operator()...;
};
// clang 14 (the fuzzing build) does not deduce an aggregate's template arguments by itself.
template <typename... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

void SaveAnalysisSettings(Writer& w, const char* s, const TAnalyzaNastaveni& n)
{
    // Writes in table order. NacitatDokladyDo goes through the getter, so it is written false
    // whenever NacitatDokladyOd is false.
    for (const AnalysisField& f : kAnalysisFields) {
        std::visit(Overloaded{
                       [&](const BoolField& b) { w.Bool(s, f.key, (n.*b.get)()); },
                       [&](const IntegerField& i) { w.Integer(s, f.key, (n.*i.get)()); },
                       [&](const TextField& t) { w.Quoted(s, f.key, (n.*t.get)()); },
                       [&](const DateField& d) { w.Date(s, f.key, (n.*d.get)()); },
                       [&](const AmountField& a) { w.Amount(s, f.key, (n.*a.get)()); },
                   },
                   f.field);
    }
}

} // namespace

std::string FormatAmountSetting(Money amount)
{
    // The stored decimal separator is used: 5000 units give "0,5" and 120000 give "12".
    return amount.PlainText(StoredFormats().decimalSeparator);
}

void LoadAnalysisSettings(const std::filesystem::path& settingsFile, const char* s, TAnalyzaNastaveni& n)
{
    const IniFile ini(settingsFile);
    // Taken once, so every date key that is missing or unreadable in this section loads the same
    // day.
    const DateSerial today = Trunc(Clock::Today());
    for (const AnalysisField& f : kAnalysisFields) {
        std::visit(Overloaded{
                       [&](const BoolField& b) { (n.*b.set)(ini.ReadBool(s, f.key, b.defaultValue)); },
                       [&](const IntegerField& i) { (n.*i.set)(ini.ReadInteger(s, f.key, i.defaultValue)); },
                       [&](const TextField& t) { (n.*t.set)(ReadQuotedText(ini, s, f.key)); },
                       [&](const DateField& d) { (n.*d.set)(ReadDate(ini, s, f.key).value_or(today)); },
                       [&](const AmountField& a) { (n.*a.set)(ReadAmount(ini, s, f.key).value_or(Money())); },
                   },
                   f.field);
    }
}

void LoadSettings(const std::filesystem::path& settingsFile, ProgramSettings& settings)
{
    const IniFile ini(settingsFile);
    // A default-constructed instance supplies each key's default from the member initializers.
    const ProgramSettings defaults;
    const int typ = ini.ReadInteger(kSectionMain, "TypSestavy", defaults.TypSestavy);
    // An out-of-range value is replaced by 0 (AnalyzaFirmy), not by the default 2. For example, 5
    // reads as 0, while a missing key reads as 2 and passes the test.
    settings.TypSestavy =
        typ >= kOperationAnalyzaFirmy && typ <= kOperationReportDluznici ? typ : kOperationAnalyzaFirmy;
    settings.ZavritOkno = ini.ReadBool(kSectionMain, "ZavritOkno", defaults.ZavritOkno);
    // FORMS texts are read as they are, without unquoting, and are still cut at 2047 characters.
    settings.LastIndexAdresar = ReadText(ini, kSectionForms, "LastIndexAdresar", defaults.LastIndexAdresar);
    settings.LastIndexReportAdresar =
        ReadText(ini, kSectionForms, "LastIndexReportAdresar", defaults.LastIndexReportAdresar);
    settings.LastIndexReportDokladyFirem =
        ReadText(ini, kSectionForms, "LastIndexReportDokladyFirem", defaults.LastIndexReportDokladyFirem);
    // Each call opens and reads the file again, for one section.
    LoadAnalysisSettings(settingsFile, kSectionAnalyza, settings.AnalysisSettings);
    LoadAnalysisSettings(settingsFile, kSectionReport, settings.ReportSettings);
}

int SaveSettings(const std::filesystem::path& settingsFile,
                 const ProgramSettings& settings,
                 std::string& error)
{
    // Only PlatformError is caught here; any other exception leaves the function.
    try {
        Writer w(settingsFile);
        w.Integer(kSectionMain, "TypSestavy", settings.TypSestavy);
        w.Bool(kSectionMain, "ZavritOkno", settings.ZavritOkno);
        w.Text(kSectionForms, "LastIndexAdresar", settings.LastIndexAdresar);
        w.Text(kSectionForms, "LastIndexReportAdresar", settings.LastIndexReportAdresar);
        w.Text(kSectionForms, "LastIndexReportDokladyFirem", settings.LastIndexReportDokladyFirem);
        SaveAnalysisSettings(w, kSectionAnalyza, settings.AnalysisSettings);
        SaveAnalysisSettings(w, kSectionReport, settings.ReportSettings);
        // Reached only after every key is collected, so the file receives all of them or none.
        w.Commit();
    } catch (const PlatformError& e) {
        error = "Nastavení nelze uložit do souboru " + settingsFile.string() + ": " + e.what();
        return -1;
    }
    // On success the error text is emptied, so a message left from an earlier call does not
    // remain.
    error.clear();
    return 0;
}

} // namespace solvenda
