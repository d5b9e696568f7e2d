// The export of a report into a workbook: the choice of template, the export dialog's decisions
// and messages, the copies of the report datasets that the workbook engine reads, the remembered
// file name and the opening of the result in the program associated with it.
//
// The desktop program's dialog is a thin shell over TExcelExporter: it shows OutputFile and
// OpenAfterExport, offers the save-file dialog with BrowseStart and the kBrowse* texts, and hands
// "OK" to Accept, which closes the dialog when it returns true. solvenda-cli calls Export directly.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/ReportFirem.h"
#include "workbook/WorkbookFiller.h"

namespace solvenda {

class IniFile;
class SessionContext;
class UserInterface;

// Texts of the export dialog.
inline constexpr std::string_view kExportCaption = "Export";
inline constexpr std::string_view kExportFileLabel = "Exportovat do souboru";
inline constexpr std::string_view kExportBrowseButton = "Procházet";
inline constexpr std::string_view kExportRunAssociatedProgram = "po dokončení zobrazit";
inline constexpr std::string_view kExportHint =
    "Zadejte jméno souboru a klepněte na tlačítko [OK]. Chcete-li výsledný soubor automaticky zobrazit v "
    "asociované aplikaci, aktivujte přepínač \"po dokončení zobrazit.\"";
inline constexpr std::string_view kBrowseTitle = "Exportovat do souboru";
inline constexpr std::string_view kBrowseFilter = "Sešit MS Excel (*.xlsx)|*.xlsx";
inline constexpr std::string_view kBrowseDefaultExtension = "XLSX";

// Remembered options of the export, per report kind, in the settings file.
inline constexpr std::string_view kExportFileNameKey = "ExportFileName";
inline constexpr std::string_view kExportRunAssociatedProgramKey = "ExportRunAssociatedProgram";

// "DLUZNICIREPORT" for the debtors report, "SOLVOREPORT" for the payment-morality report.
std::string_view ExportSettingsSection(ReportKind kind);
// The template's file name in PrintFormsFolder: with the documents ("_DluzniciDoklady.xl",
// "_SolvoDoklady.xl") or with the firms only ("_Dluznici.xl", "_Solvo.xl").
std::string ExportTemplateFile(ReportKind kind, bool withDocuments);

// Where the save-file dialog starts: the folder of the edit box's path and its file name.
struct BrowseStart
{
    std::string folder;
    std::string fileName;
};
BrowseStart ExportBrowseStart(std::string_view editText);

class TExcelExporter
{
public:
    // The datasets stay the caller's; the export reads copies. Any of them may be null. The link
    // of each detail to its master is taken from the dataset's own master/detail link, if any.
    TExcelExporter(const MemTable* master, const MemTable* secondDetail, const MemTable* detail);

    std::string TemplateFolder; // with a trailing "/"
    std::string TemplateFile;
    std::string OutputFile;
    bool OpenAfterExport = true;
    // How Table2 follows Table1 (";"-separated field lists; empty: no link), and Table3 Table2.
    std::string DetailMasterFields;
    std::string DetailFields;
    std::string SecondDetailMasterFields;
    std::string SecondDetailFields;
    // The "#." values of the template.
    std::map<std::string, WorkbookValue> Values;

    // "OK" of the dialog with the edit box's text and the check box's state: checks the name,
    // asks before replacing a file, exports and opens the result. Every problem has been shown
    // through `ui` when it returns false (the dialog stays open); true when the workbook is written.
    // An existing file is replaced only by a complete new workbook: a failed export leaves it.
    bool Accept(std::string_view editText, bool openAfterExport, UserInterface& ui);

    // Copies the datasets and fills the template into OutputFile. Throws WorkbookError.
    void Export() const;

private:
    const MemTable* m_master;
    const MemTable* m_secondDetail;
    const MemTable* m_detail;
};

// The template's "#." values of a report: Nazev (the report's title), Firma (the agenda's firm),
// Datum (today) and Mena (the home currency).
std::map<std::string, WorkbookValue> ReportExportValues(const SessionContext& session, ReportKind kind);

// The report window's "Do Excelu": the exporter for the report with the remembered options of its
// kind, `dialog` (the export dialog) run on it, the options remembered again afterwards, whatever
// the dialog's outcome. With the document panel visible the documents follow their firms.
void ExportReport(SessionContext& session,
                  ReportKind kind,
                  const MemTable& firms,
                  const MemTable& documents,
                  bool documentsVisible,
                  const std::function<void(TExcelExporter&)>& dialog);

} // namespace solvenda
