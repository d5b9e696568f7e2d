/*
 * Tests CopySetupFiles, which copies the folders listed in the [COPY] section of the program
 * folder's Dovix.ini. Each entry copies from SetupDat/<Source> to a Dest path under the data root,
 * and the package's SIGN is then recorded in the module folder's setup.ini. The fixture builds a
 * package with two entries and an empty module folder, and Copy passes program, module and
 * data-root paths with trailing slashes. The tests check that an unchanged signature copies
 * nothing and that read-only and differently cased targets are overwritten. They also check that
 * the list stops at an incomplete entry, that missing pieces still succeed, and that a failure
 * keeps the old signature.
 */
#include "setup/CopySetupFiles.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host/TempFolder.h"
#include "platform/IniFile.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders so a fixture can write a nested path in one call. Binary mode keeps
// the "\r\n" line ends.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program folder with a package of two entries and a data root with its module folder.
class CopySetupFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // v2 is the package signature that CopiedSign should read back after a successful copy.
        WriteText(program / "SetupDat/setup.ini", "[INSTALL]\r\nSIGN=v2\r\n");
        WriteText(program / "SetupDat/PrintFrm/report.xlsx", "template");
        // The hidden file is expected to be copied, and the file in the subfolder is not.
        WriteText(program / "SetupDat/PrintFrm/.hidden", "hidden");
        WriteText(program / "SetupDat/PrintFrm/sub/nested.txt", "nested");
        WriteText(program / "SetupDat/Mail/_attach.dat", "attach");
        // %MONEYDATA% is replaced by the data root in either letter case, so both Dest entries
        // resolve into the module folder.
        WriteList("[COPY]\r\nSource1=PrintFrm\r\nDest1=%MONEYDATA%QRP/Solvaz/PrintFrm\r\n"
                  "Source2=Mail\r\nDest2=%moneydata%QRP/Solvaz/Mail\r\n");
        fs::create_directories(module);
    }
    void WriteList(const std::string& text) { WriteText(program / "Dovix.ini", text); }
    bool Copy()
    {
        // The error text in TargetFolderThatCannotBeCreated shows the data root joined straight to
        // the Dest text. That is why each folder is passed with a trailing slash.
        return CopySetupFiles(program.string() + "/", module.string() + "/", dataRoot.string() + "/", error);
    }
    // Gives an empty string when setup.ini or its SIGN key is absent, meaning no signature was
    // recorded.
    std::string CopiedSign() const { return IniFile(module / "setup.ini").ReadString("INSTALL", "SIGN", ""); }

    TempFolder temp;
    fs::path program = temp.Path() / "program";
    fs::path dataRoot = temp.Path() / "data";
    fs::path module = dataRoot / "QRP/Solvaz";
    std::string error;
};

TEST_F(CopySetupFilesTest, CopiesTheListedFoldersOnceAndRecordsTheSignature)
{
    ASSERT_TRUE(Copy()) << error;
    EXPECT_EQ(ReadText(module / "PrintFrm/report.xlsx"), "template");
    EXPECT_EQ(ReadText(module / "PrintFrm/.hidden"), "hidden");
    EXPECT_FALSE(fs::exists(module / "PrintFrm/sub")) << "subfolders are not copied";
    EXPECT_EQ(ReadText(module / "Mail/_attach.dat"), "attach") << "%moneydata% in lower case is replaced too";
    EXPECT_EQ(CopiedSign(), "v2");

    // Same signature: nothing is copied, even when a target file is missing.
    fs::remove(module / "PrintFrm/report.xlsx");
    ASSERT_TRUE(Copy()) << error;
    EXPECT_FALSE(fs::exists(module / "PrintFrm/report.xlsx"));
}

TEST_F(CopySetupFilesTest, ReplacesReadOnlyTargetsAndTargetsNamedInAnotherCase)
{
    // A read-only target whose name differs from the source only in letter case.
    WriteText(module / "PrintFrm/REPORT.XLSX", "old");
    fs::permissions(module / "PrintFrm/REPORT.XLSX", fs::perms::owner_read);
    ASSERT_TRUE(Copy()) << error;
    EXPECT_EQ(ReadText(module / "PrintFrm/REPORT.XLSX"), "template");
    // The existing name is kept and gets the new bytes; no second, lower-case file appears.
    EXPECT_FALSE(fs::exists(module / "PrintFrm/report.xlsx"));
}

