/*
 * Turns a TableDef into SQL that creates a host table file with its indexes, and fills such a file
 * row by row. CreateHostTable runs the whole schema between BEGIN and COMMIT and deletes the file
 * if that throws. HostTableWriter creates the file when it is absent and prepares one INSERT
 * naming every field in definition order. A transaction opens with the first row; Commit ends it,
 * and the destructor rolls it back if it is still open.
 */
#include "host/HostTableWriter.h"

#include <system_error>

#include "host/HostError.h"

namespace solvenda {

namespace {

// Builds one CREATE TABLE, then one CREATE INDEX per expression, each ending in ";\n" so one
// ExecSqlite runs them all. For example, the expression "CisloFirmy+CisloZazn" on ADRESARL gives
// index "ADRESARL:CisloFirmy+CisloZazn" on (CisloFirmy, CisloZazn).
std::string CreateTableSql(const TableDef& table)
{
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + " (";
    for (size_t i = 0; i < table.fields.size(); ++i) {
        if (i > 0) {
            sql += ", ";
        }
        sql += QuoteIdentifier(table.fields[i].name);
        sql += " ";
        sql += DeclaredSqlType(table.fields[i].type);
    }
    sql += ");\n";
    for (const std::string_view expression : table.indexes) {
        // The index is named after its expression, so the engine and people can recognise it.
        sql += "CREATE INDEX " + QuoteIdentifier(std::string(table.name) + ":" + std::string(expression)) +
               " ON " + QuoteIdentifier(table.name) + " (";
        const auto fields = SplitIndexExpression(expression);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                sql += ", ";
            }
            sql += QuoteIdentifier(fields[i]);
        }
        sql += ");\n";
    }
    return sql;
}

} // namespace

std::filesystem::path HostTableFile(const std::filesystem::path& folder, const TableDef& table)
{
    return folder / (std::string(table.name) + ".DAT");
}

void CreateHostTable(const std::filesystem::path& folder, const TableDef& table)
{
    const auto file = HostTableFile(folder, table);
    std::error_code error;
    // Refuses an existing file, so the schema is never run against a file that already holds
    // tables. With the error_code overload, a path that cannot be checked counts as absent instead
    // of throwing.
    if (std::filesystem::exists(file, error)) {
        throw HostError("cannot create " + file.string() + ": the file exists");
    }
    try {
        SqliteDb db = OpenSqlite(file, true, true);
        ExecSqlite(db.get(), "BEGIN;\n" + CreateTableSql(table) + "COMMIT;", file);
    } catch (const HostError&) {
        // Removes the partly written file before rethrowing; the remove's own error is ignored.
        std::filesystem::remove(file, error);
        throw;
    }
}

HostTableWriter::HostTableWriter(const std::filesystem::path& folder, const TableDef& table)
    : m_file(HostTableFile(folder, table))
    , m_table(table)
{
    std::error_code error;
    if (!std::filesystem::exists(m_file, error)) {
        CreateHostTable(folder, table);
    }
    m_db = OpenSqlite(m_file, true, false);
    // Bulk loads build large indexes; a bigger page cache keeps that off the disk.
    ExecSqlite(m_db.get(), "PRAGMA cache_size = -131072;", m_file);
    // Builds INSERT INTO NAME (f1, f2, ...) VALUES (?, ?, ...) with one placeholder per field.
    // Insert binds row[i] to placeholder i+1, so rows must follow definition order.
    std::string sql = "INSERT INTO " + QuoteIdentifier(table.name) + " (";
    std::string values;
    for (size_t i = 0; i < table.fields.size(); ++i) {
        sql += (i > 0 ? ", " : "") + QuoteIdentifier(table.fields[i].name);
        values += i > 0 ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    m_insert = PrepareSqlite(m_db.get(), sql, m_file, true);
}

HostTableWriter::~HostTableWriter()
{
    m_insert.reset();
    if (m_inTransaction) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void HostTableWriter::Add(const std::vector<HostValue>& rowInFieldOrder)
{
    if (rowInFieldOrder.size() != m_table.fields.size()) {
        throw HostError("wrong number of values for a row of " + m_file.string() + ": " +
                        std::to_string(rowInFieldOrder.size()) + " instead of " +
                        std::to_string(m_table.fields.size()));
    }
    Insert(rowInFieldOrder);
}

void HostTableWriter::Add(std::initializer_list<std::pair<std::string_view, HostValue>> fieldValues)
{
    // Every field starts at its type's empty value, and the named ones are then overwritten; a
    // name given twice keeps the last value.
    std::vector<HostValue> row;
    row.reserve(m_table.fields.size());
    for (const auto& field : m_table.fields) {
        row.push_back(EmptyFieldValue(field.type));
    }
    for (const auto& [name, value] : fieldValues) {
        const auto index = m_table.FieldIndex(name);
        if (!index) {
            throw HostError("no field " + std::string(name) + " in " + m_file.string());
        }
        row[*index] = value;
    }
    Insert(row);
}

void HostTableWriter::Insert(const std::vector<HostValue>& row)
{
    // The first row after construction or after a Commit opens the transaction. With no rows
    // added, Commit does nothing.
    if (!m_inTransaction) {
        ExecSqlite(m_db.get(), "BEGIN", m_file);
        m_inTransaction = true;
    }
    sqlite3_stmt* insert = m_insert.get();
    // The reset lets the statement, left stepped by the previous row, run again. Every placeholder
    // is rebound, so no earlier value carries over.
    sqlite3_reset(insert);
    for (size_t i = 0; i < row.size(); ++i) {
        BindHostValue(insert, static_cast<int>(i + 1), row[i], m_table.fields[i].type);
    }
    // On failure the transaction stays open; the destructor rolls it back unless Commit is called
    // first.
    if (sqlite3_step(insert) != SQLITE_DONE) {
        ThrowSqlite(m_db.get(), "cannot write", m_file);
    }
}

void HostTableWriter::Commit()
{
    if (m_inTransaction) {
        sqlite3_reset(m_insert.get());
        ExecSqlite(m_db.get(), "COMMIT", m_file);
        m_inTransaction = false;
    }
}

} // namespace solvenda
