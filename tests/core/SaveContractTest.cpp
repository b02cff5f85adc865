// What a save leaves after each outcome, on both of its paths, on every
// system: the target, its folder, and the state folder where saves in
// place keep their copies. Each system's own rows are in
// SaveContractPosixTest.cpp and SaveContractWindowsTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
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
    EXPECT_EQ(InterruptedSaveText(restored[0]),
              "A gravação de \"" + FullPath(Path("foto.bmp")) +
                  "\" foi interrompida; o arquivo anterior foi restaurado.");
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

// ---- The restore at start -------------------------------------------------

// Ends a save of `name` (a photo with a second name, so written in place)
// as a kill would, with its first piece written: the target is half new,
// half old, and its copy, staged content and record wait in the state
// folder.
void KillSaveMidWrite(const std::string& name, const std::string& content) {
  killAt = SaveStep::PartWritten;
  SetSaveStepWatcher(&KillAtStep);
  EXPECT_EXIT(
      WriteFileSafely(name, [&](FileWriter& out) { out.Write(content.data(), content.size()); }),
      testing::ExitedWithCode(9), "");
  SetSaveStepWatcher(nullptr);
}

// Writes `text` over the start of the file, keeping the file itself.
void WriteOver(const std::string& name, const std::string& text) {
  sys::File file;
  ASSERT_EQ(sys::OpenInPlace(name, file), 0);
  ASSERT_EQ(file.WriteAt(0, text.data(), text.size()), 0);
}

// What became of the target after a killed save in place, and what the next
// start does: the old content goes back only into the very file the save
// wrote, and only while it holds, piece by piece, the old or the new
// content. Otherwise nothing is written, and the copy is kept in a folder
// of its own, under a name that starts with the time of the save, and
// named once.
enum class Meanwhile { Nothing, Removed, Replaced, RewrittenInPlace, CutShort };

