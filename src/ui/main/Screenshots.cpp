// solvenda-screenshots OUTDIR YEARFOLDER PASSWORD: starts a session on the agenda as the desktop
// program does and renders each of its windows into OUTDIR/<window>.png, so the windows can be
// looked at without clicking through them. Meant for Qt's offscreen platform (scripts/screenshots).
#include <exception>
#include <iostream>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Startup.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/ReportFirem.h"
#include "lists/DiscardEmailBuilder.h"
#include "platform/Locale.h"
#include "ui/GridView.h"
#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmCustomEmailSetting.h"
#include "ui/TfrmDiscardEmailBuilder.h"
#include "ui/TfrmDoklady.h"
#include "ui/TfrmEditorPol.h"
#include "ui/TfrmExcelExporter.h"
#include "ui/TfrmFirmy.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmNastaveniAnalyzy.h"
#include "ui/TfrmRemarkBuilder.h"
#include "ui/TfrmReport.h"
#include "ui/TfrmSeznam1.h"
#include "ui/TfrmWorking.h"
#include "workbook/ExcelExporter.h"

namespace {

using namespace solvenda;

// Counts windows that could not be saved and steps that failed; main returns 1 when any occurred.
int g_failures = 0;

// Shows the window and processes events five times so layouts and deferred paints settle before
// grab renders it. A file that cannot be written is reported and counted, and the window then
// stays shown.
void Save(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window.grab().save(file)) {
        std::cerr << "cannot write " << file.toStdString() << '\n';
        ++g_failures;
        return;
    }
    std::cout << file.toStdString() << '\n';
    window.hide();
}

void Wizard(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    TfrmMain window(context, ui);
    Save(window, out, QStringLiteral("TfrmMain"));
    // Page 1 gets its own image; the controls below are then set directly to look like a running
    // report without building one.
    window.ShowPage(1);
    Save(window, out, QStringLiteral("TfrmMain-volba"));
    // The running state as RunOperation leaves the window while a report is built.
    window.btnDalsi()->setEnabled(false);
    window.btnZpet()->setEnabled(false);
    window.btnZavrit()->setEnabled(false);
    window.btnPrerusit()->show();
    window.pbMain()->show();
    window.pbMain()->setValue(40);
    window.lblStatus()->setText(QStringLiteral("Zpracování roku 2025: faktury vydané"));
    for (QWidget* control : {static_cast<QWidget*>(window.rbReportDluznici()),
                             static_cast<QWidget*>(window.rbReportMoralka()),
                             static_cast<QWidget*>(window.rbAnalyzaFirmy())}) {
        control->setEnabled(false);
    }
    Save(window, out, QStringLiteral("TfrmMain-beh"));
    window.CloseProgram();
}

void Dialogs(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    TfrmWorking busy;
    // The link is shown, so the image includes Přerušit.
    busy.ShowText(QStringLiteral("Načtení adresáře, čekejte prosím..."), true);
    Save(busy, out, QStringLiteral("TfrmWorking"));

    QMessageBox box(
        QMessageBox::Warning,
        QStringLiteral("Solvenda"),
        QStringLiteral("Litujeme, ale pro zobrazení požadované funkce nemáte potřebná přístupová "
                       "práva. Požádejte administrátora (uživatele s povolenou funkcí \"Přístupová "
                       "práva\" v Money) o zpřístupnění funkce Účetnictví/Kontrola úhrad/Dlužníci."));
    Save(box, out, QStringLiteral("MessageBox"));

    // These setters change the shared report settings so that the dialogs show filled filters;
    // main restores the settings afterwards.
    TAnalyzaNastaveni& settings = context.ReportSettings();
    settings.SetCinnosti(true);
    settings.SetCinnostiText("VYR;SLUZ;");
    settings.SetNacitatDokladyOd(true);
    settings.SetEmailTyp(2);
    // Each mode opens the settings dialog with a different pair of debtors and hideKeys, giving
    // three images.
    const struct
    {
        bool debtors;
        bool hideKeys;
        const char* name;
    } modes[] = {{true, false, "TfrmNastaveniAnalyzy"},
                 {false, false, "TfrmNastaveniAnalyzy-moralka"},
                 {false, true, "TfrmNastaveniAnalyzy-analyza"}};
    for (const auto& mode : modes) {
        TfrmNastaveniAnalyzy dialog(settings, mode.debtors, mode.hideKeys, context, ui);
        Save(dialog, out, QString::fromLatin1(mode.name));
    }

    TfrmCustomEmailSetting custom;
    // The custom e-mail flags are set before LoadFrom copies the settings into the dialog.
    settings.SetVlastniEmailKontOsoby(true);
    settings.SetVlastniEmailKontOsobyFunkce(true);
    settings.SetVlastniEmailKontOsobyFunkceText("ředitel");
    custom.LoadFrom(settings);
    Save(custom, out, QStringLiteral("TfrmCustomEmailSetting"));

    TfrmSeznam1 picker;
    // The status is not checked; the picker is saved whatever the read gave.
    FillCodeList(picker, kListCinnosti, context, ui);
    Save(picker, out, QStringLiteral("TfrmSeznam1"));

    TfrmEditorPol editor(kListCinnosti, context, ui);
    editor.SetCodes({"VYR", "SLUZ", "ŘEŠENÍ"});
    Save(editor, out, QStringLiteral("TfrmEditorPol"));
}

