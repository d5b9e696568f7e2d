/*
 * Checks the POSIX file helpers on real files in a TestFolder: whole-file reads, atomic
 * replacement, the temporary folder taken from TMPDIR, recursive folder creation and a folder
 * reachable by its user alone. WriteFileAtomic writes a temporary file and renames it over the
 * target. The tests therefore check the content, the kept owner, group and mode, and that no
 * temporary file remains after either success or failure. Some cases depend on the effective user,
 * and the ownership test needs root because it forks a child that switches to another user.
 */
#include "platform/Files.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "platform/PlatformError.h"

namespace solvenda {
namespace {

// Uses lstat, so a symbolic link reports its own bits. The mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(FilesTest, ReadWholeFile)
{
    TestFolder folder;
    // Six bytes, including a NUL, a CR LF pair and 0xFF. The read must return them raw, with no
    // text conversion and no stop at the NUL.
    const std::string bytes("a\0b\r\n\xFF", 6);
    folder.Write("f.bin", bytes);
    EXPECT_EQ(ReadWholeFile(folder / "f.bin"), bytes);
    folder.Write("empty", "");
    EXPECT_EQ(ReadWholeFile(folder / "empty"), "");
    // A missing file gives nullopt, unlike an empty file, which gives an empty string.
    EXPECT_EQ(ReadWholeFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(folder.Path()), std::nullopt); // a folder is no file
}

TEST(FilesTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    const auto path = folder / "settings.ini";
    WriteFileAtomic(path, "old");
    ::chmod(path.c_str(), 0640);
    const std::string large(300000, 'x');
    WriteFileAtomic(path, large);
    EXPECT_EQ(ReadWholeFile(path), large);
    EXPECT_EQ(ModeOf(path), 0640u); // a replaced file keeps its permissions
    WriteFileAtomic(path, "");
    EXPECT_EQ(ReadWholeFile(path), "");
    // Only the target remains, which shows the temporary file was renamed into place and not left
    // beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"settings.ini"});

    // Writing through a symbolic link replaces the file it points to and leaves the link itself in
    // place.
    std::filesystem::create_symlink("settings.ini", folder / "link.ini");
    WriteFileAtomic(folder / "link.ini", "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadWholeFile(path), "through the link");
}

TEST(FilesTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    // The target is a folder: the rename fails after the temporary file has been written.
    std::filesystem::create_directories(folder / "target" / "inside");
    EXPECT_THROW(WriteFileAtomic(folder / "target", "new"), PlatformError);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"target"});

    // A missing parent folder also throws, and no new entry appears in the test folder.
    EXPECT_THROW(WriteFileAtomic(folder / "missing" / "f", "new"), PlatformError);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"target"});

    if (::geteuid() != 0) { // root writes into read-only folders anyway
        folder.Write("ro/f", "old");
        ::chmod((folder / "ro").c_str(), 0500);
        EXPECT_THROW(WriteFileAtomic(folder / "ro" / "f", "new"), PlatformError);
        ::chmod((folder / "ro").c_str(), 0700);
        EXPECT_EQ(folder.Read("ro/f"), "old");
        EXPECT_EQ(folder.Names("ro"), std::vector<std::string>{"f"});
    }
}

