// The record of a save in place and what it proves: that it is whole and
// this program's own, that the copy holds the old content, and that the
// target holds what an interrupted write of that save leaves, piece by
// piece, and nothing else.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/SafeSaveParts.h"
#include "core/SafeSaveRecord.h"

namespace vendrola::save {
namespace {

// The record: the mark and its version, then little-endian numbers and
// texts each after its length, the sums of both contents, and a sum of all
// that before it.
constexpr std::string_view kRecordMark = "VNDRSAVE";
constexpr uint64_t kRecordVersion = 1;
constexpr uint64_t kMaxTextBytes = 64 * 1024;

// The piece in which the save copies, writes and reads.
constexpr size_t kReadBytes = size_t{1} << 20;

// ---- A 64-bit hash of four lanes, fast enough for every byte of a photo ----

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9u;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63u;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5u;

uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

uint64_t Load64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

uint64_t Load32(const uint8_t* at) {
  return uint64_t{at[0]} | uint64_t{at[1]} << 8 | uint64_t{at[2]} << 16 | uint64_t{at[3]} << 24;
}

uint64_t Round(uint64_t lane, uint64_t input) {
  return RotateLeft(lane + input * kPrime2, 31) * kPrime1;
}

uint64_t Merge(uint64_t hash, uint64_t lane) {
  return (hash ^ Round(0, lane)) * kPrime1 + kPrime4;
}

// ---- Writing and reading the record -----------------------------------------

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
  PutNumber(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Reads what EncodeRecord wrote, each read checked against what is left.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Number(uint64_t& value) {
    if (bytes_.size() - at_ < 8) return false;
    value = Load64(bytes_.data() + at_);
    at_ += 8;
    return true;
  }
  bool Text(std::string& text) {
    uint64_t size = 0;
    if (!Number(size) || size > kMaxTextBytes || bytes_.size() - at_ < size) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<size_t>(size));
    at_ += static_cast<size_t>(size);
    return true;
  }
  bool Sums(size_t count, std::vector<uint64_t>& sums) {
    if ((bytes_.size() - at_) / 8 < count) return false;
    sums.resize(count);
    for (uint64_t& sum : sums) Number(sum);
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

size_t PiecesWithin(const std::vector<uint64_t>& ends, uint64_t size) {
  return static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), size) - ends.begin());
}

bool AllZero(const uint8_t* data, size_t size) {
  return std::all_of(data, data + size, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

uint64_t PieceSum(uint64_t nonce, const uint8_t* data, size_t size) {
  const uint8_t* at = data;
  const uint8_t* const end = data + size;
  uint64_t hash = 0;
  if (size >= 32) {
    uint64_t lanes[4] = {nonce + kPrime1 + kPrime2, nonce + kPrime2, nonce, nonce - kPrime1};
    for (; end - at >= 32; at += 32) {
      for (int lane = 0; lane < 4; ++lane) lanes[lane] = Round(lanes[lane], Load64(at + 8 * lane));
    }
    hash = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
           RotateLeft(lanes[3], 18);
    for (const uint64_t lane : lanes) hash = Merge(hash, lane);
  } else {
    hash = nonce + kPrime5;
  }
  hash += size;
  for (; end - at >= 8; at += 8)
    hash = RotateLeft(hash ^ Round(0, Load64(at)), 27) * kPrime1 + kPrime4;
  if (end - at >= 4) {
    hash = RotateLeft(hash ^ (Load32(at) * kPrime1), 23) * kPrime2 + kPrime3;
    at += 4;
  }
  for (; at < end; ++at) hash = RotateLeft(hash ^ (*at * kPrime5), 11) * kPrime1;
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

std::vector<uint64_t> PieceEnds(uint64_t oldSize, uint64_t newSize) {
  const uint64_t end = std::max(oldSize, newSize);
  std::vector<uint64_t> ends;
  ends.reserve(static_cast<size_t>(end / kBlockBytes) + 3);
  for (uint64_t at = kBlockBytes; at < end; at += kBlockBytes) ends.push_back(at);
  for (const uint64_t size : {oldSize, newSize}) {
    if (size != 0) ends.push_back(size);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  return ends;
}

std::vector<uint8_t> EncodeRecord(const SaveRecord& record) {
  std::vector<uint8_t> out(kRecordMark.begin(), kRecordMark.end());
  PutNumber(out, kRecordVersion);
  PutText(out, record.letters);
  PutNumber(out, record.nonce);
  PutNumber(out, static_cast<uint64_t>(record.started));
  PutText(out, record.target);
  PutNumber(out, record.id.device);
  PutNumber(out, record.id.file);
  PutNumber(out, record.id.birth);
  PutNumber(out, record.mode);
  PutNumber(out, record.oldSize);
  PutNumber(out, record.newSize);
  for (const uint64_t sum : record.oldSums) PutNumber(out, sum);
  for (const uint64_t sum : record.newSums) PutNumber(out, sum);
  PutNumber(out, PieceSum(record.nonce, out.data(), out.size()));
  return out;
}

bool DecodeRecord(const std::vector<uint8_t>& bytes, SaveRecord& record) {
  if (bytes.size() < kRecordMark.size() + 8 ||
      !std::equal(kRecordMark.begin(), kRecordMark.end(), bytes.begin())) {
    return false;
  }
  const std::span<const uint8_t> body(bytes.data(), bytes.size() - 8);
  RecordReader in(body.subspan(kRecordMark.size()));
  uint64_t version = 0, started = 0, mode = 0;
  // Each field as EncodeRecord writes it, the mode within its 32 bits, so
  // that what is read is the record that was written, not a cut of it.
  if (!in.Number(version) || version != kRecordVersion || !in.Text(record.letters) ||
      !AreRandomLetters(record.letters) || !in.Number(record.nonce) || !in.Number(started) ||
      !in.Text(record.target) || record.target.empty() || !in.Number(record.id.device) ||
      !in.Number(record.id.file) || !in.Number(record.id.birth) || !in.Number(mode) ||
      mode > UINT32_MAX || !in.Number(record.oldSize) || !in.Number(record.newSize)) {
    return false;
  }
  // The number of sums follows from the sizes; a record is no larger than
  // what those sums take, so that sizes read wrongly fail here, before any
  // allocation.
  const uint64_t most = body.size() / 8;
  if (record.oldSize / kBlockBytes > most || record.newSize / kBlockBytes > most) return false;
  const std::vector<uint64_t> ends = PieceEnds(record.oldSize, record.newSize);
  if (!in.Sums(PiecesWithin(ends, record.oldSize), record.oldSums) ||
      !in.Sums(PiecesWithin(ends, record.newSize), record.newSums) || !in.AtEnd()) {
    return false;
  }
  record.started = static_cast<int64_t>(started);
  record.mode = static_cast<uint32_t>(mode);
  return Load64(bytes.data() + body.size()) == PieceSum(record.nonce, body.data(), body.size());
}

sys::Errno ForEachPiece(sys::File& file, uint64_t size, const std::vector<uint64_t>& ends,
                        const std::function<bool(size_t, uint64_t, const uint8_t*, size_t)>& each) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kReadBytes)));
  size_t piece = 0;
  uint64_t start = 0;
  for (uint64_t offset = 0; offset < size;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
    size_t got = 0;
    if (const sys::Errno e = file.ReadAt(offset, buffer.data(), wanted, got); e != 0) return e;
    if (got != wanted) return EIO;
    // Pieces never cross a read, as reads start at multiples of the block.
    const uint64_t readEnd = offset + got;
    while (start < readEnd) {
      const uint64_t end = std::min(piece < ends.size() ? ends[piece] : readEnd, readEnd);
      if (!each(piece, start, buffer.data() + (start - offset), static_cast<size_t>(end - start))) {
        return EINVAL;
      }
      start = end;
      ++piece;
    }
    offset = readEnd;
  }
  return 0;
}

