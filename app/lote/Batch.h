#pragma once

// A batch of files, coded or converted on as many workers as the request
// asks, with what it says in the order of the files: the per-file errors,
// the progress line, the summary, and the report of a batch that a signal
// ends.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/lote/LoteArguments.h"

namespace vendrola::lote {

class BatchWork;

class Batch {
 public:
  Batch(const Request& request, std::ostream& err, bool errIsTerminal);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Each returns the exit status.
  int CodeAll(const std::string& password);
  int ConvertAll();
  // Says a line of the program's, between the batch's own.
  void Say(std::string_view message);
  // Called on the signal's own thread while the batch may still be at work:
  // stops the saves (those under way lose their temporary files), then says
  // which files are done and which are not.
  void ReportInterruption(int signal);

 private:
  std::unique_ptr<BatchWork> work_;
};

}  // namespace vendrola::lote
