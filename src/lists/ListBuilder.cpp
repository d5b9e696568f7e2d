#include "lists/ListBuilder.h"

#include <exception>
#include <vector>

#include "lists/ListFile.h"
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

bool TListBuilder::LoadList()
{
    m_lastError.clear();
    m_loaded = false;
    m_table.Cancel();
    m_table.EmptyTable();
    const auto path = FilePath();
    if (!FileExists(path)) {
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
    for (const auto& row : read.rows) {
        m_table.Append();
        for (int field = 0; field < m_table.FieldCount(); ++field) {
            m_table.Fields(field).SetString(row[static_cast<size_t>(field)]);
        }
        m_table.Post();
    }
    m_table.First();
    if (!read.ok) {
        m_lastError = "Soubor " + path.string() + " je poškozen: " + read.error;
        return false;
    }
    m_loaded = true;
    return true;
}

bool TListBuilder::SaveList()
{
    const auto path = FilePath();
    if (!m_loaded && FileExists(path)) {
        // Writing now would replace entries this builder never saw.
        const std::string reason = m_lastError.empty() ? std::string("nebyl načten") : m_lastError;
        m_lastError = "Seznam nebyl uložen: soubor " + path.string() +
                      " se nepodařilo celý načíst, a proto nebude přepsán (" + reason + ").";
        if (m_ui != nullptr) {
            m_ui->ShowMessage(m_lastError, MessageIcon::Error, MessageButtons::Ok);
        }
        return false;
    }
    m_lastError.clear();
    m_table.Post();
    std::vector<ListFileRow> rows;
    rows.reserve(static_cast<size_t>(m_table.RecordCount()));
    for (int row = 0; row < m_table.RecordCount(); ++row) {
        ListFileRow values;
        for (int field = 0; field < m_table.FieldCount(); ++field) {
            values.push_back(m_table.StringAt(row, field));
        }
        rows.push_back(std::move(values));
    }
    try {
        WriteFileAtomic(path, WriteListFile(rows));
    } catch (const std::exception& error) {
        m_lastError = "Soubor " + path.string() + " nelze zapsat: " + error.what();
        return false;
    }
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
