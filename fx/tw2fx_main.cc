// tw2fx: hands jobs between the Tarnwick gateway and the FXUUCICO transport.
#include "common/run_frame.h"
#include "fx/fx_inbound_pass.h"
#include "fx/fx_outbound_pass.h"

namespace {

// Static: the line reader's block is too big for a comfortable stack.
RunValues run;

}  // namespace

int main(int argc, char** argv) {
  Converter fx;
  fx.title = "Tarnwick to FXUUCICO Converter";
  fx.inbound_pass = FxInboundPass;
  fx.outbound_pass = FxOutboundPass;
  RunConverter(fx, run, argc, argv);
}
