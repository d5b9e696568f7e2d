/*
 * Checks the case-insensitive path lookup. ResolvePath walks a path one component at a time and
 * replaces each spelling with the one found on disk. The existence checks run that lookup before
 * testing for a file or a folder. WithTrailingSeparator is pure string handling. Each test gets a
 * fresh TestFolder, and the given and expected paths are both built from it, so only the part
 * inside it is compared.
 */
#include "platform/FilePaths.h"

#include <gtest/gtest.h>

#include "TestFolder.h"

namespace solvenda {
namespace {

TEST(FilePathsTest, ResolvesEachComponentIgnoringCase)
{
    TestFolder folder;
    folder.Write("DATA/AGENDA.001/Rok.2019/ROK.INI", "");
    folder.Write("DATA/AGENDA.001/Rok.2019/PrisUziv.dat", "");
    folder.Write("DATA/Účty/Přehled.txt", "");
    folder.Write("Twins/Abc/x", "");
    folder.Write("Twins/aBC/x", "");
    folder.Write("Exact/a", "");
    // Entries that differ only in case, here and just above, can both exist only on a
    // case-sensitive file system, which these cases need.
    folder.Write("Exact/A", "");
    struct Case
    {
        const char* given;
        const char* expected;
    };
    // Case folding covers Czech letters too, as the uppercase ÚČTY finding Účty shows. The dot
    // entries are kept as written, and only the names around them are resolved.
    const Case cases[] = {
        {"DATA/AGENDA.001/Rok.2019/ROK.INI", "DATA/AGENDA.001/Rok.2019/ROK.INI"},
        {"data/agenda.001/ROK.2019/rok.ini", "DATA/AGENDA.001/Rok.2019/ROK.INI"},
        {"Data/Agenda.001/rok.2019/PRISUZIV.DAT", "DATA/AGENDA.001/Rok.2019/PrisUziv.dat"},
        {"data/ÚČTY/PŘEHLED.TXT", "DATA/Účty/Přehled.txt"},
        {"data/agenda.001/", "DATA/AGENDA.001/"},
        // The missing part keeps its spelling; the existing part before it is resolved.
        {"data/agenda.001/ROK.2020/rok.ini", "DATA/AGENDA.001/ROK.2020/rok.ini"},
        {"data/missing/agenda.001", "DATA/missing/agenda.001"},
        // No exact match among entries that differ only in case: the first in name order.
        {"twins/ABC/x", "Twins/Abc/x"},
        // An exact match wins over an earlier entry in name order.
        {"exact/a", "Exact/a"},
        {"exact/A", "Exact/A"},
        {"DATA/./agenda.001/../AGENDA.001", "DATA/./AGENDA.001/../AGENDA.001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(ResolvePath(folder / c.given), folder / c.expected);
    }
    // An empty path comes back empty.
    EXPECT_EQ(ResolvePath(""), "");
}

TEST(FilePathsTest, ExistenceChecksResolveFirst)
{
    TestFolder folder;
    folder.Write("Agenda/ROK.INI", "");
    EXPECT_TRUE(PathExists(folder / "agenda/rok.ini"));
    EXPECT_TRUE(FileExists(folder / "AGENDA/Rok.Ini"));
    // The type checks apply to the resolved entry: the file found under any spelling is no folder,
    // and the folder found is no file.
    EXPECT_FALSE(FolderExists(folder / "AGENDA/Rok.Ini"));
    EXPECT_TRUE(FolderExists(folder / "agenda"));
    EXPECT_FALSE(FileExists(folder / "agenda"));
    EXPECT_FALSE(PathExists(folder / "agenda/rok.dat"));
}

TEST(FilePathsTest, WithTrailingSeparator)
{
    // Repeated trailing separators collapse into one, and an empty path becomes the single root
    // separator.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/agenda", "/data/agenda/"},
        {"/data/agenda/", "/data/agenda/"},
        {"/data//", "/data/"},
        {"", "/"},
        {"/", "/"},
        {"a", "a/"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WithTrailingSeparator(path), expected);
    }
}

} // namespace
} // namespace solvenda
