#include "settings/ProgramSettings.h"

#include <cstdint>
#include <string>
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
constexpr std::size_t kMaxTextCharacters = 2047;

// The profile functions hand back at most this many characters of a text value.
std::string LimitText(std::string text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80 && characters++ == kMaxTextCharacters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string ReadText(const IniFile& ini, const char* section, const char* key, std::string_view defaultValue)
{
    return LimitText(ini.ReadString(section, key, defaultValue));
}

std::string ReadQuotedText(const IniFile& ini, const char* section, const char* key)
{
    return UnquoteText(ReadText(ini, section, key, ""));
}

DateSerial ReadDate(const IniFile& ini, const char* section, const char* key, DateSerial defaultValue)
{
    const std::string text = ini.ReadString(section, key, "");
    if (auto date = ParseShortDate(text)) {
        return Trunc(*date);
    }
    return defaultValue;
}

// Collects every key and writes them in one replacement of the file, so that a failure or a crash
// leaves the old file whole, never half of the keys saved.
class Writer
{
public:
    explicit Writer(const std::filesystem::path& path)
        : m_ini(path)
    {}
    void Text(const char* section, const char* key, std::string_view value)
    {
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
    void Bool(const char* section, const char* key, bool value) { Text(section, key, value ? "1" : "0"); }
    void Date(const char* section, const char* key, DateSerial value)
    {
        Text(section, key, FormatShortDate(value));
    }
    void Amount(const char* section, const char* key, Money value)
    {
        Text(section, key, FormatAmountSetting(value));
    }
    void Commit() { m_ini.WriteStrings(m_entries); }

private:
    IniFile m_ini;
    std::vector<IniFile::Entry> m_entries;
};

void SaveAnalysisSettings(Writer& w, const char* s, const TAnalyzaNastaveni& n)
{
    w.Bool(s, "NacitatDokladyOd", n.NacitatDokladyOd());
    w.Date(s, "NacitatDokladyOdDatum", n.NacitatDokladyOdDatum());
    w.Bool(s, "NacitatDokladyDo", n.NacitatDokladyDo());
    w.Date(s, "NacitatDokladyDoDatum", n.NacitatDokladyDoDatum());
    w.Integer(s, "AdresyHledatDle", n.AdresyHledatDle());
    w.Bool(s, "PocetDniPoSplat", n.PocetDniPoSplat());
    w.Integer(s, "PocetDniPoSplatHodnota", n.PocetDniPoSplatHodnota());
    w.Bool(s, "VcetneDoSplatnosti", n.VcetneDoSplatnosti());
    w.Bool(s, "Cinnosti", n.Cinnosti());
    w.Quoted(s, "CinnostiText", n.CinnostiText());
    w.Bool(s, "CinnostiNegace", n.CinnostiNegace());
    w.Bool(s, "Strediska", n.Strediska());
    w.Quoted(s, "StrediskaText", n.StrediskaText());
    w.Bool(s, "StrediskaNegace", n.StrediskaNegace());
    w.Bool(s, "Zakazky", n.Zakazky());
    w.Quoted(s, "ZakazkyText", n.ZakazkyText());
    w.Bool(s, "ZakazkyNegace", n.ZakazkyNegace());
    w.Bool(s, "AdrKlice", n.AdrKlice());
    w.Quoted(s, "AdrKliceText", n.AdrKliceText());
    w.Bool(s, "AdrKliceNegace", n.AdrKliceNegace());
    w.Bool(s, "IgnorovatNedoplatky", n.IgnorovatNedoplatky());
    w.Amount(s, "IgnorovatNedoplatkyCastka", n.IgnorovatNedoplatkyCastka());
    w.Bool(s, "FiltrUhrPoSpl", n.FiltrUhrPoSpl());
    w.Bool(s, "FiltrNeuhrPoSpl", n.FiltrNeuhrPoSpl());
    w.Bool(s, "FiltrUhrVeSpl", n.FiltrUhrVeSpl());
    w.Bool(s, "FiltrNeuhrVeSpl", n.FiltrNeuhrVeSpl());
    w.Integer(s, "DokladyTriditDle", n.DokladyTriditDle());
    w.Integer(s, "EmailTyp", n.EmailTyp());
    w.Bool(s, "VlastniEmailFiremni", n.VlastniEmailFiremni());
    w.Bool(s, "VlastniEmailFiremniPosilatPostu", n.VlastniEmailFiremniPosilatPostu());
    w.Bool(s, "VlastniEmailKontOsoby", n.VlastniEmailKontOsoby());
    w.Bool(s, "VlastniEmailKontOsobyJednatel", n.VlastniEmailKontOsobyJednatel());
    w.Bool(s, "VlastniEmailKontOsobyPosilatPostu", n.VlastniEmailKontOsobyPosilatPostu());
    w.Bool(s, "VlastniEmailKontOsobyFunkce", n.VlastniEmailKontOsobyFunkce());
    w.Quoted(s, "VlastniEmailKontOsobyFunkceText", n.VlastniEmailKontOsobyFunkceText());
    w.Bool(s, "VlastniEmailKontOsobyFunkceNegace", n.VlastniEmailKontOsobyFunkceNegace());
}

} // namespace

std::string FormatAmountSetting(Money amount)
{
    return amount.PlainText(ProgramLocale().decimalSeparator);
}

void LoadAnalysisSettings(const std::filesystem::path& settingsFile, const char* s, TAnalyzaNastaveni& n)
{
    const IniFile ini(settingsFile);
    const DateSerial today = Trunc(Clock::Today());
    n.SetNacitatDokladyOd(ini.ReadBool(s, "NacitatDokladyOd", false));
    n.SetNacitatDokladyOdDatum(ReadDate(ini, s, "NacitatDokladyOdDatum", today));
    n.SetNacitatDokladyDo(ini.ReadBool(s, "NacitatDokladyDo", false));
    n.SetNacitatDokladyDoDatum(ReadDate(ini, s, "NacitatDokladyDoDatum", today));
    n.SetAdresyHledatDle(ini.ReadInteger(s, "AdresyHledatDle", 0));
    n.SetPocetDniPoSplat(ini.ReadBool(s, "PocetDniPoSplat", false));
    n.SetPocetDniPoSplatHodnota(ini.ReadInteger(s, "PocetDniPoSplatHodnota", 0));
    n.SetVcetneDoSplatnosti(ini.ReadBool(s, "VcetneDoSplatnosti", false));
    n.SetCinnosti(ini.ReadBool(s, "Cinnosti", false));
    n.SetCinnostiText(ReadQuotedText(ini, s, "CinnostiText"));
    n.SetCinnostiNegace(ini.ReadBool(s, "CinnostiNegace", false));
    n.SetStrediska(ini.ReadBool(s, "Strediska", false));
    n.SetStrediskaText(ReadQuotedText(ini, s, "StrediskaText"));
    n.SetStrediskaNegace(ini.ReadBool(s, "StrediskaNegace", false));
    n.SetZakazky(ini.ReadBool(s, "Zakazky", false));
    n.SetZakazkyText(ReadQuotedText(ini, s, "ZakazkyText"));
    n.SetZakazkyNegace(ini.ReadBool(s, "ZakazkyNegace", false));
    n.SetAdrKlice(ini.ReadBool(s, "AdrKlice", false));
    n.SetAdrKliceText(ReadQuotedText(ini, s, "AdrKliceText"));
    n.SetAdrKliceNegace(ini.ReadBool(s, "AdrKliceNegace", false));
    n.SetIgnorovatNedoplatky(ini.ReadBool(s, "IgnorovatNedoplatky", false));
    n.SetIgnorovatNedoplatkyCastka(Money::FromDouble(ini.ReadFloat(s, "IgnorovatNedoplatkyCastka", 0.0)));
    n.SetFiltrUhrPoSpl(ini.ReadBool(s, "FiltrUhrPoSpl", true));
    n.SetFiltrNeuhrPoSpl(ini.ReadBool(s, "FiltrNeuhrPoSpl", false));
    n.SetFiltrUhrVeSpl(ini.ReadBool(s, "FiltrUhrVeSpl", false));
    n.SetFiltrNeuhrVeSpl(ini.ReadBool(s, "FiltrNeuhrVeSpl", false));
    n.SetDokladyTriditDle(ini.ReadInteger(s, "DokladyTriditDle", 6));
    n.SetEmailTyp(ini.ReadInteger(s, "EmailTyp", 0));
    n.SetVlastniEmailFiremni(ini.ReadBool(s, "VlastniEmailFiremni", false));
    n.SetVlastniEmailFiremniPosilatPostu(ini.ReadBool(s, "VlastniEmailFiremniPosilatPostu", false));
    n.SetVlastniEmailKontOsoby(ini.ReadBool(s, "VlastniEmailKontOsoby", false));
    n.SetVlastniEmailKontOsobyJednatel(ini.ReadBool(s, "VlastniEmailKontOsobyJednatel", false));
    n.SetVlastniEmailKontOsobyPosilatPostu(ini.ReadBool(s, "VlastniEmailKontOsobyPosilatPostu", false));
    n.SetVlastniEmailKontOsobyFunkce(ini.ReadBool(s, "VlastniEmailKontOsobyFunkce", false));
    n.SetVlastniEmailKontOsobyFunkceText(ReadQuotedText(ini, s, "VlastniEmailKontOsobyFunkceText"));
    n.SetVlastniEmailKontOsobyFunkceNegace(ini.ReadBool(s, "VlastniEmailKontOsobyFunkceNegace", false));
}

void LoadSettings(const std::filesystem::path& settingsFile, ProgramSettings& settings)
{
    const IniFile ini(settingsFile);
    const ProgramSettings defaults;
    const int typ = ini.ReadInteger(kSectionMain, "TypSestavy", defaults.TypSestavy);
    settings.TypSestavy =
        typ >= kOperationAnalyzaFirmy && typ <= kOperationReportDluznici ? typ : kOperationAnalyzaFirmy;
    settings.ZavritOkno = ini.ReadBool(kSectionMain, "ZavritOkno", defaults.ZavritOkno);
    settings.LastIndexAdresar = ReadText(ini, kSectionForms, "LastIndexAdresar", defaults.LastIndexAdresar);
    settings.LastIndexReportAdresar =
        ReadText(ini, kSectionForms, "LastIndexReportAdresar", defaults.LastIndexReportAdresar);
    settings.LastIndexReportDokladyFirem =
        ReadText(ini, kSectionForms, "LastIndexReportDokladyFirem", defaults.LastIndexReportDokladyFirem);
    LoadAnalysisSettings(settingsFile, kSectionAnalyza, settings.AnalysisSettings);
    LoadAnalysisSettings(settingsFile, kSectionReport, settings.ReportSettings);
}

int SaveSettings(const std::filesystem::path& settingsFile,
                 const ProgramSettings& settings,
                 std::string& error)
{
    try {
        Writer w(settingsFile);
        w.Integer(kSectionMain, "TypSestavy", settings.TypSestavy);
        w.Bool(kSectionMain, "ZavritOkno", settings.ZavritOkno);
        w.Text(kSectionForms, "LastIndexAdresar", settings.LastIndexAdresar);
        w.Text(kSectionForms, "LastIndexReportAdresar", settings.LastIndexReportAdresar);
        w.Text(kSectionForms, "LastIndexReportDokladyFirem", settings.LastIndexReportDokladyFirem);
        SaveAnalysisSettings(w, kSectionAnalyza, settings.AnalysisSettings);
        SaveAnalysisSettings(w, kSectionReport, settings.ReportSettings);
        w.Commit();
    } catch (const PlatformError& e) {
        error = "Nastavení nelze uložit do souboru " + settingsFile.string() + ": " + e.what();
        return -1;
    }
    error.clear();
    return 0;
}

} // namespace solvenda
