#pragma once

// The record of a save in place as it lies in the state folder: what it
// holds, and how it is written and read. The files of the save reach it
// through SafeSaveParts.h; it depends on nothing of theirs, so that the
// record's reader, which reads whatever file the restore at start finds
// there, can be fuzzed on its own (fuzz/FuzzSaveRecord.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/SafeSaveSystem.h"

namespace vendrola::save {

// The record holds a sum of every piece of the old content and of the new:
// pieces of kBlockBytes from the start, cut also where either content ends,
// so that each piece of the target lies wholly in each content or past it.
// A piece is what a write of the file system puts down whole, so that what
// a kill or a power cut leaves of an interrupted write is, piece by piece,
// the old content or the new.
inline constexpr uint64_t kBlockBytes = 4096;

struct SaveRecord {
  std::string letters;  // of the files of the save
  uint64_t nonce = 0;   // mixed into every sum, so that no other save's fit
  int64_t started = 0;  // when the save began, in seconds since 1970
  std::string target;   // the full name of the file written
  sys::FileId id;       // the file written, birth included
  uint32_t mode = 0;    // its permissions before the save (POSIX)
  uint64_t oldSize = 0;
  uint64_t newSize = 0;
  std::vector<uint64_t> oldSums;  // for each piece of the old content
  std::vector<uint64_t> newSums;  // for each piece of the new content
};

// The record as written, with a sum of its own at its end.
std::vector<uint8_t> EncodeRecord(const SaveRecord& record);
// Reads a record; false for one that does not prove itself whole.
bool DecodeRecord(const std::vector<uint8_t>& bytes, SaveRecord& record);

// Where the pieces of both contents end, in order.
std::vector<uint64_t> PieceEnds(uint64_t oldSize, uint64_t newSize);

// The sum of a piece.
uint64_t PieceSum(uint64_t nonce, const uint8_t* data, size_t size);

}  // namespace vendrola::save
