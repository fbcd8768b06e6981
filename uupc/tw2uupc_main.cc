// tw2uupc: hands jobs between the Tarnwick gateway and the UUPC transport,
// asking UUPC_SYS.EXE where UUPC keeps each file.
#include "common/run_frame.h"
#include "platform/arena.h"
#include "platform/dos_error.h"
#include "uupc/swap_launcher.h"
#include "uupc/uupc_frame.h"
#include "uupc/uupc_inbound_pass.h"
#include "uupc/uupc_outbound_pass.h"

namespace {

// The working state lives in the arena: the launcher writes the arena's
// used part out while UUPC_SYS.EXE runs and gives its memory back to the
// host.
constexpr std::size_t kArenaBytes = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  RunValues* run = nullptr;
  UupcValues* uupc_values = nullptr;
  if (dos::ArenaReserve(kArenaBytes) == 0) {
    run = dos::ArenaNew<RunValues>();
    uupc_values = dos::ArenaNew<UupcValues>();
  }
  if (run == nullptr || uupc_values == nullptr) return dos::kNotEnoughMemory;
  PlaceUupcValues(uupc_values);
  Converter uupc;
  uupc.title = "Tarnwick to UUPC Converter";
  uupc.start_up = SwapStartUp;
  uupc.settle_mode = SettleUupcMode;
  uupc.inbound_pass = UupcInboundPass;
  uupc.outbound_pass = UupcOutboundPass;
  RunConverter(uupc, *run, argc, argv);
}
