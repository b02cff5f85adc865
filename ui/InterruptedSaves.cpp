#include "InterruptedSaves.h"

#include "MessageDialog.h"
#include "Messages.h"
#include "Platform.h"
#include "SafeSave.h"

namespace vendrola {

void ReportInterruptedSaves() {
  for (const InterruptedSave& save : RestoreInterruptedSaves()) {
    ShowMessage(FromSystemText(save.restored
                                   ? FormatMessage(msg::kSaveRestored, {save.target})
                                   : FormatMessage(msg::kSaveCopyKept, {save.target, save.copy})));
  }
}

}  // namespace vendrola
