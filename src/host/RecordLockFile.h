// Record locks of a host table: open-file-description byte-range locks on the sidecar file
// NAME.LCK, one byte per record number (rowid). An OFD lock belongs to the open file, not to the
// process, so a lock held through one table handle refuses every other handle, in this process or
// another. Closing the handle releases its locks. The database file itself is never locked here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace solvenda {

class RecordLockFile
{
public:
    explicit RecordLockFile(std::filesystem::path lockFile);
    ~RecordLockFile();
    RecordLockFile(const RecordLockFile&) = delete;
    RecordLockFile& operator=(const RecordLockFile&) = delete;

    // True when the record is now locked by this handle (again, when it held it already); false
    // when another handle holds it or the lock file cannot be opened, with Error() saying why.
    bool Lock(std::int64_t rowid);
    // Releases the record's lock; true also when this handle did not hold it.
    bool Unlock(std::int64_t rowid);

    const std::string& Error() const { return m_error; }

private:
    bool EnsureOpen();
    bool SetLock(std::int64_t rowid, short type);

    std::filesystem::path m_path;
    int m_fd = -1;
    std::string m_error;
};

} // namespace solvenda
