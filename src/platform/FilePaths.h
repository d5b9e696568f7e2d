// Host file and folder names are case-insensitive on the host's own platform. On a case-sensitive
// file system each component of a path is resolved case-insensitively, an exact match first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace solvenda {

// The path as it exists on disk: every existing component resolved (exact name first, otherwise the
// first directory entry, in name order, that matches ignoring case by the Windows-1250 rules). The
// components from the first one that does not exist on are kept as given. Never throws.
std::filesystem::path ResolvePath(const std::filesystem::path& path);

// True when ResolvePath(path) names an existing file or folder.
bool PathExists(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);
bool FolderExists(const std::filesystem::path& path);

// The path with exactly one trailing separator ("a//" -> "a/"); an empty path gives "/", as
// the host's own path functions do.
std::string WithTrailingSeparator(std::string_view path);

} // namespace solvenda
