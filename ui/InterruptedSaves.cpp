#include "ui/InterruptedSaves.h"

#include "core/Messages.h"
#include "core/SafeSave.h"
#include "ui/MessageDialog.h"
#include "ui/Platform.h"

namespace vendrola {

void ReportInterruptedSaves() {
  for (const InterruptedSave& save : RestoreInterruptedSaves()) {
    ShowMessage(FromSystemText(
        save.restored
            ? FormatMessage(msg::kSaveRestored, {ShownName(save.target)})
            : FormatMessage(msg::kSaveCopyKept, {ShownName(save.target), ShownName(save.copy)})));
  }
}

}  // namespace vendrola
