// Whole-program tests of report, analyze and firms on a small demo agenda (fixed seed and day):
// each file in report_golden/ holds the arguments, the exit status and the expected stdout and
// stderr of one run. "$YEAR" stands for the current year folder and "$ROOT" for the test's folder;
// "# settings: SECTION KEY=VALUE" lines are written into the settings file of the run's --config
// first. A JSON output must also parse.
//
// After a deliberate change of the output, SOLVENDA_UPDATE_GOLDEN=1 rewrites the files with what the
// runs print; review the difference before committing it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/RunCli.h"
#include "demo/DemoAgenda.h"
#include "host/TempFolder.h"
#include "platform/DateSerial.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenFolder = fs::path(__FILE__).parent_path() / "report_golden";

struct Setting
{
    std::string section;
    std::string key;
    std::string value;
};

struct GoldenCase
{
    std::vector<std::string> arguments;
    std::vector<Setting> settings;
    int exitStatus = 0;
    std::string out;
    std::string err;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

GoldenCase ReadGolden(const fs::path& file)
{
    std::ifstream in(file);
    GoldenCase golden;
    std::string* section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (section == nullptr && line.rfind("# args: ", 0) == 0) {
            std::istringstream words(line.substr(8));
            for (std::string word; words >> word;) {
                golden.arguments.push_back(word);
            }
        } else if (section == nullptr && line.rfind("# settings: ", 0) == 0) {
            std::istringstream words(line.substr(12));
            Setting setting;
            std::string assignment;
            words >> setting.section >> assignment;
            const std::size_t equals = assignment.find('=');
            setting.key = assignment.substr(0, equals);
            setting.value = assignment.substr(equals + 1);
            golden.settings.push_back(setting);
        } else if (section == nullptr && line.rfind("# exit: ", 0) == 0) {
            golden.exitStatus = std::stoi(line.substr(8));
        } else if (line == "# stdout:") {
            section = &golden.out;
        } else if (line == "# stderr:") {
            section = &golden.err;
        } else if (section != nullptr) {
            *section += line + "\n";
        }
    }
    return golden;
}

// Keeps the file's lines before "# exit:" and writes the run's status and outputs after them.
void RewriteGolden(const fs::path& file, int status, const std::string& out, const std::string& err)
{
    std::ifstream in(file);
    std::string text;
    for (std::string line; std::getline(in, line) && line.rfind("# exit: ", 0) != 0;) {
        text += line + "\n";
    }
    in.close();
    text += "# exit: " + std::to_string(status) + "\n# stdout:\n" + out + "# stderr:\n" + err;
    WriteFileAtomic(file, text);
}

std::vector<std::string> GoldenNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGoldenFolder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

constexpr std::string_view kToday = "2025-06-30";

