// twcfg: writes a TW.CFG with the fields the converters read, changes them
// in an existing one, shows them, and checks a host's setup against them.
// Paths on its command line are host paths.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/gateway_config.h"
#include "common/program_info.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"
#include "platform/host_files.h"
#include "tools/config_check.h"
#include "tools/config_file.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: twcfg write FILE [--transport-spool DIR] [--gateway-spool DIR]\n"
    "                  [--local NAME] [--remote NAME] [--swap-dir DIR]\n"
    "                  [--use-ems 0|1]\n"
    "       twcfg set FILE FIELD-OPTION VALUE...\n"
    "       twcfg show FILE\n"
    "       twcfg check FILE --for tw2fx|tw2uupc [--programs DIR]\n"
    "       twcfg --help | --version\n"
    "\n"
    "write  makes FILE a 6320-byte TW.CFG holding the given fields; all\n"
    "       other bytes are zero. Directories are DOS paths ending in \"\\\",\n"
    "       e.g. C:\\FX\\SPOOL\\.\n"
    "set    changes the given fields of an existing TW.CFG and keeps every\n"
    "       other byte; the file is replaced in one step.\n"
    "show   prints the fields the converters read, one \"name: value\" a "
    "line.\n"
    "check  shows the fields and working directories in DOS and host form\n"
    "       and reports, one \"problem:\" line each, what would keep jobs\n"
    "       from moving; exit status 1 when there is any. Run it with the\n"
    "       environment the converters get (TWDRIVE_<letter>, COMSPEC).\n"
    "       --programs names the host folder of tw2uupc and UUPC_SYS.EXE\n"
    "       (default: the folder of twcfg itself).\n";

constexpr ProgramInfo kInfo{"twcfg", kUsage};

int UsageError(std::string_view message) {
  std::cerr << "twcfg: " << message << "\n" << kUsage;
  return kExitUsage;
}

int Failed(std::string_view message) {
  std::cerr << "twcfg: " << message << "\n";
  return kExitFailed;
}

std::vector<std::string_view> WordsFrom(int argc, char** argv, int first) {
  std::vector<std::string_view> words;
  for (int i = first; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

int Write(int argc, char** argv) {
  if (argc < 3) return UsageError("write needs a FILE");
  const std::string path = argv[2];
  std::vector<FieldEdit> edits;
  std::string error;
  if (!ParseFieldEdits(WordsFrom(argc, argv, 3), &edits, &error)) {
    return UsageError(error);
  }
  GatewayConfig config;
  ApplyFieldEdits(edits, config);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(config.record), kConfigRecordSize);
  out.close();
  if (!out) return Failed("cannot write " + path);
  return 0;
}

int Set(int argc, char** argv) {
  if (argc < 3) return UsageError("set needs a FILE");
  const std::string path = argv[2];
  std::vector<FieldEdit> edits;
  std::string error;
  if (!ParseFieldEdits(WordsFrom(argc, argv, 3), &edits, &error)) {
    return UsageError(error);
  }
  if (edits.empty()) return UsageError("set needs a field to change");
  GatewayConfig config;
  if (!ReadConfigFile(path, &config, &error)) return Failed(error);
  ApplyFieldEdits(edits, config);
  const int code = dos::ReplaceHostFile(
      path, std::string_view(reinterpret_cast<const char*>(config.record),
                             kConfigRecordSize));
  if (code != 0) {
    return Failed("cannot replace " + path + ": " +
                  std::string(dos::ErrorMeaning(code)));
  }
  return 0;
}

int Show(int argc, char** argv) {
  if (argc != 3) return UsageError("show needs exactly one FILE");
  GatewayConfig config;
  std::string error;
  if (!ReadConfigFile(argv[2], &config, &error)) return Failed(error);
  ShowFields(config, std::cout);
  return 0;
}

int Check(int argc, char** argv) {
  if (argc < 3) return UsageError("check needs a FILE");
  CheckRequest request;
  request.config_path = argv[2];
  bool program_given = false;
  std::string programs_host;
  const std::vector<std::string_view> words = WordsFrom(argc, argv, 3);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word != "--for" && word != "--programs") {
      return UsageError("check takes --for and --programs, not " +
                        std::string(word));
    }
    if (i + 1 >= words.size()) {
      return UsageError(std::string(word) + " needs a value");
    }
    const std::string_view value = words[++i];
    if (word == "--programs") {
      programs_host = value;
    } else if (value == "tw2fx" || value == "tw2uupc") {
      request.program =
          value == "tw2fx" ? CheckedProgram::kTw2fx : CheckedProgram::kTw2uupc;
      program_given = true;
    } else {
      return UsageError("--for takes tw2fx or tw2uupc, not " +
                        std::string(value));
    }
  }
  if (!program_given) return UsageError("check needs --for tw2fx or tw2uupc");

  // Whole, not cut as a DOS text would be: the check reports a folder too
  // long for tw2uupc.
  if (programs_host.empty()) {
    const std::string own = dos::OwnPath();
    request.programs_dir = own.substr(0, own.rfind('\\') + 1);
  } else {
    request.programs_dir = dos::DosPathOfHost(programs_host);
    if (request.programs_dir.empty()) {
      return Failed("--programs " + programs_host +
                    " lies on no drive: the programs could not run there");
    }
    if (request.programs_dir.back() != '\\') request.programs_dir += '\\';
  }
  if (const char* comspec = std::getenv("COMSPEC")) request.comspec = comspec;
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::absolute(request.config_path, ec).parent_path();
  request.run_dir = dos::DosPathOfHost(folder.string());
  if (!request.run_dir.empty() && request.run_dir.back() != '\\') {
    request.run_dir += '\\';
  }

  GatewayConfig config;
  std::string error;
  if (!ReadConfigFile(request.config_path, &config, &error)) {
    return Failed(error);
  }
  return CheckConfig(config, request, std::cout) == 0 ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoWord(kInfo, argc, argv)) return 0;
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "write") return Write(argc, argv);
  if (command == "set") return Set(argc, argv);
  if (command == "show") return Show(argc, argv);
  if (command == "check") return Check(argc, argv);
  if (command.empty()) return UsageError("no command given");
  return UsageError("unknown command: " + std::string(command));
}
