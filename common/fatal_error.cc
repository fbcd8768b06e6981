#include "common/fatal_error.h"

#include <string>

#include "common/status_line.h"
#include "platform/dos_error.h"
#include "platform/dos_system.h"

namespace {

int commits = 0;
int screen_failure = 0;  // the first, while a commit was under way

}  // namespace

void CheckIo(int code, std::string_view file_name) {
  if (code != 0) FatalIoError(code, file_name);
}

void FatalIoError(int code, std::string_view file_name) {
  // The report goes through the screen, which may be what failed; a failure
  // while reporting or while the end-of-program procedures run ends the run
  // with the first error's number.
  static int reporting = 0;
  if (reporting != 0) dos::Terminate(reporting);
  reporting = code;
  std::string report = Concat("I/O error ", std::to_string(code), " (",
                              dos::ErrorMeaning(code), ")");
  if (!file_name.empty()) report += Concat(": ", file_name);
  WriteStatusLine(report, LineKind::kFailure, CheckScreen);
  dos::Terminate(code);
}

void CheckScreen(int code) {
  if (code == 0) return;
  if (commits == 0) FatalIoError(code, "");
  if (screen_failure == 0) screen_failure = code;
}

void BeginCommit() {
  if (commits++ == 0) dos::HoldEndingSignals();
}

bool EndWaits() {
  return commits > 0 && (screen_failure != 0 || dos::EndingSignalWaits());
}

void EndCommit() {
  if (commits == 0 || --commits > 0) return;
  dos::ReleaseEndingSignals();
  if (screen_failure != 0) FatalIoError(screen_failure, "");
}
