// tw2fx's outbound pass, run as the built program on a spool tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayOutDos[] = "C:\\GATE\\SPOOL\\GWNODE\\";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";

const std::string kExampleCommand =
    "S bb cc dd ee ff gg\r\nS pp qq rr ss tt uu\r\n";
const std::string kExampleConverted =
    "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT gg\r\n"
    "S 1BCDEFGH.XQT qq rr ss 1BCDEFGH.XQT uu\r\n";

std::string MovingOut(const std::string& gateway_name,
                      const std::string& transport_name) {
  return Moving(kGatewayOutDos + gateway_name, kTransportDos + transport_name);
}

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

class Tw2fxOutboundTest : public ::testing::Test {
 protected:
  Tw2fxOutboundTest() { run_.WriteConfig(ConfigFields{}); }

  TempDrive& Drive() { return run_.Drive(); }
  void Queue(const std::string& name, const std::string& content) {
    Drive().WriteFile(In(kGatewayOut, name), content);
  }
  std::string Gateway(const std::string& name) {
    return Drive().ReadFile(In(kGatewayOut, name));
  }
  std::string Transport(const std::string& name) {
    return Drive().ReadFile(In(kTransport, name));
  }
  // Runs the outbound pass alone; every run here ends in order.
  std::vector<std::string> Scan() {
    last_ = run_.Run("tw2fx", {"SCAN"});
    EXPECT_EQ(last_.exit_code, 0) << last_.err;
    EXPECT_EQ(last_.out, "");
    return StatusMessages(last_.err);
  }

  ConverterRun run_;
  ConverterResult last_;
};

TEST_F(Tw2fxOutboundTest, RewritesTheCommandFileByteForByte) {
  Queue("ABCDEFGH.CMD", kExampleCommand);

  EXPECT_EQ(Scan(), std::vector<std::string>{
                        MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD")});
  EXPECT_EQ(Drive().List(kTransport), std::vector<std::string>{"1BCDEFGH.CMD"});
  EXPECT_EQ(Transport("1BCDEFGH.CMD"), kExampleConverted);
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());

  const std::string line =
      "09:05:03  " + MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD");
  ASSERT_GT(line.size(), 80u);
  EXPECT_EQ(last_.screen.Row(5), "Tarnwick to FXUUCICO Converter");
  EXPECT_EQ(last_.screen.Row(6), line.substr(0, 80));
  EXPECT_EQ(last_.screen.Row(7), line.substr(80));
  EXPECT_EQ(last_.screen.Row(8), "");
}

TEST_F(Tw2fxOutboundTest, MovesAWholeJobUnderOneStem) {
  Queue("ABCDEFGH.CMD", kExampleCommand);
  Queue("BBCDEFGH.DAT", "From: sysop@gwnode\r\n\r\nHello.\r\n");
  Queue("CBCDEFGH.XQT", "U uucp gwnode\r\nC rmail user\r\n");

  EXPECT_EQ(Sorted(Scan()),
            Sorted({MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD"),
                    MovingOut("BBCDEFGH.DAT", "1BCDEFGH.DAT"),
                    MovingOut("CBCDEFGH.XQT", "1BCDEFGH.XQT")}));
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"1BCDEFGH.CMD", "1BCDEFGH.DAT",
                                      "1BCDEFGH.XQT"}));
  EXPECT_EQ(Transport("1BCDEFGH.CMD"), kExampleConverted);
  EXPECT_EQ(Transport("1BCDEFGH.DAT"), "From: sysop@gwnode\r\n\r\nHello.\r\n");
  EXPECT_EQ(Transport("1BCDEFGH.XQT"), "U uucp gwnode\r\nC rmail user\r\n");
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
}

TEST_F(Tw2fxOutboundTest, DataAndExecuteFilesGetTransportNames) {
  Queue("QRSTUVWX.DAT", "data one");
  Queue("qrstuvwx.xqt", "execute one");
  Queue("1ABCDEFG.XQT", "execute two");
  Queue("Y.DAT", "data two");
  Queue("README.TXT", "not a job file");
  Queue("NOTES", "no extension");

  EXPECT_EQ(Sorted(Scan()), Sorted({MovingOut("QRSTUVWX.DAT", "1RSTUVWX.DAT"),
                                    MovingOut("qrstuvwx.xqt", "1RSTUVWX.XQT"),
                                    MovingOut("1ABCDEFG.XQT", "1ABCDEFG.XQT"),
                                    MovingOut("Y.DAT", "1.DAT")}));
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"1.DAT", "1ABCDEFG.XQT", "1RSTUVWX.DAT",
                                      "1RSTUVWX.XQT"}));
  EXPECT_EQ(Transport("1RSTUVWX.DAT"), "data one");
  EXPECT_EQ(Transport("1RSTUVWX.XQT"), "execute one");
  EXPECT_EQ(Transport("1ABCDEFG.XQT"), "execute two");
  EXPECT_EQ(Transport("1.DAT"), "data two");
  EXPECT_EQ(Drive().List(kGatewayOut),
            (std::vector<std::string>{"NOTES", "README.TXT"}));
  EXPECT_EQ(Gateway("README.TXT"), "not a job file");
}

