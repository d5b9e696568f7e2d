// "Zdroj e-mailových adres": which addresses of a firm's address-book card the reminder goes to
// when the settings choose the own configuration. Edits the eight VlastniEmail… fields of an
// analysis settings record; disabled controls keep their state and are copied back as they stand.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace solvenda {

class TAnalyzaNastaveni;

class TfrmCustomEmailSetting : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCustomEmailSetting(QWidget* parent = nullptr);

    void LoadFrom(const TAnalyzaNastaveni& settings);
    void SaveTo(TAnalyzaNastaveni& settings) const;
    // Enabling: the filters of a source only while the source is ticked.
    void UpdateControls();

    QCheckBox* chckFiremni() const { return m_chckFiremni; }
    QCheckBox* chckFiremniPosilatPostu() const { return m_chckFiremniPosilatPostu; }
    QCheckBox* chckKontOsoby() const { return m_chckKontOsoby; }
    QCheckBox* chckKontOsobyJednatel() const { return m_chckKontOsobyJednatel; }
    QCheckBox* chckKontOsobyPosilatPostu() const { return m_chckKontOsobyPosilatPostu; }
    QCheckBox* chckKontOsobyFunkce() const { return m_chckKontOsobyFunkce; }
    QLineEdit* edtKontOsobyFunkceText() const { return m_edtKontOsobyFunkceText; }
    QCheckBox* chckKontOsobyFunkceNegace() const { return m_chckKontOsobyFunkceNegace; }

private:
    QCheckBox* m_chckFiremni;
    QCheckBox* m_chckFiremniPosilatPostu;
    QCheckBox* m_chckKontOsoby;
    QCheckBox* m_chckKontOsobyJednatel;
    QCheckBox* m_chckKontOsobyPosilatPostu;
    QCheckBox* m_chckKontOsobyFunkce;
    QLineEdit* m_edtKontOsobyFunkceText;
    QCheckBox* m_chckKontOsobyFunkceNegace;
};

} // namespace solvenda
