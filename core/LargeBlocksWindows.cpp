#include "core/LargeBlocksSystem.h"

namespace vendrola::large_blocks_system {

// Windows gives large pages only to a process that holds the privilege to
// lock pages in memory, which a user's program does not ask for: blocks keep
// the ordinary pages.
void AdviseLargePages(void*, size_t) {}

}  // namespace vendrola::large_blocks_system
