#include "common/fatal_error.h"

#include <string>

#include "common/status_screen.h"
#include "platform/dos_error.h"
#include "platform/dos_system.h"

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
  StatusLine(report);
  dos::Terminate(code);
}
