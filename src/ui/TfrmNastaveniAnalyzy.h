// The settings dialog "Nastavení" over one TAnalyzaNastaveni: how documents are tied to firms, the
// issue-date bounds, the four code-list filters, the tolerance after the due date, the
// underpayment limit and (debtors mode only) the reminder recipients. Three modes: the debtors
// report (everything), the payment-morality report (without the debtors-only options) and the
// firm analysis (without the address keys as well). Nothing changes in the settings until OK,
// except the recipient sources, which the recipient dialog writes as soon as it is confirmed.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace solvenda {

class LinkButton;
class SessionContext;
class TAnalyzaNastaveni;
class UserInterface;

// One code filter's row: its on-box, the list (read-only), the "..." button and "negace".
struct CodeFilterRow
{
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* pick = nullptr;
    QCheckBox* negation = nullptr;
    int listKind = 0;
};

class TfrmNastaveniAnalyzy : public QDialog
{
    Q_OBJECT
public:
    TfrmNastaveniAnalyzy(TAnalyzaNastaveni& settings,
                         bool debtorsMode,
                         bool hideAddressKeys,
                         SessionContext& context,
                         UserInterface& ui,
                         QWidget* parent = nullptr);

    void LoadControls();
    void SaveControls();
    void UpdateControls();
    // The OK validation; true when the dialog may close.
    bool Validate();

    QRadioButton* rbHledatDleCisla() const { return m_rbHledatDleCisla; }
    QRadioButton* rbHledatDleICO() const { return m_rbHledatDleICO; }
    QCheckBox* chckNacitatDokladyOd() const { return m_chckNacitatDokladyOd; }
    QLineEdit* edtNacitatDokladyOdDatum() const { return m_edtNacitatDokladyOdDatum; }
    QCheckBox* chckNacitatDokladyDo() const { return m_chckNacitatDokladyDo; }
    QLineEdit* edtNacitatDokladyDoDatum() const { return m_edtNacitatDokladyDoDatum; }
    const CodeFilterRow& Cinnosti() const { return m_rows[0]; }
    const CodeFilterRow& Strediska() const { return m_rows[1]; }
    const CodeFilterRow& Zakazky() const { return m_rows[2]; }
    const CodeFilterRow& AdrKlice() const { return m_rows[3]; }
    QCheckBox* chckVcetneDoSplatnosti() const { return m_chckVcetneDoSplatnosti; }
    QCheckBox* chckPocetDniPoSplat() const { return m_chckPocetDniPoSplat; }
    QSpinBox* edtPocetDniPoSplatHodnota() const { return m_edtPocetDniPoSplatHodnota; }
    QLabel* lblPocetDniPoSplatInfo() const { return m_lblPocetDniPoSplatInfo; }
    QCheckBox* chckIgnorovatNedoplatky() const { return m_chckIgnorovatNedoplatky; }
    QLineEdit* edtIgnorovatNedoplatkyCastka() const { return m_edtIgnorovatNedoplatkyCastka; }
    QGroupBox* grpEmail() const { return m_grpEmail; }
    QRadioButton* rbEmailFiremni() const { return m_rbEmailFiremni; }
    QRadioButton* rbEmailJednatel() const { return m_rbEmailJednatel; }
    QRadioButton* rbEmailVlastni() const { return m_rbEmailVlastni; }
    LinkButton* lblEmailVlastni() const { return m_lblEmailVlastni; }
    QPushButton* btnOK() const { return m_btnOK; }
    QPushButton* btnZpet() const { return m_btnZpet; }

private:
    QWidget* CreateAddressGroup();
    QWidget* CreateFilterGroup();
    QWidget* CreateOtherGroup();
    QWidget* CreateEmailGroup();
    void ApplyMode();
    void PickCodes(CodeFilterRow& row);
    void EditCustomEmail();
    void OnOk();

    TAnalyzaNastaveni& m_settings;
    bool m_debtorsMode;
    bool m_hideAddressKeys;
    SessionContext& m_context;
    UserInterface& m_ui;

    QRadioButton* m_rbHledatDleCisla = nullptr;
    QRadioButton* m_rbHledatDleICO = nullptr;
    QCheckBox* m_chckNacitatDokladyOd = nullptr;
    QLineEdit* m_edtNacitatDokladyOdDatum = nullptr;
    QCheckBox* m_chckNacitatDokladyDo = nullptr;
    QLineEdit* m_edtNacitatDokladyDoDatum = nullptr;
    CodeFilterRow m_rows[4];
    QCheckBox* m_chckVcetneDoSplatnosti = nullptr;
    QCheckBox* m_chckPocetDniPoSplat = nullptr;
    QSpinBox* m_edtPocetDniPoSplatHodnota = nullptr;
    QLabel* m_lblPocetDniPoSplatInfo = nullptr;
    QCheckBox* m_chckIgnorovatNedoplatky = nullptr;
    QLineEdit* m_edtIgnorovatNedoplatkyCastka = nullptr;
    QGroupBox* m_grpEmail = nullptr;
    QButtonGroup* m_emailGroup = nullptr;
    QRadioButton* m_rbEmailFiremni = nullptr;
    QRadioButton* m_rbEmailJednatel = nullptr;
    QRadioButton* m_rbEmailVlastni = nullptr;
    LinkButton* m_lblEmailVlastni = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnZpet = nullptr;
};

// Shows the dialog on the settings: 0 after OK (the settings hold the dialog's values), -1 after
// "Zpět" (the settings unchanged but for a confirmed recipient dialog).
int EditSettings(TAnalyzaNastaveni& settings,
                 bool debtorsMode,
                 bool hideAddressKeys,
                 SessionContext& context,
                 UserInterface& ui,
                 QWidget* parent);

// The amount limit as the dialog shows it ("1 234,50") and back (nullopt when it is no number).
QString FormatAmountText(double amount);
std::optional<double> ParseAmountText(const QString& text);

} // namespace solvenda
