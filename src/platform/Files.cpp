#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"

namespace solvenda {

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Closes the descriptor when the scope ends, unless released.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    // Closes now and reports the result, which for a written file can carry a late write error.
    int Close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string RandomSuffix()
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 generator{std::random_device{}()};
    const unsigned spread = counter.fetch_add(1) * 2654435761U;
    const auto value = static_cast<unsigned>(generator()) ^ spread;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    unsigned rest = value;
    for (int i = 0; i < 6; ++i) {
        suffix += kDigits[rest % 36];
        rest /= 36;
    }
    return suffix;
}

} // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    FileDescriptor file(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

namespace {

// Gives the new file the owner and group of the old one, as far as this user may. Only the
// superuser may give a file away; anybody may give it a group they belong to. When the group cannot
// be kept and it held rights that others do not have, the colleagues of that group would lose them:
// EACCES then, and the old file stays.
int KeepOwnership(int fd, const struct stat& old)
{
    struct stat now
    {
    };
    if (::fstat(fd, &now) != 0) {
        return errno;
    }
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) {
        return 0;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
        return 0;
    }
    const mode_t groupRights = (old.st_mode >> 3) & 7;
    const mode_t otherRights = old.st_mode & 7;
    return (groupRights & ~otherRights) != 0 ? EACCES : 0;
}

} // namespace

void WriteFileAtomic(const fs::path& given, std::string_view bytes, Durability durability)
{
    const bool synced = durability == Durability::Synced;
    // Through a symbolic link the file it points to is replaced, not the link.
    fs::path path = given;
    struct stat link
    {
    };
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::weakly_canonical(given, ec);
        if (!ec) {
            path = target;
        }
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        throw PlatformError("Neplatný název souboru: " + path.string());
    }

    // The new content goes into an unnamed file (O_TMPFILE) that gets its temporary name only once
    // it is complete, so a writer killed meanwhile leaves nothing behind in the folder. Where the
    // file system has no unnamed files, a named temporary file from the start. Our own unique name
    // rather than mkstemp, so the new file gets the usual 0666 & ~umask mode.
    const auto uniqueName = [&] { return folder / ("." + name + "." + RandomSuffix() + ".tmp"); };
    fs::path temporary;
    int fd = ::access("/proc/self/fd", X_OK) == 0
                 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                 : -1;
    const bool unnamed = fd >= 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = uniqueName();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throw PlatformError("Nelze zapsat soubor " + path.string() + ": " + ErrorText(errno));
    }
    FileDescriptor file(fd);

    auto fail = [&](int error) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        throw PlatformError("Nelze zapsat soubor " + path.string() + ": " + ErrorText(error));
    };

    // A replaced file keeps its owner, group and permissions, so the colleagues who share an
    // agenda keep their access to it.
    struct stat old
    {
    };
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (const int error = KeepOwnership(fd, old); error != 0) {
            fail(error);
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            fail(errno);
        }
    }
    if (!WriteAll(fd, bytes) || (synced && ::fsync(fd) != 0)) {
        fail(errno);
    }
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
            const fs::path candidate = uniqueName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary = candidate;
            } else if (errno != EEXIST) {
                fail(errno);
            }
        }
        if (temporary.empty()) {
            fail(EEXIST);
        }
    }
    if (file.Close() != 0) {
        fail(errno);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail(errno);
    }
    if (!synced) {
        return;
    }
    // The rename itself reaches the disk only with the folder; a failure here leaves the new file
    // in place, so it is not reported.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

FileWriteLock::FileWriteLock(const fs::path& file, int timeoutMs)
{
    int waited = 0;
    for (;;) {
        m_fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            return;
        }
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
            if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || waited >= timeoutMs) {
                const int error = errno;
                ::close(m_fd);
                m_fd = -1;
                throw PlatformError("Soubor " + file.string() +
                                    " právě ukládá jiný uživatel, nelze jej zapsat: " + ErrorText(error));
            }
            ::usleep(10'000);
            waited += 10;
        }
        // The writer that held the lock may have renamed a new file over the one locked here.
        struct stat locked
        {
        };
        struct stat now
        {
        };
        if (::fstat(m_fd, &locked) == 0 && ::stat(file.c_str(), &now) == 0 && locked.st_dev == now.st_dev &&
            locked.st_ino == now.st_ino) {
            return;
        }
        ::close(m_fd);
        m_fd = -1;
    }
}

FileWriteLock::~FileWriteLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

fs::path SystemTempFolder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool CreateFolders(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

void CreatePrivateFolder(const fs::path& path)
{
    fs::path folder = path;
    while (folder.has_relative_path() && folder.filename().empty()) {
        folder = folder.parent_path(); // a trailing separator
    }
    if (folder.has_parent_path() && !CreateFolders(folder.parent_path())) {
        throw PlatformError("Nelze vytvořit adresář " + folder.parent_path().string());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw PlatformError("Nelze vytvořit adresář " + folder.string() + ": " + ErrorText(errno));
    }
    // Checked without following links: another user must not be able to hand us a folder (or a
    // link to one) that they can read or replace files in.
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0) {
        throw PlatformError("Nelze vytvořit adresář " + folder.string() + ": " + ErrorText(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        throw PlatformError("Adresář " + folder.string() +
                            " je symbolický odkaz; z bezpečnostních důvodů jej nelze použít.");
    }
    if (!S_ISDIR(info.st_mode)) {
        throw PlatformError("Cesta " + folder.string() + " není adresář.");
    }
    if (info.st_uid != ::geteuid()) {
        throw PlatformError("Adresář " + folder.string() +
                            " patří jinému uživateli; z bezpečnostních důvodů jej nelze použít.");
    }
    if ((info.st_mode & 077) != 0) {
        throw PlatformError("Adresář " + folder.string() +
                            " je přístupný i jiným uživatelům; z bezpečnostních důvodů jej nelze použít. "
                            "Nastavte mu práva 700.");
    }
}

} // namespace solvenda
