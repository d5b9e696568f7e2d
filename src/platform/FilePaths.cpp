/*
 * Finds files on a case-sensitive file system when a path's letter case may differ from the names
 * stored on disk. ResolvePath walks the path one component at a time. It keeps an exact match when
 * one exists and otherwise asks FindCaseless for an entry equal under UpperCaseCz. The existence
 * checks resolve the path first and then test the result.
 */
#include "platform/FilePaths.h"

#include <system_error>

#include "platform/Encoding.h"

namespace solvenda {

namespace fs = std::filesystem;

namespace {

bool EntryExists(const fs::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present.
    return fs::exists(fs::symlink_status(path, ec));
}

// The name of the folder's entry that matches `name` ignoring case; empty when there is none.
// The smallest name in byte order wins, so the choice does not depend on the directory order.
std::string FindCaseless(const fs::path& folder, const std::string& name)
{
    const std::string wanted = UpperCaseCz(name);
    std::string best;
    std::error_code ec;
    // An empty folder means the current directory, which is the case for the first component of a
    // relative path.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) {
        return best;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        std::string candidate = it->path().filename().string();
        // The cheap byte comparison runs first, so the case mapping is skipped for names that
        // could not win.
        if ((best.empty() || candidate < best) && UpperCaseCz(candidate) == wanted) {
            best = std::move(candidate);
        }
    }
    return best;
}

} // namespace

fs::path ResolvePath(const fs::path& path)
{
    try {
        if (path.empty() || EntryExists(path)) {
            return path;
        }
        fs::path resolved = path.root_path();
        bool missing = false;
        for (const fs::path& part : path.relative_path()) {
            const std::string name = part.string();
            // Once a component is missing, the rest is appended as given, since nothing below it
            // can exist. Example: "data/Firms/a.ini" with an existing folder "FIRMS" resolves to
            // "data/FIRMS/a.ini".
            if (missing || name.empty() || name == "." || name == "..") {
                resolved /= part;
                continue;
            }
            fs::path exact = resolved / part;
            if (EntryExists(exact)) {
                resolved = std::move(exact);
                continue;
            }
            const std::string found = FindCaseless(resolved, name);
            if (found.empty()) {
                missing = true;
                resolved = std::move(exact);
            } else {
                resolved /= found;
            }
        }
        return resolved;
    } catch (...) {
        return path;
    }
}

bool PathExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(ResolvePath(path), ec);
}

bool FileExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(ResolvePath(path), ec);
}

bool FolderExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(ResolvePath(path), ec);
}

std::string WithTrailingSeparator(std::string_view path)
{
    // Every trailing slash is removed before one is added, so "a//" gives "a/" and "" gives "/".
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::string out(path);
    out += '/';
    return out;
}

} // namespace solvenda