// A settings or list file in a shared agenda belongs to whoever made it; a colleague's rewrite must
// leave owner, group and mode as they were, or refuse when it cannot keep what gave others access.
TEST(FilesTest, AtomicWriteKeepsOwnerAndGroupOrRefuses)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to hand files to other users";
    }
    TestFolder folder;
    const auto path = folder / "qrplsv_e.tld";
    WriteFileAtomic(path, "old");
    // As root, the test hands the file to another uid and gid. Root's own rewrite must then keep
    // both, together with the 0660 mode.
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    WriteFileAtomic(path, "new");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(info.st_mode & 07777, 0660u);

    // A user outside the group: free to replace a file whose group has no more rights than
    // everybody, refused where the group would lose its rights.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    struct Case
    {
        mode_t mode;
        bool replaced;
    };
    // Mode 0666 gives the group no more than everybody else, so the replacement is allowed. Mode
    // 0664 gives the group write access that others lack, so the other user must be refused.
    for (const Case c : {Case{0666, true}, Case{0664, false}}) {
        SCOPED_TRACE(c.mode);
        WriteFileAtomic(path, "old");
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The child drops its supplementary groups, then its group, then its user. The order
        // matters because after setuid it could no longer change its group. Exit code 3 marks a
        // failed drop, 1 a refusal and 0 a replacement.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(3);
            }
            // _exit leaves the forked copy without running exit handlers or flushing buffers
            // inherited from the test process.
            try {
                WriteFileAtomic(path, "new");
            } catch (const PlatformError&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // WIFEXITED must hold before WEXITSTATUS means anything. The mode check after it shows
        // that the mode stays unchanged whether the write was refused or went through.
        int status = -1;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 0 : 1);
        EXPECT_EQ(ReadWholeFile(path), c.replaced ? "new" : "old");
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

TEST(FilesTest, SystemTempFolder)
{
    // TMPDIR is saved and restored around the cases. The value is copied because setenv may
    // invalidate the pointer that getenv returned.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    // Trailing separators are stripped, and an empty or unset TMPDIR falls back to /tmp.
    const std::pair<const char*, const char*> cases[] = {
        {"/var/tmp/", "/var/tmp"}, {"/var/tmp//", "/var/tmp"}, {"/x", "/x"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    for (const auto& [tmpdir, expected] : cases) {
        SCOPED_TRACE(tmpdir != nullptr ? tmpdir : "(unset)");
        if (tmpdir != nullptr) {
            ::setenv("TMPDIR", tmpdir, 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_EQ(SystemTempFolder(), expected);
    }
    if (saved != nullptr) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(FilesTest, CreateFolders)
{
    TestFolder folder;
    // All missing levels are created in one call. A folder that already exists, with or without a
    // trailing separator, still counts as success.
    EXPECT_TRUE(CreateFolders(folder / "QRP" / "Solvaz" / "Setting"));
    EXPECT_TRUE(CreateFolders(folder / "QRP" / "Solvaz" / "Setting/")); // exists already
    folder.Write("file", "");
    // A file in the way, or a file at the path itself, gives false and not an exception.
    EXPECT_FALSE(CreateFolders(folder / "file" / "sub"));
    EXPECT_FALSE(CreateFolders(folder / "file"));
}

TEST(FilesTest, PrivateFolderIsCreatedForTheUserAlone)
{
    TestFolder folder;
    const auto path = folder / "parent" / "Solvaz";
    // The parent folder does not exist yet and is created along the way, and the new folder itself
    // gets mode 0700.
    CreatePrivateFolder(path);
    EXPECT_EQ(ModeOf(path), 0700u);
    CreatePrivateFolder(path.string() + "/"); // an existing private folder is accepted
    EXPECT_EQ(ModeOf(path), 0700u);
}

TEST(FilesTest, PrivateFolderRefusesUnsafeEntries)
{
    TestFolder folder;
    std::filesystem::create_directory(folder / "open");
    ::chmod((folder / "open").c_str(), 0755);
    std::filesystem::create_directory(folder / "elsewhere");
    ::chmod((folder / "elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "link");
    folder.Write("file", "");
    // A folder open to others, a symbolic link even to a 0700 folder, and a plain file are each
    // refused with PlatformError.
    for (const char* name : {"open", "link", "file"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(CreatePrivateFolder(folder / name), PlatformError);
    }
    EXPECT_EQ(ModeOf(folder / "open"), 0755u); // refused, not changed

    if (::geteuid() == 0) { // only root can hand a folder to another user
        std::filesystem::create_directory(folder / "foreign");
        ::chmod((folder / "foreign").c_str(), 0700);
        ASSERT_EQ(::chown((folder / "foreign").c_str(), 65534, 65534), 0);
        // The refusal must come as a PlatformError whose message holds the expected wording. A
        // call that returns normally counts as a failure.
        try {
            CreatePrivateFolder(folder / "foreign");
            ADD_FAILURE() << "a folder of another user was accepted";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("jinému uživateli"), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace solvenda