struct RestoreCase {
  const char* name;
  Meanwhile meanwhile;
  InterruptedSave::Outcome outcome;
  const char* text;  // the message, with the target's name and the kept copy's for %s
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class RestoreOutcomes : public test::SaveFolder, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreOutcomes, WriteOnlyWhatProvesToBeTheSavesOwnInterruptedWrite) {
  const RestoreCase& c = GetParam();
  const std::string photo = Path("foto.bmp");
  WriteText(photo, kOld);
  SecondName(photo, Path("outra.bmp"));
  KillSaveMidWrite(photo, kNew);
  const std::string another = test::PatternText(kOld.size(), 'a');
  switch (c.meanwhile) {
    case Meanwhile::Nothing:
      break;
    case Meanwhile::Removed:
      fs::remove(PathOf(photo));
      fs::remove(PathOf(Path("outra.bmp")));
      break;
    case Meanwhile::Replaced:
      // A new photo under the old name, which the system may give the
      // freed number of the old file.
      fs::remove(PathOf(photo));
      fs::remove(PathOf(Path("outra.bmp")));
      WriteText(photo, another);
      break;
    case Meanwhile::RewrittenInPlace:
      WriteOver(photo, another.substr(0, 5000));
      break;
    case Meanwhile::CutShort:
      fs::resize_file(PathOf(photo), 4096 * 3 + 1);
      break;
  }
  const std::string before = ReadText(photo);

  const std::vector<InterruptedSave> found = RestoreInterruptedSaves();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].outcome, c.outcome);
  EXPECT_EQ(found[0].target, FullPath(photo));
  EXPECT_EQ(InterruptedSaveText(found[0]), FormatMessage(c.text, {FullPath(photo), found[0].copy}));
  if (c.outcome == InterruptedSave::Outcome::Restored) {
    EXPECT_TRUE(ReadText(photo) == kOld);
    EXPECT_TRUE(ReadText(Path("outra.bmp")) == kOld);
    EXPECT_EQ(StateNames(), std::vector<std::string>{});
  } else {
    // Not a byte written; the old content kept where no save or restore
    // looks again.
    EXPECT_TRUE(ReadText(photo) == before);
    const fs::path kept = PathOf(found[0].copy);
    EXPECT_EQ(kept.parent_path(), PathOf(StateFolder()) / "Arquivos anteriores");
    EXPECT_TRUE(std::regex_match(NameOf(kept.filename()),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\dh\d\d foto\.bmp)")))
        << found[0].copy;
    EXPECT_TRUE(ReadText(found[0].copy) == kOld);
    EXPECT_EQ(StateNames(), std::vector<std::string>{"Arquivos anteriores"});
  }
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
  if (c.outcome != InterruptedSave::Outcome::Restored) {
    EXPECT_TRUE(ReadText(found[0].copy) == kOld);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Contract, RestoreOutcomes, testing::Values(
    RestoreCase{"TargetAsTheKillLeftIt", Meanwhile::Nothing,          InterruptedSave::Outcome::Restored,
                "A gravação de \"%s\" foi interrompida; o arquivo anterior foi restaurado."},
    RestoreCase{"TargetGone",            Meanwhile::Removed,          InterruptedSave::Outcome::TargetGone,
                "A gravação de \"%s\" foi interrompida; o arquivo anterior está guardado em \"%s\"."},
    RestoreCase{"AnotherFileInItsPlace", Meanwhile::Replaced,         InterruptedSave::Outcome::TargetChanged,
                "A gravação de \"%s\" foi interrompida, mas o arquivo mudou desde então e não foi tocado; "
                "o arquivo anterior está guardado em \"%s\"."},
    RestoreCase{"TargetWrittenSince",    Meanwhile::RewrittenInPlace, InterruptedSave::Outcome::TargetChanged,
                "A gravação de \"%s\" foi interrompida, mas o arquivo mudou desde então e não foi tocado; "
                "o arquivo anterior está guardado em \"%s\"."},
    RestoreCase{"TargetCutSince",        Meanwhile::CutShort,         InterruptedSave::Outcome::TargetChanged,
                "A gravação de \"%s\" foi interrompida, mas o arquivo mudou desde então e não foi tocado; "
                "o arquivo anterior está guardado em \"%s\"."}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A photo whose own name is one of the state folder's (reached through a
// link or a second name, as another user may arrange it), and whose end is
// crafted as a copy of an earlier version naming another file: once its
// save is killed and it is gone, its old content is kept under a name no
// restore reads, and no later start takes it for anything.
class KeptCopies : public test::SaveFolder, public testing::WithParamInterface<const char*> {};

TEST_P(KeptCopies, AreNeverReadAgainWhateverTheirNameOrContent) {
  const std::string name = GetParam();
  WriteText(Path("victim.bmp"), "the victim's own bytes");
  std::string crafted = kOld + FullPath(Path("victim.bmp"));
  for (const uint64_t number : {uint64_t{FullPath(Path("victim.bmp")).size()},
                                uint64_t{kOld.size()}, uint64_t{0}, uint64_t{0}}) {
    for (int i = 0; i < 8; ++i) crafted += static_cast<char>(number >> (8 * i));
  }
  crafted += "VNDRCOPY";
  const std::string photo = Path(name);
  WriteText(photo, crafted);
  SecondName(photo, Path("outra.bmp"));
  KillSaveMidWrite(photo, kNew);
  fs::remove(PathOf(photo));
  fs::remove(PathOf(Path("outra.bmp")));

  const std::vector<InterruptedSave> first = RestoreInterruptedSaves();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].outcome, InterruptedSave::Outcome::TargetGone);
  const std::string keptName = NameOf(PathOf(first[0].copy).filename());
  EXPECT_TRUE(keptName.ends_with(" " + name)) << keptName;
  EXPECT_EQ(ReadText(first[0].copy), crafted);
  for (int start = 0; start < 3; ++start) EXPECT_TRUE(RestoreInterruptedSaves().empty());
  EXPECT_EQ(ReadText(first[0].copy), crafted);
  EXPECT_EQ(ReadText(Path("victim.bmp")), "the victim's own bytes");
  EXPECT_EQ(StateNames(), std::vector<std::string>{"Arquivos anteriores"});
}

INSTANTIATE_TEST_SUITE_P(Contract, KeptCopies,
                         testing::Values("save-abcd1234.copy", "save-1.new", "save-abcd1234.record",
                                         ".vendrola-abcd1234.tmp"),
                         [](const auto& info) { return "Name" + std::to_string(info.index); });

// Files of the state folder's patterns that no record of this program's
// names, or whose record does not prove itself whole, belong to no save
// that touched its target: they go, and no file is written.
TEST_F(SaveContract, StateFilesWithoutAWholeRecordOfOursLeadNowhere) {
  WriteText(Path("foto.bmp"), kOld);
  SecondName(Path("foto.bmp"), Path("outra.bmp"));
  WriteFileSafely(Path("foto.bmp"),
                  [](FileWriter& out) { out.Write("x", 1); });  // makes the folder
  const fs::path state = PathOf(StateFolder());
  WriteText(state / "save-abcd1234.copy", kNew);
  WriteText(state / "save-abcd1234.new", kNew);
  WriteText(state / "save-efgh5678.record", "VNDRSAVE and then nothing whole");
  WriteText(state / "save-efgh5678.copy", kNew);
  EXPECT_TRUE(RestoreInterruptedSaves().empty());
  EXPECT_EQ(StateNames(), std::vector<std::string>{});
  EXPECT_EQ(ReadText(Path("foto.bmp")), "x");
}

// The room an in-place save finds, as a file system reports it: where every
// block written gets a new place (btrfs), the whole new content must fit in
// the free space, as reserving over the file's own blocks takes nothing;
// elsewhere only what the file lacks. A save that does not fit is refused
// before a byte of the photo changes, and leaves nothing behind.
struct RoomCase {
  const char* name;
  bool copiesOnWrite;
  uint64_t free;
  bool saved;
};

void PrintTo(const RoomCase& c, std::ostream* os) {
  *os << c.name;
}

class InPlaceRoom : public test::SaveFolder, public testing::WithParamInterface<RoomCase> {};

ReportedRoom reportedRoom;

TEST_P(InPlaceRoom, IsAskedOfTheFileSystemBeforeAByteChanges) {
  const RoomCase& c = GetParam();
  reportedRoom = {c.free, c.copiesOnWrite};
  WriteText(Path("foto.bmp"), kOld);
  SecondName(Path("foto.bmp"), Path("outra.bmp"));
  SetRoomReporter([](ReportedRoom& room) {
    room = reportedRoom;
    return true;
  });
  const std::string message = MessageOf([&] {
    WriteFileSafely(Path("foto.bmp"), [](FileWriter& out) { out.Write(kNew.data(), kNew.size()); });
  });
  SetRoomReporter(nullptr);
  EXPECT_EQ(message, c.saved ? std::string("(no error)")
                             : FormatMessage(msg::kCannotCreateFile, {FullPath(Path("foto.bmp")),
                                                                      SystemErrorText(ENOSPC)}));
  EXPECT_TRUE(ReadText(Path("foto.bmp")) == (c.saved ? kNew : kOld));
  EXPECT_TRUE(ReadText(Path("outra.bmp")) == (c.saved ? kNew : kOld));
  EXPECT_EQ(StateNames(), std::vector<std::string>{});
}

// The new content is half as long again as the old, which the file holds.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Contract, InPlaceRoom, testing::Values(
    RoomCase{"InPlaceRoomForTheGrowth",   false, kNew.size() - kOld.size(),     true},
    RoomCase{"InPlaceTooLittleForGrowth", false, kNew.size() - kOld.size() - 1, false},
    RoomCase{"CopyOnWriteRoomForAll",     true,  2 * kNew.size(),               true},
    RoomCase{"CopyOnWriteRoomForGrowth",  true,  kNew.size(),                   false},
    RoomCase{"CopyOnWriteNoRoom",         true,  0,                             false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A save of a photo whose interrupted save's copy waits for the next start
// is refused, and leaves the photo as the kill left it for that start to
// put back.
TEST_F(SaveContract, ASaveWaitsNotForACopyNobodyHoldsButRefusesIt) {
  WriteText(Path("foto.bmp"), kOld);
  SecondName(Path("foto.bmp"), Path("outra.bmp"));
  KillSaveMidWrite(Path("foto.bmp"), kNew);
  const std::string halfWritten = ReadText(Path("foto.bmp"));
  for (const char* name : {"foto.bmp", "outra.bmp"}) {
    EXPECT_EQ(MessageOf([&] {
                WriteFileSafely(Path(name), [](FileWriter& out) { out.Write("new", 3); });
              }),
              FormatMessage(msg::kRestorePending, {FullPath(Path(name))}));
  }
  EXPECT_TRUE(ReadText(Path("foto.bmp")) == halfWritten);
  // Other files are saved as ever.
  WriteFileSafely(Path("other.bmp"), [](FileWriter& out) { out.Write("new", 3); });
  EXPECT_EQ(ReadText(Path("other.bmp")), "new");
  ASSERT_EQ(RestoreInterruptedSaves().size(), 1u);
  EXPECT_TRUE(ReadText(Path("foto.bmp")) == kOld);
}

// While one restore holds a record, a save of its target on another thread
// (as in another process: the lock is the file's, not the process's) waits
// until the old content is back, and only then writes: what it saves is
// never mixed with the half-written photo.
std::latch* restoreAtWork = nullptr;
std::latch* saveWaiting = nullptr;
std::atomic<bool> restoreReached = false;
std::atomic<bool> saveWaited = false;

TEST_F(SaveContract, ASaveWaitsForTheRestoreThatHoldsItsTarget) {
  WriteText(Path("foto.bmp"), kOld);
  SecondName(Path("foto.bmp"), Path("outra.bmp"));
  KillSaveMidWrite(Path("foto.bmp"), kNew);
  std::latch atWork(1), waiting(1);
  restoreAtWork = &atWork;
  saveWaiting = &waiting;
  SetSaveStepWatcher([](SaveStep step) {
    if (step == SaveStep::RestorePartWritten) {
      restoreReached = true;
      restoreAtWork->count_down();
      saveWaiting->wait();
    } else if (step == SaveStep::RestoreWaiting) {
      saveWaited = true;
      saveWaiting->count_down();
    }
  });
  std::vector<InterruptedSave> restored;
  restoreReached = false;
  saveWaited = false;
  std::thread restore([&] {
    restored = RestoreInterruptedSaves();
    // A restore that never reached its write lets the test go on, to fail.
    if (!restoreReached) atWork.count_down();
  });
  atWork.wait();
  std::string seen;
  const std::string message = MessageOf([&] {
    WriteFileSafely(Path("outra.bmp"), [&](FileWriter& out) {
      seen = ReadText(Path("foto.bmp"));
      out.Write("new", 3);
    });
  });
  // A save that never waited lets the restore go on, for the test to fail.
  if (!saveWaited) waiting.count_down();
  restore.join();
  SetSaveStepWatcher(nullptr);
  EXPECT_EQ(message, "(no error)");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].outcome, InterruptedSave::Outcome::Restored);
  EXPECT_TRUE(seen == kOld);
  EXPECT_EQ(ReadText(Path("foto.bmp")), "new");
  EXPECT_EQ(StateNames(), std::vector<std::string>{});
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
