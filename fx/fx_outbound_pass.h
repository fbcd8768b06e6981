// tw2fx's outbound pass: the gateway's queued .CMD, .DAT and .XQT files go to
// FXUUCICO's spool under its names; command files are rewritten to name the
// job's files as FXUUCICO will know them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/run_frame.h"
#include "common/text.h"

// The stem FXUUCICO knows a gateway file by, for the kind `extension`
// (".CMD", ".DAT" or ".XQT"), not yet upper-cased; false when the name is not
// of that kind.
bool TransportStem(std::string_view name, std::string_view extension,
                   FileName& stem);
// One command-file line with its fields 2 and 6 replaced by `new_name`,
// ending in CR LF.
std::string RebuildCommandLine(std::string_view line,
                               std::string_view new_name);

// Command files handed over together: one flush of the drive puts all their
// bytes on the disk before they take their names, where a flush of each file
// would wait for the disk once a file.
inline constexpr std::size_t kCommandBatchSize = 128;

void FxOutboundPass(RunValues& run);
