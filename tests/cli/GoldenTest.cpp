// Whole-program tests of solvenda-cli: each file in golden/ holds the arguments, the environment,
// the exit status and the expected stdout and stderr of one run on the small test agenda. "$ROOT"
// stands for the test's temporary folder and "$TMP" for the user's temporary folder of the program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/SessionContext.h"
#include "app/TestAgenda.h"
#include "cli/RunCli.h"
#include "platform/DateSerial.h"
#include "platform/Locale.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// One parsed golden file holds the words of the command line, an optional password and the
// expected exit status. It also holds both expected outputs, where every line ends with a newline.
struct GoldenCase
{
    std::vector<std::string> arguments;
    std::optional<std::string> password;
    int exitStatus = 0;
    std::string out;
    std::string err;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. For example, replacing "a" with "aa" in "a" gives "aa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Header prefixes are tested on every line, even inside an output section, so an expected output
// line that starts with one of them would be read as a header. Any other line after "# stdout:" or
// "# stderr:" is appended to that section.
GoldenCase ReadGolden(const fs::path& file)
{
    std::ifstream in(file);
    GoldenCase golden;
    std::string* section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# args: ", 0) == 0) {
            // Arguments are split on whitespace, so no single argument in a golden file can hold a
            // space.
            std::istringstream words(line.substr(8));
            for (std::string word; words >> word;) {
                golden.arguments.push_back(word);
            }
        } else if (line.rfind("# env: SOLVENDA_PASSWORD=", 0) == 0) {
            // Everything after the equals sign is the password. An empty value therefore still
            // sets a password, which differs from having no env line at all.
            golden.password = line.substr(25);
        } else if (line.rfind("# exit: ", 0) == 0) {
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

std::vector<std::string> GoldenNames()
{
    std::vector<std::string> names;
    // Every entry in the folder is taken, whatever its extension. Sorting the names gives a fixed
    // order of cases, because directory order is unspecified.
    for (const auto& entry : fs::directory_iterator(SOLVENDA_GOLDEN_DIR)) {
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class GoldenTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        SetProgramLocale(LocaleFormats{});
        agenda.MakeStandard();
    }
    // Clears any fixed day left behind by a run, so it cannot carry over into the next case.
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    // The placeholders of the golden files.
    std::string Placeholders(std::string text) const
    {
        const std::string root = agenda.temp.Path().string();
        // The user's temporary folder is replaced before the test root. If one folder lies inside
        // the other, that order decides which placeholder appears.
        text = ReplaceAll(std::move(text), SessionContext().TempFolder(), "$TMP/");
        return ReplaceAll(std::move(text), root, "$ROOT");
    }

    TestAgenda agenda;
};

TEST_P(GoldenTest, Run)
{
    const GoldenCase golden = ReadGolden(fs::path(SOLVENDA_GOLDEN_DIR) / (GetParam() + ".txt"));
    std::vector<std::string> arguments;
    for (const std::string& argument : golden.arguments) {
        // Only $ROOT is expanded in arguments; $TMP is used only in the expected outputs.
        arguments.push_back(ReplaceAll(argument, "$ROOT", agenda.temp.Path().string()));
    }
    CliEnvironment environment;
    environment.programFolder = agenda.program.string();
    // When the file has no env line this stays empty, and the case runs with no password from the
    // environment.
    environment.passwordFromEnvironment = golden.password;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli(arguments, out, err, environment), golden.exitStatus);
    // Real paths are turned back into placeholders before comparing, so the golden files hold no
    // paths from the machine that ran the test.
    EXPECT_EQ(Placeholders(out.str()), golden.out);
    EXPECT_EQ(Placeholders(err.str()), golden.err);
}

std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& param)
{
    // Each file's stem becomes the test name, so golden file names must be valid gtest parameter
    // names.
    return param.param;
}

INSTANTIATE_TEST_SUITE_P(Cli, GoldenTest, ::testing::ValuesIn(GoldenNames()), GoldenCaseName);

// The executable itself: the password from the environment, the set-up package beside it copied
// into the data root on the first start, the exit status of the process.
TEST(SolvendaCliProgramTest, ChecksADataRootAndCopiesItsPackage)
{
    TestAgenda agenda;
    agenda.MakeStandard();
    // The command runs through the shell. The password is set only for this one process, the paths
    // are single-quoted, and 2>&1 sends stderr into the same pipe as stdout.
    const std::string command = "SOLVENDA_PASSWORD=heslo '" + std::string(SOLVENDA_CLI_PROGRAM) +
                                "' check --today 2024-06-30 --year-folder '" + agenda.YearFolder() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until end of file, which comes once the program closes its output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, so the exit code is decoded with WIFEXITED and WEXITSTATUS;
    // the captured output is printed if the check fails.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("access:           granted\n"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_regular_file(agenda.dataRoot / "QRP/Solvaz/PrintFrm/README.txt"));
    EXPECT_TRUE(fs::is_regular_file(agenda.dataRoot / "QRP/Solvaz/setup.ini"));

    // An unknown command must end the process with exit status 2; its output is thrown away.
    const int usage =
        ::system(("'" + std::string(SOLVENDA_CLI_PROGRAM) + "' frobnicate >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(usage) && WEXITSTATUS(usage) == 2);
}

} // namespace
} // namespace solvenda
