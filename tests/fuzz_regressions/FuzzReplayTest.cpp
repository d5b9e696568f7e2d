// Replays the seed corpus of every fuzz target (fuzz/corpus/TARGET) and every saved finding
// (inputs/TARGET) through the target's harness. A harness ends the process on a broken promise, so
// a finding that comes back fails this program loudly, with the input named in the trace.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/FuzzHarness.h"

namespace solvenda::fuzz {
namespace {

namespace fs = std::filesystem;

// Pairs a target name with its harness. The name selects both the fuzz/corpus folder and the
// inputs folder of saved findings.
struct Target
{
    const char* name;
    // Takes the input bytes and their length. The test expects 0 for each file, and a harness that
    // ends the process shows up as a crash under the file's trace.
    int (*harness)(const std::uint8_t*, std::size_t);
};

constexpr Target kTargets[] = {{"launch_parameters", FuzzLaunchParameters},
                               {"ini", FuzzIni},
                               {"settings", FuzzSettings},
                               {"list_file", FuzzListFile},
                               {"memtable_file", FuzzMemTableFile},
                               {"cache_header", FuzzCacheHeader},
                               {"filter", FuzzFilter},
                               {"host_value", FuzzHostValue},
                               {"host_table", FuzzHostTable},
                               {"workbook_template", FuzzWorkbookTemplate},
                               {"wizard_texts", FuzzWizardTexts},
                               {"attachment_template", FuzzAttachmentTemplate},
                               {"email_settings", FuzzEmailSettings}};

// Lists only regular files directly inside the folder. Because the error_code form of
// directory_iterator is used, a missing folder gives an empty list instead of throwing.
std::vector<fs::path> InputsOf(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Sorted so every run replays the files in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzReplay, SeedsAndFindingsPassEveryHarness)
{
    const fs::path source = SOLVENDA_SOURCE_DIR;
    for (const Target& target : kTargets) {
        std::vector<fs::path> files = InputsOf(source / "fuzz" / "corpus" / target.name);
        // Every target must have seeds, while a findings folder may be missing. The EXPECT lets
        // the remaining targets still run.
        EXPECT_FALSE(files.empty()) << "no seeds for " << target.name;
        const std::vector<fs::path> findings =
            InputsOf(source / "tests" / "fuzz_regressions" / "inputs" / target.name);
        files.insert(files.end(), findings.begin(), findings.end());
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            std::ifstream in(file, std::ios::binary);
            // Reads the whole file as raw bytes. An empty file reaches the harness with size 0.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(target.harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        }
    }
}

} // namespace
} // namespace solvenda::fuzz
