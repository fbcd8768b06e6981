/*
 * Puts the built tw2uupc and COMMAND.COM into a folder of a temporary drive, next to a shell
 * script that stands where UUPC_SYS.EXE is looked for. The script learns from environment
 * variables, set for a run by Prepare, where to append its records and how to answer. Choose the
 * answer before calling Prepare or Run, since the choice is copied into the environment there.
 * Afterwards Lookups and SwapFiles read the two record files and delete them, so a second look
 * starts from nothing.
 */
#include "tests/uupc_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace fs = std::filesystem;

namespace {

// The records and the answer to give, in a folder of their own.
constexpr char kRecordFolder[] = "TEST";
constexpr char kLookupsFile[] = "TEST/lookups";
constexpr char kSwapsFile[] = "TEST/swaps";
constexpr char kAnswerFile[] = "TEST/answer";

// TW_ANSWER names a file to copy, "none" for no answer, or is empty for
// the real helper.
constexpr char kRecordingHelper[] =
    "#!/bin/sh\n"
    "for word in \"$@\"; do printf '[%s]' \"$word\"; done >> \"$TW_LOOKUPS\"\n"
    "echo >> \"$TW_LOOKUPS\"\n"
    "if [ -e 'SWAP.$$$' ]; then stat -c %s 'SWAP.$$$'; else echo none; fi"
    " >> \"$TW_SWAPS\"\n"
    "case \"$TW_ANSWER\" in\n"
    "  '') exec \"$TW_REAL_UUPC_SYS\" \"$@\" ;;\n"
    "  none) exit 1 ;;\n"
    "  *) cp \"$TW_ANSWER\" TWOUT.TXT ;;\n"
    "esac\n";

// A hard link avoids copying the program. When the link cannot be made, for example across file
// systems, the copy takes over and throws if it fails too. A link shares its bytes with the built
// program, so a test must not write into the installed file.
void Install(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Turns "[2][gwnode][]" into "2", "gwnode" and an empty word. A word holding "]" is cut there and
// ends the split, since what follows no longer starts with "[".
Words SplitRecord(std::string_view line) {
  Words words;
  while (line.size() >= 2 && line.front() == '[') {
    const std::size_t end = line.find(']');
    if (end == std::string_view::npos) break;
    words.emplace_back(line.substr(1, end - 1));
    line.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace

UupcInstall::UupcInstall(ConverterRun& run, std::string_view folder)
    : run_(run), folder_(folder) {
  TempDrive& drive = run_.Drive();
  drive.MakeDir(folder_);
  drive.MakeDir(kRecordFolder);
  Install(BinPath("tw2uupc"), drive.Host(In(folder_, "tw2uupc")));
  Install(BinPath("COMMAND.COM"), drive.Host(In(folder_, "COMMAND.COM")));
  const std::string helper = In(folder_, "UUPC_SYS.EXE");
  drive.WriteFile(helper, kRecordingHelper);
  // The script is started as a program through its #! line, so it needs execute permission.
  chmod(drive.Host(helper).c_str(), 0755);
}

// The script copies this file at the moment it is called, so a run prepared earlier with an answer
// file also gets the newest content.
void UupcInstall::Answer(std::string_view content) {
  run_.Drive().WriteFile(kAnswerFile, content);
  answer_file_ = run_.Drive().Host(kAnswerFile);
}

void UupcInstall::AnswerNothing() { answer_file_ = "none"; }

// With no value, Prepare passes an empty TW_ANSWER, which sends the script into its exec branch.
void UupcInstall::AnswerAsUupcSys() { answer_file_.reset(); }

std::vector<Words> UupcInstall::Lookups() {
  std::vector<Words> calls;
  for (const std::string& line : TakeLines(kLookupsFile)) {
    calls.push_back(SplitRecord(line));
  }
  return calls;
}

std::vector<std::string> UupcInstall::SwapFiles() {
  return TakeLines(kSwapsFile);
}

std::vector<std::string> UupcInstall::TakeLines(const char* relative) {
  std::vector<std::string> lines;
  TempDrive& drive = run_.Drive();
  // The script creates the records on its first call, so a missing file means that nothing was
  // called since the last look.
  if (!drive.Exists(relative)) return lines;
  const std::string record = drive.ReadFile(relative);
  std::size_t start = 0;
  // Only text closed by a newline counts as a line: "none\n" gives one line, and an empty line
  // stays in the list as a call without words.
  for (std::size_t end = record.find('\n'); end != std::string::npos;
       start = end + 1, end = record.find('\n', start)) {
    lines.push_back(record.substr(start, end - start));
  }
  fs::remove(drive.Host(relative));
  return lines;
}

ProgramRun UupcInstall::Prepare(const std::vector<std::string>& args,
                                std::string_view cwd) const {
  ProgramRun program = run_.Prepare("tw2uupc", args, cwd);
  // The program is replaced by the installed copy, so that its own folder is the one holding the
  // recording script.
  program.program = run_.Drive().Host(In(folder_, "tw2uupc"));
  program.env.push_back("TW_LOOKUPS=" + run_.Drive().Host(kLookupsFile));
  program.env.push_back("TW_SWAPS=" + run_.Drive().Host(kSwapsFile));
  program.env.push_back("TW_ANSWER=" + answer_file_.value_or(""));
  program.env.push_back("TW_REAL_UUPC_SYS=" + BinPath("UUPC_SYS.EXE"));
  return program;
}

ConverterResult UupcInstall::Run(const std::vector<std::string>& args,
                                 std::string_view cwd) {
  return run_.Run(Prepare(args, cwd));
}

std::vector<std::string> UupcInstall::RunInOrder(const std::string& mode,
                                                 ConverterResult* result) {
  *result = Run({mode});
  // These are EXPECTs, so the status lines still come back after a failure and the caller's own
  // checks add to the report.
  EXPECT_EQ(result->exit_code, 0) << result->err;
  EXPECT_EQ(result->out, "");
  EXPECT_FALSE(run_.Drive().Exists("GATE/TWOUT.TXT"));
  return StatusMessages(result->err);
}

Words LookupOf(std::string_view name) {
  return {"2", "gwnode", "hubsys", "nulo", std::string(name)};
}

// Works on a scratch drive of its own, so no TWOUT.TXT appears on the drive under test. The answer
// "hubsys/D/z" with its line end comes back as "hubsys\D\z".
std::string UupcSysAnswer(std::string_view name) {
  TempDrive scratch('S');
  ProgramRun run;
  run.program = BinPath("UUPC_SYS.EXE");
  run.args = {"2", "gwnode", "hubsys", "nulo", std::string(name)};
  run.cwd = scratch.Root();
  if (RunProgram(run).exit_code != 0) return {};
  std::string answer = scratch.ReadFile("TWOUT.TXT");
  if (answer.ends_with("\r\n")) answer.resize(answer.size() - 2);
  for (char& c : answer) {
    if (c == '/') c = '\\';
  }
  return answer;
}
