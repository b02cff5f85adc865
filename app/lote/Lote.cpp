// The companion's run: its arguments, its password and its batch, in that
// order, and what ends a run before its batch.

#include "app/lote/Lote.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "app/lote/Batch.h"
#include "app/lote/ExitStatus.h"
#include "app/lote/LoteArguments.h"
#include "app/lote/LotePassword.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/Wildcards.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "core/SafeSave.h"

namespace vendrola::lote {
namespace {

void Say(std::ostream& err, std::string_view message) {
  err << txt::kProgramName << ": " << message << '\n';
}

// Reports a signal through the batch while it works; the program ends
// plainly on a signal before and after.
class InterruptionReport {
 public:
  InterruptionReport(Console& console, Batch& batch) : console_(console) {
    console_.CatchInterruptions([&batch](int signal) { batch.ReportInterruption(signal); });
  }
  ~InterruptionReport() { console_.CatchInterruptions({}); }
  InterruptionReport(const InterruptionReport&) = delete;
  InterruptionReport& operator=(const InterruptionReport&) = delete;

 private:
  Console& console_;
};

int RunRequest(const Request& request, std::istream& in, std::ostream& err, Console& console) {
  Batch batch(request, err, console.ErrorIsTerminal());
  if (request.command == Command::Convert) {
    const InterruptionReport report(console, batch);
    return batch.ConvertAll();
  }

  std::string password;
  try {
    password = ReadPassword(request, in, console);
    if (password.empty()) throw Error(Text(txt::kEnterPassword));
    // A password the window would refuse is refused once, not per file.
    if (const auto warning = WeakPasswordWarning(PasswordValue(password))) Say(err, *warning);
  } catch (const Error& e) {
    Say(err, e.what());
    return kExitNothingDone;
  } catch (const std::bad_alloc&) {
    Say(err, SystemErrorMessage(ENOMEM));
    return kExitNothingDone;
  }

  if (request.outputFolder) {
    if (const int error = MakeFolders(*request.outputFolder)) {
      Say(err, FormatMessage(txt::kOutputFolderUnusable,
                             {ShownName(*request.outputFolder), SystemErrorText(error)}));
      return kExitNothingDone;
    }
  }
  const InterruptionReport report(console, batch);
  return batch.CodeAll(password);
}

}  // namespace

int RunLote(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Console& console) {
  // Without a screen the decoded depth is the true-colour one, as the
  // windows have it on any screen of today.
  FixJpegDecodedDepth(24);

  Request request;
  try {
    request = ParseArguments(args);
  } catch (const UsageError& e) {
    Say(err, e.message);
    if (e.showHelpHint) Say(err, txt::kSeeHelp);
    return kExitNothingDone;
  }
  if (request.help) {
    out << HelpText();
    return kExitOk;
  }
  if (request.version) {
    out << FormatMessage(txt::kVersion, {VENDROLA_VERSION});
    return kExitOk;
  }
  // Every pattern is expanded, and must match, before anything is done.
  try {
    request.files = ExpandWildcards(request.files);
  } catch (const Error& e) {
    Say(err, e.what());
    return kExitNothingDone;
  }
  // Saves in place that a killed run left are finished first: the old
  // photo goes back where it was.
  for (const InterruptedSave& save : RestoreInterruptedSaves()) Say(err, InterruptedSaveText(save));
  // Each file's own failures are reported with the file; memory that runs
  // out anywhere else ends the run with the program's message for it.
  try {
    return RunRequest(request, in, err, console);
  } catch (const std::bad_alloc&) {
    Say(err, SystemErrorMessage(ENOMEM));
    return kExitSomeFailed;
  }
}

}  // namespace vendrola::lote
