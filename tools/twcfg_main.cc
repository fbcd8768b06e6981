// twcfg: writes a TW.CFG with the fields the converters read, changes them
// in an existing one, shows them, and checks a host's setup against them.
// Paths on its command line are host paths.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Status 1 stands for a command that could not be done, or a check that found problems; status 2
// for a command line that was not understood.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: twcfg write FILE [--force] [--transport-spool DIR]\n"
    "                  [--gateway-spool DIR] [--local NAME] [--remote NAME]\n"
    "                  [--swap-dir DIR] [--use-ems 0|1]\n"
    "       twcfg set FILE FIELD-OPTION VALUE...\n"
    "       twcfg show FILE\n"
    "       twcfg check FILE --for tw2fx|tw2uupc [--programs DIR] [--user NAME]\n"
    "       twcfg --help | --version\n"
    "\n"
    "write  makes FILE a new 6320-byte TW.CFG holding the given fields; all\n"
    "       other bytes are zero. Directories are DOS paths ending in \"\\\",\n"
    "       e.g. C:\\FX\\SPOOL\\. An existing FILE is refused (use set),\n"
    "       unless --force replaces it.\n"
    "set    changes the given fields of an existing TW.CFG and keeps every\n"
    "       other byte; the file is replaced in one step.\n"
    "show   prints the fields the converters read, one \"name: value\" a "
    "line.\n"
    "check  shows the fields and working directories in DOS and host form\n"
    "       and reports, one \"problem:\" line each, what would keep jobs\n"
    "       from moving; exit status 1 when there is any. Run it with the\n"
    "       environment the converters get (TWDRIVE_<letter>, COMSPEC).\n"
    "       --programs names the host folder of tw2uupc and UUPC_SYS.EXE\n"
    "       (default: the folder of twcfg itself); --user the user the\n"
    "       converters run as, who has to write in the working folders\n"
    "       (default: the caller; another user only for root).\n"
    "\n"
    "An option's value follows it as the next word or after \"=\":\n"
    "--remote uunet and --remote=uunet are the same.\n";

constexpr ProgramInfo kInfo{"twcfg", kUsage};

// Returns the exit status, as Failed does, so a command can report and leave in one statement. The
// full usage text follows the message here, but not in Failed.
int UsageError(std::string_view message) {
  std::cerr << "twcfg: " << message << "\n" << kUsage;
  return kExitUsage;
}

int Failed(std::string_view message) {
  std::cerr << "twcfg: " << message << "\n";
  return kExitFailed;
}

// The words after FILE, "--name=value" taken as "--name" "value", as
// getopt-style tools take it.
std::vector<std::string> WordsFrom(int argc, char** argv, int first) {
  std::vector<std::string> words;
  for (int i = first; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Only the first "=" splits: "--remote=a=b" gives "--remote" and "a=b", and "--remote=" gives
    // an empty value. A word without leading dashes stays whole even when it holds a "=".
    const std::size_t equals = word.find('=');
    if (word.starts_with("--") && equals != std::string_view::npos) {
      words.emplace_back(word.substr(0, equals));
      words.emplace_back(word.substr(equals + 1));
    } else {
      words.emplace_back(word);
    }
  }
  return words;
}

// The views point into `words`, which has to outlive them. A temporary will do within a single
// call, since FieldEdit keeps its value as a string of its own.
std::vector<std::string_view> Views(const std::vector<std::string>& words) {
  return {words.begin(), words.end()};
}

// The length is given explicitly because a record can hold zero bytes, which would end a C string
// early. The view is good only while `config` lives.
std::string_view Record(const GatewayConfig& config) {
  return {reinterpret_cast<const char*>(config.record), kConfigRecordSize};
}

