#pragma once

// What InputFile.cpp asks of the system; InputFilePosix.cpp and
// InputFileWindows.cpp each give all of it. Failures set errno (or `code`).

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrola::input_file_system {

// A descriptor for reading the file, or -1.
int OpenForReading(const std::string& fileName);
// Whether the open file is a regular one, with its size; else the error.
bool RegularFile(int fd, uint64_t& size, int& code);
// Reads up to `count` bytes at `offset`; the count read, 0 at the end, -1 on
// an error.
long long ReadFrom(int fd, uint64_t offset, uint8_t* into, size_t count);
void CloseFile(int fd);

}  // namespace vendrola::input_file_system
