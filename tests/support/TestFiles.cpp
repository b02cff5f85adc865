/*
 * Reads and writes files whole through paths made from UTF-8 names, lists a folder's names and
 * makes temporary folders. TempFolder either adopts a folder already named in its `sharedThrough`
 * environment variable or creates one with a random name under the system's temporary folder and
 * publishes that name in the variable. Only the creating object clears the variable and removes
 * the folder with everything in it, so a death test's child never deletes its parent's folder.
 */
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/FileNames.h"

namespace vendrola::test {
namespace fs = std::filesystem;

FileName::FileName(const char* utf8) : path_(PathOf(utf8)) {}
FileName::FileName(const std::string& utf8) : path_(PathOf(utf8)) {}

namespace {

// Reads in large pieces: the benchmarks time whole reads of big photos
// against the program's own.
template <typename Bytes>
Bytes ReadWhole(const FileName& file) {
  // The buffer grows by 1 MiB per read and is trimmed to what was read; a 2.5 MiB file takes three
  // reads, the last giving 0.5 MiB and ending the loop. A file that cannot be opened gives an
  // empty result.
  Bytes bytes;
  std::ifstream in(file.Path(), std::ios::binary);
  constexpr size_t kPiece = size_t{1} << 20;
  while (in) {
    const size_t had = bytes.size();
    bytes.resize(had + kPiece);
    in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kPiece));
    bytes.resize(had + static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> ReadBytes(const FileName& file) {
  return ReadWhole<std::vector<uint8_t>>(file);
}

std::string ReadText(const FileName& file) {
  return ReadWhole<std::string>(file);
}

namespace {

void WriteWhole(const FileName& file, const char* data, size_t size) {
  std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // Closing first flushes the stream, so a failure to write the last buffered bytes is caught by
  // the check below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write the test file %s\n", NameOf(file.Path()).c_str());
    std::abort();
  }
}

}  // namespace

void WriteBytes(const FileName& file, const std::vector<uint8_t>& bytes) {
  WriteWhole(file, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteText(const FileName& file, std::string_view text) {
  WriteWhole(file, text.data(), text.size());
}

std::vector<std::string> NamesIn(const FileName& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives no names, and an error while listing
  // keeps the names read so far.
  for (fs::directory_iterator it(folder.Path(), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(NameOf(it->path().filename()));
  }
  // Directory order is unspecified, so the names are sorted to make them comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TempFolder::TempFolder() : TempFolder(Options{}) {}

TempFolder::TempFolder(const Options& options) : options_(options) {
  if (options_.sharedThrough) {
    // An empty value counts as unset, since SetEnvironment with an empty text removes the
    // variable.
    if (const char* given = std::getenv(options_.sharedThrough); given && *given) {
      path_ = PathOf(given);
      inherited_ = true;
      return;
    }
  }
  std::random_device entropy;
  // Two 32-bit draws make the 64-bit seed; names take numbers below 10^12, and create_directory
  // returns false for a name that exists, so the loop draws again.
  std::mt19937_64 random((uint64_t{entropy()} << 32) | entropy());
  while (true) {
    path_ =
        fs::temp_directory_path() / ("vendrola-test-" + std::to_string(random() % 1000000000000u));
    if (fs::create_directory(path_)) break;
  }
  if (options_.sharedThrough) SetEnvironment(options_.sharedThrough, NameOf(path_));
}

TempFolder::~TempFolder() {
  if (inherited_) return;
  if (options_.sharedThrough) SetEnvironment(options_.sharedThrough, "");
  std::error_code ec;
  // Removing entries needs write and search rights on the folders that hold them, so these are
  // given back first; folders reached through symbolic links are skipped.
  if (options_.restorePermissions) {
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
  }
  // Errors are only recorded in the error code, so a destructor never throws.
  fs::remove_all(path_, ec);
}

std::string TempFolder::Path(const std::string& name) const {
  return NameOf(path_ / PathOf(name));
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = Path(name);
  WriteBytes(file, bytes);
  return file;
}

std::set<std::string> TempFolder::Names() const {
  const std::vector<std::string> names = NamesIn(path_);
  return {names.begin(), names.end()};
}

}  // namespace vendrola::test
