// tw2uupc: hands jobs between the Tarnwick gateway and the UUPC transport,
// asking UUPC_SYS.EXE where UUPC keeps each file.
#include "common/command_line.h"
#include "common/program_info.h"
#include "common/run_frame.h"
#include "common/text_helpers.h"
#include "platform/arena.h"
#include "platform/dos_error.h"
#include "uupc/swap_launcher.h"
#include "uupc/uupc_frame.h"
#include "uupc/uupc_inbound_pass.h"
#include "uupc/uupc_outbound_pass.h"

namespace {

constexpr ProgramInfo kInfo{
    "tw2uupc",
    "Usage: tw2uupc [-n | --dry-run [--json]] [TOSS | SCAN]\n"
    "Hands UUCP jobs between the Tarnwick gateway and the UUPC/extended\n"
    "transport, asking UUPC_SYS.EXE (beside tw2uupc) where UUPC keeps each\n"
    "file.\n"
    "\n"
    "  TOSS       inbound pass only: received jobs go to the gateway\n"
    "  SCAN       outbound pass only: the gateway's jobs go to UUPC\n"
    "             no word, or any other without a dash, runs both passes,\n"
    "             inbound first\n"
    "  -n, --dry-run\n"
    "             move nothing: name each job a run would move (\"Would\n"
    "             move SOURCE as TARGET (SIZE bytes, AGE old)\") and each\n"
    "             that would stay, and why; before or after the mode word;\n"
    "             the lines go to standard output too, unless it is the\n"
    "             terminal that shows the screen\n"
    "  --json     with -n: one JSON object a job on standard output instead\n"
    "  -h, --help show this text and end\n"
    "  --version  show the version and end\n"
    "             any other word beginning with \"-\" is refused (exit 2)\n"
    "\n"
    "The transcript (standard error, when no terminal shows the screen)\n"
    "ends with a summary: \"Done: N jobs in, N out; N wait (WHY)\".\n"
    "\n"
    "TW.CFG is read from the current directory, else from the directory\n"
    "the TW variable names, else from the program's own. Drive letters map\n"
    "onto host folders through TWDRIVE_C=/host/folder and the like; COMSPEC\n"
    "names the command interpreter (default: COMMAND.COM beside tw2uupc).\n"
    "See tw2uupc(1).\n"};

// The working state lives in the arena: the launcher writes the arena's
// used part out while UUPC_SYS.EXE runs and gives its memory back to the
// host.
constexpr std::size_t kArenaBytes = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswerOptionWord(kInfo, argc, argv, &status)) {
    return status;
  }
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
  uupc.pair_sources = UupcPairSources;
  uupc.inbound_pass = UupcInboundPass;
  uupc.program = "tw2uupc";
  uupc.received_jobs = [](const RunValues& values) {
    return FullPath(Concat(values.transport_inbound_dir, "*.*"));
  };
  uupc.outbound_pass = UupcOutboundPass;
  RunConverter(uupc, *run, argc, argv);
}
