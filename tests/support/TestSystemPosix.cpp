/*
 * Answers the test system's questions for POSIX systems. An advisory flock holds a file, and a
 * FIFO and a symbolic link to /dev/zero are the special files. RLIMIT_AS caps the address space.
 * AddressSpaceHeadroom reads the space in use from /proc/self/statm, sets the soft limit to that
 * plus the headroom, and puts the old soft limit back when it goes.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/Messages.h"
#include "tests/support/TestSystem.h"

namespace vendrola::test {

HeldFile::HeldFile(const FileName& file)
    : handle_(::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC)) {
  // LOCK_NB makes the lock fail at once when another holder has it, leaving held_ false instead of
  // blocking the test.
  held_ = handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::vector<SpecialFile> SpecialFiles() {
  return {
      {"fifo",
       [](const std::string& path) {
         if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
       }},
      {"link_to_dev_zero",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
}

std::string NoAddressSpaceLimit() {
  return {};
}

void LimitAddressSpace(uint64_t bytes) {
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

AddressSpaceHeadroom::AddressSpaceHeadroom(uint64_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  previous_ = limit.rlim_cur;
  // The first number of statm is the address space in use, in pages.
  uint64_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%" SCNu64, &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const uint64_t wanted = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + bytes;
  // With 1000 pages of 4096 bytes in use and 1048576 asked, the soft limit becomes 5144576. It is
  // capped at the hard limit, which a soft limit may not exceed.
  limit.rlim_cur = std::min<uint64_t>(wanted, limit.rlim_max);
  setrlimit(RLIMIT_AS, &limit);
}

AddressSpaceHeadroom::~AddressSpaceHeadroom() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = previous_;
  setrlimit(RLIMIT_AS, &limit);
}

std::string MissingControlCharacterNameError() {
  return SystemErrorText(ENOENT);
}

}  // namespace vendrola::test
