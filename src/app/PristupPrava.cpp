/*
 * Reads the host user's rights through TS3AccessRights and decides whether they hold the debtors
 * right that fits the agenda's kind of bookkeeping; AccessStep turns each outcome into the message
 * the user sees.
 */
#include "app/PristupPrava.h"

namespace solvenda {

TPristupPrava::TPristupPrava(const SessionContext& context, UserInterface& ui)
    : m_context(context)
    , m_ui(ui)
{}

int TPristupPrava::CheckRights()
{
    m_ui.ShowBusy("Ověření přístupových práv\nčekejte prosím...", false);
    // Cleared before every read, so a failed check never leaves an earlier grant in place.
    m_access = false;
    m_rights = std::make_unique<TS3AccessRights>(m_context.DataRoot());
    if (m_rights->CheckUser(m_context.UserPassword())) {
        const AccessRight debtors =
            IsDoubleEntry(m_context.YearFolder()) ? AccessRight::KUhradDluz : AccessRight::JUKUhradDl;
        // Any level other than kRightNone counts as granted.
        m_access = m_rights->Right(debtors) != kRightNone;
        m_ui.HideBusy();
        return 0;
    }
    m_ui.ShowMessage(m_rights->Message(), MessageIcon::Error, MessageButtons::Ok);
    m_ui.HideBusy();
    return -1;
}

bool AccessStep(TPristupPrava& check, UserInterface& ui)
{
    const int result = check.CheckRights();
    // CheckRights has already shown its own error box, so a failure here gives two boxes in a row.
    if (result != 0) {
        ui.ShowMessage(
            "Při načítání přístupových práv došlo k chybě.", MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (!check.AccessGranted()) {
        ui.ShowMessage(
            "Litujeme, ale pro zobrazení požadované funkce nemáte potřebná přístupová práva. Požádejte "
            "administrátora (uživatele s povolenou funkcí \"Přístupová práva\" v Money) o zpřístupnění "
            "funkce Účetnictví/Kontrola úhrad/Dlužníci.",
            MessageIcon::Warning,
            MessageButtons::Ok);
        return false;
    }
    return true;
}

} // namespace solvenda
