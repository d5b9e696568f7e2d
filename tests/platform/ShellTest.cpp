#include "platform/Shell.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFolder.h"

namespace solvenda {
namespace {

// Runs the test with PATH set to one folder, and puts PATH back afterwards.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        m_savedPath = path != nullptr ? path : "";
        ::setenv("PATH", (m_folder / "bin").c_str(), 1);
        std::filesystem::create_directory(m_folder / "bin");
    }
    void TearDown() override { ::setenv("PATH", m_savedPath.c_str(), 1); }

    TestFolder m_folder;
    std::string m_savedPath;
};

TEST_F(ShellTest, NoOpenerMeansNoAssociation)
{
    EXPECT_EQ(OpenWithShell("/tmp/report.xls"), kShellNoAssociation);
    EXPECT_EQ(kShellNoAssociation, 31);
}

TEST_F(ShellTest, StartsTheOpenerWithTheArgumentUnchangedAndNoOpenFiles)
{
    // A file the program holds open, as the table engine holds its lock files.
    const int held = ::open(m_folder.Write("held.lck", "").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::dup2(held, 200), 200);
    // A stand-in opener that records its arguments, one per line, and whether it got that file.
    const std::string out = (m_folder / "args").string();
    const auto opener =
        m_folder.Write("bin/xdg-open",
                       "#!/bin/sh\n"
                       "{ printf '%s\\n' \"$@\"; [ -e /proc/$$/fd/200 ] && echo inherited; } > '" +
                           out + ".part'\n/bin/mv '" + out + ".part' '" + out + "'\n");
    ::chmod(opener.c_str(), 0755);
    const std::string argument = "/data/Výkaz dlužníků; $(rm -rf x) 'a'.xls";
    EXPECT_EQ(OpenWithShell(argument), kShellOpened);
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_folder.Read("args"), argument + "\n");
    ::close(200);
    ::close(held);
}

} // namespace
} // namespace solvenda
