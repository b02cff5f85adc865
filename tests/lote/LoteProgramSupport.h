#pragma once

// What the tests of the built vendrola-lote share on every system; each
// system's own ways of running it are in LoteProgramPosixTest.cpp and
// LoteProgramWindowsTest.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Messages.h"
#include "tests/lote/LoteFixtures.h"

namespace vendrola::lote::test {

using vendrola::test::Quoted;

// Runs the program through the system's shell with standard input and
// standard error redirected to files; returns its exit status.
inline int RunProgram(const std::string& arguments, const fs::path& input, const fs::path& errors) {
  return vendrola::test::RunProgram(Quoted(VENDROLA_LOTE_PROGRAM) + " " + arguments + " < " +
                                    Quoted(input) + " 2> " + Quoted(errors));
}

// Standard error is in text mode: on Windows each line ends in "\r\n".
std::string InTextMode(const std::string& text);

// A file that never ends, where the system has one; else nullptr.
extern const char* const kEndlessInput;

// A real batch, ended after its first photo is done and long before its
// last: its standard error is a pipe of one page that the test stops
// reading, so the progress lines (long names make them long) hold the batch
// back. Every finished output must be whole, the save under way must leave
// nothing, and the program says what was done.
inline constexpr size_t kBatchPhotos = 200;
inline const PlainBmp kBatchPhoto{"photo", 64, 64, 24};

// Writes the batch's photos into `dir`, and its password; returns the photos.
inline std::vector<fs::path> WriteBatch(const fs::path& dir) {
  std::vector<fs::path> inputs;
  for (size_t i = 0; i < kBatchPhotos; ++i) {
    inputs.push_back(dir / ("foto-com-um-nome-comprido-para-encher-a-saida-de-erros-" +
                            std::to_string(1000 + i) + ".bmp"));
    WriteBytes(inputs.back(), kBatchPhoto.Build());
  }
  WriteText(dir / "senha.txt", "4711\n");
  return inputs;
}

// The line that shows the batch at work on its second photo.
inline std::string SecondPhotoLine(const std::vector<fs::path>& inputs) {
  return FormatMessage(txt::kProgress, {"2", std::to_string(kBatchPhotos), inputs[1].string()});
}

// How many photos the ended batch finished, each checked whole, with nothing
// else in the output folder and the inputs untouched.
inline size_t CheckEndedBatch(const fs::path& dir, const std::vector<fs::path>& inputs) {
  size_t done = 0;
  while (done < kBatchPhotos && fs::exists(dir / "saida" / inputs[done].filename())) ++done;
  EXPECT_GE(done, 1u);
  EXPECT_LT(done, kBatchPhotos);
  for (size_t i = 0; i < done; ++i) {
    EXPECT_EQ(ReadBytes(dir / "saida" / inputs[i].filename()), kBatchPhoto.Coded(4711)) << i;
  }
  EXPECT_EQ(NamesIn(dir / "saida").size(), done);
  for (const fs::path& input : inputs) EXPECT_EQ(ReadBytes(input), kBatchPhoto.Build());
  return done;
}

// What the batch says last, once `done` of its photos are: what ended it,
// the counts, the save it abandoned if one was under way, and where a new
// run must start.
inline void ExpectInterruptionReport(const std::string& err, const std::string& signal,
                                     const fs::path& dir, const std::vector<fs::path>& inputs,
                                     size_t done) {
  ASSERT_LT(done, kBatchPhotos);
  const std::string counts =
      InTextMode(Line(FormatMessage(txt::kInterrupted, {signal})) +
                 Line(FormatMessage(txt::kInterruptedCounts,
                                    {std::to_string(done), std::to_string(kBatchPhotos), "0"})));
  const std::string rest = InTextMode(Line(
      FormatMessage(txt::kNotDone, {std::to_string(kBatchPhotos - done), inputs[done].string()})));
  const std::string abandoned =
      InTextMode(FileLine(dir / "saida" / inputs[done].filename(), txt::kSaveAbandoned));
  EXPECT_TRUE(err.ends_with(counts + rest) || err.ends_with(counts + abandoned + rest)) << err;
}

}  // namespace vendrola::lote::test
