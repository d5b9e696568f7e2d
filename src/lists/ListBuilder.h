// What the three persistent lists share (excluded addresses, excluded documents, remarks): one
// MemTable of string fields, kept in one list file (ListFile.h) in a folder of the host's data.
// A builder is short-lived: it is created for one command, loads its file, works on the table,
// saves when it changed something and is freed; nothing is cached between builders.
//
// Protection of stored entries: a file that exists but could not be read in full by this builder
// is never replaced. SaveList then refuses, returns false, keeps the reason in LastError() and,
// when the builder was given a UserInterface, shows it as an error box.
//
// The lists of an agenda are shared by its users. When the file changed after this builder loaded
// it (a colleague added an exclusion meanwhile), SaveList applies this builder's change (the rows
// it added and removed since the load) to the file's current rows instead of writing its own copy
// over them, under a lock that keeps the program's other writers out meanwhile. Where the two
// changes collide (both changed the entry of the same key), it refuses with a message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/UserInterface.h"
#include "memtable/MemTable.h"

namespace solvenda {

class TListBuilder
{
public:
    TListBuilder(const TListBuilder&) = delete;
    TListBuilder& operator=(const TListBuilder&) = delete;

    // When the file exists, replaces the rows by the file's rows and returns true; false when it
    // cannot be read or is damaged, with the rows read before the fault kept (LastError says why).
    // When it does not exist: true with an empty list.
    bool LoadList();

    // Writes all rows, in list order, to the file (created or replaced atomically); when the file
    // changed since the load, the merge described above, after which the table holds the rows
    // written. False when writing fails, and false without writing when the file exists and this
    // builder has not read it in full (never loaded, or the last LoadList failed), when the file
    // now cannot be read in full, and when the changes collide.
    bool SaveList();

    // The list; the editor windows show it in a grid.
    MemTable& Table() { return m_table; }
    const MemTable& Table() const { return m_table; }

    const std::string& Folder() const { return m_folder; }
    // The list file: the folder + the list's file name, resolved ignoring letter case.
    std::filesystem::path FilePath() const;
    // Why the last LoadList or SaveList failed (UTF-8, names the file); empty after a success.
    const std::string& LastError() const { return m_lastError; }

protected:
    // folder: where the file lies (AgendaFolder or a year folder); fileName: e.g. "qrplsv_e.tld".
    // ui may be null; it is used only to report a refused save.
    TListBuilder(std::string folder, std::string_view fileName, UserInterface* ui);
    ~TListBuilder() = default;

    // The row of the first field whose text equals `value` ignoring letter case (Windows-1250
    // rules) becomes current; false, the cursor unchanged, when there is none.
    bool LocateValue(std::string_view value);

    MemTable m_table;

private:
    std::string m_folder;
    std::string m_fileName;
    UserInterface* m_ui;
    bool Refuse(std::string text);
    // The rows of the file as this builder last read or wrote them.
    std::vector<std::vector<std::string>> RowsOfTable() const;
    void FillTable(const std::vector<std::vector<std::string>>& rows);

    // True once the file was read in full, or was found missing, by the last LoadList.
    bool m_loaded = false;
    std::vector<std::vector<std::string>> m_baseRows;
    std::string m_lastError;
};

} // namespace solvenda