sys::Errno SumPieces(sys::File& file, uint64_t size, const SaveRecord& record,
                     std::vector<uint64_t>& sums) {
  sums.clear();
  return ForEachPiece(file, size, PieceEnds(record.oldSize, record.newSize),
                      [&](size_t, uint64_t, const uint8_t* data, size_t length) {
                        sums.push_back(PieceSum(record.nonce, data, length));
                        return true;
                      });
}

bool ProvesOldContent(sys::File& copy, const SaveRecord& record) {
  sys::Facts facts;
  std::vector<uint64_t> sums;
  return copy.Identify(facts) == 0 && facts.size == record.oldSize &&
         SumPieces(copy, record.oldSize, record, sums) == 0 && sums == record.oldSums;
}

bool ProvesInterruption(sys::File& target, const SaveRecord& record) {
  sys::Facts facts;
  if (target.Identify(facts) != 0) return false;
  // The write never cuts the file but to the new size at its end, and only
  // lengthens it up to the longer content; and it ends at a piece's end.
  const uint64_t size = facts.size;
  const std::vector<uint64_t> ends = PieceEnds(record.oldSize, record.newSize);
  const bool onAnEnd = size == 0 || std::binary_search(ends.begin(), ends.end(), size);
  if (!onAnEnd || (size != record.newSize &&
                   (size < record.oldSize || size > std::max(record.oldSize, record.newSize)))) {
    return false;
  }
  return ForEachPiece(target, size, ends,
                      [&](size_t piece, uint64_t start, const uint8_t* data, size_t length) {
                        const uint64_t end = start + length;
                        const uint64_t sum = PieceSum(record.nonce, data, length);
                        return (end <= record.oldSize && sum == record.oldSums[piece]) ||
                               (end <= record.newSize && sum == record.newSums[piece]) ||
                               (start >= record.oldSize && AllZero(data, length));
                      }) == 0;
}

sys::Errno CopyBytes(sys::File& from, sys::File& to, uint64_t size, bool appending,
                     void (*afterFirstPiece)()) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(size, kReadBytes)));
  for (uint64_t offset = 0; offset < size;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - offset));
    size_t got = 0;
    if (const sys::Errno e = from.ReadAt(offset, piece.data(), wanted, got); e != 0) return e;
    if (got != wanted) return EIO;  // the file changed under us
    const sys::Errno e =
        appending ? to.Write(piece.data(), got) : to.WriteAt(offset, piece.data(), got);
    if (e != 0) return e;
    if (offset == 0 && afterFirstPiece != nullptr) afterFirstPiece();
    offset += got;
  }
  return 0;
}

}  // namespace vendrola::save
