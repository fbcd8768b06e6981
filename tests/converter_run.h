// End-to-end runs of a converter on a spool tree in a temporary drive C:,
// with its TW.CFG, a fixed clock and the screen captured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/temp_drive.h"

struct ConfigFields {
  std::string transport_spool_dir = "C:\\FX\\SPOOL\\";
  std::string gateway_spool_dir = "C:\\GATE\\SPOOL\\";
  std::string local_system_name = "gwnode";
  std::string remote_system_name = "neighbr";
  std::string swap_dir;
  bool use_ems_swap = false;
};

// The 80x25 screen as the program left it.
struct Screen {
  std::string cells;  // 4000 bytes: character, attribute per cell
  // Text of a row (1-based), code page 437 bytes, trailing spaces removed.
  std::string Row(int row) const;
  uint8_t Attribute(int column, int row) const;  // 1-based
};

struct ConverterResult {
  int exit_code = -1;
  std::string out;  // standard output (must stay empty)
  std::string err;  // standard error: the plain-text transcript
  Screen screen;
};

class ConverterRun {
 public:
  ConverterRun();

  TempDrive& Drive() { return drive_; }
  // Writes a 6320-byte TW.CFG at a path relative to the drive root.
  void WriteConfig(const ConfigFields& fields,
                   std::string_view relative = "GATE/TW.CFG");

  // Runs a built program ("tw2fx", "tw2uupc") with the host's current
  // directory at `cwd` (relative to the drive root), TW=C:\GATE unless
  // `env` says otherwise, and the clock at 09:05:03.
  ConverterResult Run(const std::string& program,
                      const std::vector<std::string>& args = {},
                      std::string_view cwd = "GATE",
                      const std::vector<std::string>& env = {});

 private:
  TempDrive drive_;
};

// The status lines of a transcript without their time stamps.
std::vector<std::string> StatusMessages(std::string_view transcript);
