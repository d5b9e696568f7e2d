/*
 * Copies the package's set-up folders into the data folder when the package signature differs from
 * the one recorded after the last copy. CopySetupFiles reads both signatures through IniFile. It
 * then walks the numbered Source/Dest pairs of the copy list, turning backslashes into slashes and
 * expanding the data-root placeholder in each target. For each pair it creates the target folder
 * when missing and copies every regular file of the source folder with CopyFile. The new signature
 * is written only after every pair has been copied, so any failure keeps the old one and the next
 * start repeats the whole copy.
 */
#include "setup/CopySetupFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FilePaths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"

namespace solvenda {

namespace {

namespace fs = std::filesystem;

// Upper bound of the numbered pairs read; the loop stops earlier at the first number whose Source
// or Dest is empty.
constexpr int kMaxEntries = 999;
// Matched ignoring ASCII letter case, anywhere in a Dest value and as many times as it occurs.
constexpr std::string_view kMoneyData = "%MONEYDATA%";

// Only the ASCII letters a to z change, so bytes of multibyte UTF-8 characters are compared as
// they are.
char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    // The caller keeps at below text.size(), so the subtraction cannot wrap; this rejects a prefix
    // that would run past the end of text.
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiUpper(text[at + i]) != AsciiUpper(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string ReplaceMoneyData(std::string_view dest, std::string_view dataRoot)
{
    std::string result;
    // Example: dest "%MoneyData%PrintFrm" with dataRoot "/srv/data/" gives "/srv/data/PrintFrm"; i
    // skips the whole placeholder, so the inserted root is never scanned again.
    for (std::size_t i = 0; i < dest.size();) {
        if (StartsWithNoCase(dest, i, kMoneyData)) {
            result += dataRoot;
            i += kMoneyData.size();
        } else {
            result += dest[i++];
        }
    }
    return result;
}

// Copy lists written for the host's platform use "\" between folder names.
std::string ForwardSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string CopyFailed(const fs::path& source, const fs::path& target)
{
    return "Při kopírování souboru " + source.string() + " do " + target.string() + " došlo k chybě.";
}

// The files directly in the folder (hidden ones included, subfolders not), in name order.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that cannot be opened, or an iteration error, ends the loop with what was collected
    // so far; a missing source folder gives an empty list, so that pair copies nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    // All paths share one folder, so sorting the paths orders them by file name.
    std::sort(files.begin(), files.end());
    return files;
}

bool CopyFile(const fs::path& source, const fs::path& target)
{
    // The whole file is read into memory first; when ReadWholeFile yields nothing, the target is
    // not touched.
    const auto bytes = ReadWholeFile(source);
    if (!bytes) {
        return false;
    }
    try {
        // The rename of the atomic write replaces a read-only target as well.
        WriteFileAtomic(target, *bytes);
    } catch (const PlatformError&) {
        return false;
    }
    return true;
}

} // namespace

bool CopySetupFiles(const std::string& programFolder,
                    const std::string& moduleFolder,
                    const std::string& dataRoot,
                    std::string& error)
{
    // Cleared first so that a true result always comes with an empty message.
    error.clear();
    const fs::path packageSignFile = ResolvePath(programFolder + "SetupDat/setup.ini");
    const fs::path copiedSignFile = ResolvePath(moduleFolder + "setup.ini");
    const std::string packageSign = IniFile(packageSignFile).ReadString("INSTALL", "SIGN", "");
    // Equal signatures mean there is nothing to copy; a missing key reads as the same default on
    // both sides.
    if (packageSign == IniFile(copiedSignFile).ReadString("INSTALL", "SIGN", "")) {
        return true;
    }

    const IniFile list(ResolvePath(programFolder + "Dovix.ini"));
    for (int n = 1; n <= kMaxEntries; ++n) {
        const std::string source = ForwardSlashes(list.ReadString("COPY", "Source" + std::to_string(n), ""));
        // The first empty Source or Dest ends the list, so pairs numbered after a gap are never
        // read.
        if (source.empty()) {
            break;
        }
        const std::string dest = ForwardSlashes(list.ReadString("COPY", "Dest" + std::to_string(n), ""));
        if (dest.empty()) {
            break;
        }
        const fs::path sourceFolder =
            ResolvePath(WithTrailingSeparator(programFolder + "SetupDat/" + source));
        // Kept as text because the error message shows the folder as the list wrote it, with the
        // root expanded.
        const std::string targetFolder = WithTrailingSeparator(ReplaceMoneyData(dest, dataRoot));
        const fs::path resolvedTarget = ResolvePath(targetFolder);
        // The folder is created only when missing; an existing target folder is reused and its
        // other files stay.
        if (!FolderExists(resolvedTarget) && !CreateFolders(resolvedTarget)) {
            error = "Nelze vytvořit adresář " + targetFolder;
            return false;
        }
        // Existing files of the same name are overwritten; subfolders of the source are not
        // copied.
        for (const fs::path& file : FilesIn(sourceFolder)) {
            const fs::path target = ResolvePath(resolvedTarget / file.filename());
            if (!CopyFile(file, target)) {
                error = CopyFailed(file, target);
                return false;
            }
        }
    }

    // Written last, so the signature is recorded only once every pair has been copied.
    try {
        IniFile(copiedSignFile).WriteString("INSTALL", "SIGN", packageSign);
    } catch (const PlatformError&) {
        error = CopyFailed(packageSignFile, copiedSignFile);
        return false;
    }
    return true;
}

} // namespace solvenda
