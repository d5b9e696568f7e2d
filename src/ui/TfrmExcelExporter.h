// "Export": the dialog of the report window's "Do Excelu". A thin shell over TExcelExporter, which
// holds the remembered options, the checks of "OK", the export and the opening of the result; the
// dialog shows the file name and the check box, offers the save-file dialog and closes only when
// the export succeeded.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace solvenda {

class TExcelExporter;
class UserInterface;

class TfrmExcelExporter : public QDialog
{
    Q_OBJECT
public:
    TfrmExcelExporter(TExcelExporter& exporter, UserInterface& ui, QWidget* parent = nullptr);

    // "OK": the export through TExcelExporter::Accept; the dialog closes when it succeeded.
    void Ok();
    // "Procházet": the save-file dialog, starting at the edit box's folder with its file name.
    void Browse();

    QLineEdit* edtExportFileName() const { return m_edtExportFileName; }
    QCheckBox* chckRunAssociatedProgram() const { return m_chckRunAssociatedProgram; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnClose() const { return m_btnClose; }
    QPushButton* btnProchazet() const { return m_btnProchazet; }

private:
    TExcelExporter& m_exporter;
    UserInterface& m_ui;
    QLineEdit* m_edtExportFileName;
    QCheckBox* m_chckRunAssociatedProgram;
    QPushButton* m_btnOk;
    QPushButton* m_btnClose;
    QPushButton* m_btnProchazet;
};

} // namespace solvenda
