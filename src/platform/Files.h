// Whole-file reading and crash-safe writing, and the user's temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace solvenda {

// The bytes of a file; nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Whether a rewrite waits until the new content and the rename are on the disk.
enum class Durability
{
    Synced,
    // For caches, which may be lost in a crash: the rename still replaces the file whole for every
    // reader, but after a crash the file may be the old one, or new and empty or damaged, so its
    // reader must check what it reads.
    Unsynced,
};

// Writes a temporary file in the same folder, flushes it to disk and renames it over the target,
// so a crash leaves either the old file or the new one. Throws PlatformError on failure; the old
// file then stays as it was and no temporary file is left behind. A replaced file keeps its
// permissions; through a symbolic link the file it points to is replaced.
void WriteFileAtomic(const std::filesystem::path& path,
                     std::string_view bytes,
                     Durability durability = Durability::Synced);

// Serialises the program's writers of one shared file (an INI file, a list file), across processes
// and machines: between reading the file's current content and renaming the new one over it, no
// other writer of the program can do the same, so each one's change is made to the other's result.
// The lock is an open-file-description lock on the file itself, taken again on the new file when
// the one locked was replaced meanwhile. A file that does not exist yet, or that this user may not
// open for writing, goes without the lock (its first creation is not serialised). A writer waits up
// to `timeoutMs` for the lock and then throws PlatformError. Advisory: the host's own programs do
// not see it.
class FileWriteLock
{
public:
    explicit FileWriteLock(const std::filesystem::path& file, int timeoutMs = 10'000);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int m_fd = -1;
};

// The system's temporary folder (TMPDIR, else /tmp), without a trailing separator.
std::filesystem::path SystemTempFolder();

// Creates a folder with its missing parents; false when it does not exist afterwards.
bool CreateFolders(const std::filesystem::path& path);

// Creates (or accepts) a folder that only the current user may use: mode 0700, owned by the
// user, not a symbolic link. Throws PlatformError when an existing entry fails these checks.
void CreatePrivateFolder(const std::filesystem::path& path);

} // namespace solvenda
