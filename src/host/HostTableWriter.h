// Creating host tables and filling them in bulk, for the demo agenda and the tests. A table is made
// only from its definition in the host schema: folder/NAME.DAT, an SQLite database holding the
// table NAME with one column per field and one index per index expression (its fields, then
// rowid). The writer adds rows inside one transaction through one prepared statement.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "host/HostSchema.h"
#include "host/HostValue.h"
#include "host/SqliteHandles.h"

namespace solvenda {

// The file of a table in a folder: folder/NAME.DAT.
std::filesystem::path HostTableFile(const std::filesystem::path& folder, const TableDef& table);

// Creates folder/NAME.DAT with the table and its indexes. The folder must exist. Throws HostError
// when the file already exists or cannot be written; a half-made file is removed.
void CreateHostTable(const std::filesystem::path& folder, const TableDef& table);

class HostTableWriter
{
public:
    // Opens folder/NAME.DAT, creating the table first when the file does not exist, and begins one
    // transaction. Throws HostError.
    HostTableWriter(const std::filesystem::path& folder, const TableDef& table);
    // Rolls back what was not committed.
    ~HostTableWriter();
    HostTableWriter(const HostTableWriter&) = delete;
    HostTableWriter& operator=(const HostTableWriter&) = delete;

    // One row, a value per field in the definition's order. Throws HostError when the count is
    // wrong, HostConversionError when a value does not fit its field's type.
    void Add(const std::vector<HostValue>& rowInFieldOrder);
    // One row by field names (ignoring case); fields left out get empty text or 0. Throws HostError
    // for a name that is no field of the table.
    void Add(std::initializer_list<std::pair<std::string_view, HostValue>> fieldValues);

    // Makes the rows added so far durable; later Adds begin a new transaction.
    void Commit();

private:
    void Insert(const std::vector<HostValue>& row);

    std::filesystem::path m_file;
    const TableDef& m_table;
    SqliteDb m_db;
    SqliteStatement m_insert;
    bool m_inTransaction = false;
};

} // namespace solvenda
