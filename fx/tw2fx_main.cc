// tw2fx: hands jobs between the Tarnwick gateway and the FXUUCICO transport.
#include "common/command_line.h"
#include "common/program_info.h"
#include "common/run_frame.h"
#include "common/text_helpers.h"
#include "fx/fx_inbound_pass.h"
#include "fx/fx_outbound_pass.h"
#include "platform/arena.h"
#include "platform/dos_error.h"

namespace {

constexpr ProgramInfo kInfo{
    "tw2fx",
    "Usage: tw2fx [-n | --dry-run [--json]] [TOSS | SCAN]\n"
    "Hands UUCP jobs between the Tarnwick gateway and the FXUUCICO "
    "transport.\n"
    "\n"
    "  TOSS       inbound pass only: received jobs go to the gateway\n"
    "  SCAN       outbound pass only: the gateway's jobs go to FXUUCICO\n"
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
    "onto host folders through TWDRIVE_C=/host/folder and the like.\n"
    "See tw2fx(1).\n"};

// The working state lives in the arena, as tw2uupc's does; the line
// reader's block makes it too big for a comfortable stack anyway.
constexpr std::size_t kArenaBytes = 64 * 1024;

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswerOptionWord(kInfo, argc, argv, &status)) {
    return status;
  }
  RunValues* run = nullptr;
  if (dos::ArenaReserve(kArenaBytes) == 0) run = dos::ArenaNew<RunValues>();
  if (run == nullptr) return dos::kNotEnoughMemory;
  Converter fx;
  fx.title = "Tarnwick to FXUUCICO Converter";
  fx.pair_sources = FxPairSources;
  fx.inbound_pass = FxInboundPass;
  fx.program = "tw2fx";
  fx.received_jobs = [](const RunValues& values) {
    return FullPath(Concat(values.transport_system_dir, "*.X"));
  };
  fx.outbound_pass = FxOutboundPass;
  RunConverter(fx, *run, argc, argv);
}
