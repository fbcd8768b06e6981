// The run frame end to end: title screen, configuration error, the missing
// helper of tw2uupc, and drawing on a real (pseudo) terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

constexpr char kConfigError[] = "Error in the configuration. Aborting.";

struct Program {
  const char* name;
  const char* title;
};

constexpr Program kPrograms[] = {
    {"tw2fx", "Tarnwick to FXUUCICO Converter"},
    {"tw2uupc", "Tarnwick to UUPC Converter"},
};

void ExpectTitleScreen(const Screen& screen, const std::string& title) {
  ASSERT_EQ(screen.cells.size(), 4000u);
  EXPECT_EQ(screen.Row(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(screen.Row(2),
            "\xBA  Tarnwick 0.14 - A Fidonet-Internet, Fidonet-Fidonet and "
            "Fax Gateway Package \xBA");
  EXPECT_EQ(screen.Row(3).size(), 80u);
  EXPECT_EQ(screen.Row(4), "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(screen.Attribute(1, 1), 0x1B);
  EXPECT_EQ(screen.Attribute(80, 4), 0x1B);
  EXPECT_EQ(screen.Attribute(3, 2), 0x1E);
  EXPECT_EQ(screen.Attribute(3, 3), 0x1E);
  EXPECT_EQ(screen.Row(5), title);
  EXPECT_EQ(screen.Attribute(1, 5), 0x0F);
}

// Where no TW.CFG is found, the last place looked in is the program's own
// folder, in DOS form on Z:.
std::string ProgramDirDos() {
  std::string dir =
      "Z:" + std::filesystem::canonical(BinPath("tw2fx")).parent_path().string();
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return dir + "\\";
}

// The gateway's own line stands alone; the file and what is wrong with it
// follow on a line of their own.
TEST(FrameTest, WithoutTwCfgTheRunStopsAfterTheGatewaysLine) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ConverterRun run;
    const ConverterResult result = run.Run(program.name, {"TOSS"});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.out, "");
    const std::string line =
        "09:05:03  " + ProgramDirDos() + "TW.CFG is missing";
    EXPECT_EQ(result.err,
              std::string("09:05:03  ") + kConfigError + "\n" + line + "\n");
    ExpectTitleScreen(result.screen, program.title);
    EXPECT_EQ(result.screen.Row(6), std::string("09:05:03  ") + kConfigError);
    EXPECT_EQ(result.screen.Attribute(1, 6), 0x0F);
    // Row() drops trailing blanks, which the cut may leave, as the length
    // of the build folder's path decides.
    std::string first_row = line.substr(0, 80);
    first_row.erase(first_row.find_last_not_of(' ') + 1);
    EXPECT_EQ(result.screen.Row(7), first_row);
    const int after = 7 + static_cast<int>((line.size() + 79) / 80);
    EXPECT_EQ(result.screen.Row(after), "");
    // Cleared rows keep the starting colours.
    EXPECT_EQ(result.screen.Attribute(1, after), 0x07);
  }
}

// The configuration line names the file and what is wrong with it, and the
// run ends with the status of a configuration error.
TEST(FrameTest, AConfigFileThatCannotBeUsedIsAConfigurationError) {
  const std::string prefix = "C:\\GATE\\TW.CFG ";
  {
    ConverterRun run;
    run.Drive().WriteFile("GATE/TW.CFG", std::string(6319, '\0'));
    const ConverterResult result = run.Run("tw2fx");
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(StatusMessages(result.err),
              (std::vector<std::string>{kConfigError,
                                        prefix + "is 6319 bytes, not 6320"}));
  }
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* call;
    const char* error;
    const char* reason;
  } faults[] = {
      {"openat", "EACCES", "cannot be opened (Access denied, error 5)"},
      {"read", "EIO", "cannot be read (Disk read error, error 100)"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.call);
    ConverterRun run;
    run.WriteConfig(ConfigFields{});
    ProgramRun program = run.Prepare("tw2uupc");
    std::vector<std::string> options = TraceFile(run.Drive().Host("GATE/TW.CFG"));
    options.insert(options.end(),
                   {"-e", std::string("inject=") + fault.call +
                              ":error=" + fault.error});
    program.wrapper = Strace(options);
    const ConverterResult result = run.Run(program);
    EXPECT_EQ(result.exit_code, 78) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              (std::vector<std::string>{kConfigError, prefix + fault.reason}));
  }
}

