// tw_scale: the converters' passes on spools of thousands of jobs, each run
// as a whole process beside tw_floor doing the same moves with bare host
// calls on an identical copy of the tree, in the same run. Prints times,
// ratios, peak resident sets and the growth from N to 4N, and checks that
// the program and the floor left the same tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/dirty_writer.h"
#include "bench/floor_passes.h"
#include "bench/run_timer.h"
#include "bench/scale_trees.h"
#include "common/pair_move.h"
#include "platform/dos_files.h"
#include "platform/dos_locks.h"
#include "fx/fx_outbound_pass.h"

namespace {

constexpr int kDefaultJobs[] = {1000, 4000, 16000, 64000};
constexpr int kQuickJobs[] = {100, 400};
constexpr int kMostJobs = 64000;
// tw2uupc starts two processes a lookup; larger spools only wait for them.
constexpr int kMostLookupJobs = 4000;
// The durable-flush figure is linear in the jobs; more than this adds only
// waiting.
constexpr int kMostFlushJobs = 4000;
// The heavy writer ends by itself after this long, should the benchmark
// be stopped in a way that leaves it running.
constexpr double kLongestWriter = 4 * 3600;
// The longest wait for the writer's first pass over its file, in seconds.
constexpr int kWriterRampUp = 120;
// A flush that takes more than this share of a run is worth a design of
// its own.
constexpr double kSmallShare = 0.10;
// Runs of a program with nothing to do, and timings of the lock alone.
constexpr int kEmptyRuns = 21;
constexpr int kLockTimings = 1001;

struct Options {
  std::vector<int> jobs;
  std::vector<const ScalePassInfo*> passes;
  int repeat = 5;
  double limit = 300;
  std::string dir;
  std::string bin_dir;
  std::string lay_out;  // only lay out the trees, in this folder
  long writer_mb = 0;   // a heavy writer beside every run, this many MB
};

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Sample {
  std::vector<double> seconds;
  long peak_rss_kb = 0;
  bool over_limit = false;

  void Add(const TimedResult& r) {
    seconds.push_back(r.seconds);
    peak_rss_kb = std::max(peak_rss_kb, r.peak_rss_kb);
    over_limit = over_limit || r.end == RunEnd::kOverLimit;
  }
  double Median() const { return MedianOf(seconds); }
};

// The median of the ratios of runs made side by side, which holds while
// the machine's speed drifts between the pairs.
double PairedRatio(const Sample& a, const Sample& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i) {
    if (b.seconds[i] > 0) ratios.push_back(a.seconds[i] / b.seconds[i]);
  }
  return MedianOf(ratios);
}

// What one benchmark run keeps: where it works, what it has measured, and
// whether every check held.
struct Bench {
  Options options;
  std::string own_dir;
  std::string work;
  std::map<std::pair<ScalePass, int>, double> program_times;
  std::map<std::pair<ScalePass, int>, double> floor_times;
  bool all_good = true;
};

std::string Dir(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

std::string OwnDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  return Dir(std::string(path, static_cast<std::size_t>(n)));
}

std::string FileSystemName(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return "unknown file system";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    case 0x6969: return "nfs";
    case 0x65735546: return "fuse";
    default: break;
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "file system 0x%lx",
                static_cast<unsigned long>(fs.f_type));
  return hex;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, s < 10 ? "%.3f s" : "%.1f s", s);
  return text;
}

std::string Megabytes(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(kb) / 1024);
  return text;
}

std::string Times(double factor) {
  char text[32];
  std::snprintf(text, sizeof text, factor < 100 ? "%.1fx" : "%.0fx", factor);
  return text;
}

std::vector<std::string> Environment(const std::string& root) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "TWDRIVE_C=" + root, "TW=C:\\GATE",
      std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  // A build without leases takes the trees' new files for ones still being
  // written unless the settle time is set down, as its test suite does.
  if (const char* settle = std::getenv("TWSETTLE_SECONDS")) {
    env.push_back(std::string("TWSETTLE_SECONDS=") + settle);
  }
  return env;
}

