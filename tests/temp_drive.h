// A temporary host folder mapped as a DOS drive for the length of a test.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TempDrive {
 public:
  explicit TempDrive(char letter = 'C');
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  char Letter() const { return letter_; }
  const std::string& Root() const { return root_; }
  // Host path of a path relative to the drive root, "/" separated.
  std::string Host(std::string_view relative) const;

  void MakeDir(std::string_view relative) const;  // with missing parents
  void WriteFile(std::string_view relative, std::string_view content) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Names in a folder of the drive, sorted, without "." and "..".
  std::vector<std::string> List(std::string_view relative) const;
  // Makes the host's current directory a folder of the drive until the
  // drive goes away.
  void ChangeDir(std::string_view relative);

 private:
  char letter_;
  std::string root_;
  std::string saved_env_;
  bool had_env_ = false;
  std::string saved_cwd_;
};

#ifndef _WIN32
// Runs `body` in a child process as an ordinary user (nobody), who, unlike
// root, is held to the permission bits, and gives its result (0 to 255).
// The drive's root is opened to everyone first, so that the user can reach
// what is below it.
int AsOrdinaryUser(const TempDrive& drive, const std::function<int()>& body);

// Makes `change` in a child process, as another program on the host would,
// and waits for it; true when the change was made.
bool InAnotherProcess(const std::function<bool()>& change);
#endif
