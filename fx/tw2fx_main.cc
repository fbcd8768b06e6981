// tw2fx: hands jobs between the Tarnwick gateway and the FXUUCICO transport.
#include "common/run_frame.h"
#include "fx/fx_inbound_pass.h"
#include "fx/fx_outbound_pass.h"
#include "platform/arena.h"
#include "platform/dos_error.h"

namespace {

// The working state lives in the arena, as tw2uupc's does; the line
// reader's block makes it too big for a comfortable stack anyway.
constexpr std::size_t kArenaBytes = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  RunValues* run = nullptr;
  if (dos::ArenaReserve(kArenaBytes) == 0) run = dos::ArenaNew<RunValues>();
  if (run == nullptr) return dos::kNotEnoughMemory;
  Converter fx;
  fx.title = "Tarnwick to FXUUCICO Converter";
  fx.inbound_pass = FxInboundPass;
  fx.outbound_pass = FxOutboundPass;
  RunConverter(fx, *run, argc, argv);
}