struct CommandCase {
  const char* what;
  std::string gateway_name;
  std::string content;
  std::string transport_name;
  std::string converted;
};

TEST(Tw2fxCommandFileTest, RewritesEachKindOfCommandFile) {
  const CommandCase cases[] = {
      {"lower-case name, LF line ends", "abcdefgh.cmd",
       "S bb cc dd ee ff gg\nS pp qq rr ss tt uu\n", "1BCDEFGH.CMD",
       kExampleConverted},
      {"one-letter name", "X.CMD", "S a b c d e f\r\nS g h i j k l\r\n",
       "1.CMD", "S 1.DAT b c d 1.DAT f\r\nS 1.XQT h i j 1.XQT l\r\n"},
      {"name starting with 1", "1ABCDEFG.CMD", kExampleCommand, "1ABCDEFG.CMD",
       "S 1ABCDEFG.DAT cc dd ee 1ABCDEFG.DAT gg\r\n"
       "S 1ABCDEFG.XQT qq rr ss 1ABCDEFG.XQT uu\r\n"},
      {"UUCP send requests", "CA000123.CMD",
       "S D.gwnodeA0123 D.gwnodeA0123 uucp - D.gwnodeA0123 0666\r\n"
       "S D.gwnodeX0123 X.gwnodeX0123 uucp - D.gwnodeX0123 0666\r\n",
       "1A000123.CMD",
       "S 1A000123.DAT D.gwnodeA0123 uucp - 1A000123.DAT 0666\r\n"
       "S 1A000123.XQT X.gwnodeX0123 uucp - 1A000123.XQT 0666\r\n"},
      {"single line", "ABCDEFGH.CMD", "S bb cc dd ee ff gg\r\n", "1BCDEFGH.CMD",
       "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT gg\r\n"
       "1BCDEFGH.XQT 1BCDEFGH.XQT \r\n"},
      {"single line without line end", "ABCDEFGH.CMD", "S bb cc dd ee ff gg",
       "1BCDEFGH.CMD",
       "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT gg\r\n"
       "1BCDEFGH.XQT 1BCDEFGH.XQT \r\n"},
      {"empty file", "ABCDEFGH.CMD", "", "1BCDEFGH.CMD",
       "1BCDEFGH.DAT 1BCDEFGH.DAT \r\n1BCDEFGH.XQT 1BCDEFGH.XQT \r\n"},
      {"six fields", "ABCDEFGH.CMD", "S bb cc dd ee ff\r\nS pp qq rr ss tt\r\n",
       "1BCDEFGH.CMD",
       "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT ff\r\n"
       "S 1BCDEFGH.XQT qq rr ss 1BCDEFGH.XQT tt\r\n"},
      {"two spaces after field 1", "ABCDEFGH.CMD",
       "S  cc dd ee ff gg\r\nS  qq rr ss tt uu\r\n", "1BCDEFGH.CMD",
       "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT gg\r\n"
       "S 1BCDEFGH.XQT qq rr ss 1BCDEFGH.XQT uu\r\n"},
      {"three lines", "ABCDEFGH.CMD",
       kExampleCommand + "S zz zz zz zz zz zz\r\n", "1BCDEFGH.CMD",
       kExampleConverted},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterRun run;
    run.WriteConfig(ConfigFields{});
    run.Drive().WriteFile(In(kGatewayOut, c.gateway_name), c.content);

    const ConverterResult result = run.Run("tw2fx", {"SCAN"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(
        StatusMessages(result.err),
        std::vector<std::string>{MovingOut(c.gateway_name, c.transport_name)});
    EXPECT_EQ(run.Drive().List(kTransport),
              std::vector<std::string>{c.transport_name});
    EXPECT_EQ(run.Drive().ReadFile(In(kTransport, c.transport_name)),
              c.converted);
    EXPECT_TRUE(run.Drive().List(kGatewayOut).empty());
  }
}

// A file FXUUCICO has not sent yet keeps its place: the job that would
// take it waits whole, with one line, and goes once the place is free.
TEST_F(Tw2fxOutboundTest, AJobWaitsWholeWhileAPlaceOfItsIsTaken) {
  const Files waiting = {{"1BCDEFGH.DAT", "not sent yet"}};
  Drive().WriteFile(In(kTransport, "1BCDEFGH.DAT"), "not sent yet");
  Queue("ABCDEFGH.CMD", kExampleCommand);
  Queue("ABCDEFGH.DAT", "new data");
  const Files queued = Contents(Drive(), kGatewayOut);

  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Scan(), std::vector<std::string>{std::string(kGatewayOutDos) +
                                               "ABCDEFGH.* waits: " +
                                               kTransportDos +
                                               "1BCDEFGH.DAT is taken"});
    EXPECT_EQ(Contents(Drive(), kGatewayOut), queued);
    EXPECT_EQ(Contents(Drive(), kTransport), waiting);
  }
  ASSERT_EQ(unlink(Drive().Host(In(kTransport, "1BCDEFGH.DAT")).c_str()), 0);
  EXPECT_EQ(Scan(), (std::vector<std::string>{
                        MovingOut("ABCDEFGH.DAT", "1BCDEFGH.DAT"),
                        MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD")}));
  EXPECT_EQ(Contents(Drive(), kTransport),
            (Files{{"1BCDEFGH.CMD", kExampleConverted},
                   {"1BCDEFGH.DAT", "new data"}}));
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
}

// A place that holds just what the job would put there (a run cut short
// after the move left it) is the job's own: it is replaced, and nothing is
// lost.
TEST_F(Tw2fxOutboundTest, APlaceHoldingJustWhatTheJobWouldPutThereIsItsOwn) {
  Drive().WriteFile(In(kTransport, "1BCDEFGH.CMD"), kExampleConverted);
  Drive().WriteFile(In(kTransport, "1BCDEFGH.DAT"), "data");
  Queue("ABCDEFGH.CMD", kExampleCommand);
  Queue("ABCDEFGH.DAT", "data");

  EXPECT_EQ(Scan(), (std::vector<std::string>{
                        MovingOut("ABCDEFGH.DAT", "1BCDEFGH.DAT"),
                        MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD")}));
  EXPECT_EQ(Contents(Drive(), kTransport),
            (Files{{"1BCDEFGH.CMD", kExampleConverted},
                   {"1BCDEFGH.DAT", "data"}}));
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
}

// Gateway jobs whose numbers differ only in their first character share
// FXUUCICO's names: within one run the second waits for the first, even
// while the first's command file is still unnamed in its batch, and it
// goes at the first run after FXUUCICO has sent the first.
TEST_F(Tw2fxOutboundTest, CollidingJobsGoOneAfterAnother) {
  const std::string first_command =
      "S b1 c1 d1 e1 f1 g1\r\nS p1 q1 r1 s1 t1 u1\r\n";
  for (const bool with_data : {false, true}) {
    SCOPED_TRACE(with_data ? "with data files" : "command files alone");
    Queue("ABCDEFGH.CMD", first_command);
    Queue("BBCDEFGH.CMD", kExampleCommand);
    if (with_data) {
      Queue("ABCDEFGH.DAT", "first data");
      Queue("BBCDEFGH.DAT", "second data");
    }
    const char* taken = with_data ? "1BCDEFGH.DAT" : "1BCDEFGH.CMD";
    std::vector<std::string> first_lines;
    if (with_data) {
      first_lines.push_back(MovingOut("ABCDEFGH.DAT", "1BCDEFGH.DAT"));
    }
    first_lines.push_back(MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD"));
    first_lines.push_back(std::string(kGatewayOutDos) + "BBCDEFGH.* waits: " +
                          kTransportDos + taken + " is taken");
    EXPECT_EQ(Scan(), first_lines);
    Files sent = Contents(Drive(), kTransport);
    EXPECT_EQ(sent.at("1BCDEFGH.CMD"),
              "S 1BCDEFGH.DAT c1 d1 e1 1BCDEFGH.DAT g1\r\n"
              "S 1BCDEFGH.XQT q1 r1 s1 1BCDEFGH.XQT u1\r\n");
    if (with_data) {
      EXPECT_EQ(sent.at("1BCDEFGH.DAT"), "first data");
    }
    Files second = {{"BBCDEFGH.CMD", kExampleCommand}};
    if (with_data) second["BBCDEFGH.DAT"] = "second data";
    EXPECT_EQ(Contents(Drive(), kGatewayOut), second);

    // FXUUCICO sends the first job.
    for (const auto& [name, content] : sent) {
      ASSERT_EQ(unlink(Drive().Host(In(kTransport, name)).c_str()), 0);
    }
    EXPECT_EQ(Scan().size(), with_data ? 2u : 1u);
    EXPECT_EQ(Transport("1BCDEFGH.CMD"), kExampleConverted);
    if (with_data) {
      EXPECT_EQ(Transport("1BCDEFGH.DAT"), "second data");
    }
    EXPECT_TRUE(Drive().List(kGatewayOut).empty());
    for (const std::string& name : Drive().List(kTransport)) {
      ASSERT_EQ(unlink(Drive().Host(In(kTransport, name)).c_str()), 0);
    }
  }
}

// Whatever holds a place (a read-only, hidden or system file, a folder)
// keeps it: the gateway's file waits for the next run with one line,
// nothing unfinished is left, and no line announces a move not made.
TEST(Tw2fxBlockedTargetTest, KeepsTheGatewayFileWhenTheTargetCannotBeReplaced) {
  const struct {
    const char* what;
    uint8_t attr;  // of the file in the way; 0 for a folder there
  } blocks[] = {{"read-only", dos::kReadOnly},
                {"hidden", dos::kHidden},
                {"system", dos::kSystem},
                {"a folder", 0}};
  for (const auto& block : blocks) {
    for (const char* kind : {".CMD", ".DAT"}) {
      SCOPED_TRACE(std::string(block.what) + " " + kind);
      ConverterRun run;
      run.WriteConfig(ConfigFields{});
      const std::string target = In(kTransport, std::string("1BCDEFGH") + kind);
      if (block.attr == 0) {
        run.Drive().MakeDir(target);
      } else {
        run.Drive().WriteFile(target, "old\r\n");
        ASSERT_EQ(dos::SetAttributes(
                      std::string(kTransportDos) + "1BCDEFGH" + kind,
                      static_cast<uint8_t>(block.attr | dos::kArchive)),
                  dos::kOk);
        uint8_t attr = 0;
        ASSERT_EQ(dos::GetAttributes(
                      std::string(kTransportDos) + "1BCDEFGH" + kind, &attr),
                  dos::kOk);
        if ((attr & block.attr) == 0) continue;  // no xattrs here
      }
      const std::string queued = std::string("ABCDEFGH") + kind;
      run.Drive().WriteFile(In(kGatewayOut, queued), kExampleCommand);

      const ConverterResult result = run.Run("tw2fx", {"SCAN"});
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(StatusMessages(result.err),
                std::vector<std::string>{std::string(kGatewayOutDos) +
                                         "ABCDEFGH.* waits: " + kTransportDos +
                                         "1BCDEFGH" + kind + " is taken"});
      EXPECT_EQ(run.Drive().ReadFile(In(kGatewayOut, queued)), kExampleCommand);
      EXPECT_EQ(run.Drive().List(kTransport),
                std::vector<std::string>{std::string("1BCDEFGH") + kind});
      if (block.attr != 0) {
        EXPECT_EQ(run.Drive().ReadFile(target), "old\r\n");
      }
    }
  }
}

// A command file the pass cannot have to itself stays as it is, and nothing
// of it reaches the transport; a line names the job, which the summary
// counts as held open.
const char kHeldCommand[] =
    "C:\\GATE\\SPOOL\\GWNODE\\ABCDEFGH.* waits: "
    "C:\\GATE\\SPOOL\\GWNODE\\ABCDEFGH.CMD cannot be had alone; another "
    "program may hold it open";

TEST_F(Tw2fxOutboundTest, LeavesAReadOnlyCommandFileAlone) {
  Queue("ABCDEFGH.CMD", kExampleCommand);
  ASSERT_EQ(chmod(Drive().Host(In(kGatewayOut, "ABCDEFGH.CMD")).c_str(), 0444),
            0);

  EXPECT_EQ(Scan(), std::vector<std::string>{kHeldCommand});
  EXPECT_TRUE(last_.err.ends_with(
      "Done: 0 jobs in, 0 out; 1 waits (1 file held open)\n"))
      << last_.err;
  EXPECT_EQ(Gateway("ABCDEFGH.CMD"), kExampleCommand);
  EXPECT_TRUE(Drive().Exists(kTransport));  // the directory is made first
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

TEST_F(Tw2fxOutboundTest, LeavesACommandFileHeldOpenElsewhereAlone) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  Queue("ABCDEFGH.CMD", kExampleCommand);
  const int held =
      open(Drive().Host(In(kGatewayOut, "ABCDEFGH.CMD")).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  EXPECT_EQ(Scan(), std::vector<std::string>{kHeldCommand});
  close(held);
  EXPECT_EQ(Gateway("ABCDEFGH.CMD"), kExampleCommand);
  EXPECT_TRUE(Drive().List(kTransport).empty());

  EXPECT_EQ(Scan().size(), 1u);  // free again: handled at the next run
  EXPECT_EQ(Transport("1BCDEFGH.CMD"), kExampleConverted);
}

TEST_F(Tw2fxOutboundTest, TossRunsNothingOfThisPass) {
  Queue("ABCDEFGH.CMD", kExampleCommand);
  Queue("ABCDEFGH.DAT", "data");

  const ConverterResult result = run_.Run("tw2fx", {"TOSS"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(StatusMessages(result.err).empty());
  EXPECT_EQ(Drive().List(kGatewayOut),
            (std::vector<std::string>{"ABCDEFGH.CMD", "ABCDEFGH.DAT"}));
  EXPECT_FALSE(Drive().Exists(kTransport));
}

// A rebuilt line over 255 characters, its CR LF included, is more than
// FXUUCICO's lines hold: the job stays, and says why at every run.
TEST_F(Tw2fxOutboundTest, AJobWhoseRebuiltLineIsTooLongWaitsAndSaysSo) {
  const std::string overlong = "S " + std::string(298, 'y');
  const struct {
    std::string content;
    const char* line;
  } cases[] = {
      {overlong + "\r\nS pp qq rr ss tt uu\r\n", "1"},
      {"S bb cc dd ee ff gg\r\n" + overlong + "\r\n", "2"},
      {"S a b c d e " + std::string(220, 'x') + "\r\nS pp qq rr ss tt uu\r\n",
       "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 30));
    Queue("ABCDEFGH.CMD", c.content);
    Queue("ABCDEFGH.DAT", "data");
    const std::string waits = std::string(kGatewayOutDos) +
                              "ABCDEFGH.* waits: line " + c.line + " of " +
                              kGatewayOutDos +
                              "ABCDEFGH.CMD would be longer than 255 "
                              "characters rewritten";
    EXPECT_EQ(Scan(), std::vector<std::string>{waits});
    EXPECT_EQ(Gateway("ABCDEFGH.CMD"), c.content);
    EXPECT_EQ(Gateway("ABCDEFGH.DAT"), "data");
    EXPECT_TRUE(Drive().List(kTransport).empty());
    EXPECT_NE(last_.err.find("Done: 0 jobs in, 0 out; 1 waits (1 no pair)\n"),
              std::string::npos)
        << last_.err;
  }
}

// How the lines of a command file end: a line end after each, and what
// follows the last one (a DOS editor's Ctrl-Z).
struct Ending {
  const char* name;
  const char* line_end;
  const char* file_end;
};

constexpr Ending kEndings[] = {
    {"CrLf", "\r\n", ""},
    {"Lf", "\n", ""},
    {"CtrlZ", "\r\n", "\x1A"},
};

// Both lines of a command file as long as the first parameter, their
// fields 2 and 6 taking up what the rebuilt line, as long as the second
// parameter with its CR LF, does not hold.
class Tw2fxLongRequestTest
    : public ::testing::TestWithParam<std::tuple<int, int, Ending>> {
 protected:
  static int SourceLength() { return std::get<0>(GetParam()); }
  static int RebuiltLength() { return std::get<1>(GetParam()); }
  static const Ending& End() { return std::get<2>(GetParam()); }

  // "S " f2 " cc dd ee " f6 " " tail becomes "S " NEW " cc dd ee " NEW " "
  // tail CR LF, with NEW 12 characters long.
  static std::string Tail() {
    return std::string(static_cast<std::size_t>(RebuiltLength() - 39), 't');
  }
  static std::string Request(char field) {
    const int replaced = SourceLength() - RebuiltLength() + 26;
    const std::string two(static_cast<std::size_t>(replaced / 2), field);
    const std::string six(static_cast<std::size_t>(replaced - replaced / 2),
                          field);
    return "S " + two + " cc dd ee " + six + " " + Tail();
  }
  static std::string Rebuilt(const std::string& name) {
    return "S " + name + " cc dd ee " + name + " " + Tail() + "\r\n";
  }
};

TEST_P(Tw2fxLongRequestTest, TheBoundIsTheRebuiltLine) {
  ConverterRun run;
  run.WriteConfig(ConfigFields{});
  ASSERT_EQ(Request('a').size(), static_cast<std::size_t>(SourceLength()));
  ASSERT_EQ(Rebuilt("1B000007.DAT").size(),
            static_cast<std::size_t>(RebuiltLength()));
  const std::string content = Request('a') + End().line_end + Request('b') +
                              End().line_end + End().file_end;
  run.Drive().WriteFile(In(kGatewayOut, "CB000007.CMD"), content);

  const ConverterResult result = run.Run("tw2fx", {"SCAN"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  if (RebuiltLength() <= 255) {
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  MovingOut("CB000007.CMD", "1B000007.CMD")});
    EXPECT_EQ(run.Drive().ReadFile(In(kTransport, "1B000007.CMD")),
              Rebuilt("1B000007.DAT") + Rebuilt("1B000007.XQT"));
    EXPECT_TRUE(run.Drive().List(kGatewayOut).empty());
  } else {
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  std::string(kGatewayOutDos) + "CB000007.* waits: line 1 of " +
                  kGatewayOutDos +
                  "CB000007.CMD would be longer than 255 characters "
                  "rewritten"});
    EXPECT_EQ(run.Drive().ReadFile(In(kGatewayOut, "CB000007.CMD")), content);
    EXPECT_TRUE(run.Drive().List(kTransport).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, Tw2fxLongRequestTest,
    ::testing::Combine(::testing::Values(254, 255, 256, 600),
                       ::testing::Values(81, 255, 256),
                       ::testing::ValuesIn(kEndings)),
    [](const auto& param) {
      return std::to_string(std::get<0>(param.param)) + "To" +
             std::to_string(std::get<1>(param.param)) +
             std::get<2>(param.param).name;
    });

// A plain file where the transport directory belongs: the command file,
// made before any file of the job moves, cannot be; a line says so, the
// whole job stays, and the run ends with 74.
TEST_F(Tw2fxOutboundTest, KeepsTheJobWhenTheTransportDirectoryIsBlocked) {
  Drive().WriteFile(kTransport, "in the way");
  Queue("ABCDEFGH.CMD", kExampleCommand);
  Queue("ABCDEFGH.DAT", "data");

  const ConverterResult result = run_.Run("tw2fx", {"SCAN"});
  EXPECT_EQ(result.exit_code, 74);
  EXPECT_EQ(StatusMessages(result.err),
            (std::vector<std::string>{
                MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD"),
                "Moving " + std::string(kGatewayOutDos) +
                    "ABCDEFGH.CMD failed: Path not found (error 3); it "
                    "stays"}));
  EXPECT_EQ(Gateway("ABCDEFGH.CMD"), kExampleCommand);
  EXPECT_EQ(Gateway("ABCDEFGH.DAT"), "data");
  EXPECT_EQ(Drive().ReadFile(kTransport), "in the way");
}

// Moves are renames: with the transport's spool on another drive, on
// another file system mounted below the same drive, or on a mount of its
// own that binds a folder of the same file system (as a sandbox's writable
// paths do), no file of a job could follow a rewritten command file there.
// Every job stays whole, and the line says which of them it is.
TEST(Tw2fxOtherFileSystemTest, AJobStaysWholeWhenItsFilesCannotFollow) {
  enum class Apart { kDrive, kFileSystem, kMount };
  for (const Apart apart : {Apart::kDrive, Apart::kFileSystem, Apart::kMount}) {
    SCOPED_TRACE(static_cast<int>(apart));
    ConverterRun run;
    TempDrive d('D');
    ConfigFields fields;
    const char* transport_dos = "D:\\FX\\SPOOL\\NEIGHBR\\";
    std::string why = " is on another drive or file system";
    std::string mounted;
    if (apart == Apart::kDrive) {
      fields.transport_spool_dir = "D:\\FX\\SPOOL\\";
    } else {
      transport_dos = kTransportDos;
      run.Drive().MakeDir(kTransport);
      mounted = run.Drive().Host(kTransport);
      const bool bound =
          apart == Apart::kFileSystem
              ? mount("tw2fx-test", mounted.c_str(), "tmpfs", 0,
                      "size=64k") == 0
              : mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND,
                      nullptr) == 0;
      if (!bound) GTEST_SKIP() << "no mounts here";
      if (apart == Apart::kMount && kPortablePosix) {
        umount2(mounted.c_str(), MNT_DETACH);
        GTEST_SKIP() << kNoMountNumbers;
      }
      if (apart == Apart::kMount) {
        why = " is on another mount of the same file system, which no "
              "rename crosses; a sandbox's ReadWritePaths must name one "
              "folder that holds both";
      }
    }
    run.WriteConfig(fields);
    const Files queued = {{"ABCDEFGH.CMD", kExampleCommand},
                          {"ABCDEFGH.DAT", "data"},
                          {"ABCDEFGH.XQT", "execute"},
                          {"AXYZ0001.CMD", kExampleCommand}};
    for (const auto& [name, content] : queued) {
      run.Drive().WriteFile(In(kGatewayOut, name), content);
    }

    const ConverterResult result = run.Run("tw2fx", {"SCAN"});
    const Files stayed = Contents(run.Drive(), kGatewayOut);
    const bool transport_empty = apart == Apart::kDrive
                                     ? d.List("FX/SPOOL/NEIGHBR").empty()
                                     : run.Drive().List(kTransport).empty();
    if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
    EXPECT_EQ(result.exit_code, 71) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{std::string("Jobs stay in ") +
                                       kGatewayOutDos + ": " + transport_dos +
                                       why});
    EXPECT_EQ(stayed, queued);
    EXPECT_TRUE(transport_empty);
  }
}

// With both spool roots alike and the local name like the remote one, the
// gateway's outbound folder is the transport's: what already carries its
// transport name stays as it is, and only the gateway's own job moves.
TEST(Tw2fxSharedFolderTest, AFileUnderItsTransportNameStays) {
  ConverterRun run;
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\SPOOL\\";
  fields.gateway_spool_dir = "C:\\SPOOL\\";
  fields.local_system_name = "neighbr";
  run.WriteConfig(fields);
  const Files waiting = {{"1BCDEFGH.CMD", kExampleConverted},
                         {"1BCDEFGH.DAT", "data"}};
  for (const auto& [name, content] : waiting) {
    run.Drive().WriteFile(In("SPOOL/NEIGHBR", name), content);
  }
  run.Drive().WriteFile("SPOOL/NEIGHBR/AXYZ0001.CMD", kExampleCommand);

  const ConverterResult result = run.Run("tw2fx", {"SCAN"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(
      StatusMessages(result.err),
      std::vector<std::string>{Moving("C:\\SPOOL\\NEIGHBR\\AXYZ0001.CMD",
                                      "C:\\SPOOL\\NEIGHBR\\1XYZ0001.CMD")});
  Files expected = waiting;
  expected["1XYZ0001.CMD"] =
      "S 1XYZ0001.DAT cc dd ee 1XYZ0001.DAT gg\r\n"
      "S 1XYZ0001.XQT qq rr ss 1XYZ0001.XQT uu\r\n";
  EXPECT_EQ(Contents(run.Drive(), "SPOOL/NEIGHBR"), expected);
}

// What the disk holds after a crash: the command files' bytes are flushed
// before they take their names (each file's own flush, not the whole file
// system's), and their names before the gateway's files go; where the file
// system keeps order, which itself puts the names on the disk before the
// deletions, both folders are flushed once the pass is done.
TEST_F(Tw2fxOutboundTest, TheCommandFileIsOnTheDiskBeforeItTakesItsName) {
  if (kPortablePosix) GTEST_SKIP() << kNoFileSystemKinds;
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  if (OnRamDisk(Drive().Root())) {
    GTEST_SKIP() << "a RAM disk's files are not flushed";
  }
  const std::vector<std::string> stems = {"BCDEFG1", "BCDEFG2", "BCDEFG3"};
  for (const std::string& stem : stems) {
    Queue("A" + stem + ".CMD", kExampleCommand);
  }
  // A data file the first command file names goes with the batch's flush.
  Queue("ABCDEFG1.DAT", "data");
  const std::string trace = Drive().Root() + ".trace";
  ProgramRun program = run_.Prepare("tw2fx", {"SCAN"});
  program.wrapper = {"strace",
                     "-qq",
                     "-y",
                     "-o",
                     trace,
                     "-e",
                     "trace=fsync,fdatasync,sync_file_range,syncfs,sync,"
                     "rename,renameat,renameat2,linkat,unlink,unlinkat"};

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string transport = Drive().Host(kTransport);
  const std::string gateway = Drive().Host(kGatewayOut);
  std::vector<std::string> steps;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const bool on_transport = line.find(transport + ">") != std::string::npos;
    // Where the journal keeps the order, a file's flush is the wait for its
    // write-back; the start of it alone is no flush.
    const bool file_flush =
        line.find("fdatasync(") == 0 ||
        (line.find("sync_file_range(") == 0 &&
         line.find("SYNC_FILE_RANGE_WAIT_AFTER") != std::string::npos);
    if (line.find("sync_file_range(") == 0 && !file_flush) continue;
    if (line.find("sync") == 0 && !file_flush) {
      steps.push_back("flush the file system: " + line);
    } else if (line.find("fsync(") == 0 || file_flush) {
      steps.push_back(on_transport ? "flush the folder"
                      : line.find(gateway + ">") != std::string::npos
                          ? "flush the gateway's folder"
                          : "flush a file: " + line);
    }
    for (const std::string& stem : stems) {
      if (file_flush &&
          line.find(transport + "/1" + stem + ".$$$>") != std::string::npos) {
        steps.back() = "flush 1" + stem + ".$$$";
      }
      if (file_flush &&
          line.find(transport + "/1" + stem + ".DAT>") != std::string::npos) {
        steps.back() = "flush 1" + stem + ".DAT";
      }
      if (line.find("rename") == 0 &&
          line.find("1" + stem + ".CMD") != std::string::npos) {
        steps.push_back("name 1" + stem + ".CMD");
      } else if (line.find("unlink") == 0 &&
                 line.find("A" + stem + ".CMD") != std::string::npos) {
        steps.push_back("delete A" + stem + ".CMD");
      }
    }
  }
  std::remove(trace.c_str());
  std::vector<std::string> expected = {
      "flush 1BCDEFG1.$$$", "flush 1BCDEFG2.$$$", "flush 1BCDEFG3.$$$",
      "flush 1BCDEFG1.DAT", "name 1BCDEFG1.CMD",  "name 1BCDEFG2.CMD",
      "name 1BCDEFG3.CMD"};
  const std::vector<std::string> deletions = {
      "delete ABCDEFG1.CMD", "delete ABCDEFG2.CMD", "delete ABCDEFG3.CMD"};
  if (dos::KeepsOrder("C:\\")) {
    expected.insert(expected.end(), deletions.begin(), deletions.end());
    expected.insert(expected.end(),
                    {"flush the folder", "flush the gateway's folder"});
  } else {
    // The data file's move in two steps flushes FXUUCICO's folder between
    // them; the gateway's folder goes to the disk with the name it left
    // before any command file's deletion does.
    if (dos::MovesInTwoSteps("C:\\")) {
      expected.insert(expected.begin(), "flush the folder");
    }
    expected.insert(expected.end(),
                    {"flush the folder", "flush the gateway's folder"});
    expected.insert(expected.end(), deletions.begin(), deletions.end());
  }
  EXPECT_EQ(steps, expected);
  for (const std::string& stem : stems) {
    EXPECT_EQ(Transport("1" + stem + ".CMD"),
              "S 1" + stem + ".DAT cc dd ee 1" + stem + ".DAT gg\r\nS 1" +
                  stem + ".XQT qq rr ss 1" + stem + ".XQT uu\r\n");
  }
  EXPECT_EQ(Drive().List(kGatewayOut), std::vector<std::string>{});
}

// Each file a batch hands over is flushed once: a batch whose data files
// are flushed ahead of it in groups (more than four batches' worth of
// files that no command file names) flushes its command files with the
// group after them, not again with each later one.
TEST_F(Tw2fxOutboundTest, EachFileOfABatchIsFlushedOnce) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  if (OnRamDisk(Drive().Root())) {
    GTEST_SKIP() << "a RAM disk's files are not flushed";
  }
  // Jobs of a command file each, among the data files in the folder's
  // order, and all in one batch.
  constexpr int kCommands = 8;
  for (int k = 1; k <= kCommands; ++k) {
    Queue("ABCDEFG" + std::to_string(k) + ".CMD", kExampleCommand);
  }
  constexpr int kDataFiles = 4 * 128 + 88;
  for (int k = 0; k < kDataFiles; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.DAT", k);
    Queue(name, "data");
  }
  const std::string trace = Drive().Root() + ".trace";
  ProgramRun program = run_.Prepare("tw2fx", {"SCAN"});
  program.wrapper = {"strace", "-qq", "-y", "-o", trace, "-e",
                     "trace=fdatasync,sync_file_range"};
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::map<std::string, int> flushes;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("fdatasync(") &&
        line.find("SYNC_FILE_RANGE_WAIT_AFTER") == std::string::npos) {
      continue;
    }
    const std::size_t open = line.find('<');
    ++flushes[line.substr(open + 1, line.find('>') - open - 1)];
  }
  std::remove(trace.c_str());
  EXPECT_EQ(flushes.size(), std::size_t{kDataFiles + kCommands});
  for (const auto& [file, count] : flushes) EXPECT_EQ(count, 1) << file;
}

// Every write of the program fails: the run ends with the write error, and
// FXUUCICO finds neither a command file nor the unfinished one.
TEST_F(Tw2fxOutboundTest, AFailedWriteEndsTheRunAndKeepsTheGatewayFile) {
  Queue("ABCDEFGH.CMD", kExampleCommand);
  ProgramRun program = run_.Prepare("tw2fx", {"SCAN"});
  program.file_size_limit = 0;

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 101);
  const std::vector<std::string> messages = StatusMessages(result.err);
  ASSERT_EQ(messages.size(), 2u) << result.err;
  EXPECT_EQ(messages[0], MovingOut("ABCDEFGH.CMD", "1BCDEFGH.CMD"));
  EXPECT_EQ(messages[1].rfind("I/O error 101 ", 0), 0u) << messages[1];
  EXPECT_EQ(Gateway("ABCDEFGH.CMD"), kExampleCommand);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

}  // namespace
