// Reads arbitrary bytes as the record of a save in place, as the restore at
// start reads whatever file it finds in the state folder, and checks what
// the reader accepts: written again, the record gives back the very bytes
// read (so the restore acts on the record as a save wrote it), it holds a
// sum for every piece of each content (which the restore looks up by
// piece), and reading took memory in proportion to the record, never to
// the sizes it claims. Any memory fault or broken property is a finding.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/SafeSaveRecord.h"

namespace {

using vendrola::save::kBlockBytes;
using vendrola::save::SaveRecord;

// The bytes counted while a record is read, by the forms of new below.
std::atomic<bool> counting{false};
std::atomic<size_t> allocated{0};

// Reading a record allocates its texts and sums, and the ends of its
// pieces, each bounded by the record's own length; this leaves room for
// the library's ways of allocating them.
constexpr size_t kAllocatedPerRecordByte = 4;
constexpr size_t kAllocatedBesides = 1024;

void* Allocate(size_t size) noexcept {
  if (counting) allocated += size;
  return std::malloc(size != 0 ? size : 1);
}

uint64_t Load64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void Store64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A record ends in a sum of all before it, which random bytes almost never
// match, so each input is read a second time with that sum put right, for
// the reader's checks behind it to be reached. The sum mixes in the nonce,
// which follows the mark, the version and the letters with their length.
bool PutSumRight(std::vector<uint8_t>& bytes) {
  constexpr size_t kLettersLengthAt = 16;
  if (bytes.size() < kLettersLengthAt + 8 + 8) return false;
  const size_t body = bytes.size() - 8;
  const uint64_t letters = Load64(&bytes[kLettersLengthAt]);
  const size_t nonceAt = kLettersLengthAt + 8;
  if (letters > body - nonceAt || body - nonceAt - letters < 8) return false;
  const uint64_t nonce = Load64(&bytes[nonceAt + static_cast<size_t>(letters)]);
  const uint64_t sum = vendrola::save::PieceSum(nonce, bytes.data(), body);
  if (Load64(&bytes[body]) == sum) return false;
  Store64(&bytes[body], sum);
  return true;
}

// How many pieces end within a content of `size` bytes: one for each block
// it starts, and one more where the other content ends inside it, off a
// block's end.
size_t PiecesOf(uint64_t size, uint64_t other) {
  const bool cutByOther = other != 0 && other < size && other % kBlockBytes != 0;
  return static_cast<size_t>((size + kBlockBytes - 1) / kBlockBytes) + (cutByOther ? 1 : 0);
}

void Check(const std::vector<uint8_t>& bytes) {
  SaveRecord record;
  allocated = 0;
  counting = true;
  const bool accepted = vendrola::save::DecodeRecord(bytes, record);
  counting = false;
  if (allocated > kAllocatedPerRecordByte * bytes.size() + kAllocatedBesides) std::abort();
  if (!accepted) return;

  if (record.oldSums.size() != PiecesOf(record.oldSize, record.newSize) ||
      record.newSums.size() != PiecesOf(record.newSize, record.oldSize)) {
    std::abort();
  }
  if (vendrola::save::EncodeRecord(record) != bytes) std::abort();
}

}  // namespace

// Counts what is allocated while a record is read. Every form of new and
// delete that does not ask for an alignment is replaced, all by malloc and
// free, so that no block is ever freed by another allocator than its own.
void* operator new(size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  Check(bytes);
  if (PutSumRight(bytes)) Check(bytes);
  return 0;
}
