#pragma once

// What the tests of the built vendrola-lote share on every system; each
// system's own ways of running it are in LoteProgramPosixTest.cpp and
// LoteProgramWindowsTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/lote/SystemWords.h"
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

// Standard error as a file or a pipe gets it: on Windows in text mode, each
// line ending in "\r\n", and in the console's output code page while the
// program has a console.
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

// Which photos the ended batch finished, each checked whole, with nothing
// else in the output folder and the inputs untouched. With several photos at
// work, the finished ones need not come first.
inline std::vector<bool> CheckEndedBatch(const fs::path& dir, const std::vector<fs::path>& inputs) {
  std::vector<bool> done;
  for (const fs::path& input : inputs) done.push_back(fs::exists(dir / "saida" / input.filename()));
  const size_t count = static_cast<size_t>(std::count(done.begin(), done.end(), true));
  EXPECT_GE(count, 1u);
  EXPECT_LT(count, inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (done[i]) {
      EXPECT_EQ(ReadBytes(dir / "saida" / inputs[i].filename()), kBatchPhoto.Coded(4711)) << i;
    }
  }
  EXPECT_EQ(NamesIn(dir / "saida").size(), count);
  for (const fs::path& input : inputs) EXPECT_EQ(ReadBytes(input), kBatchPhoto.Build());
  return done;
}

// What the batch says last, once the photos marked in `done` are: what ended
// it, the counts, the saves it abandoned (`targets` are the photos'
// outputs), and what is not done: from which photo a new run must start, or,
// where done photos come after one not done, each one not done by name. A
// signal that comes once every photo is done leaves only the counts.
inline void ExpectInterruptionReport(const std::string& err, int signal,
                                     const std::vector<fs::path>& inputs,
                                     const std::vector<fs::path>& targets,
                                     const std::vector<bool>& done) {
  std::vector<size_t> notDone;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!done[i]) notDone.push_back(i);
  }
  const std::string total = std::to_string(inputs.size());
  const std::string counts =
      InTextMode(Line(system_words::Interrupted(signal)) +
                 Line(FormatMessage(txt::kInterruptedCounts,
                                    {std::to_string(inputs.size() - notDone.size()), total, "0"})));
  std::string rest;
  if (!notDone.empty() && notDone.front() + notDone.size() == inputs.size()) {
    rest = Line(FormatMessage(txt::kNotDone,
                              {std::to_string(notDone.size()), inputs[notDone.front()].string()}));
  } else if (!notDone.empty()) {
    rest = Line(FormatMessage(txt::kNotDoneNamed, {std::to_string(notDone.size())}));
    for (const size_t i : notDone) rest += FileLine(inputs[i], txt::kNotDoneFile);
  }
  rest = InTextMode(rest);
  ASSERT_TRUE(err.ends_with(rest)) << err;
  // Before that, any saves abandoned, each of a photo not done, in order.
  std::string head = err.substr(0, err.size() - rest.size());
  for (size_t k = notDone.size(); k-- > 0;) {
    const std::string abandoned = InTextMode(FileLine(targets[notDone[k]], txt::kSaveAbandoned));
    if (head.ends_with(abandoned)) head.resize(head.size() - abandoned.size());
  }
  EXPECT_TRUE(head.ends_with(counts)) << err;
}

// The outputs of the batch's photos in its output folder.
inline std::vector<fs::path> OutputsOf(const fs::path& dir, const std::vector<fs::path>& inputs) {
  std::vector<fs::path> outputs;
  for (const fs::path& input : inputs) outputs.push_back(dir / "saida" / input.filename());
  return outputs;
}

}  // namespace vendrola::lote::test