// Makes the copies' writes reach the disk before a timed run, so that the
// run does not pay for them.
void SyncWork(const std::string& work) {
  const int fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

TimedLaunch ProgramLaunch(const Bench& bench, const ScalePassInfo& pass,
                          const std::string& root) {
  TimedLaunch launch;
  launch.program = bench.options.bin_dir + "/" + std::string(pass.program);
  launch.args = {std::string(pass.mode)};
  launch.cwd = root + "/GATE";
  launch.env = Environment(root);
  launch.log = bench.work + "/program.log";
  return launch;
}

TimedLaunch FloorLaunch(const Bench& bench, const ScalePassInfo& pass,
                        const std::string& root, std::string_view flush = {}) {
  TimedLaunch launch;
  launch.program = bench.own_dir + "/tw_floor";
  const bool fx_scan = pass.pass == ScalePass::kFxScanDigits ||
                       pass.pass == ScalePass::kFxScanLetters;
  launch.args = {fx_scan ? std::string("fx-scan") : std::string(pass.option),
                 root};
  if (pass.pass == ScalePass::kUupcToss || pass.pass == ScalePass::kUupcScan) {
    launch.args.push_back(bench.options.bin_dir);
  }
  if (!flush.empty()) launch.args.emplace_back(flush);
  launch.cwd = root + "/GATE";
  launch.env = Environment(root);
  launch.log = bench.work + "/floor.log";
  return launch;
}

bool EndedWell(const TimedResult& r) {
  return r.end == RunEnd::kExited && r.exit_code == 0;
}

std::string HowItEnded(const TimedResult& r) {
  switch (r.end) {
    case RunEnd::kExited: return "ended with " + std::to_string(r.exit_code);
    case RunEnd::kSignalled: return "was killed by a signal";
    case RunEnd::kOverLimit: return "ran past the limit";
    case RunEnd::kInterrupted: return "was interrupted";
    case RunEnd::kNotStarted: return "could not be started";
  }
  return "ended";
}

void Problem(Bench& bench, const ScalePassInfo& pass, int jobs,
             const std::string& what) {
  std::printf("  ! %s at %d jobs: %s\n", std::string(pass.label).c_str(), jobs,
              what.c_str());
  bench.all_good = false;
}

// Whether the converter has this pass at all: a tree of one job is left
// as it was when it has not.
bool HasPass(Bench& bench, const ScalePassInfo& pass) {
  const std::string root = bench.work + "/probe";
  RemoveTree(root);
  if (!LayOutTree(pass.pass, 1, root)) return false;
  const TimedResult r = RunTimed(ProgramLaunch(bench, pass, root), 60);
  const bool moved = EndedWell(r) &&
                     CountFiles(root + "/" + std::string(pass.source_dir)) == 0;
  RemoveTree(root);
  return moved;
}

struct Row {
  Sample program;
  Sample floor;
  Sample flushing;  // the floor that flushes as the program does
  Sample spawns;  // tw2uupc's rows: the bare process starts
  bool same_trees = true;
  bool complete = true;  // every run ended well and moved every job
};

void PrintHeader() {
  std::printf("%-19s %6s %9s %9s %7s %9s %7s %7s %7s %9s %9s %4s  %s\n",
              "pass", "jobs", "time", "floor", "ratio", "flushing", "ratio",
              "growth", "floor", "peak RSS", "floor RSS", "runs", "trees");
  std::printf("%-19s %6s %9s %9s %7s %9s %7s %7s %7s %9s %9s %4s\n", "", "",
              "", "", "", "floor", "", "N/4->N", "growth", "", "", "");
}

// The floor's flush that matches what the program makes sure of; empty
// where the floor flushes nothing.
std::string_view SameFlush(const ScalePassInfo& pass) {
  switch (pass.pass) {
    case ScalePass::kFxToss: return "record";
    case ScalePass::kFxScanDigits:
    case ScalePass::kFxScanLetters: return "files";
    case ScalePass::kUupcToss:
    case ScalePass::kUupcScan: return {};
  }
  return {};
}

std::string Growth(const std::map<std::pair<ScalePass, int>, double>& times,
                   ScalePass pass, int jobs, double now) {
  const auto before = times.find({pass, jobs / 4});
  if (jobs % 4 != 0 || before == times.end() || before->second <= 0) return "-";
  return Times(now / before->second);
}

void PrintRow(Bench& bench, const ScalePassInfo& pass, int jobs,
              const Row& row) {
  const double time = row.program.Median();
  const double floor = row.floor.Median();
  const std::string over = row.program.over_limit ? "> " : "";
  const bool flushing = !row.flushing.seconds.empty();
  std::printf("%-19s %6d %9s %9s %7s %9s %7s %7s %7s %9s %9s %4zu  %s\n",
              std::string(pass.label).c_str(), jobs,
              (over + Seconds(time)).c_str(), Seconds(floor).c_str(),
              (over + Times(PairedRatio(row.program, row.floor))).c_str(),
              flushing ? Seconds(row.flushing.Median()).c_str() : "-",
              flushing
                  ? (over + Times(PairedRatio(row.program, row.flushing))).c_str()
                  : "-",
              row.program.over_limit
                  ? "-"
                  : Growth(bench.program_times, pass.pass, jobs, time).c_str(),
              Growth(bench.floor_times, pass.pass, jobs, floor).c_str(),
              Megabytes(row.program.peak_rss_kb).c_str(),
              Megabytes(row.floor.peak_rss_kb).c_str(),
              row.program.seconds.size(),
              row.program.over_limit ? "-"
              : row.same_trees       ? "same"
                                     : "DIFFER");
  if (!row.program.over_limit) bench.program_times[{pass.pass, jobs}] = time;
  bench.floor_times[{pass.pass, jobs}] = floor;
  if (!row.spawns.seconds.empty()) {
    const long lookups = pass.pass == ScalePass::kUupcScan ? 3L * jobs : jobs;
    std::printf("%-19s %6s   two bare process starts per lookup (%ld "
                "lookups): %s of the floor's %s\n",
                "", "", lookups, Seconds(row.spawns.Median()).c_str(),
                Seconds(floor).c_str());
  }
  std::fflush(stdout);
}

// One repetition: a fresh copy of the template for each side, the program
// and the floor in turn (the order alternating between repetitions), and
// the checks. False when no further repetition should follow.
bool Repeat(Bench& bench, const ScalePassInfo& pass, int jobs, int round,
            const std::string& tmpl, Row& row) {
  const std::string mine = bench.work + "/program";
  const std::string theirs = bench.work + "/floor";
  const std::string flushed = bench.work + "/flushing";
  const std::string_view flush = SameFlush(pass);
  if (!CopyTree(tmpl, mine) || !CopyTree(tmpl, theirs) ||
      (!flush.empty() && !CopyTree(tmpl, flushed))) {
    Problem(bench, pass, jobs, "cannot copy the tree");
    return false;
  }
  SyncWork(bench.work);
  const double limit = bench.options.limit;
  // The runs take turns at going first.
  std::vector<TimedLaunch> launches = {ProgramLaunch(bench, pass, mine),
                                       FloorLaunch(bench, pass, theirs)};
  if (!flush.empty()) {
    launches.push_back(FloorLaunch(bench, pass, flushed, flush));
  }
  std::vector<TimedResult> results(launches.size());
  for (std::size_t turn = 0; turn < launches.size(); ++turn) {
    const std::size_t k =
        (static_cast<std::size_t>(round) + turn) % launches.size();
    results[k] = RunTimed(launches[k], limit);
  }
  const TimedResult& program = results[0];
  const TimedResult& floor = results[1];
  row.program.Add(program);
  row.floor.Add(floor);
  if (!flush.empty()) {
    row.flushing.Add(results[2]);
    if (!EndedWell(results[2])) {
      Problem(bench, pass, jobs,
              "the flushing floor " + HowItEnded(results[2]));
      row.complete = false;
    }
  }
  bool go_on = !StopRequested() && !row.program.over_limit;
  // A run cut short at the limit leaves a tree half done: nothing to check.
  const bool checked = program.end != RunEnd::kOverLimit;
  if (checked && (!EndedWell(program) || !EndedWell(floor))) {
    Problem(bench, pass, jobs,
            std::string(EndedWell(program) ? "the floor " : "the program ") +
                HowItEnded(EndedWell(program) ? floor : program));
    row.complete = false;
    go_on = false;
  } else if (checked) {
    const long left =
        CountFiles(mine + "/" + std::string(pass.source_dir));
    if (left != 0) {
      Problem(bench, pass, jobs,
              "the program left " + std::to_string(left) + " files in " +
                  std::string(pass.source_dir));
      row.complete = false;
    }
    const std::vector<std::string> differences =
        TreeDifferences(mine, theirs);
    if (!differences.empty()) {
      row.same_trees = false;
      Problem(bench, pass, jobs, "the program's tree (first) and the "
                                 "floor's (second) differ:");
      for (const std::string& d : differences) {
        std::printf("      %s\n", d.c_str());
      }
    }
  }
  RemoveTree(mine);
  RemoveTree(theirs);
  RemoveTree(flushed);
  return go_on;
}

// tw2uupc's figures stand beside the two process starts per lookup its
// design needs; these are timed on their own as well.
void TimeSpawns(const Bench& bench, const ScalePassInfo& pass, int jobs,
                Row& row) {
  const long lookups = pass.pass == ScalePass::kUupcScan ? 3L * jobs : jobs;
  double spent = 0;
  for (int round = 0; round < bench.options.repeat && !StopRequested();
       ++round) {
    TimedLaunch launch;
    launch.program = bench.own_dir + "/tw_floor";
    launch.args = {"spawn-pairs", std::to_string(lookups)};
    launch.cwd = bench.work;
    launch.env = Environment(bench.work);
    launch.log = bench.work + "/floor.log";
    const TimedResult r = RunTimed(launch, bench.options.limit);
    if (!EndedWell(r)) return;
    row.spawns.Add(r);
    spent += r.seconds;
    if (spent > bench.options.limit) return;
  }
}

// One pass at one size; false when larger sizes would only run past the
// limit.
bool MeasureRow(Bench& bench, const ScalePassInfo& pass, int jobs) {
  const std::string tmpl = bench.work + "/template";
  RemoveTree(tmpl);
  if (!LayOutTree(pass.pass, jobs, tmpl)) {
    Problem(bench, pass, jobs, "cannot lay out the tree");
    return false;
  }
  Row row;
  double spent = 0;
  for (int round = 0; round < bench.options.repeat; ++round) {
    const bool go_on = Repeat(bench, pass, jobs, round, tmpl, row);
    spent += row.program.seconds.back() + row.floor.seconds.back() +
             (row.flushing.seconds.empty() ? 0 : row.flushing.seconds.back());
    if (!go_on || spent > bench.options.limit) break;
  }
  RemoveTree(tmpl);
  if (StopRequested()) return false;
  if (pass.program == "tw2uupc" && row.complete &&
      !row.program.over_limit) {
    TimeSpawns(bench, pass, jobs, row);
  }
  PrintRow(bench, pass, jobs, row);
  if (row.program.over_limit) {
    std::printf("%-19s %6s   stopped at the limit of %s; larger spools "
                "are not tried\n",
                "", "", Seconds(bench.options.limit).c_str());
  }
  return !row.program.over_limit && row.complete;
}

// The spool size the flush figures are taken at: they are linear in the
// jobs.
int FlushJobs(const Bench& bench) {
  int jobs = 0;
  for (int n : bench.options.jobs) {
    if (n <= kMostFlushJobs) jobs = std::max(jobs, n);
  }
  return jobs == 0 ? bench.options.jobs.front() : jobs;
}

// Times the floor of `pass` at `jobs` once for each of `kinds` of flush
// ("" none) per round, on copies of one tree, into `samples`. False when a
// run failed or a tree could not be made.
bool TimeFlushingFloors(Bench& bench, const ScalePassInfo& pass, int jobs,
                        const std::vector<const char*>& kinds,
                        std::vector<Sample>* samples) {
  const std::string tmpl = bench.work + "/template";
  RemoveTree(tmpl);
  if (!LayOutTree(pass.pass, jobs, tmpl)) {
    Problem(bench, pass, jobs, "cannot lay out the tree");
    return false;
  }
  const std::size_t n = kinds.size();
  samples->assign(n, Sample());
  double spent = 0;
  for (int round = 0; round < bench.options.repeat && !StopRequested();
       ++round) {
    std::vector<std::string> roots(n);
    for (std::size_t k = 0; k < n; ++k) {
      roots[k] = bench.work + "/flush" + std::to_string(k);
      if (!CopyTree(tmpl, roots[k])) {
        Problem(bench, pass, jobs, "cannot copy the tree");
        return false;
      }
    }
    SyncWork(bench.work);
    // Each round starts with another kind, as a disk may run faster or
    // slower just after a flush.
    for (std::size_t turn = 0; turn < n; ++turn) {
      const std::size_t k = (static_cast<std::size_t>(round) + turn) % n;
      const TimedResult r = RunTimed(
          FloorLaunch(bench, pass, roots[k], kinds[k]), bench.options.limit);
      if (!EndedWell(r)) {
        Problem(bench, pass, jobs, "the flushing floor " + HowItEnded(r));
        return false;
      }
      (*samples)[k].Add(r);
      spent += r.seconds;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if (!TreeDifferences(roots[0], roots[k]).empty()) {
        Problem(bench, pass, jobs, "a flushing floor left another tree");
      }
    }
    for (const std::string& root : roots) RemoveTree(root);
    if (spent > bench.options.limit) break;
  }
  RemoveTree(tmpl);
  return !(*samples)[0].seconds.empty();
}

// The median time a kind of flush adds to the plain floor, per job.
double AddedPerJob(const std::vector<Sample>& samples, std::size_t k,
                   int jobs) {
  std::vector<double> added;
  for (std::size_t i = 0; i < samples[k].seconds.size(); ++i) {
    added.push_back(samples[k].seconds[i] - samples[0].seconds[i]);
  }
  return MedianOf(added) / jobs;
}

// What a flush takes of the program's time at `jobs`, said as a share.
void PrintShare(const Bench& bench, ScalePass pass, int jobs, const char* what,
                double per_job, const char* program) {
  const auto now = bench.program_times.find({pass, jobs});
  if (now == bench.program_times.end() || now->second <= 0) return;
  const double share = per_job * jobs / now->second;
  std::printf(
      "  %s %.0f%% of %s's %s: %s\n", what, share * 100, program,
      Seconds(now->second).c_str(),
      share > kSmallShare ? "more than a small share" : "a small share");
}

void PrintBesideFlushingFloor(const Bench& bench, ScalePass pass, int jobs,
                              const Sample& flushing, const char* program,
                              const char* which) {
  const auto now = bench.program_times.find({pass, jobs});
  if (now == bench.program_times.end() || now->second <= 0) return;
  std::printf("  %s beside the %s: %.1fx\n", program, which,
              now->second / flushing.Median());
}

// The share of tw2fx SCAN's time that the durable hand-over of its command
// files takes (a flush before a batch's renames, an fsync of the folder
// after them), from the floor of tw2fx SCAN with and without it: the flush
// of the whole file system, and the flush of the batch's own files as
// tw2fx makes it. Where the journal keeps the order, tw2fx only awaits the
// write-back of its files; an fdatasync of each is timed beside it then.
void MeasureFlush(Bench& bench) {
  const int jobs = FlushJobs(bench);
  const bool awaited = JournalKeepsOrder(bench.work);
  std::vector<const char*> kinds = {"", "batch", "files"};
  if (awaited) kinds.push_back("each");
  std::vector<Sample> samples;
  if (!TimeFlushingFloors(bench, *FindScalePass("fx-scan"), jobs, kinds,
                          &samples)) {
    return;
  }
  const double whole = AddedPerJob(samples, 1, jobs);
  const double own = AddedPerJob(samples, 2, jobs);
  std::printf(
      "\ndurable flush, on the floor of tw2fx SCAN at %d jobs (runs: %zu):\n"
      "  no flush %s; for each batch of up to %zu command files, before "
      "their renames, and an fsync\n  of their folder after them:\n"
      "  a syncfs of the whole file system %s (%+.3f ms a job)\n"
      "  the write-back of the batch's own files started together, then %s "
      "%s (%+.3f ms a job)\n",
      jobs, samples[0].seconds.size(), Seconds(samples[0].Median()).c_str(),
      kCommandBatchSize, Seconds(samples[1].Median()).c_str(), whole * 1000,
      awaited ? "awaited (the journal keeps the order: the folders\n  "
                "flushed once, at the end)"
              : "an fdatasync of each",
      Seconds(samples[2].Median()).c_str(), own * 1000);
  if (awaited) {
    std::printf("  the same with an fdatasync of each file %s (%+.3f ms a job)\n",
                Seconds(samples[3].Median()).c_str(),
                AddedPerJob(samples, 3, jobs) * 1000);
  }
  PrintShare(bench, ScalePass::kFxScanDigits, jobs, "the batches' flushes take",
             own, "tw2fx SCAN");
  const bool own_faster = samples[2].Median() <= samples[1].Median();
  PrintBesideFlushingFloor(bench, ScalePass::kFxScanDigits, jobs,
                           samples[own_faster ? 2 : 1], "tw2fx SCAN",
                           own_faster ? "faster flushing floor (own files)"
                                      : "faster flushing floor (syncfs)");
}

// The same for tw2fx TOSS, whose record of each batch of pairs is flushed
// with its folder before the batch's moves, and the folder again after them
// (where the journal keeps the order, the record's write-back awaited and
// the folder flushed once, at the end).
void MeasurePairRecordFlush(Bench& bench) {
  const int jobs = FlushJobs(bench);
  std::vector<Sample> samples;
  if (!TimeFlushingFloors(bench, *FindScalePass("fx-toss"), jobs,
                          {"", "record"}, &samples)) {
    return;
  }
  const double per_job = AddedPerJob(samples, 1, jobs);
  std::printf(
      "\npair records, on the floor of tw2fx TOSS at %d jobs (runs: %zu):\n"
      "  no record %s; a record of each batch of up to %zu pairs, flushed "
      "with its folder\n  before the moves, the folder flushed again after "
      "them %s "
      "(%+.2f ms a job)\n",
      jobs, samples[0].seconds.size(), Seconds(samples[0].Median()).c_str(),
      kPairBatchSize, Seconds(samples[1].Median()).c_str(), per_job * 1000);
  PrintShare(bench, ScalePass::kFxToss, jobs, "the records' fsyncs take",
             per_job, "tw2fx TOSS");
  PrintBesideFlushingFloor(bench, ScalePass::kFxToss, jobs, samples[1],
                           "tw2fx TOSS", "floor that flushes as it does");
}

// What the spool lock costs a run with nothing to do: the whole run of
// tw2fx on an empty spool, and the lock alone as the run takes it (the
// spool folder, already resolved, opened, locked and let go), the first
// time in a process and after.
void MeasureSpoolLock(Bench& bench) {
  const ScalePassInfo& pass = *FindScalePass("fx-toss");
  const std::string root = bench.work + "/empty";
  if (!LayOutTree(pass.pass, 0, root)) {
    Problem(bench, pass, 0, "cannot lay out the tree");
    return;
  }
  TimedLaunch launch = ProgramLaunch(bench, pass, root);
  launch.args.clear();
  Sample run;
  for (int i = 0; i < kEmptyRuns && !StopRequested(); ++i) {
    const TimedResult r = RunTimed(launch, bench.options.limit);
    if (!EndedWell(r)) {
      Problem(bench, pass, 0, "the run on an empty spool " + HowItEnded(r));
      RemoveTree(root);
      return;
    }
    run.Add(r);
  }
  setenv("TWDRIVE_C", root.c_str(), 1);
  auto lock_once = [] {
    const auto start = std::chrono::steady_clock::now();
    dos::FolderLock lock;
    const bool held = dos::LockFolder("C:\\GATE\\SPOOL\\", 0, &lock) == 0;
    dos::UnlockFolder(&lock);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    return held ? took.count() : -1.0;
  };
  // The passes resolve the spool's folders anyway; the lock's own share is
  // what it adds to that.
  uint8_t attr = 0;
  dos::GetAttributes("C:\\GATE\\SPOOL", &attr);
  const double first = lock_once();
  std::vector<double> later;
  for (int i = 0; i < kLockTimings && first >= 0; ++i) {
    later.push_back(lock_once());
  }
  unsetenv("TWDRIVE_C");
  RemoveTree(root);
  if (first < 0 || run.seconds.empty()) {
    Problem(bench, pass, 0, "the spool's lock could not be taken");
    return;
  }
  const double warm = MedianOf(later);
  std::printf(
      "\nspool lock, tw2fx on an empty spool (runs: %zu):\n"
      "  a run with nothing to do %.2f ms; the lock %.1f us the first time "
      "in a process, %.1f us after:\n  %.2f%% of the run\n",
      run.seconds.size(), run.Median() * 1000, first * 1e6, warm * 1e6,
      first / run.Median() * 100);
}

// The smallest peak a process started here can show: what the launcher
// held when it forked.
long LaunchFloorKb(const Bench& bench) {
  TimedLaunch launch;
  launch.program = "/bin/true";
  launch.cwd = bench.work;
  launch.log = bench.work + "/floor.log";
  return RunTimed(launch, 10).peak_rss_kb;
}

void PrintIntroduction(const Bench& bench) {
  utsname host{};
  uname(&host);
  char date[32];
  const time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf(
      "tw_scale: whole runs of the converters beside a floor of bare host "
      "calls\n"
      "%s, Linux %s, %ld cores; programs from %s;\n"
      "trees in %s (%s); medians of up to %d runs, a row stopping after "
      "%s of runs;\npeak RSS is wait4's ru_maxrss, which reads at least %s "
      "here (/bin/true's)\n",
      date, host.release, sysconf(_SC_NPROCESSORS_ONLN),
      bench.options.bin_dir.c_str(), bench.work.c_str(),
      FileSystemName(bench.work).c_str(), bench.options.repeat,
      Seconds(bench.options.limit).c_str(),
      Megabytes(LaunchFloorKb(bench)).c_str());
  if (bench.options.writer_mb > 0) {
    std::printf("beside a writer keeping up to %ld MB waiting for the disk of "
                "the same file system\n",
                bench.options.writer_mb);
  }
  std::printf("\n");
}

// The runs start once the writer has written its file in full, so that
// the first of them find as much waiting for the disk as the last.
void AwaitWriter(const DirtyWriter& writer, long megabytes) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(kWriterRampUp);
  struct stat st {};
  while (std::chrono::steady_clock::now() < end &&
         (stat(writer.file.c_str(), &st) != 0 ||
          st.st_size < static_cast<off_t>(megabytes) << 20)) {
    usleep(100000);
  }
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: tw_scale [--jobs N,N,...] [--quick] [--repeat K] [--limit S]\n"
      "                [--pass NAME,...] [--dir FOLDER] [--bin FOLDER]\n"
      "                [--writer MB]\n"
      "       tw_scale --lay-out FOLDER [--jobs N,...] [--pass NAME,...]\n"
      "  --jobs    spool sizes (default 1000,4000,16000,64000; tw2uupc's\n"
      "            passes to 4000)\n"
      "  --quick   a small run: sizes 100,400 and one run each, unless said\n"
      "  --repeat  runs per size and pass, of which the median (default 5)\n"
      "  --limit   seconds: a run taking longer is stopped, and a row takes no\n"
      "            more runs once its runs took that long (default 300)\n"
      "  --pass    fx-toss, fx-scan, fx-scan-letters, uupc-toss, uupc-scan\n"
      "            (default all)\n"
      "  --dir     where the trees are made (default $TMPDIR or /tmp)\n"
      "  --bin     the folder of the programs measured (default this one's)\n"
      "  --writer  a heavy writer beside every run: a process rewriting a file\n"
      "            of MB megabytes in the trees' folder, removed at the end\n"
      "  --lay-out makes the trees as FOLDER/PASS-N and says how to run a\n"
      "            program on them, to profile it by hand\n");
  return 2;
}

