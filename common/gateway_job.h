// The files of one outbound gateway job: a stem and the kinds of file the
// gateway queues under it. Both converters hand a job over whole, in the
// order of the kinds.
#pragma once

#include <string_view>

#include "common/text.h"

// Data and execute files first; the command file, which is what makes the
// transport send the job, last.
inline constexpr std::string_view kGatewayJobKinds[] = {".DAT", ".XQT",
                                                        ".CMD"};

// The gateway's stem of a job file's name (the part before the dot); false
// for a name of no job kind.
bool GatewayStem(std::string_view name, FileName& stem);
