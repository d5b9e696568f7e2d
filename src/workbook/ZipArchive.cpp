/*
 * Reads a zip archive held in memory into named entries, and builds a new archive in memory from
 * byte buffers and open files, both through libzip. Every libzip failure becomes a WorkbookError
 * whose Czech text names the source or target. ReadZipEntries opens the bytes read-only with
 * consistency checks, then inflates each entry in 64 KiB chunks under a limit on the total size.
 * ZipWriter collects entries with Add or AddFile; Finish then deflates them into a buffer source
 * that outlives zip_close and reads the finished archive back as one string.
 */
#include "workbook/ZipArchive.h"

#include <memory>

#include <zip.h>

#include "workbook/WorkbookError.h"

namespace solvenda {

namespace {

// Gives libzip's text for the error, then finalizes the error, so each initialized error is passed
// here at most once.
std::string ZipErrorText(zip_error_t* error)
{
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Uses zip_discard, so an archive dropped by a throw writes nothing into its source.
struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// maxTotalBytes limits the sum of unpacked bytes over all entries, not each entry: with a limit of
// 100 MB, two entries of 60 MB fail during the second one.
std::vector<ZipEntry>
ReadZipEntries(std::string_view bytes, std::string_view sourceName, std::size_t maxTotalBytes)
{
    const std::string where = "Soubor \"" + std::string(sourceName) + "\"";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        throw WorkbookError(where + " nelze číst: " + ZipErrorText(&error));
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // A failed zip_open_from_source leaves the source to the caller, so it is freed here.
        zip_source_free(source);
        throw WorkbookError(where + " není sešit .xlsx (" + ZipErrorText(&error) + ").");
    }
    zip_error_fini(&error);

    std::vector<ZipEntry> entries;
    std::size_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        if (name == nullptr) {
            throw WorkbookError(where + " je poškozený: položka bez názvu.");
        }
        ZipEntry entry{name, {}};
        std::unique_ptr<zip_file_t, EntryCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            throw WorkbookError(where + " je poškozený: položku \"" + entry.name + "\" nelze číst (" +
                                zip_strerror(archive.get()) + ").");
        }
        char buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
            if (got < 0) {
                throw WorkbookError(where + " je poškozený: položku \"" + entry.name + "\" nelze rozbalit (" +
                                    zip_file_strerror(file.get()) + ").");
            }
            if (got == 0) {
                break;
            }
            // The total is checked before the append, so the chunk that crosses the limit is never
            // stored.
            total += static_cast<std::size_t>(got);
            if (total > maxTotalBytes) {
                throw WorkbookError(where + " je po rozbalení příliš velký.");
            }
            entry.bytes.append(buffer, static_cast<std::size_t>(got));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ZipWriter::ZipWriter() = default;

// Closes only the files that Finish has not yet handed to libzip.
ZipWriter::~ZipWriter()
{
    for (Entry& entry : m_entries) {
        if (entry.file != nullptr) {
            std::fclose(entry.file);
        }
    }
}

void ZipWriter::Add(std::string name, std::string bytes)
{
    // Entries added from memory are deflated at level 6.
    m_entries.push_back({std::move(name), std::move(bytes), nullptr, 6});
}

void ZipWriter::AddFile(std::string name, std::FILE* file, int level)
{
    // The writer holds the file until Finish passes it to a libzip source.
    m_entries.push_back({std::move(name), {}, file, level});
}

std::string ZipWriter::Finish(std::string_view targetName)
{
    const std::string where = "Sešit \"" + std::string(targetName) + "\" nelze sestavit: ";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        throw WorkbookError(where + ZipErrorText(&error));
    }
    // The archive is written into `target`, which stays ours after zip_close.
    zip_source_keep(target);
    // Frees `target` on every way out of Finish, including each throw after zip_close.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> targetOwner(target, &zip_source_free);
    ArchivePtr archive(zip_open_from_source(target, ZIP_TRUNCATE, &error));
    if (!archive) {
        throw WorkbookError(where + ZipErrorText(&error));
    }
    zip_error_fini(&error);

    for (Entry& entry : m_entries) {
        zip_source_t* source =
            entry.file != nullptr
                ? zip_source_filep(archive.get(), entry.file, 0, -1)
                : zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr) {
            throw WorkbookError(where + zip_strerror(archive.get()));
        }
        if (entry.file != nullptr) {
            // Cleared before zip_file_add, so whether that call succeeds or frees the source, the
            // destructor never closes the same file again.
            entry.file = nullptr; // the source closes it now
        }
        const zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw WorkbookError(where + zip_strerror(archive.get()));
        }
        zip_set_file_compression(archive.get(),
                                 static_cast<zip_uint64_t>(index),
                                 ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(entry.level));
    }
    // zip_close reads every entry source and writes the archive into `target`, so the strings of
    // Add entries must stay in place until this call.
    if (zip_close(archive.get()) != 0) {
        throw WorkbookError(where + zip_strerror(archive.get()));
    }
    // A successful zip_close has already freed the archive, so release keeps ArchiveCloser from
    // discarding it a second time.
    archive.release();

    std::string bytes;
    zip_stat_t stat;
    // The stat gives the size that was written, and open rewinds `target` so it can be read from
    // its start.
    if (zip_source_stat(target, &stat) != 0 || zip_source_open(target) != 0) {
        throw WorkbookError(where + zip_error_strerror(zip_source_error(target)));
    }
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // A read shorter than the stated size means the archive is incomplete.
    if (got != static_cast<zip_int64_t>(bytes.size())) {
        throw WorkbookError(where + "archiv nelze přečíst z paměti.");
    }
    return bytes;
}

} // namespace solvenda
