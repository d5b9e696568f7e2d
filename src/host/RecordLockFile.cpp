/*
 * Maps each record lock onto one byte of the lock file, opened on first use and kept open for the
 * object's life so its locks last. Failures leave a message in m_error rather than throwing.
 */
#include "host/RecordLockFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace solvenda {

RecordLockFile::RecordLockFile(std::filesystem::path lockFile)
    : m_path(std::move(lockFile))
{}

RecordLockFile::~RecordLockFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool RecordLockFile::EnsureOpen()
{
    if (m_fd >= 0) {
        return true;
    }
    // O_CLOEXEC keeps the descriptor, and with it the locks, out of child processes; a missing
    // lock file is created empty.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = "cannot open the lock file " + m_path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RecordLockFile::SetLock(std::int64_t rowid, short type)
{
    if (rowid < 0) {
        m_error = "record " + std::to_string(rowid) + " of " + m_path.string() + " cannot be locked";
        return false;
    }
    if (!EnsureOpen()) {
        return false;
    }
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // The byte at offset rowid, e.g. record 42 locks byte 42; a lock may lie past the end of the
    // file, so the file never grows.
    lock.l_start = static_cast<off_t>(rowid);
    lock.l_len = 1;
    // F_OFD_SETLK does not wait: a conflicting lock fails at once with EAGAIN or EACCES.
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        m_error =
            (errno == EAGAIN || errno == EACCES)
                ? "record " + std::to_string(rowid) + " is locked by another user (" + m_path.string() + ")"
                : "cannot lock in " + m_path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RecordLockFile::Lock(std::int64_t rowid)
{
    return SetLock(rowid, F_WRLCK);
}

bool RecordLockFile::Unlock(std::int64_t rowid)
{
    // With no file opened yet this handle can hold no lock.
    if (m_fd < 0) {
        return true;
    }
    return SetLock(rowid, F_UNLCK);
}

} // namespace solvenda
