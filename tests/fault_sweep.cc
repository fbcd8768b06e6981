#include "tests/fault_sweep.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/gateway_config.h"
#include "common/text.h"
#include "tests/program_runner.h"
#include "uupc/uupc_outbound_pass.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // path below the root

// A program's spool tree and what must become of it.
struct Scenario {
  std::string program;
  std::string gateway;  // the folder of TW.CFG, below the root
  std::size_t jobs = 0;
  Files tree;       // the files before the first run
  Files delivered;  // the files every run must end with, but pairs
  // The gateway folder that receives inbound pairs, and the pairs (execute
  // file, data file) it must hold, each once, under one job number.
  std::string pair_dir;
  std::set<std::pair<std::string, std::string>> pairs;
  // A file a run may leave behind.
  std::string may_stay;
};

std::string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string ConfigRecord(const std::string& transport_root,
                         const std::string& gateway_root,
                         const std::string& remote) {
  GatewayConfig config;
  SetConfigText(config, kTransportSpoolDirField, transport_root);
  SetConfigText(config, kGatewaySpoolDirField, gateway_root);
  SetConfigText(config, kLocalSystemNameField, "gwnode");
  SetConfigText(config, kRemoteSystemNameField, remote);
  return std::string(reinterpret_cast<const char*>(config.record),
                     kConfigRecordSize);
}

// Ten received jobs for the gateway and ten queued for FXUUCICO, every file
// with a content of its own; half of the outbound jobs have an execute file,
// and two find a file of theirs in the transport already.
Scenario Tw2fxScenario() {
  Scenario s;
  s.program = "tw2fx";
  s.gateway = "GATE";
  const std::string config =
      ConfigRecord("C:\\FX\\SPOOL\\", "C:\\GATE\\SPOOL\\", "neighbr");
  s.tree["GATE/TW.CFG"] = config;
  s.delivered["GATE/TW.CFG"] = config;
  const std::string transport = "FX/SPOOL/NEIGHBR/";
  const std::string outbound = "GATE/SPOOL/GWNODE/";
  s.pair_dir = "GATE/SPOOL/NEIGHBR/";
  for (int k = 1; k <= 10; ++k) {
    const std::string execute = "U user neighbr\r\n" +
                                Numbered("F D.neighbrB%04d\r\n", k) +
                                Numbered("C rmail user%d\r\n", k);
    const std::string data =
        Numbered("From: sysop@neighbr\r\nTo: user%d\r\n", k) +
        std::string(static_cast<std::size_t>(k) * 40,
                    static_cast<char>('a' + k)) +
        "\r\n";
    s.tree[transport + Numbered("QB%04d.X", k)] = execute;
    s.tree[transport + Numbered("XB%04d.D", k)] = data;
    s.pairs.emplace(execute, data);
    ++s.jobs;
  }
  for (int j = 1; j <= 10; ++j) {
    const std::string stem = Numbered("1A%06d", j);
    const std::string data_ref = Numbered("D.gwnodeA%04d", j);
    const std::string execute_ref = Numbered("D.gwnodeX%04d", j);
    s.tree[outbound + Numbered("CA%06d.CMD", j)] =
        "S " + data_ref + " " + data_ref + " uucp - " + data_ref + " 0666\r\n" +
        "S " + execute_ref + " X.gwnodeX" + Numbered("%04d", j) + " uucp - " +
        execute_ref + " 0666\r\n";
    s.delivered[transport + stem + ".CMD"] =
        "S " + stem + ".DAT " + data_ref + " uucp - " + stem + ".DAT 0666\r\n" +
        "S " + stem + ".XQT X.gwnodeX" + Numbered("%04d", j) + " uucp - " +
        stem + ".XQT 0666\r\n";
    const std::string data = Numbered("mail body of outbound job %d\r\n", j) +
                             std::string(static_cast<std::size_t>(j) * 30,
                                         static_cast<char>('A' + j));
    s.tree[outbound + Numbered("DA%06d.DAT", j)] = data;
    s.delivered[transport + stem + ".DAT"] = data;
    // Copies an earlier run left under the transport's names, which the
    // moves replace.
    if (j == 2) s.tree[transport + stem + ".DAT"] = data;
    if (j == 4) {
      s.tree[transport + stem + ".CMD"] = s.delivered[transport + stem + ".CMD"];
    }
    if (j % 2 == 1) {
      const std::string execute =
          "U uucp gwnode\r\n" + Numbered("C rmail user%d@neighbr\r\n", j);
      s.tree[outbound + Numbered("XA%06d.XQT", j)] = execute;
      s.delivered[transport + stem + ".XQT"] = execute;
    }
    ++s.jobs;
  }
  return s;
}

