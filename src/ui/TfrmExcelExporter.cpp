/*
 * Builds the export dialog's widgets around a TExcelExporter and leaves every decision to it. The
 * constructor fills the edit box and the check box from the exporter's OutputFile and
 * OpenAfterExport. Ok passes them back through Accept and closes only on success; Browse only
 * rewrites the edit box, and Storno rejects without touching the exporter.
 */
#include "ui/TfrmExcelExporter.h"

#include <filesystem>

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtUserInterface.h"
#include "workbook/ExcelExporter.h"

namespace solvenda {

namespace {

// Auto-default is off on every button, so only OK, made the default in the constructor, answers
// Enter.
QPushButton* Button(const QString& name, std::string_view text, QWidget* parent)
{
    auto* button = new QPushButton(ToQString(text), parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// "Sešit MS Excel (*.xlsx)|*.xlsx" as Qt writes a filter: "Sešit MS Excel (*.xlsx)".
QString QtFilter(std::string_view filter)
{
    // With no '|' in the text, find gives npos and substr(0, npos) keeps the whole text, so such a
    // filter passes unchanged.
    return ToQString(filter.substr(0, filter.find('|')));
}

} // namespace

TfrmExcelExporter::TfrmExcelExporter(TExcelExporter& exporter, UserInterface& ui, QWidget* parent)
    : QDialog(parent)
    , m_exporter(exporter)
    , m_ui(ui)
    , m_edtExportFileName(new QLineEdit(this))
    , m_chckRunAssociatedProgram(new QCheckBox(ToQString(kExportRunAssociatedProgram), this))
    , m_btnOk(Button(QStringLiteral("btnOk"), "OK", this))
    , m_btnClose(Button(QStringLiteral("btnClose"), "Storno", this))
    , m_btnProchazet(Button(QStringLiteral("btnProchazet"), kExportBrowseButton, this))
{
    setObjectName(QStringLiteral("TfrmExcelExporter"));
    setWindowTitle(ToQString(kExportCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_edtExportFileName->setObjectName(QStringLiteral("edtExportFileName"));
    m_chckRunAssociatedProgram->setObjectName(QStringLiteral("chckRunAssociatedProgram"));
    // The remembered options reach the exporter again only through Accept in Ok; Storno leaves
    // them as they were.
    m_edtExportFileName->setText(ToQString(exporter.OutputFile));
    m_edtExportFileName->setMinimumWidth(360);
    m_chckRunAssociatedProgram->setChecked(exporter.OpenAfterExport);

    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(m_btnOk);
    toolbar->addWidget(m_btnClose);
    toolbar->addStretch();

    auto* label = new QLabel(ToQString(kExportFileLabel), this);
    label->setBuddy(m_edtExportFileName);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_edtExportFileName, 1);
    fileRow->addWidget(m_btnProchazet);

    auto* hint = new QLabel(ToQString(kExportHint), this);
    hint->setWordWrap(true);
    hint->setObjectName(QStringLiteral("lblHint"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(label);
    layout->addLayout(fileRow);
    layout->addWidget(m_chckRunAssociatedProgram);
    layout->addSpacing(8);
    layout->addWidget(hint);
    // With this constraint the dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_btnOk, &QPushButton::clicked, this, &TfrmExcelExporter::Ok);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnProchazet, &QPushButton::clicked, this, &TfrmExcelExporter::Browse);
    // Enter anywhere acts as "OK": the edit box's returnPressed, and OK as the dialog's default.
    connect(m_edtExportFileName, &QLineEdit::returnPressed, this, &TfrmExcelExporter::Ok);
    m_btnOk->setDefault(true);
}

void TfrmExcelExporter::Ok()
{
    const std::string text = m_edtExportFileName->text().toStdString();
    // A false result leaves the dialog open with the text as typed, so the user can correct it and
    // press OK again.
    if (m_exporter.Accept(text, m_chckRunAssociatedProgram->isChecked(), m_ui)) {
        accept();
    }
}

void TfrmExcelExporter::Browse()
{
    // The start folder and file name are split from the edit box's current text; an empty folder
    // leaves the file dialog in its own default directory.
    const BrowseStart start = ExportBrowseStart(m_edtExportFileName->text().toStdString());
    QFileDialog dialog(this, ToQString(kBrowseTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(kBrowseFilter));
    // The suffix is lowercased, so a name chosen without an extension gets it appended in lower
    // case.
    dialog.setDefaultSuffix(ToQString(kBrowseDefaultExtension).toLower());
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // "OK" asks before replacing a file
    if (!start.folder.empty()) {
        dialog.setDirectory(ToQString(start.folder));
    }
    dialog.selectFile(ToQString(start.fileName));
    // Cancelling, or accepting with no file selected, leaves the edit box as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        m_edtExportFileName->setText(dialog.selectedFiles().constFirst());
    }
}

} // namespace solvenda
