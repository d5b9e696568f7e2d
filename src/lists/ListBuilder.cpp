/*
 * Loads a list file into the MemTable and records the loaded rows as m_baseRows. On save it
 * re-reads the file under a write lock to see changes made by others. LoadList sets m_loaded,
 * which SaveList needs before it replaces an existing file. When the file differs from m_baseRows,
 * SaveList merges this builder's additions and removals into the current rows, writes them
 * atomically and makes them the new base.
 */
#include "lists/ListBuilder.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "lists/ListFile.h"
#include "platform/Encoding.h"
#include "platform/FilePaths.h"
#include "platform/Files.h"

namespace solvenda {

TListBuilder::TListBuilder(std::string folder, std::string_view fileName, UserInterface* ui)
    : m_folder(std::move(folder))
    , m_fileName(fileName)
    , m_ui(ui)
{}

std::filesystem::path TListBuilder::FilePath() const
{
    return ResolvePath(std::filesystem::path(m_folder) / m_fileName);
}

namespace {

using Rows = std::vector<ListFileRow>;

// Rows with no fields never share a key; otherwise only the first field is compared, ignoring
// letter case.
bool SameKey(const ListFileRow& a, const ListFileRow& b)
{
    return !a.empty() && !b.empty() && SameTextCz(a[0], b[0]);
}

// The rows of `from` that `minus` does not hold, one occurrence taken off for each of its rows.
Rows Difference(const Rows& from, Rows minus)
{
    // Works like a multiset difference on whole rows: e.g. {A, A, B} minus {A} gives {A, B},
    // because each row of minus cancels one equal row.
    Rows rest;
    for (const ListFileRow& row : from) {
        const auto found = std::find(minus.begin(), minus.end(), row);
        if (found != minus.end()) {
            minus.erase(found);
        } else {
            rest.push_back(row);
        }
    }
    return rest;
}

// This builder's change (from `base` to `ours`) applied to the file's `current` rows; nullopt when
// a row this builder added meets a different row of the same key that someone else wrote.
std::optional<Rows> Merge(const Rows& base, const Rows& ours, Rows current)
{
    // Rows this builder removed are taken out of the current rows once each; if another user
    // already removed one, nothing happens.
    for (const ListFileRow& removed : Difference(base, ours)) {
        const auto found = std::find(current.begin(), current.end(), removed);
        if (found != current.end()) {
            current.erase(found);
        }
    }
    for (const ListFileRow& added : Difference(ours, base)) {
        if (std::find(current.begin(), current.end(), added) != current.end()) {
            continue;
        }
        // A different row with the same key means both sides changed that entry, so the merge
        // fails; otherwise the added row goes to the end.
        if (std::any_of(current.begin(), current.end(), [&](const ListFileRow& row) {
                return SameKey(row, added);
            })) {
            return std::nullopt;
        }
        current.push_back(added);
    }
    return current;
}

} // namespace

std::vector<std::vector<std::string>> TListBuilder::RowsOfTable() const
{
    Rows rows;
    rows.reserve(static_cast<size_t>(m_table.RecordCount()));
    for (int row = 0; row < m_table.RecordCount(); ++row) {
        ListFileRow values;
        for (int field = 0; field < m_table.FieldCount(); ++field) {
            values.push_back(m_table.StringAt(row, field));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

void TListBuilder::FillTable(const std::vector<std::vector<std::string>>& rows)
{
    // Cancel drops an unposted edit before emptying; each row must hold at least FieldCount
    // values.
    m_table.Cancel();
    m_table.EmptyTable();
    for (const auto& row : rows) {
        m_table.Append();
        for (int field = 0; field < m_table.FieldCount(); ++field) {
            m_table.Fields(field).SetString(row[static_cast<size_t>(field)]);
        }
        m_table.Post();
    }
    m_table.First();
}

bool TListBuilder::LoadList()
{
    m_lastError.clear();
    m_loaded = false;
    m_baseRows.clear();
    m_table.Cancel();
    m_table.EmptyTable();
    const auto path = FilePath();
    if (!FileExists(path)) {
        // A missing file counts as fully loaded with an empty base, so a later save simply creates
        // it.
        m_loaded = true;
        return true;
    }
    const auto bytes = ReadWholeFile(path);
    if (!bytes) {
        m_lastError = "Soubor " + path.string() + " nelze přečíst.";
        return false;
    }
    const auto read = ReadListFile(*bytes, m_table.FieldCount(), path.string());
    // A damaged file still yields the rows before the fault, so that readers can go on with them.
    FillTable(read.rows);
    // m_loaded stays false and m_baseRows stays empty, so SaveList will not replace this file
    // until a LoadList succeeds.
    if (!read.ok) {
        m_lastError = "Soubor " + path.string() + " je poškozen: " + read.error;
        return false;
    }
    m_baseRows = read.rows;
    m_loaded = true;
    return true;
}

bool TListBuilder::Refuse(std::string text)
{
    m_lastError = std::move(text);
    if (m_ui != nullptr) {
        m_ui->ShowMessage(m_lastError, MessageIcon::Error, MessageButtons::Ok);
    }
    return false;
}

bool TListBuilder::SaveList()
{
    const auto path = FilePath();
    if (!m_loaded && FileExists(path)) {
        // Writing now would replace entries this builder never saw.
        const std::string reason = m_lastError.empty() ? std::string("nebyl načten") : m_lastError;
        return Refuse("Seznam nebyl uložen: soubor " + path.string() +
                      " se nepodařilo celý načíst, a proto nebude přepsán (" + reason + ").");
    }
    m_lastError.clear();
    // Post commits an edit still pending, so RowsOfTable includes it.
    m_table.Post();
    Rows rows = RowsOfTable();
    try {
        // The lock object lives to the end of the try block, covering the re-read, the merge and
        // the write.
        const FileWriteLock lock(path);
        if (FileExists(path)) {
            const auto bytes = ReadWholeFile(path);
            const auto current =
                bytes ? ReadListFile(*bytes, m_table.FieldCount(), path.string()) : ListFileReadResult{};
            if (!bytes || !current.ok) {
                return Refuse(
                    "Seznam nebyl uložen: soubor " + path.string() +
                    " mezitím změnil jiný uživatel a nyní jej nelze celý načíst, a proto nebude přepsán.");
            }
            // Equal rows mean the file is unchanged since the load, so this builder's rows are
            // written as they are.
            if (current.rows != m_baseRows) {
                auto merged = Merge(m_baseRows, rows, current.rows);
                if (!merged) {
                    return Refuse(
                        "Seznam nebyl uložen: soubor " + path.string() +
                        " mezitím změnil jiný uživatel u stejné položky. Načtěte seznam znovu a změnu "
                        "opakujte.");
                }
                rows = std::move(*merged);
            }
        }
        WriteFileAtomic(path, WriteListFile(rows));
    } catch (const std::exception& error) {
        m_lastError = "Soubor " + path.string() + " nelze zapsat: " + error.what();
        return false;
    }
    // After a merge the table is refilled with the written rows, so it matches the file and the
    // new base.
    if (rows != RowsOfTable()) {
        FillTable(rows);
    }
    m_baseRows = std::move(rows);
    m_loaded = true;
    return true;
}

bool TListBuilder::LocateValue(std::string_view value)
{
    LocateOptions options;
    options.caseInsensitive = true;
    return m_table.Locate(m_table.FieldDef(0).name, value, options);
}

} // namespace solvenda