TEST(FrameTest, WithTwCfgAndNothingToDoOnlyTheTitleShows) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ConverterRun run;
    run.WriteConfig(ConfigFields{});
    const ConverterResult result = run.Run(program.name);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    // The summary goes to the transcript only, never on the screen.
    EXPECT_EQ(result.err, "Done: 0 jobs in, 0 out; none waits\n");
    ExpectTitleScreen(result.screen, program.title);
    for (int row = 6; row <= 25; ++row) {
      EXPECT_EQ(result.screen.Row(row), "") << row;
    }
  }
}

// tw2uupc takes UUPC_SYS.EXE only from its own directory, so it runs from
// a copy on the drive.
TEST(FrameTest, Tw2uupcWithoutItsHelperBesideItRunsNoPass) {
  ConverterRun run;
  run.WriteConfig(ConfigFields{});
  run.Drive().MakeDir("BIN");
  const std::string program = run.Drive().Host("BIN/tw2uupc");
  std::filesystem::copy_file(BinPath("tw2uupc"), program);
  // A helper elsewhere, even on PATH and in the current directory, is not
  // taken.
  run.Drive().WriteFile("OTHER/UUPC_SYS.EXE", "");
  run.Drive().WriteFile("GATE/UUPC_SYS.EXE", "");
  const std::string job = "FX/SPOOL/NEIGHBR/X/X.NEIGHBRC0001";
  run.Drive().WriteFile(job, "U user neighbr\nF D.NEIGHBRB0001\nC rmail x\n");
  const std::string outbound = "GATE/SPOOL/GWNODE/1A000123.CMD";
  run.Drive().WriteFile(outbound, "S D.1 D.2 user - D.1 0666\n");

  for (const char* word : {"SCAN", "TOSS", ""}) {
    SCOPED_TRACE(word);
    ProgramRun uupc = run.Prepare("tw2uupc");
    uupc.program = program;
    if (*word != '\0') uupc.args = {word};
    uupc.env.push_back("PATH=C:\\OTHER");
    const ConverterResult result = run.Run(uupc);
    EXPECT_EQ(result.exit_code, 66);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  "No job moves: C:\\BIN\\UUPC_SYS.EXE is missing, and tw2uupc "
                  "takes UUPC_SYS.EXE only from its own folder"});
    ExpectTitleScreen(result.screen, "Tarnwick to UUPC Converter");
    EXPECT_TRUE(run.Drive().Exists(job));
    EXPECT_TRUE(run.Drive().Exists(outbound));
  }
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A TW.CFG of the wrong size gives a configuration line of two rows.
TEST(FrameTerminalTest, DrawsTheScreenOnTheTerminalAndLeavesItThere) {
  ConverterRun run;
  run.Drive().WriteFile("GATE/TW.CFG", std::string(6319, '\0'));
  const TerminalRun result = RunOnTerminal(run.Prepare("tw2fx"), 80, 25);
  EXPECT_EQ(result.exit_code, 78);
  const std::string& out = result.drawn;
  // No alternate screen: what is drawn stays after the end.
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;96;44m╔═══"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;93;44m  Tarnwick 0.14 - A Fidonet-Internet"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[5;1H\x1b[0;97;40mTarnwick to FXUUCICO Converter"),
            std::string::npos);
  // With a terminal there is no transcript: the line shows once, on screen.
  EXPECT_EQ(Count(out, kConfigError), 1u);
  EXPECT_NE(
      out.find(std::string("\x1b[6;1H\x1b[0;97;40m09:05:03  ") + kConfigError),
      std::string::npos);
  // Colours reset and the cursor on the line below the last output.
  const std::string end = "\x1b[0m\x1b[8;1H";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// Rows below a short terminal's last one are not drawn.
TEST(FrameTerminalTest, AShortTerminalIsClipped) {
  ConverterRun run;
  const TerminalRun result = RunOnTerminal(run.Prepare("tw2fx"), 80, 6);
  EXPECT_EQ(result.exit_code, 78);
  const std::regex cup("\x1b\\[(\\d+);(\\d+)H");
  int positions = 0;
  for (auto it =
           std::sregex_iterator(result.drawn.begin(), result.drawn.end(), cup);
       it != std::sregex_iterator(); ++it) {
    ++positions;
    EXPECT_LE(std::stoi((*it)[1]), 6);
    EXPECT_LE(std::stoi((*it)[2]), 80);
  }
  EXPECT_GT(positions, 0);
  EXPECT_NE(result.drawn.find(std::string("09:05:03  ") + kConfigError),
            std::string::npos);
  EXPECT_EQ(result.drawn.find("TW.CFG is missing"), std::string::npos);
}

// A terminal narrower than the screen would cut every row: it gets the
// plain transcript, whose lines wrap where the terminal wraps them.
TEST(FrameTerminalTest, ANarrowTerminalGetsThePlainTranscript) {
  for (const unsigned short columns : {uint16_t{79}, uint16_t{40}}) {
    SCOPED_TRACE(columns);
    ConverterRun run;
    const TerminalRun result =
        RunOnTerminal(run.Prepare("tw2fx"), columns, 25);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.drawn, std::string("09:05:03  ") + kConfigError +
                                "\r\n09:05:03  " + ProgramDirDos() +
                                "TW.CFG is missing\r\n");
  }
}

// TERM says whether the terminal takes escape sequences: a dumb one, or
// none named, gets the plain transcript, as without a terminal.
TEST(FrameTerminalTest, ADumbOrUnnamedTerminalGetsThePlainTranscript) {
  for (const char* term : {"TERM=dumb", "TERM=", "TERM"}) {
    SCOPED_TRACE(term);
    ConverterRun run;
    ProgramRun program = run.Prepare("tw2fx");
    program.env.push_back(term);
    const TerminalRun result = RunOnTerminal(program, 80, 25);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.drawn.find('\x1b'), std::string::npos) << result.drawn;
    EXPECT_EQ(result.drawn, std::string("09:05:03  ") + kConfigError +
                                "\r\n09:05:03  " + ProgramDirDos() +
                                "TW.CFG is missing\r\n");
  }
}

