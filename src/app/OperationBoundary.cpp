/*
 * Hides the busy window, then shows the text as an error box with an OK button.
 */
#include "app/OperationBoundary.h"

namespace solvenda {

void ShowOperationError(UserInterface& ui, std::string_view text)
{
    ui.HideBusy();
    ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

} // namespace solvenda
