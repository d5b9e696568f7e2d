// The access check before the user may choose an operation: the host user who started the
// program (identified by the launch password, or by the operating-system login) needs the right
// the host calls "Účetnictví/Kontrola úhrad/Dlužníci": KUhradDluz in double-entry agendas,
// JUKUhradDl in single-entry ones. Both front ends run it after start-up.
#pragma once

#include <memory>

#include "app/SessionContext.h"
#include "app/UserInterface.h"
#include "host/AccessRights.h"

namespace solvenda {

class TPristupPrava
{
public:
    TPristupPrava(const SessionContext& context, UserInterface& ui);

    // 0 when the rights could be read (AccessGranted then tells whether the user may go on), -1
    // after the error has been shown. Shows the busy window while it reads.
    int CheckRights();
    bool AccessGranted() const { return m_access; }
    // The user's data and rights as read by the last CheckRights; nullptr before it.
    const TS3AccessRights* Rights() const { return m_rights.get(); }

private:
    const SessionContext& m_context;
    UserInterface& m_ui;
    bool m_access = false;
    std::unique_ptr<TS3AccessRights> m_rights;
};

// The main window's access step: CheckRights, then "Při načítání přístupových práv došlo k chybě."
// (error) after a failure or the refusal message (warning) without the right. True when access is
// granted. The check stays available through `check` for callers that show the user.
bool AccessStep(TPristupPrava& check, UserInterface& ui);

} // namespace solvenda
