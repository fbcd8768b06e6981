#include "tests/converter_run.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/gateway_config.h"
#include "platform/dos_files.h"

std::string Screen::Row(int row) const {
  std::string text;
  // 80 columns by 25 rows at two bytes a cell make 4000; with no full dump each row reads as
  // empty.
  if (cells.size() != 4000) return text;
  for (int column = 1; column <= 80; ++column) {
    // Column 1 of row 2 is at ((2 - 1) * 80 + 0) * 2 = 160, and its attribute follows at 161.
    text += cells[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

uint8_t Screen::Attribute(int column, int row) const {
  if (cells.size() != 4000) return 0;
  return static_cast<uint8_t>(
      cells[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)]);
}

ConverterRun::ConverterRun() : drive_('C') { drive_.MakeDir("GATE"); }

void ConverterRun::WriteConfig(const ConfigFields& fields,
                               std::string_view relative) {
  GatewayConfig config;
  SetConfigText(config, kTransportSpoolDirField, fields.transport_spool_dir);
  SetConfigText(config, kGatewaySpoolDirField, fields.gateway_spool_dir);
  SetConfigText(config, kLocalSystemNameField, fields.local_system_name);
  SetConfigText(config, kRemoteSystemNameField, fields.remote_system_name);
  SetConfigText(config, kSwapDirField, fields.swap_dir);
  SetUseEmsSwap(config, fields.use_ems_swap);
  // The record goes out byte for byte, as the programs' binary configuration file.
  drive_.WriteFile(relative,
                   std::string_view(reinterpret_cast<const char*>(config.record),
                                    kConfigRecordSize));
}

std::vector<std::string> ConverterRun::Environment() const {
  std::vector<std::string> env = {"TWDRIVE_C=" + drive_.Root(), "TW=C:\\GATE",
                                  "TWCLOCK=09:05:03",
                                  "TWSCREEN_DUMP=" + DumpPath()};
#ifdef _WIN32
  // C: hides the system drive, and with it cmd.exe: COMSPEC reaches it
  // through a letter of its own, as on a host whose C: is mapped.
  wchar_t system[MAX_PATH] = {};
  const std::filesystem::path folder(
      std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)));
  const std::u8string utf8 = folder.u8string();
  env.push_back("TWDRIVE_Y=" + std::string(utf8.begin(), utf8.end()));
  env.push_back("COMSPEC=Y:\\CMD.EXE");
#endif
  return env;
}

ProgramRun ConverterRun::Prepare(const std::string& program,
                                 const std::vector<std::string>& args,
                                 std::string_view cwd) const {
  ProgramRun run;
  run.program = BinPath(program);
  run.args = args;
  run.cwd = drive_.Host(cwd);
  run.env = Environment();
  return run;
}

// The run needs the TWSCREEN_DUMP entry from Environment, or there is no screen to read back.
ConverterResult ConverterRun::Run(ProgramRun run) {
  const ProgramResult ran = RunProgram(run);
  ConverterResult result;
  result.exit_code = ran.exit_code;
  result.signal = ran.signal;
  result.out = ran.out;
  result.err = ran.err;
  std::ifstream in(DumpPath(), std::ios::binary);
  std::ostringstream cells;
  cells << in.rdbuf();
  result.screen.cells = cells.str();
  // The dump goes once it is read, so a later run that draws nothing cannot show this run's
  // screen. A missing dump is no error and leaves the cells empty.
  std::error_code ec;
  std::filesystem::remove(DumpPath(), ec);
  return result;
}

ConverterResult ConverterRun::Run(const std::string& program,
                                  const std::vector<std::string>& args,
                                  std::string_view cwd,
                                  const std::vector<std::string>& env) {
  ProgramRun run = Prepare(program, args, cwd);
  for (const auto& entry : env) {
    // The key keeps its "=", so "TW=C:\UUGATE" replaces "TW=C:\GATE" but leaves "TWDRIVE_C="
    // alone. Each entry must therefore hold a "=".
    const std::string key = entry.substr(0, entry.find('=') + 1);
    std::erase_if(run.env, [&key](const std::string& e) {
      return e.compare(0, key.size(), key) == 0;
    });
    run.env.push_back(entry);
  }
  return Run(std::move(run));
}

// The map sorts by name, so two results compare equal whatever order the folder was listed in.
Files Contents(const TempDrive& drive, std::string_view relative) {
  Files files;
  for (const std::string& name : drive.List(relative)) {
    files[name] = drive.ReadFile(In(relative, name));
  }
  return files;
}

Files ReadFolder(const std::filesystem::path& folder) {
  Files files;
  std::error_code ec;
  // With the error code given, a folder that is not there yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[entry.path().filename().string()] = content.str();
  }
  return files;
}

std::string In(std::string_view dir, std::string_view name) {
  return std::string(dir) + "/" + std::string(name);
}

std::string Moving(std::string_view from, std::string_view to) {
  return "Moving " + std::string(from) + " as " + std::string(to);
}

std::vector<std::string> StatusMessages(std::string_view transcript) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    // A last line without a newline still counts; start then passes the end and the loop stops.
    if (end == std::string_view::npos) end = transcript.size();
    std::string_view line = transcript.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "HH:MM:SS  message"
    if (line.size() >= 10 && line[2] == ':' && line[5] == ':') {
      // The stamp takes 8 characters and the gap 2, so "09:05:03  Moving" gives "Moving". Lines
      // without a stamp, such as the closing summary, are left out.
      messages.emplace_back(line.substr(10));
    }
    start = end + 1;
  }
  return messages;
}

std::string MoveCall() {
  return dos::MovesInTwoSteps("C:\\") ? "linkat" : "renameat2";
}
