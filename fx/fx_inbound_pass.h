// tw2fx's inbound pass: each job FXUUCICO has received (an execute file .X
// and the data file it names) goes to the gateway as an X_/D_ pair under a
// new job number.
#pragma once

#include "common/run_frame.h"

void FxInboundPass(RunValues& run);
