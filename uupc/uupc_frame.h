// tw2uupc's part of the run frame: its helper UUPC_SYS.EXE is taken from
// the folder that holds tw2uupc itself, and without it no pass runs.
#pragma once

#include <string_view>
#include <type_traits>

#include "common/run_frame.h"
#include "common/text.h"

// The mode of a run without the helper: neither pass.
inline constexpr RunMode kNoPass{255};

// What tw2uupc keeps for the whole run beside the shared run values; like
// them it is part of the image written out while a child runs.
struct UupcValues {
  FullPath uupc_sys_path;  // full name of UUPC_SYS.EXE
  FullPath comspec;        // the command interpreter each lookup runs
};
static_assert(std::is_trivially_copyable_v<UupcValues>);

// The entry places the values once, before the run starts.
void PlaceUupcValues(UupcValues* values);
UupcValues& Uupc();

// Builds the helper's path from the program's own and takes COMSPEC, which
// no lookup changes; kNoPass, said in a line
// and in the run's status, when no file is there (PATH is not searched),
// else the mode the command line chose.
RunMode SettleUupcMode(std::string_view own_path, RunMode chosen);
// Whether both system names can go on UUPC_SYS.EXE's command line: a name
// with a space or a character of no UUCP name would reach it split, or
// break the line. Where one cannot, the run says so once, asks nothing and
// ends as one with a configuration error.
bool SystemNamesFit(const RunValues& run);
