#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/LargeBlocksSystem.h"

namespace vendrola::large_blocks_system {

void AdviseLargePages(void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The whole pages inside the block; the system gives a large page to each
  // aligned stretch of them that the block covers.
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t begin = (first + page - 1) / page * page;
  const uintptr_t end = (first + bytes) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace vendrola::large_blocks_system
