// The spool is shared ground: links, FIFOs and other programs' files in it
// change nothing outside it, hold up no run, and are never taken for ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/converter_run.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayOutDos[] = "C:\\GATE\\SPOOL\\GWNODE\\";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";

const std::string kCommand = "S bb cc dd ee ff gg\r\nS pp qq rr ss tt uu\r\n";
const std::string kConverted =
    "S 1BCDEFGH.DAT cc dd ee 1BCDEFGH.DAT gg\r\n"
    "S 1BCDEFGH.XQT qq rr ss 1BCDEFGH.XQT uu\r\n";
const std::string kExecute = "U user neighbr\r\nF D.neighbrB0001\r\n";
const std::string kData = "From: sysop@neighbr\r\n\r\nHello.\r\n";

// Whatever holds the command file's unfinished name keeps the job waiting.
const std::vector<std::string> kWaits = {
    std::string(kGatewayOutDos) + "ABCDEFGH.* waits: " + kTransportDos +
    "1BCDEFGH.$$$ is taken"};

class SharedGroundTest : public ::testing::Test {
 protected:
  SharedGroundTest() {
    run_.WriteConfig(ConfigFields{});
    outside_.WriteFile("SECRET.TXT", "outside");
  }

  TempDrive& Drive() { return run_.Drive(); }
  void Link(const std::string& relative, const std::string& target) {
    Drive().MakeDir(relative.substr(0, relative.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), Drive().Host(relative).c_str()), 0);
  }
  // Runs tw2fx with a time limit that a run held up by a FIFO would exceed.
  ConverterResult Run(const std::string& mode) {
    ProgramRun program = run_.Prepare("tw2fx", {mode});
    program.time_limit = 10;
    const ConverterResult result = run_.Run(program);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result;
  }

  ConverterRun run_;
  TempDrive outside_{'E'};
};

TEST_F(SharedGroundTest, ALinkUnderTheUnfinishedNameWritesNothingOutside) {
  Drive().WriteFile(In(kGatewayOut, "ABCDEFGH.CMD"), kCommand);
  Link(In(kTransport, "1BCDEFGH.$$$"), outside_.Host("SECRET.TXT"));

  const ConverterResult result = Run("SCAN");
  EXPECT_EQ(StatusMessages(result.err), kWaits);
  EXPECT_EQ(outside_.ReadFile("SECRET.TXT"), "outside");
  EXPECT_EQ(Drive().ReadFile(In(kGatewayOut, "ABCDEFGH.CMD")), kCommand);
  EXPECT_EQ(Drive().List(kTransport), std::vector<std::string>{"1BCDEFGH.$$$"});
}

// The file the link points at carries attributes of its own (archive
// clear); a delete that followed the link would reset them.
TEST_F(SharedGroundTest, ACommandFileThatIsALinkIsLeftAlone) {
  const std::string secret = outside_.Host("SECRET.TXT");
  if (setxattr(secret.c_str(), "user.DOSATTRIB", "0x0", 3, 0) != 0) {
    GTEST_SKIP() << "no user xattrs on " << outside_.Root();
  }
  Link(In(kGatewayOut, "ABCDEFGH.CMD"), secret);

  const ConverterResult result = Run("SCAN");
  EXPECT_TRUE(StatusMessages(result.err).empty());
  char value[16] = {};
  EXPECT_EQ(getxattr(secret.c_str(), "user.DOSATTRIB", value, sizeof value), 3);
  EXPECT_STREQ(value, "0x0");
  EXPECT_EQ(outside_.ReadFile("SECRET.TXT"), "outside");
  EXPECT_TRUE(Drive().Exists(In(kGatewayOut, "ABCDEFGH.CMD")));
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

TEST_F(SharedGroundTest, AnotherProgramsFileUnderTheUnfinishedNameSurvives) {
  Drive().WriteFile(In(kGatewayOut, "ABCDEFGH.CMD"), kCommand);
  Drive().WriteFile(In(kTransport, "1BCDEFGH.$$$"), "someone else's");

  const ConverterResult result = Run("SCAN");
  EXPECT_EQ(StatusMessages(result.err), kWaits);
  EXPECT_EQ(Drive().ReadFile(In(kTransport, "1BCDEFGH.$$$")), "someone else's");
  EXPECT_EQ(Drive().ReadFile(In(kGatewayOut, "ABCDEFGH.CMD")), kCommand);
  EXPECT_EQ(Drive().List(kTransport), std::vector<std::string>{"1BCDEFGH.$$$"});
}

// What a run cut short leaves under the unfinished name is the start of
// the same command file; the next run takes its place.
TEST_F(SharedGroundTest, AnUnfinishedCopyOfTheCommandFileIsTakenOver) {
  const std::string moving =
      Moving(std::string(kGatewayOutDos) + "ABCDEFGH.CMD",
             std::string(kTransportDos) + "1BCDEFGH.CMD");
  for (const std::size_t kept :
       {std::size_t{0}, std::size_t{17}, kConverted.size()}) {
    SCOPED_TRACE(kept);
    Drive().WriteFile(In(kGatewayOut, "ABCDEFGH.CMD"), kCommand);
    Drive().WriteFile(In(kTransport, "1BCDEFGH.$$$"),
                      kConverted.substr(0, kept));

    const ConverterResult result = Run("SCAN");
    EXPECT_EQ(StatusMessages(result.err), std::vector<std::string>{moving});
    EXPECT_EQ(Contents(Drive(), kTransport),
              (Files{{"1BCDEFGH.CMD", kConverted}}));
    EXPECT_TRUE(Drive().List(kGatewayOut).empty());
  }
}

TEST_F(SharedGroundTest, AFifoHoldsUpNoRun) {
  Drive().MakeDir(kTransport);
  for (const char* name : {"QB0001.X", "XB0002.D"}) {
    ASSERT_EQ(mkfifo(Drive().Host(In(kTransport, name)).c_str(), 0666), 0);
  }
  Drive().WriteFile(In(kTransport, "QB0002.X"), "F D.neighbrB0002\r\n");
  Drive().WriteFile(In(kTransport, "QB0003.X"), kExecute);
  Drive().WriteFile(In(kTransport, "XB0001.D"), kData);

  const ConverterResult result = Run("TOSS");
  // Neither FIFO is a file: QB0002.X waits for a data file, QB0001.X is no
  // job, and QB0003.X takes XB0001.D.
  EXPECT_EQ(StatusMessages(result.err).size(), 3u) << result.err;
  EXPECT_EQ(Contents(Drive(), kGatewayIn),
            (Files{{"D_0001", kData}, {"X_0001", kExecute}}));
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"QB0001.X", "QB0002.X", "XB0002.D"}));
}

}  // namespace
