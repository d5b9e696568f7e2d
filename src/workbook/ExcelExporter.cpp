/*
 * Chooses the template and the settings section for each report kind, and runs one export. Accept
 * checks the typed path, asks before replacing an existing file, calls Export under the busy
 * window and optionally opens the result. Export copies up to three datasets and links Table2 to
 * Table1 and Table3 to Table2 by field lists. It then passes the tables and Values to
 * FillWorkbookFile. ExportReport fills an exporter from the session and the remembered settings,
 * hands it to the dialog callback, then saves the file name and the open option again.
 */
#include "workbook/ExcelExporter.h"

#include <memory>
#include <system_error>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "platform/IniFile.h"
#include "platform/PlatformError.h"
#include "platform/Shell.h"

namespace solvenda {

namespace fs = std::filesystem;

namespace {

std::string_view Trimmed(std::string_view text)
{
    // A text of only whitespace yields an empty view, so a name made of spaces is refused like an
    // empty one.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A copy of a dataset with all its rows, whatever its filter or link, without pending changes.
std::unique_ptr<MemTable> CopyOf(const MemTable* source)
{
    // A null dataset gives null, and Export then leaves that table out of the workbook.
    if (source == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<MemTable>();
    copy->CopyFrom(*source);
    return copy;
}

} // namespace

std::string_view ExportSettingsSection(ReportKind kind)
{
    return kind == ReportKind::Debtors ? "DLUZNICIREPORT" : "SOLVOREPORT";
}

std::string ExportTemplateFile(ReportKind kind, bool withDocuments)
{
    if (kind == ReportKind::Debtors) {
        return withDocuments ? "_DluzniciDoklady.xl" : "_Dluznici.xl";
    }
    return withDocuments ? "_SolvoDoklady.xl" : "_Solvo.xl";
}

BrowseStart ExportBrowseStart(std::string_view editText)
{
    // For example, "/reports/a.xlsx" starts in "/reports" with "a.xlsx", and a bare name gives an
    // empty folder.
    const fs::path path(editText);
    return {path.parent_path().string(), path.filename().string()};
}

TExcelExporter::TExcelExporter(const MemTable* master, const MemTable* secondDetail, const MemTable* detail)
    : m_master(master)
    , m_secondDetail(secondDetail)
    , m_detail(detail)
{
    // Without the dataset's own master link the field lists stay empty, which means no link.
    // ExportReport overwrites them after construction in any case.
    if (detail != nullptr && detail->Master() != nullptr) {
        DetailMasterFields = detail->MasterFields();
        DetailFields = detail->DetailFields();
    }
    if (secondDetail != nullptr && secondDetail->Master() != nullptr) {
        SecondDetailMasterFields = secondDetail->MasterFields();
        SecondDetailFields = secondDetail->DetailFields();
    }
}

bool TExcelExporter::Accept(std::string_view editText, bool openAfterExport, UserInterface& ui)
{
    if (Trimmed(editText).empty()) {
        ui.ShowMessage("Zadejte jméno souboru.", MessageIcon::Information, MessageButtons::Ok);
        return false;
    }
    const fs::path path(editText);
    std::error_code error;
    // A bare file name has no parent path and passes. With the error_code overloads, a filesystem
    // error counts as "not a directory" instead of throwing.
    if (path.has_parent_path() && !fs::is_directory(path.parent_path(), error)) {
        ui.ShowMessage("Zadaná cesta k souboru není platná.", MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    // OutputFile is set before the overwrite question, so a declined name is still what
    // ExportReport remembers.
    OutputFile = std::string(editText);
    // symlink_status makes a link count as an existing file even when its target is missing.
    if (fs::exists(fs::symlink_status(path, error))) {
        const std::string question = "Soubor \"" + OutputFile + "\" již existuje. Chcete jej přepsat?";
        if (ui.ShowMessage(question, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes) {
            return false;
        }
        // The old file stays until the new workbook replaces it whole; what cannot be replaced by
        // a file (a folder of that name) is refused silently, as a failed deletion would be.
        if (fs::is_directory(path, error)) {
            return false;
        }
    }
    OpenAfterExport = openAfterExport;

    ui.ShowBusy("Export do sešitu", false);
    try {
        Export();
    } catch (const WorkbookError& failure) {
        // The busy window is hidden before the error message is shown.
        ui.HideBusy();
        ui.ShowMessage(std::string("Při převodu sestavy došlo k následující chybě: \"") + failure.what(),
                       MessageIcon::Error,
                       MessageButtons::Ok);
        return false;
    }
    ui.HideBusy();

    // Only a missing association is reported; any other result of the shell call passes silently.
    if (OpenAfterExport && ui.OpenWithShell(OutputFile) == kShellNoAssociation) {
        ui.ShowMessage("Se souborem \"" + OutputFile +
                           "\" není asociován žádný program - pravděpodobně nemáte nainstalovaný MS Excel "
                           "(či jiný vhodný prohlížeč).",
                       MessageIcon::Information,
                       MessageButtons::Ok);
    }
    return true;
}

void TExcelExporter::Export() const
{
    const auto table1 = CopyOf(m_master);
    const auto table2 = CopyOf(m_detail);
    const auto table3 = CopyOf(m_secondDetail);
    WorkbookData data;
    if (table1) {
        data.tables.push_back({"Table1", table1.get(), {}, {}, {}});
    }
    if (table2) {
        // Table2 names Table1 as its master only when Table1 exists and link fields are set;
        // otherwise the master name is empty.
        const bool linked = table1 && !DetailMasterFields.empty();
        data.tables.push_back(
            {"Table2", table2.get(), linked ? "Table1" : "", DetailMasterFields, DetailFields});
    }
    if (table3) {
        const bool linked = table2 && !SecondDetailMasterFields.empty();
        data.tables.push_back(
            {"Table3", table3.get(), linked ? "Table2" : "", SecondDetailMasterFields, SecondDetailFields});
    }
    data.values = Values;
    // The template path is joined from the folder and the file name, then filled into OutputFile.
    FillWorkbookFile(fs::path(TemplateFolder) / TemplateFile, data, OutputFile);
}

std::map<std::string, WorkbookValue> ReportExportValues(const SessionContext& session, ReportKind kind)
{
    return {
        {"Nazev",
         std::string(kind == ReportKind::Debtors
                         ? "Seznam dlužníků"
                         : "Odběratelé, kteří hradili nebo dosud neuhradili po splatnosti")},
        {"Firma", session.AgendaFirmName()},
        {"Datum", WorkbookDate{Clock::Today()}},
        {"Mena", session.CurrencySymbol()},
    };
}

void ExportReport(SessionContext& session,
                  ReportKind kind,
                  const MemTable& firms,
                  const MemTable& documents,
                  bool documentsVisible,
                  const std::function<void(TExcelExporter&)>& dialog)
{
    const std::string section(ExportSettingsSection(kind));
    IniFile settings(session.SettingsFile());
    // ExportReport passes no second detail, so Table3 never appears: the firms become Table1 and
    // the documents Table2.
    TExcelExporter exporter(&firms, nullptr, &documents);
    exporter.TemplateFolder = session.PrintFormsFolder();
    exporter.TemplateFile = ExportTemplateFile(kind, documentsVisible);
    // With the document panel hidden, the empty lists leave Table2 unlinked, whatever link the
    // documents dataset itself has.
    exporter.DetailMasterFields = documentsVisible ? std::string(reportfirms::kID) : "";
    exporter.DetailFields = documentsVisible ? std::string(reportdocuments::kParentID) : "";
    exporter.Values = ReportExportValues(session, kind);
    exporter.OutputFile = settings.ReadString(section, kExportFileNameKey, "");
    // When nothing has been remembered yet, the file name is empty and opening after export is on.
    exporter.OpenAfterExport = settings.ReadBool(section, kExportRunAssociatedProgramKey, true);

    // Whatever the dialog leaves in OutputFile and OpenAfterExport is saved next, even when
    // nothing was exported.
    dialog(exporter);

    try {
        // Both keys of the section are written in one call.
        settings.WriteStrings(
            {{section, std::string(kExportFileNameKey), exporter.OutputFile},
             {section, std::string(kExportRunAssociatedProgramKey), exporter.OpenAfterExport ? "1" : "0"}});
    } catch (const PlatformError&) {
        // The workbook is written; options that cannot be remembered are offered again next time.
    }
}

} // namespace solvenda
