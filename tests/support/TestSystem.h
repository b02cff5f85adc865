#pragma once

// What the tests ask of the system where systems differ: a file held as
// another program's save holds it, things with a file's name that are no
// regular file, and a limit on a process's address space. Each system's
// answers are in TestSystemPosix.cpp or TestSystemWindows.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace vendrola::test {

// An existing file held open as a save at work holds its file: locked on
// POSIX systems, shared with nobody on Windows. Let go when the object goes.
class HeldFile {
 public:
  explicit HeldFile(const FileName& file);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // False when the file could not be opened or locked.
  bool Held() const { return held_; }

 private:
  intptr_t handle_ = -1;
  bool held_ = false;
};

// A kind of thing with a file's name that is neither a regular file nor a
// folder, as this system has them: a FIFO and a link to a device on POSIX
// systems; none on Windows.
struct SpecialFile {
  const char* name;
  std::function<void(const std::string& path)> make;
};
std::vector<SpecialFile> SpecialFiles();

// Why this system cannot limit a process's address space, or empty where it
// can.
std::string NoAddressSpaceLimit();
// Limits this process's address space to `bytes`, so that an allocation
// beyond it fails; only where NoAddressSpaceLimit() is empty.
void LimitAddressSpace(uint64_t bytes);

// While it lives, this process's address space may grow by `bytes` and no
// more, so that an allocation beyond that fails; then the limit it had
// comes back. Only where NoAddressSpaceLimit() is empty; elsewhere it does
// nothing.
class AddressSpaceHeadroom {
 public:
  explicit AddressSpaceHeadroom(uint64_t bytes);
  ~AddressSpaceHeadroom();
  AddressSpaceHeadroom(const AddressSpaceHeadroom&) = delete;
  AddressSpaceHeadroom& operator=(const AddressSpaceHeadroom&) = delete;

 private:
  uint64_t previous_ = 0;
};

// The system's error text for opening a file that does not exist and whose
// name holds a control character: no such file on POSIX systems, where the
// name is a valid one; an invalid name on Windows, which takes no control
// characters in names.
std::string MissingControlCharacterNameError();

}  // namespace vendrola::test
