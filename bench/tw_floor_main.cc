// tw_floor: the floor of one pass on a benchmark tree (floor_passes.h),
// run by tw_scale beside the converter it measures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/floor_passes.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tw_floor fx-toss ROOT [record]\n"
               "       tw_floor fx-scan ROOT [batch|files|each]\n"
               "       tw_floor uupc-toss|uupc-scan ROOT BIN_DIR\n"
               "       tw_floor spawn-pairs LOOKUPS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view pass = argv[1];
  FloorRun run;
  run.root = argv[2];
  bool done = false;
  if (pass == "spawn-pairs") {
    // The second word is a count here, not a folder; atol turns text that is no number into 0.
    // Words after it are passed over, as this branch sets no upper limit on argc.
    done = SpawnPairs(std::atol(argv[2]));
  } else if (pass == "fx-toss" && argc <= 4) {
    const std::string_view flush = argc == 4 ? argv[3] : "";
    if (flush == "record") run.flush = Flush::kPairRecord;
    // A word was given but changed nothing, so it is unknown: "fx-toss ROOT batch" leaves kNone
    // and gets the usage. Without a word kNone stands and the pass runs.
    if (!flush.empty() && run.flush == Flush::kNone) return Usage();
    done = FloorFxToss(run);
  } else if (pass == "fx-scan" && argc <= 4) {
    const std::string_view flush = argc == 4 ? argv[3] : "";
    if (flush == "batch") run.flush = Flush::kBatch;
    if (flush == "files") run.flush = Flush::kBatchFiles;
    if (flush == "each") run.flush = Flush::kEachFile;
    if (!flush.empty() && run.flush == Flush::kNone) return Usage();
    done = FloorFxScan(run);
  } else if ((pass == "uupc-toss" || pass == "uupc-scan") && argc == 4) {
    run.bin_dir = argv[3];
    done = pass == "uupc-toss" ? FloorUupcToss(run) : FloorUupcScan(run);
  } else {
    return Usage();
  }
  if (!done) std::fprintf(stderr, "tw_floor: %s failed\n", argv[1]);
  // 0 for a finished pass, 1 for a failed one; Usage's 2 tells the caller that no pass was
  // started.
  return done ? 0 : 1;
}
