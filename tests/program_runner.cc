#include "tests/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string EnvKey(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Waits for the child for at most `seconds`; false when it is still running.
bool AwaitEnd(pid_t pid, int seconds) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // waitpid then waits without a limit
  pollfd ready{fd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&ready, 1, seconds * 1000);
  } while (rc < 0 && errno == EINTR);
  close(fd);
  return rc != 0;
}

// The wrapper's words, the program and its arguments, as execve takes them.
std::vector<char*> ArgumentsOf(const ProgramRun& run) {
  std::vector<char*> argv;
  for (const auto& w : run.wrapper) {
    argv.push_back(const_cast<char*>(w.c_str()));
  }
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Becomes the run's program, or its wrapper found along PATH; 127 when
// neither can start.
[[noreturn]] void Exec(const ProgramRun& run, std::vector<char*>& argv,
                       std::vector<char*>& envp) {
  if (run.wrapper.empty()) {
    execve(run.program.c_str(), argv.data(), envp.data());
  } else {
    execvpe(argv[0], argv.data(), envp.data());
  }
  _exit(127);
}

// The text of a /proc file; empty when it cannot be read, as when its
// process has gone meanwhile (a stream would throw then).
std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[512];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    text.append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  return got < 0 ? std::string() : text;
}

// The children of this process (of any of its threads) in the session
// `sid`, which the run's program leads.
std::vector<pid_t> SessionChildren(pid_t sid) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::istringstream children(ProcText(it->path() / "children"));
    for (pid_t child; children >> child;) {
      const std::string text =
          ProcText("/proc/" + std::to_string(child) + "/stat");
      const std::size_t paren = text.rfind(')');
      if (paren == std::string::npos) continue;
      // State, parent, group, then the session.
      std::istringstream fields(text.substr(paren + 1));
      std::string state;
      long parent = 0;
      long group = 0;
      long session = 0;
      if (fields >> state >> parent >> group >> session && session == sid) {
        found.push_back(child);
      }
    }
  }
  return found;
}

