/*
 * No native colour key and no shared dialog history here: reads give nothing, writes do nothing.
 */
#include "tests/support/UiTestSupport.h"

namespace vendrola::test {

std::optional<NativeColourKey> NativeColourKeyOf(QWidget*) {
  return std::nullopt;
}

bool SharesDialogHistory() {
  return false;
}

DialogHistory ReadSharedDialogHistory() {
  return {};
}

void WriteSharedDialogHistory(const DialogHistory&) {}

}  // namespace vendrola::test
