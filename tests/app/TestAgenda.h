// A small host data root in a temporary folder, made through the host schema and the platform's
// INI files, for the start-up, access and command-line tests: data/AGENDA.001 with agenda.ini and
// year folders with ROK.INI (or its table form ROK.DAT), users in the newer rights layout, and an
// empty program folder (no set-up package) for the program's own files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/SessionContext.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TempFolder.h"
#include "platform/DateSerial.h"
#include "platform/IniFile.h"

namespace solvenda {

struct TestYear
{
    std::string folderName; // "ROK.2024"
    std::string name;       // "Účetní rok"
    int year = 2024;
    bool asTable = false; // ROK.DAT instead of ROK.INI
    bool doubleEntry = true;
};

class TestAgenda
{
public:
    TestAgenda()
    {
        std::filesystem::create_directories(agenda);
        std::filesystem::create_directories(program);
    }

    std::filesystem::path AddYear(const TestYear& year)
    {
        const std::filesystem::path folder = agenda / year.folderName;
        std::filesystem::create_directories(folder);
        const std::vector<std::pair<std::string, std::string>> values = {
            {"Účetní rok", year.name},
            {"Hospodářský rok od", std::to_string(static_cast<int>(EncodeDate(year.year, 1, 1)) - 1)},
            {"Hospodářský rok do", std::to_string(static_cast<int>(EncodeDate(year.year, 12, 31)) - 1)},
            {"Podvojné účetnictví", year.doubleEntry ? "Y" : "N"},
            {"Symbol měny", "Kč"},
        };
        if (year.asTable) {
            HostTableWriter table(folder, IniStoreTableDef("ROK"));
            for (const auto& [key, value] : values) {
                table.Add({{"Section1", "Global"}, {"Variable", key}, {"TypeVar", ""}, {"Value", value}});
            }
            table.Commit();
        } else {
            IniFile ini(folder / "ROK.INI");
            for (const auto& [key, value] : values) {
                ini.WriteString("Global", key, value);
            }
        }
        return folder;
    }

    void WriteAgendaIni()
    {
        IniFile ini(agenda / "agenda.ini");
        ini.WriteString("Údaje o firmě", "Název-obchodní", "Zkušební s.r.o.");
        ini.WriteString("Údaje o firmě", "Telefonní předvolba", "+420 ");
        ini.WriteString("Údaje o firmě", "Telefonní číslo", "123 456 789");
        ini.WriteString("Údaje o firmě", "Telefonní klapka", "");
        ini.WriteString("Údaje o firmě", "Email", "ucetni@zkusebni.cz");
    }

    // Users of the newer layout: "heslo" holds the debtors right in both bookkeepings, "cteni" only
    // reads it, "bez" lacks it.
    void AddUsers()
    {
        HostTableWriter users(dataRoot, *FindHostTableDef("PRISUZIV"));
        users.Add({{"Jmeno", "Účetní"}, {"ID_Pristup", 1}, {"Password", "heslo"}});
        users.Add({{"Jmeno", "Vedoucí"}, {"ID_Pristup", 2}, {"Password", "cteni"}});
        users.Add({{"Jmeno", "Asistentka"}, {"ID_Pristup", 3}, {"Password", "bez"}});
        users.Commit();
        HostTableWriter items(dataRoot, *FindHostTableDef("PRISPOL"));
        items.Add({{"FL_Pristup", 2}, {"Polozka", "KUhradDluz"}, {"Hodnota", "R"}});
        items.Add({{"FL_Pristup", 2}, {"Polozka", "JUKUhradDluz"}, {"Hodnota", "R"}});
        items.Add({{"FL_Pristup", 3}, {"Polozka", "KUhradDluz"}, {"Hodnota", "N"}});
        items.Add({{"FL_Pristup", 3}, {"Polozka", "JUKUhradDluz"}, {"Hodnota", "-"}});
        items.Commit();
    }

    // The usual small agenda: two years, agenda.ini and the users.
    void MakeStandard()
    {
        AddYear({"ROK.2023", "Rok 2023", 2023});
        AddYear({"ROK.2024", "Rok 2024", 2024});
        WriteAgendaIni();
        AddUsers();
    }

    std::string YearFolder(std::string_view folderName = "ROK.2024") const
    {
        return (agenda / folderName).string();
    }

    std::vector<LaunchParameter> Parameters(std::string yearFolder,
                                            std::string hostVersion = "17.100",
                                            std::string password = "heslo",
                                            std::string config = "Default") const
    {
        return {{"MAIN", program.string()},
                {"AKTROK", std::move(yearFolder)},
                {"MVERZE", std::move(hostVersion)},
                {"AKTHESLO", std::move(password)},
                {"AKTCFGNAME", std::move(config)}};
    }

    TempFolder temp;
    std::filesystem::path dataRoot = temp.Path() / "data";
    std::filesystem::path agenda = dataRoot / "AGENDA.001";
    std::filesystem::path program = temp.Path() / "program";
};

} // namespace solvenda
