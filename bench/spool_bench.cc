// Searches and job numbering in spool folders of thousands of files, the
// size at which a pass over a busy spool spends its time in the file layer.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

#include "common/job_numbering.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/temp_drive.h"

namespace {

TempDrive& Drive() {
  static TempDrive drive('C');
  return drive;
}

// kind 'F': F0000000.DAT upwards; kind 'J': the job pairs D_0001, X_0001...
std::string SpoolFileName(char kind, int index) {
  char name[16];
  if (kind == 'F') {
    std::snprintf(name, sizeof name, "F%07d.DAT", index);
  } else {
    std::snprintf(name, sizeof name, "%c_%04d", index % 2 ? 'X' : 'D',
                  index / 2 + 1);
  }
  return name;
}

// The DOS path, with its final "\", of a folder of `count` files of `kind`,
// made on first use and kept for every later run.
std::string SpoolFolder(char kind, int count) {
  static std::set<std::string> made;
  const std::string folder = kind + std::to_string(count);
  if (made.insert(folder).second) {
    for (int i = 0; i < count; ++i) {
      Drive().WriteFile(folder + "/" + SpoolFileName(kind, i), "");
    }
  }
  return "C:\\" + folder + "\\";
}

void BM_SearchEveryFile(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string pattern = SpoolFolder('F', count) + "*.*";
  for (auto _ : state) {
    dos::Search search;
    int found = 0;
    for (int rc = dos::FindFirst(pattern, 0, &search); rc == dos::kOk;
         rc = dos::FindNext(&search)) {
      ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SearchEveryFile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A search for one plain name: one that is there, a missing one of few
// letters and a missing one of many.
void BM_SearchOneName(benchmark::State& state, const char* name) {
  const std::string pattern =
      SpoolFolder('F', static_cast<int>(state.range(0))) + name;
  for (auto _ : state) {
    dos::Search search;
    benchmark::DoNotOptimize(dos::FindFirst(pattern, 0, &search));
  }
}
BENCHMARK_CAPTURE(BM_SearchOneName, present, "F0000500.DAT")
    ->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchOneName, missing, "F9999999.DAT")
    ->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchOneName, missing_wordy, "NOSUCH.TXT")
    ->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_NextJobNumber(benchmark::State& state) {
  const std::string dir = SpoolFolder('J', static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(NextJobNumber(dir));
  }
}
BENCHMARK(BM_NextJobNumber)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One command file handed over as the outbound pass does it: created new,
// written, closed and renamed into place, with or without the flushes that
// keep it whole across a crash (the file before its rename, the folder
// after). The difference is what that safety costs per job on the file
// system the temporary drive lies on.
void BM_CommandFileHandOver(benchmark::State& state) {
  const bool flushed = state.range(0) != 0;
  Drive().MakeDir("HANDOVER");
  const std::string content(110, 'c');
  for (auto _ : state) {
    dos::File file;
    std::size_t written = 0;
    dos::MakeNewFile("C:\\HANDOVER\\1A000001.$$$", 0, &file);
    dos::WriteFile(&file, content.data(), content.size(), &written);
    if (flushed) dos::CommitFile(&file);
    dos::CloseFile(&file);
    dos::RenameFile("C:\\HANDOVER\\1A000001.$$$",
                    "C:\\HANDOVER\\1A000001.CMD");
    if (flushed) dos::CommitDirectory("C:\\HANDOVER\\");
    dos::EraseFile("C:\\HANDOVER\\1A000001.CMD");
  }
}
BENCHMARK(BM_CommandFileHandOver)
    ->ArgName("flushed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
