/*
 * Shows one modal message per save restored at start-up, each closed before the next appears.
 */
#include "ui/InterruptedSaves.h"

#include "core/SafeSave.h"
#include "ui/MessageDialog.h"
#include "ui/Platform.h"

namespace vendrola {

void ReportInterruptedSaves() {
  for (const InterruptedSave& save : RestoreInterruptedSaves()) {
    ShowMessage(FromSystemText(InterruptedSaveText(save)));
  }
}

}  // namespace vendrola
