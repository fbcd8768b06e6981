// tw2uupc's outbound pass: the gateway's queued .CMD, .DAT and .XQT files go
// unchanged to where UUPC_SYS.EXE says UUPC keeps a file of their UUCP name.
#pragma once

#include <string_view>

#include "common/run_frame.h"
#include "common/text.h"

// The UUCP name of the gateway file `found_name` of a job from
// `local_system_name`, e.g. 1A001234.CMD -> C.gwnodeA001234; false when the
// file is no job file (not .CMD, .DAT or .XQT in any case of letters).
bool UucpName(std::string_view found_name, std::string_view local_system_name,
              WorkText& uucp_name);

void UupcOutboundPass(RunValues& run);