void FirmPicker(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    TfrmFirmy picker(context, ui);
    picker.resize(1180, 640);
    // A non-zero load result is counted, and the remaining picker images are skipped.
    if (picker.LoadFirms(true) != 0) {
        ++g_failures;
        return;
    }
    // Ascending by ObchNazev with the first row current, so the image opens at the top of the
    // sorted list.
    picker.mtAdresar().SetSortOrder(SortOrder::Ascending);
    SortByField(*picker.grAdresar(), picker.mtAdresar(), "ObchNazev");
    picker.mtAdresar().First();
    Save(picker, out, QStringLiteral("TfrmFirmy"));
    // show() is needed again because Save hid the window; OpenSearch then shows the search strip
    // with a typed text.
    picker.show();
    picker.grAdresar()->OpenSearch(QStringLiteral("Dop"));
    Save(picker, out, QStringLiteral("TfrmFirmy-hledani"));
    picker.grAdresar()->CloseSearch();
    // Analyze uses the panel that main installs through TfrmFirmy::SetAnalysisPanel before calling
    // this.
    picker.Analyze();
    Save(picker, out, QStringLiteral("TfrmFirmy-analyza"));
}

// Marks the second firm and one of its documents with every icon, in the report only.
void MarkEveryIcon(TReportFirem& report)
{
    MemTable& firms = report.ReportFirms();
    // At least two firms are needed, since row index 1 is the second.
    if (firms.RecordCount() < 2) {
        return;
    }
    firms.MoveTo(1);
    firms.Edit();
    firms.FieldByName(reportfirms::kDiscardEmail).SetBoolean(true);
    firms.Post();
    MemTable& documents = report.ReportDocuments();
    // A document row is marked only when any exist.
    if (documents.RecordCount() > 0) {
        documents.First();
        documents.Edit();
        documents.FieldByName(reportdocuments::kDiscardDoklad).SetBoolean(true);
        documents.FieldByName(reportdocuments::kIsRemark).SetBoolean(true);
        documents.Post();
    }
}

void Reports(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    const std::pair<ReportKind, QString> kinds[] = {
        {ReportKind::Debtors, QStringLiteral("TfrmReport-dluznici")},
        {ReportKind::PaymentMorality, QStringLiteral("TfrmReport-moralka")}};
    for (const auto& [kind, name] : kinds) {
        TReportFirem report(context, ui);
        // A failed build is counted once and ends the loop, so a later kind is not tried.
        if (report.Build(kind, ui) != 0) {
            ++g_failures;
            return;
        }
        TfrmReport window(context, ui, report);
        // The sort fields are passed as a last report would pass them.
        window.Prepare("ZbyvaUhrPoSpl", "ZbyvaUhr");
        window.resize(1280, 800);
        if (kind == ReportKind::Debtors) {
            // The marks are set after Prepare, in the report's datasets only.
            MarkEveryIcon(report);
        }
        Save(window, out, name);
        if (kind == ReportKind::Debtors) {
            // Each show() undoes the hide done by the preceding Save; the documents are hidden for
            // one image, then shown again before the side panel opens.
            window.show();
            window.HideDocuments();
            Save(window, out, name + QStringLiteral("-bez-dokladu"));
            window.show();
            window.ShowDocuments();
            window.AnalyzeFirm();
            Save(window, out, name + QStringLiteral("-analyza"));
        }
    }
}

