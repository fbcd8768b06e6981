/*
 * Makes a temporary folder, names it in the TWDRIVE_ variable of the drive's letter, and takes
 * both back when the object goes. The constructor saves the variable's former value and ChangeDir
 * the former directory, for the destructor to restore. The file helpers turn their relative paths
 * into host paths through Host. The functions at the end run a callback in a forked child and read
 * the outcome from its exit status.
 */
#include "tests/temp_drive.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/host_env.h"

namespace fs = std::filesystem;

namespace {

std::string EnvName(char letter) {
  return std::string("TWDRIVE_") + letter;
}

}  // namespace

TempDrive::TempDrive(char letter) : letter_(letter) {
  root_ = MakeTempFolder("twdrive-");
  const std::string name = EnvName(letter_);
  had_env_ = EnvValue(name, &saved_env_);
  SetEnv(name, root_);
}

TempDrive::~TempDrive() {
  std::error_code back;
  // Empty unless ChangeDir ran; the process leaves the folder before it is deleted.
  if (!saved_cwd_.empty()) fs::current_path(saved_cwd_, back);
  if (back) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
  const std::string name = EnvName(letter_);
  if (had_env_) {
    SetEnv(name, saved_env_);
  } else {
    UnsetEnv(name);
  }
  std::error_code ec;
  // Read-only folders inside would stop the removal.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on the next increment, so the rights added here already
    // count when it does.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                    ec);
  }
  fs::remove_all(root_, ec);
}

std::string TempDrive::Host(std::string_view relative) const {
  if (relative.empty()) return root_;
  // In the host's own spelling, as the layer gives host paths back.
  std::string path = root_ + "/" + std::string(relative);
  if (fs::path::preferred_separator != '/') {
    std::replace(path.begin(), path.end(), '/',
                 static_cast<char>(fs::path::preferred_separator));
  }
  return path;
}

void TempDrive::MakeDir(std::string_view relative) const {
  fs::create_directories(Host(relative));
}

void TempDrive::WriteFile(std::string_view relative,
                          std::string_view content) const {
  const fs::path path = Host(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string TempDrive::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << Host(relative);
    return {};
  }
  std::ostringstream out;
  // An empty file sets only the failbit of `out`; the result is still an empty string.
  out << in.rdbuf();
  return out.str();
}

bool TempDrive::Exists(std::string_view relative) const {
  std::error_code ec;
  // The link itself is looked at, so a dangling one exists too.
  return fs::exists(fs::symlink_status(Host(relative), ec));
}

std::vector<std::string> TempDrive::List(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list.
  for (const auto& entry : fs::directory_iterator(Host(relative), ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void TempDrive::ChangeDir(std::string_view relative) {
  // Only the first call saves, so later ones still lead back to the starting directory.
  if (saved_cwd_.empty()) saved_cwd_ = fs::current_path().string();
  std::error_code ec;
  fs::current_path(Host(relative), ec);
  if (ec) ADD_FAILURE() << "cannot change to " << Host(relative);
}

#ifndef _WIN32

int AsOrdinaryUser(const TempDrive& drive, const std::function<int()>& body) {
  constexpr uid_t kNobody = 65534;
  if (chmod(drive.Root().c_str(), 0755) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: after setuid the process may no longer change it. Without root, `body`
    // runs as the current user.
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(255);
    }
    // _exit keeps the child from running the parent's exit handlers and flushing its copied
    // buffers.
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

bool InAnotherProcess(const std::function<bool()>& change) {
  const pid_t pid = fork();
  if (pid == 0) _exit(change() ? 0 : 1);
  int status = 0;
  // After a failed fork, waitpid(-1) would wait for any child, hence the test of `pid` first.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

#endif
