// Memory for whole photos in vendrola-lote, on Linux.
//
// Coding one photo holds it in memory two or three times over (the file as
// read, the picture's rows), each a fresh block as large as the photo. Fresh
// memory costs one page fault per 4 KiB page the first time it is touched,
// which for a 24-megapixel photo is most of the program's time, and the
// allocator hands such blocks back to the system at once, so the next photo
// of a batch pays again. Here blocks of whole-photo size are taken in huge
// pages (one fault per 2 MiB where the system allows it) and kept for the
// next photo once freed. Everything smaller goes to malloc as usual.
//
// This replaces the global operator new and delete of this program only;
// elsewhere (other systems, sanitizer builds, which track memory themselves)
// the file is empty.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VENDROLA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VENDROLA_SANITIZED 1
#endif

#if defined(__linux__) && !defined(VENDROLA_SANITIZED)

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kBigBlock = std::size_t{16} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A photo needs at most a few whole-photo blocks at once; a batch of photos
// of different sizes may leave some more behind.
constexpr std::size_t kMaxBlocks = 16;

struct Block {
  void* start;
  std::size_t capacity;
  bool inUse;
};

Block blocks[kMaxBlocks];
std::size_t blockCount = 0;
std::mutex blockLock;

void* takeBigBlock(std::size_t size) {
  const std::lock_guard guard(blockLock);
  // The smallest free block that fits: its pages are already in memory.
  Block* best = nullptr;
  Block* spare = nullptr;
  for (std::size_t i = 0; i < blockCount; ++i) {
    Block& b = blocks[i];
    if (b.inUse) continue;
    if (b.capacity >= size && (best == nullptr || b.capacity < best->capacity)) best = &b;
    if (spare == nullptr || b.capacity < spare->capacity) spare = &b;
  }
  if (best != nullptr) {
    best->inUse = true;
    return best->start;
  }
  Block* slot = nullptr;
  if (blockCount < kMaxBlocks) {
    slot = &blocks[blockCount];
  } else if (spare != nullptr) {
    // Every slot taken: the smallest free block makes room.
    munmap(spare->start, spare->capacity);
    slot = spare;
  } else {
    return nullptr;
  }
  const std::size_t capacity = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* start = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    if (slot == spare) *slot = blocks[--blockCount];
    return nullptr;
  }
  madvise(start, capacity, MADV_HUGEPAGE);
  if (slot == &blocks[blockCount]) ++blockCount;
  *slot = Block{start, capacity, true};
  return start;
}

bool giveBackBigBlock(void* start) {
  const std::lock_guard guard(blockLock);
  for (std::size_t i = 0; i < blockCount; ++i) {
    if (blocks[i].start == start && blocks[i].inUse) {
      blocks[i].inUse = false;
      return true;
    }
  }
  return false;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size >= kBigBlock) {
    if (void* p = takeBigBlock(size)) return p;
  }
  while (true) {
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* p) noexcept {
  if (p == nullptr || giveBackBigBlock(p)) return;
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

#endif