// One demo agenda for the whole suite: 2024 and 2025, 12 firms, 160 documents, made as on
// 30 June 2025.
class DemoAgendaRun : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite()
    {
        s_temp = new TempFolder();
        Clock::SetFixedToday(EncodeDate(2025, 6, 30));
        DemoOptions options;
        options.dataRoot = s_temp->Path() / "data";
        options.seed = 42;
        options.firms = 12;
        options.documents = 160;
        options.firstYear = 2024;
        options.lastYear = 2025;
        const DemoResult result = CreateDemoAgenda(options);
        Clock::SetFixedToday(std::nullopt);
        ASSERT_EQ(result.status, 0) << result.message;
        s_yearFolder = new std::string(result.yearFolder.string());
        fs::create_directories(s_temp->Path() / "program");
    }
    static void TearDownTestSuite()
    {
        delete s_yearFolder;
        s_yearFolder = nullptr;
        delete s_temp;
        s_temp = nullptr;
    }

    void SetUp() override { SetProgramLocale(LocaleFormats{}); }
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    static std::string Root() { return s_temp->Path().string(); }

    // Runs the command line as the demo's accountant; arguments may hold $YEAR and $ROOT.
    static int Run(const std::vector<std::string>& arguments, std::string& out, std::string& err)
    {
        std::vector<std::string> expanded;
        for (const std::string& argument : arguments) {
            expanded.push_back(ReplaceAll(ReplaceAll(argument, "$YEAR", *s_yearFolder), "$ROOT", Root()));
        }
        CliEnvironment environment;
        environment.programFolder = (s_temp->Path() / "program").string();
        environment.passwordFromEnvironment = "demo";
        std::ostringstream outStream;
        std::ostringstream errStream;
        const int status = RunCli(expanded, outStream, errStream, environment);
        out = ReplaceAll(outStream.str(), Root(), "$ROOT");
        err = ReplaceAll(errStream.str(), Root(), "$ROOT");
        return status;
    }

    static void WriteSettings(const GoldenCase& golden)
    {
        std::string config = "Default";
        for (std::size_t i = 0; i + 1 < golden.arguments.size(); ++i) {
            if (golden.arguments[i] == "--config") {
                config = golden.arguments[i + 1];
            }
        }
        const fs::path folder = s_temp->Path() / "data" / "QRP" / "Solvaz" / "Setting";
        fs::create_directories(folder);
        IniFile ini(folder / (config + "001.ini"));
        for (const Setting& setting : golden.settings) {
            ini.WriteString(setting.section, setting.key, setting.value);
        }
    }

    static TempFolder* s_temp;
    static std::string* s_yearFolder;
};

TempFolder* DemoAgendaRun::s_temp = nullptr;
std::string* DemoAgendaRun::s_yearFolder = nullptr;

TEST_P(DemoAgendaRun, Golden)
{
    const GoldenCase golden = ReadGolden(kGoldenFolder / (GetParam() + ".txt"));
    WriteSettings(golden);
    std::string out;
    std::string err;
    const int status = Run(golden.arguments, out, err);
    if (std::getenv("SOLVENDA_UPDATE_GOLDEN") != nullptr) {
        RewriteGolden(kGoldenFolder / (GetParam() + ".txt"), status, out, err);
        return;
    }
    EXPECT_EQ(status, golden.exitStatus);
    EXPECT_EQ(out, golden.out);
    EXPECT_EQ(err, golden.err);
    const bool json =
        std::find(golden.arguments.begin(), golden.arguments.end(), "json") != golden.arguments.end();
    if (json && golden.exitStatus == 0) {
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }
}

std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& param)
{
    return param.param;
}

INSTANTIATE_TEST_SUITE_P(Cli, DemoAgendaRun, ::testing::ValuesIn(GoldenNames()), GoldenCaseName);

// --output: the same bytes as standard output, in a file that replaces what was there; a file
// that cannot be written fails the command and leaves nothing on standard output.
TEST_F(DemoAgendaRun, OutputFileHoldsWhatStandardOutputWouldShow)
{
    const std::vector<std::string> common = {
        "report", "morality", "--format", "csv", "--year-folder", "$YEAR", "--today", std::string(kToday)};
    std::string expected;
    std::string err;
    ASSERT_EQ(Run(common, expected, err), 0) << err;

    const fs::path file = s_temp->Path() / "morality.csv";
    WriteFileAtomic(file, "older content that is longer than nothing");
    std::vector<std::string> toFile = common;
    toFile.insert(toFile.end(), {"--output", file.string()});
    std::string out;
    ASSERT_EQ(Run(toFile, out, err), 0) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadWholeFile(file).value_or("<missing>"), expected);

    std::vector<std::string> intoNowhere = common;
    intoNowhere.insert(intoNowhere.end(),
                       {"--output", (s_temp->Path() / "no-such-folder" / "x.csv").string()});
    EXPECT_EQ(Run(intoNowhere, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("solvenda-cli report: cannot write $ROOT/no-such-folder/x.csv"), std::string::npos)
        << err;
}

} // namespace
} // namespace solvenda
