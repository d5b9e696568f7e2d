// Reading and writing the zip container of an .xlsx workbook through libzip. A template is small
// and read whole into memory; a written workbook is assembled in memory except for entries that
// come from a file (the large sheet parts), which libzip reads while it compresses.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

struct ZipEntry
{
    std::string name;
    std::string bytes;
};

// Every entry of the archive, in archive order. Throws WorkbookError naming `sourceName` when the
// bytes are not a zip archive, an entry is damaged or the entries together would exceed
// `maxTotalBytes` when unpacked.
std::vector<ZipEntry>
ReadZipEntries(std::string_view bytes, std::string_view sourceName, std::size_t maxTotalBytes);

// Collects entries and writes them into one archive.
class ZipWriter
{
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void Add(std::string name, std::string bytes);
    // The entry's content is the whole of `file` (from its start); the writer closes the file.
    // `level` is the deflate level (1 fastest, 9 smallest).
    void AddFile(std::string name, std::FILE* file, int level);
    // The finished archive. Throws WorkbookError naming `targetName` when libzip fails.
    std::string Finish(std::string_view targetName);

private:
    struct Entry
    {
        std::string name;
        std::string bytes;
        std::FILE* file = nullptr; // the content when set, else bytes
        int level = 6;
    };
    std::vector<Entry> m_entries;
};

} // namespace solvenda