// A new file only: a file made by another program meanwhile is refused as
// one that was there.
bool WriteNewFile(const std::string& path, std::string_view content,
                  bool* existed, std::string* error) {
  // The "x" makes the test for an existing file and the creation one step, with EEXIST as the
  // answer when the name is taken.
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  if (out == nullptr) {
    *existed = errno == EEXIST;
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool wrote = std::fwrite(content.data(), 1, content.size(), out) ==
                     content.size();
  // Saved at once, since fclose may change errno before the message is built.
  const int write_error = errno;
  // fclose writes out what is still buffered, so a full disk may show only here, after a seemingly
  // complete fwrite.
  const bool closed = std::fclose(out) == 0;
  if (wrote && closed) return true;
  *error = "cannot write " + path + ": " +
           std::strerror(wrote ? errno : write_error);
  // Half a record left behind would make the next write without --force stop at an existing file.
  std::remove(path.c_str());
  return false;
}

int Write(int argc, char** argv) {
  if (argc < 3) return UsageError("write needs a FILE");
  const std::string path = argv[2];
  std::vector<std::string> words = WordsFrom(argc, argv, 3);
  // Taken out before parsing, because ParseFieldEdits would refuse --force as an unknown option.
  // It may stand anywhere after FILE.
  const bool force = std::erase(words, "--force") > 0;
  std::vector<FieldEdit> edits;
  std::string error;
  if (!ParseFieldEdits(Views(words), &edits, &error)) {
    return UsageError(error);
  }
  GatewayConfig config;
  ApplyFieldEdits(edits, config);
  std::error_code ec;
  // With --force but no file there yet, control goes on to WriteNewFile as in a plain write.
  if (force && std::filesystem::exists(path, ec)) {
    const int code = dos::ReplaceHostFile(path, Record(config));
    if (code != 0) {
      return Failed("cannot replace " + path + ": " +
                    std::string(dos::ErrorMeaning(code)));
    }
    return 0;
  }
  bool existed = false;
  if (WriteNewFile(path, Record(config), &existed, &error)) return 0;
  // `existed` separates a name already taken, which gets advice on how to go on, from other
  // failures, which get the system's reason.
  if (existed) {
    return Failed(path +
                  " exists, and write would replace all of it, the "
                  "gateway's own settings too: change fields with twcfg set " +
                  path + " --FIELD VALUE, or give --force to replace it");
  }
  return Failed(error);
}

// The command line is parsed in full before the file is opened, so a mistake in any option leaves
// the file as it was.
int Set(int argc, char** argv) {
  if (argc < 3) return UsageError("set needs a FILE");
  const std::string path = argv[2];
  std::vector<FieldEdit> edits;
  std::string error;
  if (!ParseFieldEdits(Views(WordsFrom(argc, argv, 3)), &edits, &error)) {
    return UsageError(error);
  }
  // Write accepts an empty list of edits and makes a record without them; here it would only
  // rewrite the file unchanged.
  if (edits.empty()) return UsageError("set needs a field to change");
  GatewayConfig config;
  if (!ReadConfigFile(path, &config, &error)) return Failed(error);
  ApplyFieldEdits(edits, config);
  // The whole record goes back, so bytes that no edit touched are the ones just read.
  const int code = dos::ReplaceHostFile(path, Record(config));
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
  // The order matters: the second test needs the record that the first one fills, and is skipped
  // when reading fails.
  if (!ReadConfigFile(argv[2], &config, &error) ||
      !LooksLikeConfig(config, argv[2], &error)) {
    return Failed(error);
  }
  ShowFields(config, std::cout);
  return 0;
}

// Gathers the options into a CheckRequest, turns the host folders into DOS paths ending in a
// backslash, then reads the record and hands both to CheckConfig. Command-line mistakes are thus
// reported before the file is read.
int Check(int argc, char** argv) {
  if (argc < 3) return UsageError("check needs a FILE");
  CheckRequest request;
  request.config_path = argv[2];
  bool program_given = false;
  std::string programs_host;
  const std::vector<std::string> words = WordsFrom(argc, argv, 3);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // Names are settled here, so the last branches below can take whatever is neither --programs
    // nor --user to be --for.
    if (word != "--for" && word != "--programs" && word != "--user") {
      return UsageError("check takes --for, --programs and --user, not " +
                        std::string(word));
    }
    if (i + 1 >= words.size()) {
      return UsageError(std::string(word) + " needs a value");
    }
    const std::string_view value = words[++i];
    if (word == "--programs") {
      programs_host = value;
    } else if (word == "--user") {
      // An empty name means "not given" further down, where the caller's name would silently take
      // its place.
      if (value.empty()) return UsageError("--user needs a name");
      request.user = value;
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
  if (request.user.empty()) request.user = dos::CallerName();

  // Whole, not cut as a DOS text would be: the check reports a folder too
  // long for tw2uupc.
  if (programs_host.empty()) {
    const std::string own = dos::OwnPath();
    // Cuts after the last backslash and keeps it: C:\BIN\TWCFG.EXE would give C:\BIN\.
    request.programs_dir = own.substr(0, own.rfind('\\') + 1);
  } else {
    request.programs_dir = dos::DosPathOfHost(programs_host);
    if (request.programs_dir.empty()) {
      return Failed("--programs " + programs_host +
                    " lies on no drive: the programs could not run there");
    }
    // back() needs a path that is not empty, which the return above ensures. The test avoids a
    // doubled backslash when the path already ends in one.
    if (request.programs_dir.back() != '\\') request.programs_dir += '\\';
  }
  // getenv gives null for an unset variable, which must not be assigned to a string; comspec then
  // stays empty.
  if (const char* comspec = std::getenv("COMSPEC")) request.comspec = comspec;
  std::error_code ec;
  // Made absolute first because a bare "TW.CFG" has an empty parent path, while the folder wanted
  // is the current one.
  const std::filesystem::path folder =
      std::filesystem::absolute(request.config_path, ec).parent_path();
  request.run_dir = dos::DosPathOfHost(folder.string());
  // An empty run_dir means that the folder lies on no drive. It has to stay empty, so no backslash
  // is added, and unlike --programs this does not end the command.
  if (!request.run_dir.empty() && request.run_dir.back() != '\\') {
    request.run_dir += '\\';
  }

  GatewayConfig config;
  std::string error;
  if (!ReadConfigFile(request.config_path, &config, &error) ||
      !LooksLikeConfig(config, request.config_path, &error)) {
    return Failed(error);
  }
  // The count is reduced to 0 or 1, since a process status commonly keeps only eight bits and 256
  // problems would then look like none.
  return CheckConfig(config, request, std::cout) == 0 ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoWord(kInfo, argc, argv)) return 0;
  // argv[1] is null when no argument was given, and a string_view must not be built from null. The
  // empty text leads to the "no command given" message below.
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
