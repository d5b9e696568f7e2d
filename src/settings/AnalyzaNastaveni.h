// The record of filters and options that decide which host documents enter an analysis or a
// report and how they are classified. The program keeps two instances from start to exit
// (AnalysisSettings for the single-firm analysis, ReportSettings for both reports); the settings
// file stores each field under a key of its own name.
//
// Code-list texts hold codes each followed by ";" ("A;B;"); the empty text is the empty list.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/DateSerial.h"
#include "platform/Money.h"

namespace solvenda {

// A new instance has every flag false, every number 0 and every text empty; the settings file
// supplies the defaults of missing keys. Amounts are Money (ten-thousandths), dates whole-day serials.
class TAnalyzaNastaveni
{
public:
    bool ZakazkyNegace() const { return m_zakazkyNegace; }
    void SetZakazkyNegace(bool value) { m_zakazkyNegace = value; }
    const std::string& ZakazkyText() const { return m_zakazkyText; }
    void SetZakazkyText(std::string value) { m_zakazkyText = std::move(value); }
    bool Zakazky() const { return m_zakazky; }
    void SetZakazky(bool value) { m_zakazky = value; }
    bool StrediskaNegace() const { return m_strediskaNegace; }
    void SetStrediskaNegace(bool value) { m_strediskaNegace = value; }
    const std::string& StrediskaText() const { return m_strediskaText; }
    void SetStrediskaText(std::string value) { m_strediskaText = std::move(value); }
    bool Strediska() const { return m_strediska; }
    void SetStrediska(bool value) { m_strediska = value; }
    bool CinnostiNegace() const { return m_cinnostiNegace; }
    void SetCinnostiNegace(bool value) { m_cinnostiNegace = value; }
    const std::string& CinnostiText() const { return m_cinnostiText; }
    void SetCinnostiText(std::string value) { m_cinnostiText = std::move(value); }
    bool Cinnosti() const { return m_cinnosti; }
    void SetCinnosti(bool value) { m_cinnosti = value; }
    bool AdrKliceNegace() const { return m_adrKliceNegace; }
    void SetAdrKliceNegace(bool value) { m_adrKliceNegace = value; }
    const std::string& AdrKliceText() const { return m_adrKliceText; }
    void SetAdrKliceText(std::string value) { m_adrKliceText = std::move(value); }
    bool AdrKlice() const { return m_adrKlice; }
    void SetAdrKlice(bool value) { m_adrKlice = value; }
    int DokladyTriditDle() const { return m_dokladyTriditDle; }
    void SetDokladyTriditDle(int value) { m_dokladyTriditDle = value; }
    bool IgnorovatNedoplatky() const { return m_ignorovatNedoplatky; }
    void SetIgnorovatNedoplatky(bool value) { m_ignorovatNedoplatky = value; }
    Money IgnorovatNedoplatkyCastka() const { return m_ignorovatNedoplatkyCastka; }
    void SetIgnorovatNedoplatkyCastka(Money value) { m_ignorovatNedoplatkyCastka = value; }
    bool FiltrUhrPoSpl() const { return m_filtrUhrPoSpl; }
    void SetFiltrUhrPoSpl(bool value) { m_filtrUhrPoSpl = value; }
    bool FiltrNeuhrPoSpl() const { return m_filtrNeuhrPoSpl; }
    void SetFiltrNeuhrPoSpl(bool value) { m_filtrNeuhrPoSpl = value; }
    bool FiltrUhrVeSpl() const { return m_filtrUhrVeSpl; }
    void SetFiltrUhrVeSpl(bool value) { m_filtrUhrVeSpl = value; }
    bool FiltrNeuhrVeSpl() const { return m_filtrNeuhrVeSpl; }
    void SetFiltrNeuhrVeSpl(bool value) { m_filtrNeuhrVeSpl = value; }
    bool PocetDniPoSplat() const { return m_pocetDniPoSplat; }
    void SetPocetDniPoSplat(bool value) { m_pocetDniPoSplat = value; }
    int PocetDniPoSplatHodnota() const { return m_pocetDniPoSplatHodnota; }
    void SetPocetDniPoSplatHodnota(int value) { m_pocetDniPoSplatHodnota = value; }
    int AdresyHledatDle() const { return m_adresyHledatDle; }
    void SetAdresyHledatDle(int value) { m_adresyHledatDle = value; }
    // The upper bound is in force only together with the lower one; the stored flag stays as set.
    bool NacitatDokladyDo() const { return m_nacitatDokladyDo && m_nacitatDokladyOd; }
    void SetNacitatDokladyDo(bool value) { m_nacitatDokladyDo = value; }
    DateSerial NacitatDokladyDoDatum() const { return m_nacitatDokladyDoDatum; }
    void SetNacitatDokladyDoDatum(DateSerial value) { m_nacitatDokladyDoDatum = value; }
    bool NacitatDokladyOd() const { return m_nacitatDokladyOd; }
    void SetNacitatDokladyOd(bool value) { m_nacitatDokladyOd = value; }
    DateSerial NacitatDokladyOdDatum() const { return m_nacitatDokladyOdDatum; }
    void SetNacitatDokladyOdDatum(DateSerial value) { m_nacitatDokladyOdDatum = value; }
    int EmailTyp() const { return m_emailTyp; }
    void SetEmailTyp(int value) { m_emailTyp = value; }
    bool VlastniEmailFiremni() const { return m_vlastniEmailFiremni; }
    void SetVlastniEmailFiremni(bool value) { m_vlastniEmailFiremni = value; }
    bool VlastniEmailFiremniPosilatPostu() const { return m_vlastniEmailFiremniPosilatPostu; }
    void SetVlastniEmailFiremniPosilatPostu(bool value) { m_vlastniEmailFiremniPosilatPostu = value; }
    bool VlastniEmailKontOsoby() const { return m_vlastniEmailKontOsoby; }
    void SetVlastniEmailKontOsoby(bool value) { m_vlastniEmailKontOsoby = value; }
    bool VlastniEmailKontOsobyJednatel() const { return m_vlastniEmailKontOsobyJednatel; }
    void SetVlastniEmailKontOsobyJednatel(bool value) { m_vlastniEmailKontOsobyJednatel = value; }
    bool VlastniEmailKontOsobyPosilatPostu() const { return m_vlastniEmailKontOsobyPosilatPostu; }
    void SetVlastniEmailKontOsobyPosilatPostu(bool value) { m_vlastniEmailKontOsobyPosilatPostu = value; }
    bool VlastniEmailKontOsobyFunkce() const { return m_vlastniEmailKontOsobyFunkce; }
    void SetVlastniEmailKontOsobyFunkce(bool value) { m_vlastniEmailKontOsobyFunkce = value; }
    const std::string& VlastniEmailKontOsobyFunkceText() const { return m_vlastniEmailKontOsobyFunkceText; }
    void SetVlastniEmailKontOsobyFunkceText(std::string value)
    {
        m_vlastniEmailKontOsobyFunkceText = std::move(value);
    }
    bool VlastniEmailKontOsobyFunkceNegace() const { return m_vlastniEmailKontOsobyFunkceNegace; }
    void SetVlastniEmailKontOsobyFunkceNegace(bool value) { m_vlastniEmailKontOsobyFunkceNegace = value; }
    bool VcetneDoSplatnosti() const { return m_vcetneDoSplatnosti; }
    void SetVcetneDoSplatnosti(bool value) { m_vcetneDoSplatnosti = value; }

private:
    bool m_zakazkyNegace = false;
    std::string m_zakazkyText;
    bool m_zakazky = false;
    bool m_strediskaNegace = false;
    std::string m_strediskaText;
    bool m_strediska = false;
    bool m_cinnostiNegace = false;
    std::string m_cinnostiText;
    bool m_cinnosti = false;
    bool m_adrKliceNegace = false;
    std::string m_adrKliceText;
    bool m_adrKlice = false;
    int m_dokladyTriditDle = 0;
    bool m_ignorovatNedoplatky = false;
    Money m_ignorovatNedoplatkyCastka;
    bool m_filtrUhrPoSpl = false;
    bool m_filtrNeuhrPoSpl = false;
    bool m_filtrUhrVeSpl = false;
    bool m_filtrNeuhrVeSpl = false;
    bool m_pocetDniPoSplat = false;
    int m_pocetDniPoSplatHodnota = 0;
    int m_adresyHledatDle = 0;
    bool m_nacitatDokladyDo = false;
    DateSerial m_nacitatDokladyDoDatum = 0;
    bool m_nacitatDokladyOd = false;
    DateSerial m_nacitatDokladyOdDatum = 0;
    int m_emailTyp = 0;
    bool m_vlastniEmailFiremni = false;
    bool m_vlastniEmailFiremniPosilatPostu = false;
    bool m_vlastniEmailKontOsoby = false;
    bool m_vlastniEmailKontOsobyJednatel = false;
    bool m_vlastniEmailKontOsobyPosilatPostu = false;
    bool m_vlastniEmailKontOsobyFunkce = false;
    std::string m_vlastniEmailKontOsobyFunkceText;
    bool m_vlastniEmailKontOsobyFunkceNegace = false;
    bool m_vcetneDoSplatnosti = false;
};

// True when both texts are empty; otherwise true exactly when ";" + code + ";" occurs in ";" + list,
// both compared in upper case by the Windows-1250 rules. The code is taken as it comes (no trimming).
bool IsInCodeList(std::string_view code, std::string_view list);

// One code filter applied to a document's code: false (the document is dropped) when the filter is
// on and the code is not in the list without negation, or in the list with negation. A filter that
// is off keeps every document, whatever its list holds.
bool PassesCodeFilter(bool filterOn, bool negation, std::string_view list, std::string_view code);

} // namespace solvenda