// Waits until no process of the run's session `sid` is left, killing them
// all after `seconds`. What the run started outlives it where the run was
// killed (a helper it was waiting for, in a process group of its own); the
// next run must not meet it. The runner is their subreaper, so they, or the
// ones they leave, are its children to wait for.
void AwaitLeftovers(pid_t sid, int seconds) {
  for (int waited_ms = 0; waited_ms < seconds * 1000; ++waited_ms) {
    const std::vector<pid_t> left = SessionChildren(sid);
    if (left.empty()) return;
    for (const pid_t child : left) waitpid(child, nullptr, WNOHANG);
    poll(nullptr, 0, 1);
  }
  for (std::vector<pid_t> left = SessionChildren(sid); !left.empty();
       left = SessionChildren(sid)) {
    for (const pid_t child : left) kill(child, SIGKILL);
    for (const pid_t child : left) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

// LeakSanitizer cannot work under ptrace; a sanitized program run by
// strace would fail at its end for that alone.
void AllowTracing(std::vector<std::string>* env) {
  const auto options =
      std::find_if(env->begin(), env->end(),
                   [](const auto& e) { return EnvKey(e) == "ASAN_OPTIONS"; });
  if (options == env->end()) {
    env->push_back("ASAN_OPTIONS=detect_leaks=0");
  } else {
    *options += ":detect_leaks=0";
  }
}

}  // namespace

std::string BinPath(const std::string& name) {
  return std::string(TW_BIN_DIR) + "/" + name;
}

bool HaveStrace() {
  return std::system("command -v strace >/dev/null 2>&1") == 0;
}

std::vector<std::string> Strace(const std::vector<std::string>& options) {
  std::vector<std::string> wrapper = {"strace", "-qq", "-o", "/dev/null"};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  return wrapper;
}

std::vector<std::string> TraceFile(const std::string& host_path) {
  return {"-P", host_path, "-P",
          std::filesystem::path(host_path).filename().string()};
}

ProgramResult RunProgram(const ProgramRun& run) {
  ProgramResult result;
  char out_name[] = "/tmp/twrun-out-XXXXXX";
  char err_name[] = "/tmp/twrun-err-XXXXXX";
  const int out_fd = mkostemp(out_name, O_CLOEXEC);
  const int err_fd = mkostemp(err_name, O_CLOEXEC);
  if (out_fd < 0 || err_fd < 0) return result;

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool overridden = false;
    for (const auto& extra : run.env) {
      if (EnvKey(extra) == EnvKey(entry)) overridden = true;
    }
    if (!overridden) env_text.push_back(entry);
  }
  for (const auto& extra : run.env) env_text.push_back(extra);
  if (!run.wrapper.empty()) AllowTracing(&env_text);

  std::vector<char*> argv = ArgumentsOf(run);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const bool limited = run.file_size_limit >= 0;
  const bool held = run.error_pipe_room > 0;
  int err_pipe[2] = {-1, -1};
  if ((limited || held || run.error_pipe_closed) &&
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return result;
  }
  std::size_t filler = 0;
  if (held) {
    const int page = fcntl(err_pipe[1], F_SETPIPE_SZ, 1);
    if (page > 0 && static_cast<std::size_t>(page) > run.error_pipe_room) {
      filler = static_cast<std::size_t>(page) - run.error_pipe_room;
    }
    const std::string bytes(filler, '.');
    if (filler == 0 || write(err_pipe[1], bytes.data(), filler) !=
                           static_cast<ssize_t>(filler)) {
      close(err_pipe[0]);
      close(err_pipe[1]);
      return result;
    }
  }

  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // A child in its own session has no controlling terminal, so the
  // programs report on standard error as they do under cron.
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_pipe[1] >= 0 ? err_pipe[1] : err_fd, 2);
    // The test's own handling of SIGPIPE is not the program's.
    signal(SIGPIPE, SIG_DFL);
    if (limited) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(run.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    Exec(run, argv, envp);
  }
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  if (run.while_running) run.while_running(err_pipe[0]);
  if (run.error_pipe_closed) {
    close(err_pipe[0]);
  } else if (limited || held) {
    char block[4096];
    while (true) {
      const ssize_t got = read(err_pipe[0], block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      result.err.append(block, static_cast<std::size_t>(got));
    }
    close(err_pipe[0]);
    result.err.erase(0, filler);
  }
  if (pid > 0 && !AwaitEnd(pid, run.time_limit)) {
    result.timed_out = true;
    kill(-pid, SIGKILL);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  if (pid > 0) AwaitLeftovers(pid, run.time_limit);
  close(out_fd);
  close(err_fd);
  result.out = Slurp(out_name);
  if (!limited && !held) result.err = Slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

TerminalRun RunOnTerminal(const ProgramRun& run, unsigned short columns,
                          unsigned short rows) {
  TerminalRun result;
  std::vector<std::string> env;
  for (const char* usual : {"TERM=xterm", "LANG=C.UTF-8"}) {
    const std::string_view name(usual, std::strchr(usual, '=') - usual);
    if (std::none_of(run.env.begin(), run.env.end(),
                     [name](const std::string& entry) {
                       return entry.starts_with(name) &&
                              (entry.size() == name.size() ||
                               entry[name.size()] == '=');
                     })) {
      env.push_back(usual);
    }
  }
  // The settle time the suite runs with, unless the run sets its own: the
  // portable build's suite sets none, since its files are all just made.
  const char* const settle = std::getenv("TWSETTLE_SECONDS");
  if (settle != nullptr &&
      std::none_of(run.env.begin(), run.env.end(),
                   [](const std::string& entry) {
                     return entry.starts_with("TWSETTLE_SECONDS=");
                   })) {
    env.push_back(std::string("TWSETTLE_SECONDS=") + settle);
  }
  for (const std::string& entry : run.env) {
    if (entry.find('=') != std::string::npos) env.push_back(entry);
  }
  if (!run.wrapper.empty()) AllowTracing(&env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = ArgumentsOf(run);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    Exec(run, argv, envp);
  }
  if (pid < 0) return result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.drawn.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended
    }
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}
