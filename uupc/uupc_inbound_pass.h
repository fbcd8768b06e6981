// tw2uupc's inbound pass: each job UUPC has received (an execute file and
// the data file it names, kept where UUPC_SYS.EXE says) goes to the gateway
// as a D_/X_ pair under a new job number.
#pragma once

#include <string_view>

#include "common/run_frame.h"

// True when `name` is not empty and made only of what UUCP names are made
// of: letters, digits, ".", "_", "-", and spaces between words.
bool IsUucpName(std::string_view name);

void UupcInboundPass(RunValues& run);
