#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/TestSystem.h"

namespace vendrola::test {

HeldFile::HeldFile(const FileName& file)
    : handle_(::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC)) {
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

}  // namespace vendrola::test