// Every byte of what was drawn is below 0x80.
bool AllAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The box in the character set of the locale: ASCII in the C locale, the
// set's own lines where it has them, never UTF-8 bytes.
TEST(FrameTerminalTest, ALocaleWithoutUtf8GetsTheBoxInItsOwnSet) {
  ConverterRun run;
  ProgramRun ascii = run.Prepare("tw2fx");
  ascii.env.push_back("LANG=C");
  const TerminalRun plain = RunOnTerminal(ascii, 80, 25);
  EXPECT_EQ(plain.exit_code, 78);
  EXPECT_NE(plain.drawn.find("\x1b[1;1H\x1b[0;96;44m+" + std::string(78, '=') +
                             "+"),
            std::string::npos)
      << plain.drawn;
  EXPECT_NE(plain.drawn.find("\x1b[0;96;44m|\x1b[0;93;44m  Tarnwick"),
            std::string::npos);
  EXPECT_TRUE(AllAscii(plain.drawn));

  // KOI8-R holds the double lines: a locale of it, made for the test.
  run.Drive().MakeDir("LOCALES");
  const std::string locales = run.Drive().Host("LOCALES");
  ProgramRun make;
  make.program = "/usr/bin/localedef";
  make.args = {"-i", "C", "-f", "KOI8-R", locales + "/koi8r"};
  if (!std::filesystem::exists(make.program) ||
      RunProgram(make).exit_code != 0) {
    GTEST_SKIP() << "no KOI8-R locale can be made here";
  }
  ProgramRun koi8r = run.Prepare("tw2fx");
  koi8r.env.push_back("LOCPATH=" + locales);
  koi8r.env.push_back("LANG=koi8r");
  const TerminalRun drawn = RunOnTerminal(koi8r, 80, 25);
  EXPECT_EQ(drawn.exit_code, 78);
  EXPECT_NE(drawn.drawn.find("\x1b[1;1H\x1b[0;96;44m\xA5" +
                             std::string(78, '\xA0') + "\xA8"),
            std::string::npos)
      << drawn.drawn;
  EXPECT_EQ(drawn.drawn.find("\xE2\x95"), std::string::npos);
}

}  // namespace
