#include "tests/program_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <fstream>
#include <sstream>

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

}  // namespace

std::string BinPath(const std::string& name) {
  return std::string(TW_BIN_DIR) + "/" + name;
}

ProgramResult RunProgram(const ProgramRun& run) {
  ProgramResult result;
  char out_name[] = "/tmp/twrun-out-XXXXXX";
  char err_name[] = "/tmp/twrun-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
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

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const bool limited = run.file_size_limit >= 0;
  int err_pipe[2] = {-1, -1};
  if (limited && pipe(err_pipe) != 0) return result;

  // A child in its own session has no controlling terminal, so the
  // programs report on standard error as they do under cron.
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(limited ? err_pipe[1] : err_fd, 2);
    if (limited) {
      close(err_pipe[0]);
      close(err_pipe[1]);
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(run.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    execve(run.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (limited) {
    close(err_pipe[1]);
    char block[4096];
    while (true) {
      const ssize_t got = read(err_pipe[0], block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      result.err.append(block, static_cast<std::size_t>(got));
    }
    close(err_pipe[0]);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  close(out_fd);
  close(err_fd);
  result.out = Slurp(out_name);
  if (!limited) result.err = Slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}
