// A small document table shared by the MemTable tests: typed fields of every kind and helpers to
// fill rows and read a column of the view.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memtable/MemTable.h"
#include "platform/DateSerial.h"
#include "platform/Locale.h"

namespace solvenda::testing {

struct DocRow
{
    std::string doklad;
    double castka = 0.0; // money as an amount
    int intFiltr = 0;
    bool discard = false;
    std::optional<double> splatno; // date serial; nullopt leaves the cell null
    std::string firma;
};

inline void UseCzechLocale()
{
    SetProgramLocale(LocaleFormats{"d.M.yyyy", ".", ','});
}

// Fields: ID (AutoInc, first 1), Doklad (String 10), Castka (Money), IntFiltr (Integer),
// DiscardDoklad (Boolean), Splatno (DateTime), Firma (String 50), Pozn (Memo).
inline void DefineDocTable(MemTable& table)
{
    table.AddField("ID", FieldType::AutoInc);
    table.AddString("Doklad", 10);
    table.AddField("Castka", FieldType::Money);
    table.AddField("IntFiltr", FieldType::Integer);
    table.AddField("DiscardDoklad", FieldType::Boolean);
    table.AddField("Splatno", FieldType::DateTime);
    table.AddString("Firma", 50);
    table.AddField("Pozn", FieldType::Memo);
}

inline void AppendDoc(MemTable& table, const DocRow& row)
{
    table.Append();
    table.FieldByName("Doklad").SetString(row.doklad);
    table.FieldByName("Castka").SetMoney(Money::FromDouble(row.castka));
    table.FieldByName("IntFiltr").SetInteger(row.intFiltr);
    table.FieldByName("DiscardDoklad").SetBoolean(row.discard);
    if (row.splatno) {
        table.FieldByName("Splatno").SetDate(*row.splatno);
    }
    table.FieldByName("Firma").SetString(row.firma);
    table.Post();
}

// Five documents: FV-1 .. FV-5 with amounts 100, 250.5, 100, 75.25, 250.5, IntFiltr 0 1 2 3 0,
// FV-2 and FV-5 discarded, FV-2 without a due date, firms "Beta", "alfa", "Čechy", "Chrudim",
// "cukr".
inline void AppendSampleDocs(MemTable& table)
{
    AppendDoc(table, {"FV-1", 100.0, 0, false, EncodeDate(2025, 3, 5), "Beta"});
    AppendDoc(table, {"FV-2", 250.5, 1, true, std::nullopt, "alfa"});
    AppendDoc(table, {"FV-3", 100.0, 2, false, EncodeDate(2025, 1, 31), "Čechy"});
    AppendDoc(table, {"FV-4", 75.25, 3, false, EncodeDate(2024, 12, 1), "Chrudim"});
    AppendDoc(table, {"FV-5", 250.5, 0, true, EncodeDate(2025, 2, 1), "cukr"});
}

// The view's values of one field, as AsString gives them.
inline std::vector<std::string> Column(const MemTable& table, const char* field)
{
    std::vector<std::string> values;
    const int index = table.FieldIndex(field);
    for (int row = 0; row < table.RecordCount(); ++row) {
        values.push_back(table.StringAt(row, index));
    }
    return values;
}

} // namespace solvenda::testing