std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool quick = false;
  bool repeat_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--quick") {
      quick = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    char* end = nullptr;
    if (option == "--jobs") {
      for (const std::string& part : SplitCommas(value)) {
        const long n = std::strtol(part.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > kMostJobs) return std::nullopt;
        options.jobs.push_back(static_cast<int>(n));
      }
    } else if (option == "--repeat") {
      options.repeat = static_cast<int>(std::strtol(value.c_str(), &end, 10));
      if (*end != '\0' || options.repeat < 1) return std::nullopt;
      repeat_given = true;
    } else if (option == "--limit") {
      options.limit = std::strtod(value.c_str(), &end);
      if (*end != '\0' || options.limit <= 0) return std::nullopt;
    } else if (option == "--pass") {
      for (const std::string& part : SplitCommas(value)) {
        const ScalePassInfo* pass = FindScalePass(part);
        if (pass == nullptr) return std::nullopt;
        options.passes.push_back(pass);
      }
    } else if (option == "--dir") {
      options.dir = value;
    } else if (option == "--lay-out") {
      options.lay_out = value;
    } else if (option == "--bin") {
      options.bin_dir = value;
    } else if (option == "--writer") {
      options.writer_mb = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || options.writer_mb < 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (options.jobs.empty()) {
    if (quick) {
      options.jobs.assign(std::begin(kQuickJobs), std::end(kQuickJobs));
    } else {
      options.jobs.assign(std::begin(kDefaultJobs), std::end(kDefaultJobs));
    }
  }
  if (quick && !repeat_given) options.repeat = 1;
  std::sort(options.jobs.begin(), options.jobs.end());
  if (options.passes.empty()) {
    for (const ScalePassInfo& pass : kScalePasses) {
      options.passes.push_back(&pass);
    }
  }
  return options;
}

