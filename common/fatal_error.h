// The rule for unchecked failures: one line on the console naming the error
// and the file, then the program ends with the error's number after its
// end-of-program procedures have run.
#pragma once

#include <string_view>

// Does nothing for 0; otherwise reports and ends the program.
void CheckIo(int code, std::string_view file_name);
[[noreturn]] void FatalIoError(int code, std::string_view file_name);
