// What a save leaves after each outcome, on both of its paths, on every
// system: the target, its folder, and the state folder where saves in
// place keep their copies. Each system's own rows are in
// SaveContractPosixTest.cpp and SaveContractWindowsTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/SafeSave.h"
#include "core/SafeSaveSystem.h"
#include "tests/support/SaveContractSupport.h"
#include "tests/support/TestSupport.h"

namespace vendrola {
namespace {
namespace fs = std::filesystem;
using test::MessageOf;
using test::NamesIn;
using test::ReadText;
using test::WriteText;

// Bigger than one piece of an in-place write, so that a kill can fall in
// the middle of it.
const std::string kOld = test::PatternText(1 << 20, 'o');
const std::string kNew = test::PatternText(3 << 19, 'n');

enum class Way { NewFile, Replace, InPlace };

enum class Expect { Old, New };

struct OutcomeCase {
  const char* name;
  Way way;
  std::optional<SaveStep> killAt;  // else the save runs to its end
  bool failMidWrite;               // the content's producer fails half-way
  Expect target;                   // what the target holds in the end
  bool restoredAtStart;            // the next start writes the old content back
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveContract : public test::SaveFolder {};

std::optional<SaveStep> killAt;

void KillAtStep(SaveStep step) {
  // Ends at once, as a kill does: no destructor, no handler, no flush.
  if (step == killAt) std::_Exit(9);
}

class SaveOutcomes : public test::SaveFolder, public testing::WithParamInterface<OutcomeCase> {
 protected:
  void Save() {
    const OutcomeCase& c = GetParam();
    WriteFileSafely(Path("foto.bmp"), [&](FileWriter& out) {
      out.Write(kNew.data(), kNew.size() / 2);
      if (c.failMidWrite) throw Error("falhou no meio");
      out.Write(kNew.data() + kNew.size() / 2, kNew.size() - kNew.size() / 2);
    });
  }
};

TEST_P(SaveOutcomes, LeaveTheTargetWholeAndNothingBehind) {
  const OutcomeCase& c = GetParam();
  if (c.way != Way::NewFile) WriteText(Path("foto.bmp"), kOld);
  // A second name makes the save write the file in place, so that both
  // names show the new content.
  if (c.way == Way::InPlace) SecondName(Path("foto.bmp"), Path("outra.bmp"));

  if (c.killAt) {
    killAt = c.killAt;
    SetSaveStepWatcher(&KillAtStep);
    EXPECT_EXIT(Save(), testing::ExitedWithCode(9), "");
    SetSaveStepWatcher(nullptr);
  } else {
    EXPECT_EQ(MessageOf([&] { Save(); }), c.failMidWrite ? "falhou no meio" : "(no error)");
  }

  // The next start: copies written back, leftovers of the folder swept.
  const std::vector<InterruptedSave> restored = RestoreInterruptedSaves();
  RemoveLeftoverTemporaries(NameOf(dir_));
  ASSERT_EQ(restored.size(), c.restoredAtStart ? 1u : 0u);
  if (c.restoredAtStart) {
    EXPECT_EQ(restored[0].target, FullPath(Path("foto.bmp")));
    EXPECT_TRUE(restored[0].restored);
  }

  const std::string expected = c.target == Expect::New ? kNew : kOld;
  if (c.way == Way::NewFile && c.target == Expect::Old) {
    EXPECT_EQ(Names(), std::vector<std::string>{});
  } else {
    EXPECT_TRUE(ReadText(Path("foto.bmp")) == expected);
    if (c.way == Way::InPlace) {
      EXPECT_TRUE(ReadText(Path("outra.bmp")) == expected);
      EXPECT_EQ(Names(), (std::vector<std::string>{"foto.bmp", "outra.bmp"}));
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{"foto.bmp"});
    }
  }
  EXPECT_EQ(StateNames(), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Contract, SaveOutcomes, testing::Values(
    OutcomeCase{"NewFileSaved",              Way::NewFile, std::nullopt,               false, Expect::New, false},
    OutcomeCase{"NewFileFailedMidWrite",     Way::NewFile, std::nullopt,               true,  Expect::Old, false},
    OutcomeCase{"NewFileKilledWhenWritten",  Way::NewFile, SaveStep::TemporaryWritten, false, Expect::Old, false},
    OutcomeCase{"ReplaceSaved",              Way::Replace, std::nullopt,               false, Expect::New, false},
    OutcomeCase{"ReplaceFailedMidWrite",     Way::Replace, std::nullopt,               true,  Expect::Old, false},
    OutcomeCase{"ReplaceKilledWhenWritten",  Way::Replace, SaveStep::TemporaryWritten, false, Expect::Old, false},
    OutcomeCase{"ReplaceKilledWhenReplaced", Way::Replace, SaveStep::Replaced,         false, Expect::New, false},
    OutcomeCase{"InPlaceSaved",              Way::InPlace, std::nullopt,               false, Expect::New, false},
    OutcomeCase{"InPlaceFailedMidWrite",     Way::InPlace, std::nullopt,               true,  Expect::Old, false},
    OutcomeCase{"InPlaceKilledWhenStaged",   Way::InPlace, SaveStep::Staged,           false, Expect::Old, false},
    OutcomeCase{"InPlaceKilledWithTheCopy",  Way::InPlace, SaveStep::CopyMade,         false, Expect::Old, true},
    OutcomeCase{"InPlaceKilledWhenReserved", Way::InPlace, SaveStep::SpaceReserved,    false, Expect::Old, true},
    OutcomeCase{"InPlaceKilledMidWrite",     Way::InPlace, SaveStep::PartWritten,      false, Expect::Old, true},
    OutcomeCase{"InPlaceKilledWhenWritten",  Way::InPlace, SaveStep::TargetWritten,    false, Expect::Old, true},
    OutcomeCase{"InPlaceKilledAtTheEnd",     Way::InPlace, SaveStep::CopyRemoved,      false, Expect::New, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A producer may put a part of its content at an offset as it comes (the
// rows of a bottom-up picture): each part lands where it was aimed, Write
// goes on where the last Write ended, bytes nothing wrote are zero, and the
// content ends with the last byte written, on every path; a longer old
// content is cut there.
TEST_F(SaveContract, WritesAtAnOffsetLandThereOnEveryPath) {
  const std::string want = std::string("headmore") + std::string(4, '\0') + "tail";
  for (const Way way : {Way::NewFile, Way::Replace, Way::InPlace}) {
    const std::string name = Path("foto" + std::to_string(static_cast<int>(way)) + ".bmp");
    if (way != Way::NewFile) WriteText(name, kOld);
    if (way == Way::InPlace) SecondName(name, name + ".outra");
    WriteFileSafely(name, [](FileWriter& out) {
      out.Write("head", 4);
      out.WriteAt(12, "tail", 4);
      out.Write("more", 4);
    });
    EXPECT_EQ(ReadText(name), want) << static_cast<int>(way);
    if (way == Way::InPlace) {
      EXPECT_EQ(ReadText(name + ".outra"), want);
    }
  }
  EXPECT_EQ(Names().size(), 4u);
  EXPECT_EQ(StateNames(), std::vector<std::string>{});
}

// A copy whose target is gone, or is another file by now, is not written
// anywhere: it becomes a plain file under the target's name in the state
// folder, and is named once.
TEST_F(SaveContract, CopyOfATargetNoLongerThereIsKeptUnderItsName) {
  WriteText(Path("foto.bmp"), kOld);
  SecondName(Path("foto.bmp"), Path("outra.bmp"));
  killAt = SaveStep::PartWritten;
  SetSaveStepWatcher(&KillAtStep);
  EXPECT_EXIT(WriteFileSafely(Path("foto.bmp"),
                              [](FileWriter& out) { out.Write(kNew.data(), kNew.size()); }),
              testing::ExitedWithCode(9), "");
  SetSaveStepWatcher(nullptr);
  fs::remove(PathOf(Path("foto.bmp")));
  WriteText(Path("foto.bmp"), "another photo");

  const std::vector<InterruptedSave> found = RestoreInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].restored);
  EXPECT_EQ(found[0].copy, NameOf(PathOf(StateFolder()) / "foto.bmp"));
  EXPECT_TRUE(ReadText(found[0].copy) == kOld);
  EXPECT_EQ(ReadText(Path("foto.bmp")), "another photo");
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
}

// The program's signal handling stops the saves while two are half written,
// each on a thread of its own: both temporary files go, both targets keep
// their old content, and the stop names both saves it abandoned and, for the
// thread that saved before, the last save that changed its file. Run in a
// child process, as the stop is for good.
TEST_F(SaveContract, StoppingForExitAbandonsEverySaveUnderWay) {
  for (const char* name : {"done.bmp", "photo.bmp", "other.bmp"}) WriteText(Path(name), "old");
  EXPECT_EXIT(
      {
        std::latch bothWriting(2);
        WriteFileSafely(Path("done.bmp"), [](FileWriter& out) { out.Write("new", 3); });
        std::thread other([&] {
          WriteFileSafely(Path("other.bmp"), [&](FileWriter& out) {
            out.Write("new", 3);
            bothWriting.arrive_and_wait();
            std::this_thread::sleep_for(std::chrono::seconds(60));
          });
        });
        other.detach();
        WriteFileSafely(Path("photo.bmp"), [&](FileWriter& out) {
          out.Write("new", 3);
          bothWriting.arrive_and_wait();
          std::thread([&] {
            StoppedSaves stopped = StopSavingForExit();
            std::sort(stopped.abandoned.begin(), stopped.abandoned.end());
            const bool right =
                stopped.abandoned == std::vector{Path("other.bmp"), Path("photo.bmp")} &&
                stopped.lastSaved == std::vector{Path("done.bmp")};
            std::_Exit(right ? 3 : 4);
          }).join();
        });
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadText(Path("done.bmp")), "new");
  EXPECT_EQ(ReadText(Path("photo.bmp")), "old");
  EXPECT_EQ(ReadText(Path("other.bmp")), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"done.bmp", "other.bmp", "photo.bmp"}));
}

// A save in place has changed its file from its first byte on: a stop that
// comes meanwhile waits for it, and names it as the last save done.
TEST_F(SaveContract, StoppingForExitCountsASaveInPlaceAsDone) {
  WriteText(Path("photo.bmp"), kOld);
  SecondName(Path("photo.bmp"), Path("outra.bmp"));
  killAt = SaveStep::PartWritten;
  EXPECT_EXIT(
      {
        SetSaveStepWatcher([](SaveStep step) {
          if (step != killAt) return;
          std::thread([] {
            const StoppedSaves stopped = StopSavingForExit();
            std::_Exit(stopped.abandoned.empty() && !stopped.lastSaved.empty() ? 3 : 4);
          }).detach();
        });
        WriteFileSafely(Path("photo.bmp"),
                        [](FileWriter& out) { out.Write(kNew.data(), kNew.size()); });
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::_Exit(5);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_TRUE(ReadText(Path("photo.bmp")) == kNew);
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
}

// Files of the temporary pattern that no running save holds were left by
// killed saves: the first look at a folder removes them, and nothing else.
TEST_F(SaveContract, LeftoversNobodyHoldsAreRemovedOnceAndNothingElse) {
  std::vector<std::string> kept = {
      ".vendrola-held0000.tmp",  // a save still writing holds it
      ".vendrola-short.tmp",     // not of the pattern
      ".vendrola-ABCDEFGH.tmp",  // not of the pattern
      "foto.bmp.1a2b3c4d.tmp",   // not ours
      ".vendrola-keep0000.bmp",  // not of the pattern
  };
  for (const std::string& name : kept) {
    if (name != kept[0]) WriteText(Path(name), "old");
  }
  sys::File held;
  ASSERT_EQ(sys::CreateHeld(Path(kept[0]), sys::Protection{}, false, held), 0);
  ASSERT_EQ(held.Write("old", 3), 0);
  WriteText(Path(".vendrola-stale000.tmp"), "old");
  WriteText(Path(".vendrola-k1lled99.tmp"), "old");

  std::vector<std::string> removed = RemoveLeftoverTemporaries(NameOf(dir_));
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{Path(".vendrola-k1lled99.tmp"),
                                               Path(".vendrola-stale000.tmp")}));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(), kept);

  // A folder is looked at once per run.
  WriteText(Path(".vendrola-later000.tmp"), "old");
  EXPECT_TRUE(RemoveLeftoverTemporaries(NameOf(dir_)).empty());
}

TEST_F(SaveContract, TheFirstSaveIntoAFolderRemovesItsLeftoversQuietly) {
  fs::create_directory(dir_ / "fotos");
  fs::create_directory(dir_ / "outra");
  WriteText(Path("fotos/.vendrola-stale000.tmp"), "old");
  WriteText(Path("outra/.vendrola-stale000.tmp"), "old");
  WriteFileSafely(Path("fotos/photo.bmp"), [](FileWriter& out) { out.Write("new", 3); });
  EXPECT_EQ(NamesIn(dir_ / "fotos"), std::vector<std::string>{"photo.bmp"});
  EXPECT_EQ(NamesIn(dir_ / "outra"), std::vector<std::string>{".vendrola-stale000.tmp"});
}

}  // namespace
}  // namespace vendrola
