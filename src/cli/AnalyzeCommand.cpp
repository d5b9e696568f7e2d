// `analyze --firm NUMBER | --ico ICO`: the analysis of one firm with the analysis settings, as the
// desktop program's firm picker runs it. The firm is looked up in the firm list (with its cache) by
// its address-book number or its IČO; when the settings search documents by IČO and the firm has
// none, the analysis asks whether to go on, which --yes / --no answer (a declined question fails).
//
// JSON: {"firm", "summary", "evaluation", "documents"}, the documents in the order the analysis read
// them. CSV: the document rows in that order. The table: the evaluation and the group counts as the
// analysis window shows them, then every document, sorted as the window sorts (descending, by the
// field chosen in the settings).
#include <sstream>

#include "cli/CliCommand.h"
#include "cli/DatasetOutput.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/SeznamFirem.h"
#include "platform/Encoding.h"

namespace solvenda {

namespace {

// One firm as found in the firm list: its number, its IČO as stored (untrimmed) and its trading
// name.
struct FirmRow
{
    std::int64_t cislo = 0;
    std::string ico;
    std::string name;
};

// The firm of that number; with an IČO, the firm with that IČO and the lowest number.
std::optional<FirmRow>
FindFirm(const MemTable& firms, std::optional<std::int64_t> number, const std::string& ico)
{
    // The field indexes are looked up once by name, before the scan.
    const int cisloField = firms.FieldIndex("Cislo");
    const int icoField = firms.FieldIndex("ICO");
    const int nameField = firms.FieldIndex("ObchNazev");
    std::optional<FirmRow> found;
    for (int row = 0; row < firms.RecordCount(); ++row) {
        const std::int64_t cislo = firms.IntegerAt(row, cisloField);
        const std::string rowIco = firms.StringAt(row, icoField);
        // With a number the IČO is ignored; otherwise both sides are trimmed, e.g. " 12345678 "
        // matches "12345678". The option check rules out a blank IČO, which would otherwise match
        // every firm without one.
        const bool matches = number ? cislo == *number : TrimText(rowIco) == TrimText(ico);
        // The scan runs over all rows and keeps the lowest number among the matches, e.g. firms 40
        // and 12 with one IČO give 12, whatever their row order.
        if (matches && (!found || cislo < found->cislo)) {
            found = FirmRow{cislo, rowIco, firms.StringAt(row, nameField)};
        }
    }
    return found;
}

// Sort fields of the window's "Třídit dle" choices.
constexpr std::string_view kSortFields[] = {
    analysis::kDoklad,
    analysis::kVystaveno,
    analysis::kSplatno,
    analysis::kUhrazeno,
    analysis::kCelkemSDPH,
    analysis::kZbyvaUhr,
    analysis::kDniPoSplat,
};

// An absent text is written as the JSON literal null, a present one as a quoted string.
std::string OptionalJsonString(const std::optional<std::string>& text)
{
    return text ? JsonString(*text) : "null";
}

void WriteSummaryJson(std::ostream& out, const AnalysisSummary& s)
{
    // The array order is the key order of the output. Counts are bare integers, money values
    // unquoted PlainText numbers, and only the document name is a quoted string.
    const std::pair<const char*, std::string> values[] = {
        {"UhrPoSplPocet", std::to_string(s.UhrPoSplPocet)},
        {"NeuhrPoSplPocet", std::to_string(s.NeuhrPoSplPocet)},
        {"UhrVeSplPocet", std::to_string(s.UhrVeSplPocet)},
        {"NeuhrVeSplPocet", std::to_string(s.NeuhrVeSplPocet)},
        {"PocetSuma", std::to_string(s.PocetSuma)},
        {"UhrPoSplUpominek", std::to_string(s.UhrPoSplUpominek)},
        {"NeuhrPoSplUpominek", std::to_string(s.NeuhrPoSplUpominek)},
        {"UhrVeSplUpominek", std::to_string(s.UhrVeSplUpominek)},
        {"NeuhrVeSplUpominek", std::to_string(s.NeuhrVeSplUpominek)},
        {"UpominekSuma", std::to_string(s.UpominekSuma)},
        {"NeuhrPoSplZbyvaUhr", s.NeuhrPoSplZbyvaUhr.PlainText()},
        {"NeuhrVeSplZbyvaUhr", s.NeuhrVeSplZbyvaUhr.PlainText()},
        {"NeuhrZbyvaUhr", s.NeuhrZbyvaUhr.PlainText()},
        {"PrumerDniPoSplat", s.PrumerDniPoSplat.PlainText()},
        {"MaxDniPoSplat", std::to_string(s.MaxDniPoSplat)},
        {"MaxDniPoSplatDoklad", JsonString(s.MaxDniPoSplatDoklad)},
    };
    out << '{';
    bool first = true;
    for (const auto& [name, value] : values) {
        // The separator goes before every pair but the first.
        out << (first ? "" : ", ") << '"' << name << "\": " << value;
        first = false;
    }
    out << '}';
}

void WriteEvaluationJson(std::ostream& out, const AnalysisEvaluation& e)
{
    // highestDoklad is null whenever highestDelayText is absent, whatever the document field
    // holds.
    out << "{\"result1\": " << JsonString(e.firstSentence.text)
        << ", \"result1Colour\": " << JsonString(e.firstSentence.colour.Hex())
        << ", \"result2\": " << JsonString(e.secondSentence.text)
        << ", \"result2Colour\": " << JsonString(e.secondSentence.colour.Hex())
        << ", \"average\": " << OptionalJsonString(e.averageText)
        << ", \"highest\": " << OptionalJsonString(e.highestDelayText) << ", \"highestDoklad\": "
        << (e.highestDelayText ? JsonString(e.highestDelayDoklad) : std::string("null"))
        << ", \"remainderHeading\": " << JsonString(e.remainderHeading) << ", \"rating\": ";
    // The rating is an object only when the evaluation has one; otherwise null.
    if (e.rating) {
        out << "{\"percent\": " << e.rating->PodilPoSplatnosti << ", \"text\": " << JsonString(e.rating->text)
            << ", \"picture\": " << e.rating->picture << '}';
    } else {
        out << "null";
    }
    out << '}';
}

// The field names are empty because these cells are supplied directly from the summary, not read
// from a table; the last heading comes from the evaluation.
std::vector<TextColumn> GroupColumns(const std::string& remainderHeading)
{
    return {
        {"", "Název skupiny dokladů", 42, false},
        {"", "Počet", 7, true},
        {"", "Zasláno upomínek", 17, true},
        {"", remainderHeading, 20, true},
    };
}

// Built once on first use. The "Stav" column is filled by GroupText whenever the result table has
// no field of that name.
const std::vector<TextColumn>& DocumentColumns()
{
    static const std::vector<TextColumn> columns = {
        {std::string(analysis::kDoklad), "Doklad", 10, false},
        {std::string(analysis::kVystaveno), "Vystaveno", 10, false},
        {std::string(analysis::kSplatno), "Splatno", 10, false},
        {std::string(analysis::kUhrazeno), "Uhrazeno", 10, false},
        {std::string(analysis::kDniPoSplat), "Dnů", 4, true},
        {std::string(analysis::kZbyvaUhr), "Zbývá uhr.", 13, true},
        {std::string(analysis::kMena), "Měna", 4, false},
        {"Stav", "Stav", 30, false},
    };
    return columns;
}

// The one group text of a result row that is not empty.
std::string GroupText(const MemTable& result, int row)
{
    // The four state fields are tried in this order and the first non-empty one wins; a row with
    // all four empty gives an empty text.
    for (const std::string_view field : {analysis::kStavUhrPoSpl,
                                         analysis::kStavNeuhrPoSpl,
                                         analysis::kStavUhrVeSpl,
                                         analysis::kStavNeuhrVeSpl}) {
        std::string text = result.StringAt(row, result.FieldIndex(field));
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

class AnalyzeCommand final : public CliCommand
{
public:
    std::string Name() const override { return "analyze"; }
    std::string Description() const override
    {
        return "analyse how one firm pays (its documents in four groups, delays, evaluation, rating)";
    }

    void AddOptions(CLI::App& command) override
    {
        // require_option(1) makes CLI11 accept exactly one of --firm and --ico.
        CLI::Option_group* firm = command.add_option_group("firm", "the firm to analyse (one of them)");
        firm->add_option("--firm", m_number, "the firm's number in the address book");
        // CLI11 treats an empty returned string as valid and any other text as the error message.
        firm->add_option("--ico", m_ico, "the firm's IČO")->check([](const std::string& value) {
            return TrimText(value).empty() ? std::string("an empty IČO names no firm") : std::string();
        });
        firm->require_option(1);
        AddOutputOptions(command, m_output);
    }

    int Run(CliRun& run) override
    {
        SessionContext& session = *run.context;
        MemTable firms;
        TSeznamFirem firmList(session, run.ui);
        // A nonzero status from CoreExitStatus ends the command with that status before any output
        // is written.
        if (const int status = CoreExitStatus(firmList.LoadFirms(true, firms), run, Name())) {
            return status;
        }
        // With --firm given the number decides; otherwise the IČO does.
        const std::optional<FirmRow> firm = FindFirm(firms, m_number, m_ico);
        if (!firm) {
            run.err << "solvenda-cli analyze: the address book has no firm "
                    << (m_number ? "number " + std::to_string(*m_number) : "with IČO " + m_ico) << '\n';
            return kExitFailed;
        }

        TAnalyzaDokladu analysis(session, run.ui);
        analysis.SetFirm(firm->cislo, firm->ico, firm->name);
        if (const int status = CoreExitStatus(analysis.AnalyzeFirm(), run, Name())) {
            return status;
        }

        std::ostringstream text;
        MemTable& result = analysis.ResultTable();
        // The result is unfiltered and sorted by SortBy("", Ascending) before any writer runs;
        // JSON and CSV write the documents in this order, and only the table re-sorts them.
        result.SetFiltered(false);
        result.SortBy("", SortOrder::Ascending);
        switch (m_output.format) {
        case OutputFormat::Json:
            WriteJson(text, analysis, *firm);
            break;
        case OutputFormat::Csv:
            WriteCsv(text, result);
            break;
        case OutputFormat::Table:
            WriteTable(text, analysis, *firm, session);
            break;
        }
        // The assembled text goes out only after the whole document was built, so a failed writer
        // never leaves half an output.
        return WriteCommandOutput(m_output, text.str(), run.out, run.err, Name());
    }

private:
    static void WriteJson(std::ostream& out, TAnalyzaDokladu& analysis, const FirmRow& firm)
    {
        // The firm object echoes the number, stored IČO and name of the firm actually found.
        out << "{\n  \"firm\": {\"Cislo\": " << firm.cislo << ", \"ICO\": " << JsonString(firm.ico)
            << ", \"ObchNazev\": " << JsonString(firm.name) << "},\n  \"summary\": ";
        WriteSummaryJson(out, analysis.Summary());
        out << ",\n  \"evaluation\": ";
        WriteEvaluationJson(out, analysis.Evaluation());
        out << ",\n  \"documents\": ";
        WriteJsonRowArray(out, analysis.ResultTable(), "  ");
        out << "\n}\n";
    }

    static void WriteTable(std::ostream& out,
                           TAnalyzaDokladu& analysis,
                           const FirmRow& firm,
                           const SessionContext& session)
    {
        const AnalysisSummary& s = analysis.Summary();
        const AnalysisEvaluation e = analysis.Evaluation();
        out << "Analýza firmy " << firm.name << " (číslo " << firm.cislo;
        // The IČO appears in the heading only when it is not blank after trimming.
        if (!TrimText(firm.ico).empty()) {
            out << ", IČO " << firm.ico;
        }
        out << ")\n\n" << e.firstSentence.text << '\n' << e.secondSentence.text << "\n\n";

        const std::vector<TextColumn> groups = GroupColumns(e.remainderHeading);
        // The window's group table: its rows in the window's order, the paid groups without a
        // remainder.
        struct GroupRow
        {
            const char* caption;
            int count;
            int reminders;
            std::optional<Money> remainder;
        };
        // The paid groups carry no remainder and print "---" in that column.
        const GroupRow rows[] = {
            {"uhrazené s překročenou dobou splatnosti", s.UhrPoSplPocet, s.UhrPoSplUpominek, std::nullopt},
            {"uhrazené ve splatnosti", s.UhrVeSplPocet, s.UhrVeSplUpominek, std::nullopt},
            {"dosud neuhrazené s překročenou splatností",
             s.NeuhrPoSplPocet,
             s.NeuhrPoSplUpominek,
             s.NeuhrPoSplZbyvaUhr},
            {"dosud neuhrazené ve splatnosti", s.NeuhrVeSplPocet, s.NeuhrVeSplUpominek, s.NeuhrVeSplZbyvaUhr},
            {"celkem", s.PocetSuma, s.UpominekSuma, s.NeuhrZbyvaUhr},
        };
        WriteTableHeader(out, groups, "");
        for (const GroupRow& row : rows) {
            WriteTableLine(out,
                           {row.caption,
                            std::to_string(row.count),
                            std::to_string(row.reminders),
                            row.remainder ? row.remainder->Format(kMoneyDisplayFormat) : "---"},
                           groups,
                           "");
        }

        // A blank line goes before these texts only when at least one of them follows.
        if (e.averageText || e.highestDelayText || e.rating) {
            out << '\n';
        }
        if (e.averageText) {
            out << *e.averageText << '\n';
        }
        if (e.highestDelayText) {
            out << *e.highestDelayText << ' ' << e.highestDelayDoklad << '\n';
        }
        if (e.rating) {
            // The picture value plus one gives the filled stars out of five, e.g. picture 2 gives
            // "★★★☆☆"; values of 4 and above fill all five.
            const int stars = e.rating->picture + 1;
            std::string picture;
            for (int i = 0; i < 5; ++i) {
                picture += i < stars ? "★" : "☆";
            }
            out << "Hodnocení: " << e.rating->text << ' ' << picture << '\n';
        }

        MemTable& result = analysis.ResultTable();
        // Without documents the output ends after the evaluation, with no list heading.
        if (result.RecordCount() == 0) {
            return;
        }
        // The settings index picks the sort field, e.g. 4 sorts by kCelkemSDPH descending; an
        // index outside the list keeps the earlier order.
        const int sortIndex = session.Settings().AnalysisSettings.DokladyTriditDle();
        if (sortIndex >= 0 && sortIndex < static_cast<int>(std::size(kSortFields))) {
            result.SortBy(kSortFields[sortIndex], SortOrder::Descending);
        }
        out << "\nSeznam dokladů\n";
        const auto& columns = DocumentColumns();
        WriteTableHeader(out, columns, "");
        for (int row = 0; row < result.RecordCount(); ++row) {
            std::vector<std::string> cells;
            for (const TextColumn& column : columns) {
                const int field = result.FieldIndex(column.field);
                // A column whose field the result table lacks takes the row's group text instead.
                cells.push_back(field < 0 ? GroupText(result, row) : DisplayCellText(result, row, field));
            }
            WriteTableLine(out, cells, columns, "");
        }
    }

    // Empty unless --firm was given; CLI11 fills these members while parsing.
    std::optional<std::int64_t> m_number;
    std::string m_ico;
    OutputOptions m_output;
};

} // namespace

// Each call makes a new command with empty options.
std::unique_ptr<CliCommand> MakeAnalyzeCommand()
{
    return std::make_unique<AnalyzeCommand>();
}

} // namespace solvenda
