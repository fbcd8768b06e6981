// tw2uupc's inbound pass: each job UUPC has received (an execute file and
// the data file it names, kept where UUPC_SYS.EXE says) goes to the gateway
// as a D_/X_ pair under a new job number.
#pragma once


#include "common/run_frame.h"

void UupcInboundPass(RunValues& run);