// One analysis window per rating, from the first firms of the address book that earn each.
void AnalysisWindows(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    TAnalyzaNastaveni& settings = context.AnalysisSettings();
    settings.SetFiltrUhrPoSpl(true);
    settings.SetFiltrNeuhrPoSpl(true);
    settings.SetFiltrUhrVeSpl(true);
    settings.SetFiltrNeuhrVeSpl(true);
    TfrmFirmy picker(context, ui);
    if (picker.LoadFirms(true) != 0) {
        ++g_failures;
        return;
    }
    MemTable& firms = picker.mtAdresar();
    // One flag per rating picture index, 0 to 4; only the first firm found for each index is
    // saved.
    bool done[5] = {};
    for (firms.First(); !firms.Eof(); firms.Next()) {
        // A new analysis is made for each firm; a firm whose analysis fails is skipped.
        TAnalyzaDokladu analysis(context, ui);
        analysis.SetFirm(firms.FieldByName("Cislo").AsInteger(),
                         firms.FieldByName("ICO").AsString(),
                         firms.FieldByName("ObchNazev").AsString());
        if (analysis.AnalyzeFirm() != 0) {
            continue;
        }
        const std::optional<AnalysisRating> rating = analysis.Evaluation().rating;
        if (!rating || done[rating->picture]) {
            continue;
        }
        done[rating->picture] = true;
        // A host widget holds TfrmDoklady so the grab has a fixed size; host and child are
        // destroyed at the end of each pass.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TfrmDoklady(analysis, settings, &host));
        host.resize(820, 720);
        Save(host, out, QStringLiteral("TfrmDoklady-hodnoceni%1").arg(rating->picture));
    }
    // A rating no firm earned is only reported and is not counted as a failure.
    for (int index = 0; index < 5; ++index) {
        if (!done[index]) {
            std::cerr << "no firm of the demo agenda has the rating " << index << '\n';
        }
    }
}

void Editors(SessionContext& context, QtUserInterface& ui, const QString& out)
{
    TDiscardEmailBuilder list(context.AgendaFolder());
    // The entries include a bare domain and non-ASCII letters.
    list.SetEntries("ucetni@priklad.cz; @vyrazena-domena.cz; Jiří.Šťastný@firma.cz", true, false);
    TfrmDiscardEmailBuilder emailEditor(list, ui);
    Save(emailEditor, out, QStringLiteral("TfrmDiscardEmailBuilder"));
    TfrmRemarkBuilder remarkEditor(
        "FV-2025-0042",
        "Zákazník slíbil úhradu do konce měsíce.\nPřípadně domluvit splátkový kalendář "
        "(paní Šťastná, účtárna).");
    Save(remarkEditor, out, QStringLiteral("TfrmRemarkBuilder"));

    // The exporter gets no data sources; only OutputFile is set for the dialog to show.
    TExcelExporter exporter(nullptr, nullptr, nullptr);
    exporter.OutputFile = "/home/ucetni/Dokumenty/Dlužníci k 31. 12..xlsx";
    TfrmExcelExporter exportDialog(exporter, ui);
    Save(exportDialog, out, QStringLiteral("TfrmExcelExporter"));
}

} // namespace

int main(int argc, char** argv)
{
    // The application is created before the argument check, so arguments() gives the list after Qt
    // has removed its own options, such as -platform.
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Solvenda"));
    const QStringList arguments = QCoreApplication::arguments();
    // The program name plus OUTDIR, YEARFOLDER and PASSWORD; any other count exits with 2.
    if (arguments.size() != 4) {
        std::cerr << "usage: solvenda-screenshots OUTDIR YEARFOLDER PASSWORD\n";
        return 2;
    }
    try {
        // The locale is set before any window or session is created.
        SetProgramLocale(FixDateFormat(DetectLocaleFormats()));
        const QString out = arguments[1];
        // mkpath creates OUTDIR with its parents; its result is not checked, so an unusable folder
        // shows up as failed saves.
        QDir().mkpath(out);
        QtUserInterface ui;
        SessionContext context;
        SetPictureFolder(QString::fromStdString(context.ProgramFolder()));
        // YEARFOLDER is passed as both MAIN and AKTROK; MVERZE stays empty.
        const std::vector<LaunchParameter> parameters = {
            {"MAIN", arguments[2].toStdString()},
            {"AKTROK", arguments[2].toStdString()},
            {"MVERZE", ""},
            {"AKTHESLO", arguments[3].toStdString()},
            {"AKTCFGNAME", "Screenshots"},
        };
        if (RunStartup(context, ui, parameters) != 0) {
            return 1;
        }
        Wizard(context, ui, out);
        // The settings dialogs show filters the reports below must not use.
        const TAnalyzaNastaveni reportSettings = context.ReportSettings();
        Dialogs(context, ui, out);
        context.ReportSettings() = reportSettings;
        // Installed before FirmPicker, whose Analyze opens this panel.
        TfrmFirmy::SetAnalysisPanel([&context](TAnalyzaDokladu& analysis, QWidget* parent) {
            return ShowFirmAnalysis(context, analysis, parent);
        });
        FirmPicker(context, ui, out);
        Reports(context, ui, out);
        AnalysisWindows(context, ui, out);
        Editors(context, ui, out);
        return g_failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "solvenda-screenshots: " << e.what() << '\n';
        return 1;
    }
}
