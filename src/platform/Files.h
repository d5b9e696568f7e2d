// Whole-file reading and crash-safe writing, and the user's temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace solvenda {

// The bytes of a file; nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes a temporary file in the same folder, flushes it to disk and renames it over the target,
// so a crash leaves either the old file or the new one. Throws PlatformError on failure; the old
// file then stays as it was and no temporary file is left behind. A replaced file keeps its
// permissions; through a symbolic link the file it points to is replaced.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// The system's temporary folder (TMPDIR, else /tmp), without a trailing separator.
std::filesystem::path SystemTempFolder();

// Creates a folder with its missing parents; false when it does not exist afterwards.
bool CreateFolders(const std::filesystem::path& path);

// Creates (or accepts) a folder that only the current user may use: mode 0700, owned by the
// user, not a symbolic link. Throws PlatformError when an existing entry fails these checks.
void CreatePrivateFolder(const std::filesystem::path& path);

} // namespace solvenda