// Files are written and read through descriptors closed on exec: the runs
// of other points start meanwhile, and a descriptor of this tree held open
// in one of them would make the programs here take its file for busy.
bool WriteWhole(const fs::path& path, const std::string& content) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = write(fd, content.data(), content.size()) ==
                     static_cast<ssize_t>(content.size());
  return close(fd) == 0 && whole;
}

std::string Slurp(const fs::path& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    content.append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  return content;
}

bool MakeTree(const std::string& root, const Files& files) {
  std::error_code ec;
  for (const auto& [path, content] : files) {
    const fs::path host = fs::path(root) / path;
    fs::create_directories(host.parent_path(), ec);
    if (!WriteWhole(host, content)) return false;
  }
  return true;
}

// The number of a gateway job name "X_0001" or "D_0001" ("" otherwise).
std::string JobNumberOf(const std::string& name, char prefix) {
  if (name.size() < 3 || name[0] != prefix || name[1] != '_') return {};
  const std::string number = name.substr(2);
  if (!std::all_of(number.begin(), number.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  return number;
}

// What is wrong with the tree after the runs; empty when nothing is.
std::string CheckTree(const Scenario& s, const std::string& root) {
  Files found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = fs::relative(it->path(), root, ec).string();
    if (it->is_symlink(ec) ||
        (!it->is_regular_file(ec) && !it->is_directory(ec))) {
      return "not a plain file: " + path;
    }
    if (it->is_regular_file(ec)) found[path] = Slurp(it->path());
  }
  if (ec) return "the tree cannot be read: " + ec.message();

  std::ostringstream wrong;
  std::map<std::string, std::string> executes;  // job number: content
  std::map<std::string, std::string> datas;
  for (const auto& [path, content] : found) {
    const auto want = s.delivered.find(path);
    if (want != s.delivered.end()) {
      if (want->second != content) wrong << "changed: " << path << "; ";
      continue;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    if (path.rfind(s.pair_dir, 0) == 0 &&
        path.find('/', s.pair_dir.size()) == std::string::npos) {
      if (const std::string n = JobNumberOf(name, 'X'); !n.empty()) {
        executes[n] = content;
        continue;
      }
      if (const std::string n = JobNumberOf(name, 'D'); !n.empty()) {
        datas[n] = content;
        continue;
      }
    }
    if (path != s.may_stay) wrong << "left behind: " << path << "; ";
  }
  for (const auto& [path, content] : s.delivered) {
    if (found.count(path) == 0) wrong << "missing: " << path << "; ";
  }
  std::multiset<std::pair<std::string, std::string>> arrived;
  for (const auto& [number, content] : executes) {
    const auto data = datas.find(number);
    if (data == datas.end()) {
      wrong << "X_" << number << " without its data file; ";
      continue;
    }
    arrived.emplace(content, data->second);
  }
  for (const auto& [number, content] : datas) {
    if (executes.count(number) == 0) {
      wrong << "D_" << number << " without its execute file; ";
    }
  }
  for (const auto& pair : s.pairs) {
    const std::size_t times = arrived.count(pair);
    if (times != 1) {
      wrong << "a received job arrived " << times << " times ("
            << pair.first.substr(pair.first.find("F "), 16) << "); ";
    }
  }
  for (const auto& pair : arrived) {
    if (s.pairs.count(pair) == 0) wrong << "a pair of files that was no job; ";
  }
  return wrong.str();
}

// A run that takes longer than this hangs. Under AddressSanitizer every
// process start maps the runtime's shadow memory, tens of milliseconds
// here, and a tw2uupc run starts two for each lookup: beside the sweep's
// other runs it takes many times what the normal build takes.
#ifdef __SANITIZE_ADDRESS__
constexpr int kRunLimitSeconds = 180;
#else
constexpr int kRunLimitSeconds = 20;
#endif

ProgramRun RunIn(const Scenario& s, const std::string& root) {
  ProgramRun run;
  run.program = BinPath(s.program);
  run.cwd = root + "/" + s.gateway;
  run.env = {"TWDRIVE_C=" + root, "TW=C:\\" + s.gateway, "TWCLOCK=09:05:03"};
  run.time_limit = kRunLimitSeconds;
  return run;
}

// A fresh folder for one run; removed again by its owner.
std::string FreshRoot() {
  std::string pattern = (fs::temp_directory_path() / "twsweep-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void RemoveRoot(const std::string& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                    ec);
  }
  fs::remove_all(root, ec);
}

// Where UUPC_SYS.EXE says UUPC keeps the file of a UUCP name between gwnode
// and hubsys, as a path below the spool root with "/" between levels; empty
// when it gives no answer.
std::string UupcPlace(const std::string& name) {
  const std::string root = FreshRoot();
  if (root.empty()) return {};
  ProgramRun run;
  run.program = BinPath("UUPC_SYS.EXE");
  run.args = {"2", "gwnode", "hubsys", "nulo", name};
  run.cwd = root;
  std::string answer;
  if (RunProgram(run).exit_code == 0) answer = Slurp(root + "/TWOUT.TXT");
  RemoveRoot(root);
  if (!answer.ends_with("\r\n")) return {};
  answer.resize(answer.size() - 2);
  std::replace(answer.begin(), answer.end(), '\\', '/');
  return answer;
}

// Ten jobs received through UUPC and ten queued for it, every file where
// UUPC_SYS.EXE places it and with a content of its own; half of the
// outbound jobs have an execute file, and one data file is in the spool
// already. The outbound jobs are numbered in
// tens: the UUCP name of an execute file ends in "r" instead of the job
// number's last digit. False when UUPC_SYS.EXE places a file nowhere.
bool Tw2uupcScenario(Scenario* scenario) {
  Scenario& s = *scenario;
  s.program = "tw2uupc";
  s.gateway = "UUGATE";
  const std::string config =
      ConfigRecord("C:\\UUPC\\SPOOL\\", "C:\\UUGATE\\SPOOL\\", "hubsys");
  s.tree["UUGATE/TW.CFG"] = config;
  s.delivered["UUGATE/TW.CFG"] = config;
  const std::string spool = "UUPC/SPOOL/";
  const std::string outbound = "UUGATE/SPOOL/GWNODE/";
  s.pair_dir = "UUGATE/SPOOL/HUBSYS/";
  // The swap file of a launch whose erase failed holds nothing but the
  // program's own state, and the next launch takes it over.
  s.may_stay = "UUGATE/SWAP.$$$";
  for (int k = 1; k <= 10; ++k) {
    const std::string data_name = Numbered("D.hubsysB%04d", k);
    const std::string execute = "U uucp hubsys\n" + ("F " + data_name) + "\n" +
                                Numbered("C rmail user%d\n", k);
    const std::string data = Numbered("From: sysop@hubsys\nTo: user%d\n", k) +
                             std::string(static_cast<std::size_t>(k) * 40,
                                         static_cast<char>('a' + k)) +
                             "\n";
    const std::string execute_place = UupcPlace(Numbered("X.hubsysC%04d", k));
    const std::string data_place = UupcPlace(data_name);
    if (execute_place.empty() || data_place.empty()) return false;
    s.tree[spool + execute_place] = execute;
    s.tree[spool + data_place] = data;
    s.pairs.emplace(execute, data);
    ++s.jobs;
  }
  for (int j = 1; j <= 10; ++j) {
    // The command file asks for the data file by its UUCP name.
    const std::string data_ref = Numbered("D.gwnodeA%05d0", j);
    std::vector<std::pair<std::string, std::string>> files = {
        {Numbered("1A%05d0.CMD", j), "S " + data_ref + " " + data_ref +
                                         " uucp - " + data_ref + " 0666\r\n"},
        {Numbered("1A%05d0.DAT", j),
         Numbered("mail body of outbound job %d\r\n", j) +
             std::string(static_cast<std::size_t>(j) * 30,
                         static_cast<char>('A' + j))}};
    if (j % 2 == 1) {
      files.emplace_back(
          Numbered("1A%05d0.XQT", j),
          "U uucp gwnode\r\n" + Numbered("C rmail user%d@hubsys\r\n", j));
    }
    for (const auto& [name, content] : files) {
      WorkText uucp_name;
      if (!UucpName(name, "gwnode", uucp_name)) return false;
      const std::string place = UupcPlace(std::string(uucp_name.View()));
      if (place.empty()) return false;
      s.tree[outbound + name] = content;
      s.delivered[spool + place] = content;
      // A copy an earlier run left where UUPC keeps the file.
      if (j == 2 && name.ends_with(".DAT")) s.tree[spool + place] = content;
    }
    ++s.jobs;
  }
  return true;
}

bool ScenarioOf(const std::string& program, Scenario* scenario) {
  if (program == "tw2fx") {
    *scenario = Tw2fxScenario();
    return true;
  }
  return program == "tw2uupc" && Tw2uupcScenario(scenario);
}

// The system call kinds of a run without faults, in order of first use,
// with their counts.
bool TraceCalls(const Scenario& s,
                std::vector<std::pair<std::string, int>>* calls,
                std::string* error) {
  const std::string root = FreshRoot();
  if (root.empty() || !MakeTree(root, s.tree)) {
    *error = "cannot make a tree in " + fs::temp_directory_path().string();
    return false;
  }
  const std::string trace = root + ".trace";
  ProgramRun run = RunIn(s, root);
  run.wrapper = {"strace", "-qq", "-o", trace};
  const ProgramResult ran = RunProgram(run);
  const std::string wrong = CheckTree(s, root);
  RemoveRoot(root);
  std::istringstream in(Slurp(trace));
  std::map<std::string, std::size_t> index;
  for (std::string line; std::getline(in, line);) {
    const std::size_t paren = line.find('(');
    if (paren == 0 || paren == std::string::npos) continue;
    const std::string name = line.substr(0, paren);
    if (!std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) {
      continue;
    }
    const auto [it, added] = index.emplace(name, calls->size());
    if (added) calls->emplace_back(name, 0);
    ++(*calls)[it->second].second;
  }
  std::remove(trace.c_str());
  if (ran.exit_code != 0 || !wrong.empty() || calls->empty()) {
    *error = "a run without faults does not deliver every job (exit " +
             std::to_string(ran.exit_code) + "): " + wrong;
    return false;
  }
  return true;
}

PointOutcome TryPoint(const Scenario& s, const FaultPoint& point) {
  PointOutcome outcome;
  outcome.point = point;
  const std::string root = FreshRoot();
  if (root.empty() || !MakeTree(root, s.tree)) {
    outcome.broken = true;
    outcome.why = "cannot make the tree";
    return outcome;
  }
  ProgramRun faulty = RunIn(s, root);
  faulty.wrapper = {"strace", "-qq",
                    "-o",     "/dev/null",
                    "-e",     "trace=" + point.syscall,
                    "-e",     InjectOption(point)};
  const ProgramResult first = RunProgram(faulty);
  const ProgramResult second = RunProgram(RunIn(s, root));
  outcome.transcripts =
      "with the fault (exit " + std::to_string(first.exit_code) + ", signal " +
      std::to_string(first.signal) + "):\n" + first.err + "after it (exit " +
      std::to_string(second.exit_code) + "):\n" + second.err;
  std::string why;
  if (first.timed_out) why += "the run with the fault hung; ";
  if (second.timed_out) why += "the run after it hung; ";
  if (second.exit_code != 0) {
    why += "the run after it ended with " + std::to_string(second.exit_code) +
           "; ";
  }
  why += CheckTree(s, root);
  RemoveRoot(root);
  outcome.broken = !why.empty();
  outcome.why = why;
  return outcome;
}

const char* KindName(FaultPoint::Kind kind) {
  switch (kind) {
    case FaultPoint::kFailOnce:
      return "fails once";
    case FaultPoint::kFailFromThen:
      return "fails from then on";
    case FaultPoint::kKill:
      return "killed before";
  }
  return "";
}

// Under AddressSanitizer the runtime maps and unmaps the memory of every
// allocation itself: a failure there ends in the runtime's own check, and
// in the middle of an allocation in its own deadlock, never in code of
// ours. The sweep of the normal build fails these calls where the program
// sees them.
bool SanitizerRuntimeOwns(const std::string& syscall) {
#ifdef __SANITIZE_ADDRESS__
  return syscall == "mmap" || syscall == "munmap";
#else
  (void)syscall;
  return false;
#endif
}

}  // namespace

bool ParseFaultPoint(const std::string& text, FaultPoint* point) {
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const std::string kind = text.substr(second + 1);
  point->syscall = text.substr(0, first);
  point->occurrence =
      std::atoi(text.substr(first + 1, second - first - 1).c_str());
  if (kind == "once") {
    point->kind = FaultPoint::kFailOnce;
  } else if (kind == "from") {
    point->kind = FaultPoint::kFailFromThen;
  } else if (kind == "kill") {
    point->kind = FaultPoint::kKill;
  } else {
    return false;
  }
  return !point->syscall.empty() && point->occurrence > 0;
}

std::string FittingError(const std::string& syscall) {
  static const std::map<std::string, std::string> errors = {
      {"openat", "EACCES"},   {"open", "EACCES"},      {"creat", "ENOSPC"},
      {"read", "EIO"},        {"pread64", "EIO"},      {"write", "ENOSPC"},
      {"pwrite64", "ENOSPC"}, {"writev", "ENOSPC"},    {"close", "EIO"},
      {"fsync", "EIO"},       {"fdatasync", "EIO"},    {"syncfs", "EIO"},
      {"rename", "EBUSY"},    {"renameat", "EBUSY"},   {"renameat2", "EBUSY"},
      {"unlink", "EBUSY"},    {"unlinkat", "EBUSY"},   {"mkdir", "ENOSPC"},
      {"mkdirat", "ENOSPC"},  {"getdents64", "EIO"},   {"fcntl", "ENOLCK"},
      {"setxattr", "ENOSPC"}, {"lsetxattr", "ENOSPC"}, {"fsetxattr", "ENOSPC"},
      {"chmod", "EPERM"},     {"fchmod", "EPERM"},     {"fchmodat", "EPERM"},
      {"ioctl", "ENOTTY"},    {"mmap", "ENOMEM"},      {"munmap", "ENOMEM"},
      {"mprotect", "ENOMEM"}, {"brk", "ENOMEM"},       {"dup", "EMFILE"},
      {"dup2", "EMFILE"},     {"dup3", "EMFILE"},      {"ftruncate", "EIO"},
      {"access", "EACCES"},   {"faccessat", "EACCES"}, {"faccessat2", "EACCES"},
      {"getcwd", "ENOENT"},   {"readlink", "EACCES"},  {"readlinkat", "EACCES"},
      {"flock", "ENOLCK"},
  };
  const auto it = errors.find(syscall);
  return it == errors.end() ? "EIO" : it->second;
}

std::string InjectOption(const FaultPoint& point) {
  std::string option = "inject=" + point.syscall + ":";
  option += point.kind == FaultPoint::kKill
                ? "signal=KILL"
                : "error=" + FittingError(point.syscall);
  option += ":when=" + std::to_string(point.occurrence);
  if (point.kind == FaultPoint::kFailFromThen) option += "+";
  return option;
}

std::size_t SweepReport::Broken() const {
  return static_cast<std::size_t>(
      std::count_if(outcomes.begin(), outcomes.end(),
                    [](const PointOutcome& o) { return o.broken; }));
}

bool RunSweep(const SweepOptions& options, SweepReport* report,
              std::string* error) {
  if (!HaveStrace()) {
    *error = "strace is not installed";
    return false;
  }
  Scenario scenario;
  if (!ScenarioOf(options.program, &scenario)) {
    *error = "no spool tree for " + options.program;
    return false;
  }
  report->program = scenario.program;
  report->jobs = scenario.jobs;
  if (!TraceCalls(scenario, &report->calls, error)) return false;

  std::vector<FaultPoint> points;
  for (const auto& [syscall, count] : report->calls) {
    if (SanitizerRuntimeOwns(syscall)) continue;
    for (int k = 1; k <= count; ++k) {
      for (FaultPoint::Kind kind :
           {FaultPoint::kFailOnce, FaultPoint::kFailFromThen,
            FaultPoint::kKill}) {
        points.push_back(FaultPoint{syscall, k, kind});
      }
    }
  }
  if (!options.only.empty()) points = options.only;
  if (options.sample > 0 && options.sample < points.size()) {
    // Points come in threes, one of each kind: the sample takes its kinds
    // in turn, whatever its stride.
    const std::size_t places = points.size() / 3;
    std::vector<FaultPoint> picked;
    for (std::size_t i = 0; i < options.sample; ++i) {
      picked.push_back(points[(i * places / options.sample) * 3 + i % 3]);
    }
    points = std::move(picked);
  }

  report->outcomes.assign(points.size(), PointOutcome());
  std::atomic<std::size_t> next{0};
  unsigned workers = options.workers;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < points.size(); i = next++) {
        report->outcomes[i] = TryPoint(scenario, points[i]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return true;
}

std::string FormatReport(const SweepReport& report) {
  struct Counts {
    int tried[3] = {};
    int broken[3] = {};
  };
  std::map<std::string, Counts> per_call;
  Counts total;
  for (const PointOutcome& o : report.outcomes) {
    Counts& c = per_call[o.point.syscall];
    ++c.tried[o.point.kind];
    ++total.tried[o.point.kind];
    if (o.broken) {
      ++c.broken[o.point.kind];
      ++total.broken[o.point.kind];
    }
  }
  std::ostringstream out;
  char line[160];
  auto row = [&](const std::string& name, const std::string& calls,
                 const Counts& c) {
    std::string cells[3];
    for (int k = 0; k < 3; ++k) {
      cells[k] =
          std::to_string(c.tried[k]) + " / " + std::to_string(c.broken[k]);
    }
    std::snprintf(line, sizeof line, "%-16s %7s %20s %20s %20s\n", name.c_str(),
                  calls.c_str(), cells[0].c_str(), cells[1].c_str(),
                  cells[2].c_str());
    out << line;
  };
  out << "Fault sweep of " << report.program << " on a tree of " << report.jobs
      << " jobs: " << report.outcomes.size() << " fault points tried, "
      << report.Broken() << " broken\n\n";
  std::snprintf(line, sizeof line, "%-16s %7s %20s %20s %20s\n", "system call",
                "calls", "fails once", "fails from then on", "killed before");
  out << line;
  std::snprintf(line, sizeof line, "%-16s %7s %20s %20s %20s\n", "", "",
                "tried / broken", "tried / broken", "tried / broken");
  out << line;
  int calls = 0;
  for (const auto& [name, count] : report.calls) {
    calls += count;
    const auto it = per_call.find(name);
    if (it == per_call.end()) continue;
    row(name, std::to_string(count), it->second);
  }
  row("all", std::to_string(calls), total);
  if (report.Broken() > 0) out << "\nBroken fault points:\n";
  for (const PointOutcome& o : report.outcomes) {
    if (!o.broken) continue;
    out << "  " << o.point.syscall << " #" << o.point.occurrence << " "
        << KindName(o.point.kind) << ": " << o.why << "\n";
  }
  return out.str();
}