TEST_F(CopySetupFilesTest, ListEndsAtTheFirstEntryWithoutSourceOrDest)
{
    // Entry 1 has no Dest, so the list ends there and entry 2 is never reached. The signature is
    // still recorded.
    WriteList("[COPY]\r\nSource1=PrintFrm\r\nSource2=Mail\r\nDest2=%MONEYDATA%QRP/Solvaz/Mail\r\n");
    ASSERT_TRUE(Copy()) << error;
    EXPECT_FALSE(fs::exists(module / "PrintFrm"));
    EXPECT_FALSE(fs::exists(module / "Mail"));
    EXPECT_EQ(CopiedSign(), "v2");
}

TEST_F(CopySetupFilesTest, MissingPiecesAreNoFailure)
{
    struct Case
    {
        const char* what;
        std::function<void()> remove;
        const char* expectedSign;
    };
    // Each case removes one piece after the fixture has been rebuilt. A missing package signature
    // still counts as success but records an empty SIGN.
    const Case cases[] = {
        {"missing source folder", [&] { fs::remove_all(program / "SetupDat/PrintFrm"); }, "v2"},
        {"missing list", [&] { fs::remove(program / "Dovix.ini"); }, "v2"},
        {"missing package signature", [&] { fs::remove(program / "SetupDat/setup.ini"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(module);
        fs::create_directories(module);
        // SetUp is called again to restore what the previous case removed, on top of a freshly
        // emptied module folder.
        SetUp();
        c.remove();
        EXPECT_TRUE(Copy()) << error;
        EXPECT_EQ(CopiedSign(), c.expectedSign);
        // When only the PrintFrm source is missing, the Mail entry must still be copied.
        EXPECT_TRUE(fs::exists(module / "Mail/_attach.dat") ||
                    std::string(c.what) != "missing source folder");
    }
}

TEST_F(CopySetupFilesTest, FailureHalfWayKeepsTheOldSignatureSoTheNextStartCopiesAgain)
{
    WriteText(module / "setup.ini", "[INSTALL]\r\nSIGN=v1\r\n");
    // The first entry copies fine, then the second fails because a folder sits at its target file
    // path.
    fs::create_directories(module / "Mail/_attach.dat"); // a folder where the second entry's file goes
    EXPECT_FALSE(Copy());
    EXPECT_EQ(error,
              "Při kopírování souboru " + (program / "SetupDat/Mail/_attach.dat").string() + " do " +
                  (module / "Mail/_attach.dat").string() + " došlo k chybě.");
    // The old signature v1 stays, so the next start sees a mismatch and copies again, as the
    // following Copy shows.
    EXPECT_EQ(CopiedSign(), "v1");
    EXPECT_EQ(ReadText(module / "PrintFrm/report.xlsx"), "template") << "what was copied stays";

    fs::remove(module / "Mail/_attach.dat");
    ASSERT_TRUE(Copy()) << error;
    EXPECT_EQ(ReadText(module / "Mail/_attach.dat"), "attach");
    EXPECT_EQ(CopiedSign(), "v2");
}

TEST_F(CopySetupFilesTest, TargetFolderThatCannotBeCreated)
{
    // A plain file where the Mail folder must be created makes creating that folder fail.
    WriteText(module / "Mail", "a file in the way");
    EXPECT_FALSE(Copy());
    EXPECT_EQ(error, "Nelze vytvořit adresář " + dataRoot.string() + "/QRP/Solvaz/Mail/");
    // No signature is written when a target folder cannot be created.
    EXPECT_EQ(CopiedSign(), "");
}

// The package that the build puts beside the executables.
TEST_F(CopySetupFilesTest, TheProgramsOwnPackage)
{
    // Uses the source tree's data folder as the program folder, so the real Dovix.ini and SetupDat
    // are copied.
    const std::string source = std::string(SOLVENDA_SOURCE_DIR) + "/data/";
    ASSERT_TRUE(CopySetupFiles(source, module.string() + "/", dataRoot.string() + "/", error)) << error;
    EXPECT_TRUE(fs::exists(module / "PrintFrm/README.txt"));
    EXPECT_FALSE(CopiedSign().empty());
}

} // namespace
} // namespace solvenda