int LayOutOnly(const Bench& bench) {
  const std::string& folder = bench.options.lay_out;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "tw_scale: cannot make %s\n", folder.c_str());
    return 1;
  }
  for (const ScalePassInfo* pass : bench.options.passes) {
    for (int jobs : bench.options.jobs) {
      const std::string root = folder + "/" + std::string(pass->option) + "-" +
                               std::to_string(jobs);
      if (!LayOutTree(pass->pass, jobs, root)) {
        std::fprintf(stderr, "tw_scale: cannot lay out %s\n", root.c_str());
        return 1;
      }
      std::printf("(cd %s/GATE && TWDRIVE_C=%s TW='C:\\GATE' setsid -w %s/%s %s "
                  "</dev/null 2>/dev/null)\n",
                  root.c_str(), root.c_str(), bench.options.bin_dir.c_str(),
                  std::string(pass->program).c_str(),
                  std::string(pass->mode).c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool launcher = StartLauncher();
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) return Usage();
  Bench bench;
  bench.options = *options;
  bench.own_dir = OwnDir();
  if (bench.options.bin_dir.empty()) bench.options.bin_dir = bench.own_dir;
  if (!bench.options.lay_out.empty()) return LayOutOnly(bench);
  if (bench.options.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    bench.options.dir = tmp && *tmp ? tmp : "/tmp";
  }
  std::string work = bench.options.dir + "/tw_scale.XXXXXX";
  if (mkdtemp(work.data()) == nullptr) {
    std::fprintf(stderr, "tw_scale: cannot make a folder in %s\n",
                 bench.options.dir.c_str());
    return 1;
  }
  bench.work = work;
  if (!launcher) {
    std::fprintf(stderr, "tw_scale: no launcher; the peak resident sets "
                         "include this process's own\n");
    CatchStopSignals();
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  DirtyWriter writer;
  if (bench.options.writer_mb > 0 &&
      !StartDirtyWriter(bench.work, bench.options.writer_mb, kLongestWriter,
                        &writer)) {
    std::fprintf(stderr, "tw_scale: cannot start the writer\n");
    RemoveTree(bench.work);
    return 1;
  }
  if (bench.options.writer_mb > 0) AwaitWriter(writer, bench.options.writer_mb);
  PrintIntroduction(bench);
  PrintHeader();

  bool fx_scan_measured = false;
  bool fx_toss_measured = false;
  for (const ScalePassInfo* pass : bench.options.passes) {
    if (StopRequested()) break;
    if (pass->program == "tw2uupc" && !HasPass(bench, *pass)) {
      std::printf("%-19s skipped: on a tree of one job it moved nothing, so "
                  "its pass is not built yet\n",
                  std::string(pass->label).c_str());
      continue;
    }
    for (int jobs : bench.options.jobs) {
      if (pass->program == "tw2uupc" && jobs > kMostLookupJobs) break;
      if (StopRequested() || !MeasureRow(bench, *pass, jobs)) break;
    }
    if (pass->pass == ScalePass::kFxScanDigits) fx_scan_measured = true;
    if (pass->pass == ScalePass::kFxToss) fx_toss_measured = true;
  }
  if (!StopRequested() && fx_scan_measured) MeasureFlush(bench);
  if (!StopRequested() && fx_toss_measured) MeasurePairRecordFlush(bench);
  if (!StopRequested()) MeasureSpoolLock(bench);
  StopDirtyWriter(&writer);
  RemoveTree(bench.work);
  if (StopRequested()) {
    std::printf("\ninterrupted\n");
    return 130;
  }
  std::printf(bench.all_good ? "\nevery run left the same tree as its floor\n"
                             : "\nsome runs failed or left other trees than "
                               "their floor (marked !)\n");
  return bench.all_good ? 0 : 1;
}
