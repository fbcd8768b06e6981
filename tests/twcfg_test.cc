// twcfg, the TW.CFG writer and viewer, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "common/gateway_config.h"
#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace {

// The tests run twcfg's write, set and show on files in a temporary drive and judge the exit code,
// both output streams and the bytes of the file. Expected records come either from the
// SetConfigText calls on a fresh GatewayConfig or from raw edits at a field's offset, where a text
// field is a length byte followed by its characters. TwcfgSetTest builds on this fixture and adds
// a record of random bytes, which shows up any byte that set changes without being told to. Exit
// code 1 means that the file is at fault, 2 that the command line is.
class TwcfgTest : public ::testing::Test {
 protected:
  // The files are named by their host paths, so no drive has to be mapped for the program.
  ProgramResult Twcfg(const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = BinPath("twcfg");
    run.args = args;
    return RunProgram(run);
  }

  std::string File() const { return drive_.Host("TW.CFG"); }

  // A new fixture is made for each test, so each starts with an empty drive and can list all the
  // files a command left behind.
  TempDrive drive_;
};

TEST_F(TwcfgTest, WritesTheFieldsAndShowsThem) {
  const ProgramResult written = Twcfg(
      {"write", File(), "--transport-spool", "C:\\FX\\SPOOL\\",
       "--gateway-spool", "C:\\GATE\\SPOOL\\", "--local", "gwnode", "--remote",
       "neighbr", "--swap-dir", "C:\\SWAP\\", "--use-ems", "1"});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "");

  GatewayConfig expected;
  SetConfigText(expected, kTransportSpoolDirField, "C:\\FX\\SPOOL\\");
  SetConfigText(expected, kGatewaySpoolDirField, "C:\\GATE\\SPOOL\\");
  SetConfigText(expected, kLocalSystemNameField, "gwnode");
  SetConfigText(expected, kRemoteSystemNameField, "neighbr");
  SetConfigText(expected, kSwapDirField, "C:\\SWAP\\");
  SetUseEmsSwap(expected, true);
  // The length is given because the record holds zero bytes, at which a string made from the
  // pointer alone would stop. The whole file is compared, unused parts included.
  EXPECT_EQ(drive_.ReadFile("TW.CFG"),
            std::string(reinterpret_cast<const char*>(expected.record),
                        kConfigRecordSize));

  const ProgramResult shown = Twcfg({"show", File()});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out,
            "transport-spool: C:\\FX\\SPOOL\\\n"
            "gateway-spool: C:\\GATE\\SPOOL\\\n"
            "local: gwnode\n"
            "remote: neighbr\n"
            "swap-dir: C:\\SWAP\\\n"
            "use-ems: 1\n");
}

TEST_F(TwcfgTest, FieldsNotGivenStayEmptyAndLoadConfigTakesTheFile) {
  ASSERT_EQ(Twcfg({"write", File(), "--remote", "uunet"}).exit_code, 0);
  EXPECT_EQ(drive_.ReadFile("TW.CFG").size(), kConfigRecordSize);
  GatewayConfig config;
  // LoadConfig runs in the test's own process and finds the file by its DOS folder, which proves
  // that the converters' reader accepts what twcfg wrote.
  ASSERT_EQ(LoadConfig("C:\\", config), 0);
  EXPECT_EQ(RemoteSystemName(config), "uunet");
  EXPECT_EQ(TransportSpoolDir(config), "");
  EXPECT_FALSE(UseEmsSwap(config));
  // An empty field is shown as its name and colon with no space after it.
  EXPECT_EQ(Twcfg({"show", File()}).out,
            "transport-spool:\ngateway-spool:\nlocal:\nremote: uunet\n"
            "swap-dir:\nuse-ems: 0\n");
}

// Tries each text field at its limit and one character beyond, such as 79 and 80 for the transport
// spool.
TEST_F(TwcfgTest, RefusesAValueLongerThanItsField) {
  const struct {
    const char* option;
    std::size_t most;
  } cases[] = {{"--transport-spool", 79},
               {"--gateway-spool", 255},
               {"--local", 161},
               {"--remote", 255},
               {"--swap-dir", 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // File() exists from the second case on, so write would refuse it without --force.
    const ProgramResult fits = Twcfg(
        {"write", File(), "--force", c.option, std::string(c.most, 'a')});
    EXPECT_EQ(fits.exit_code, 0) << fits.err;
    // Goes to a name that does not exist yet, so the check below can tell that the value was
    // refused before a file was made.
    const ProgramResult refused =
        Twcfg({"write", drive_.Host("LONG.CFG"), c.option,
               std::string(c.most + 1, 'a')});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find(std::string(c.option) + " holds at most " +
                               std::to_string(c.most)),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(drive_.Exists("LONG.CFG"));
  }
}

TEST_F(TwcfgTest, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"write"},
      {"write", File(), "--colour", "red"},
      {"write", File(), "--local"},
      {"write", File(), "--use-ems", "2"},
      {"write", File(), "stray"},
      {"show"},
  };
  for (const auto& args : cases) {
    const ProgramResult result = Twcfg(args);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("twcfg: "), std::string::npos);
  }
  // Several of the cases name File(), and none of them may have created it.
  EXPECT_FALSE(drive_.Exists("TW.CFG"));
}

TEST_F(TwcfgTest, ShowRefusesAFileOfTheWrongSize) {
  drive_.WriteFile("TW.CFG", std::string(6319, '\0'));
  const ProgramResult result = Twcfg({"show", File()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("6319 bytes"), std::string::npos) << result.err;

  const ProgramResult missing = Twcfg({"show", drive_.Host("NONE.CFG")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("NONE.CFG"), std::string::npos);
}

// write makes a new TW.CFG; over an existing one it would lose the
// gateway's own settings, so it takes --force, and points to set.
TEST_F(TwcfgTest, WriteRefusesAnExistingFileUnlessForced) {
  // Every byte has the same value other than zero, so both a change to the file and a leftover of
  // the old content can be seen.
  const std::string gateways(kConfigRecordSize, '\x5A');
  drive_.WriteFile("TW.CFG", gateways);
  ASSERT_EQ(chmod(File().c_str(), 0640), 0);
  const ProgramResult refused = Twcfg({"write", File(), "--remote", "uunet"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find(File() + " exists"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("twcfg set " + File()), std::string::npos);
  EXPECT_NE(refused.err.find("--force"), std::string::npos);
  EXPECT_EQ(drive_.ReadFile("TW.CFG"), gateways);

  // A forced write starts from an empty record and does not merge: the expected bytes hold the
  // remote name alone, and nothing of the old filling.
  const ProgramResult forced =
      Twcfg({"write", File(), "--remote", "uunet", "--force"});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  GatewayConfig expected;
  SetConfigText(expected, kRemoteSystemNameField, "uunet");
  EXPECT_EQ(drive_.ReadFile("TW.CFG"),
            std::string(reinterpret_cast<const char*>(expected.record),
                        kConfigRecordSize));
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. The old file's 0640 must outlive
  // the replacement, and the listing after it shows that no temporary file was left.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(drive_.List(""), std::vector<std::string>{"TW.CFG"});

  // A write that fails says why.
  const ProgramResult nowhere =
      Twcfg({"write", drive_.Host("NODIR/TW.CFG"), "--remote", "uunet"});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(nowhere.err, "twcfg: cannot write " + drive_.Host("NODIR/TW.CFG") +
                             ": No such file or directory\n");
}

TEST_F(TwcfgTest, AnOptionTakesItsValueAfterAnEqualsSign) {
  ASSERT_EQ(Twcfg({"write", File(), "--remote=uunet", "--use-ems=1",
                   "--swap-dir=C:\\A=B\\"})
                .exit_code,
            0);
  // set changes the local name only, so the values from write still have to show up below.
  ASSERT_EQ(Twcfg({"set", File(), "--local=gw"}).exit_code, 0);
  EXPECT_EQ(Twcfg({"show", File()}).out,
            "transport-spool:\ngateway-spool:\nlocal: gw\nremote: uunet\n"
            "swap-dir: C:\\A=B\\\nuse-ems: 1\n");
  EXPECT_EQ(Twcfg({"set", File(), "--colour=red"}).exit_code, 2);
}

// show prints only what a TW.CFG can hold: a file of the right size that
// is something else, a folder or a FIFO is refused, and no raw byte of
// it reaches the terminal.
TEST_F(TwcfgTest, ShowRefusesWhatIsNoTwCfg) {
  std::string binary(kConfigRecordSize, '\0');
  // A length byte of 3, then the escape character, "[" and "2". The escape character is 0x1b, the
  // 27 named in the expected message.
  binary[kTransportSpoolDirField.offset] = 3;
  binary.replace(kTransportSpoolDirField.offset + 1, 3, "\x1b[2");
  std::string overlong(kConfigRecordSize, '\0');
  // A length of 200 is more than the 79 characters this field holds. The cast is there because
  // char may be signed.
  overlong[kSwapDirField.offset] = static_cast<char>(200);
  drive_.WriteFile("ESCAPES.CFG", binary);
  drive_.WriteFile("LONG.CFG", overlong);
  drive_.MakeDir("FOLDER");
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so show must
  // refuse it without getting stuck.
  ASSERT_EQ(mkfifo(drive_.Host("FIFO").c_str(), 0644), 0);
  const struct {
    const char* name;
    const char* cause;
  } cases[] = {
      {"ESCAPES.CFG", "transport-spool field holds the control character 27"},
      {"LONG.CFG", "swap-dir field would hold 200 characters"},
      {"FOLDER", "is no regular file"},
      {"FIFO", "is no regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult shown = Twcfg({"show", drive_.Host(c.name)});
    EXPECT_EQ(shown.exit_code, 1);
    // Nothing may be printed at all, not even for LONG.CFG, whose fields before swap-dir are in
    // order. The whole record has to be checked before the first line is shown.
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find(c.cause), std::string::npos) << shown.err;
  }
}

TEST_F(TwcfgTest, HelpAndVersion) {
  const ProgramResult help = Twcfg({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* usage : {"twcfg write FILE", "twcfg set FILE",
                            "twcfg show FILE", "twcfg check FILE"}) {
    EXPECT_NE(help.out.find(usage), std::string::npos) << usage;
  }
  const ProgramResult version = Twcfg({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("twcfg ") + TW_VERSION + "\n");
}

}  // namespace

// Adds the random record to the fixture for the tests of set, which must edit a file in place of
// writing a new record.
class TwcfgSetTest : public TwcfgTest {
 protected:
  // A real-sized record of random bytes, as the gateway's own settings
  // fill the parts the converters do not read.
  std::string RandomRecord() const {
    // The seed is fixed, so each run gets the same bytes and a failure can be repeated.
    std::mt19937 random(20240611);
    std::string record(kConfigRecordSize, '\0');
    for (char& c : record) c = static_cast<char>(random() & 0xFF);
    return record;
  }
};

TEST_F(TwcfgSetTest, ChangesTheNamedFieldsAndKeepsEveryOtherByte) {
  const std::string before = RandomRecord();
  drive_.WriteFile("TW.CFG", before);
  ASSERT_EQ(chmod(File().c_str(), 0640), 0);
  struct stat old_file;
  ASSERT_EQ(stat(File().c_str(), &old_file), 0);

  const ProgramResult one = Twcfg({"set", File(), "--remote", "uunet"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(one.out, "");
  std::string expected = before;
  // "uunet" has five letters, so six bytes change: the length and the letters. The random bytes
  // behind them in the same field stay as they were.
  expected[kRemoteSystemNameField.offset] = 5;
  expected.replace(kRemoteSystemNameField.offset + 1, 5, "uunet");
  EXPECT_EQ(drive_.ReadFile("TW.CFG"), expected);

  // Renamed into place: a new file with the old one's permissions, and
  // nothing left beside it.
  struct stat new_file;
  ASSERT_EQ(stat(File().c_str(), &new_file), 0);
  // A different inode shows that the file was replaced and not overwritten. The old file still
  // exists while the new one is written, so the two cannot share a number.
  EXPECT_NE(new_file.st_ino, old_file.st_ino);
  EXPECT_EQ(new_file.st_mode & 07777, 0640u);
  EXPECT_EQ(drive_.List(""), std::vector<std::string>{"TW.CFG"});

  const ProgramResult more = Twcfg({"set", File(), "--swap-dir", "C:\\SWAP\\",
                                    "--use-ems", "0", "--local", ""});
  ASSERT_EQ(more.exit_code, 0) << more.err;
  expected[kSwapDirField.offset] = 8;
  expected.replace(kSwapDirField.offset + 1, 8, "C:\\SWAP\\");
  expected[kUseEmsSwapOffset] = 0;
  // Emptying a field sets its length byte to 0 and leaves the old characters behind it.
  expected[kLocalSystemNameField.offset] = 0;
  EXPECT_EQ(drive_.ReadFile("TW.CFG"), expected);
}

TEST_F(TwcfgSetTest, RefusesAFileOfTheWrongSizeOrNone) {
  for (const std::size_t size :
       {kConfigRecordSize - 1, kConfigRecordSize + 1, std::size_t{0}}) {
    SCOPED_TRACE(size);
    // substr stops at the end of the record, so for the size one above it gives the full record
    // and the "x" makes up the extra byte. Size 0 gives an empty file.
    const std::string content =
        RandomRecord().substr(0, size) + (size > kConfigRecordSize ? "x" : "");
    drive_.WriteFile("TW.CFG", content);
    const ProgramResult result = Twcfg({"set", File(), "--remote", "uunet"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(std::to_string(content.size()) + " bytes"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(drive_.ReadFile("TW.CFG"), content);
    EXPECT_EQ(drive_.List(""), std::vector<std::string>{"TW.CFG"});
  }
  const ProgramResult missing =
      Twcfg({"set", drive_.Host("NONE.CFG"), "--remote", "uunet"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("NONE.CFG"), std::string::npos);
  // Unlike write, set must not create the file it is given.
  EXPECT_FALSE(drive_.Exists("NONE.CFG"));
}

TEST_F(TwcfgSetTest, ABadCommandLineChangesNothing) {
  const std::string before = RandomRecord();
  drive_.WriteFile("TW.CFG", before);
  // The fourth case has a good option ahead of the bad one, so nothing may be written until all
  // arguments are read. A file with no option is refused too, and 80 letters are one more than
  // swap-dir holds.
  const std::vector<std::vector<std::string>> cases = {
      {"set"},
      {"set", File()},
      {"set", File(), "--remote"},
      {"set", File(), "--remote", "uunet", "--colour", "red"},
      {"set", File(), "--use-ems", "yes"},
      {"set", File(), "--swap-dir", std::string(80, 'a')},
      {"set", File(), "uunet"},
  };
  for (const auto& args : cases) {
    const ProgramResult result = Twcfg(args);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_TRUE(result.err.starts_with("twcfg: ")) << result.err;
  }
  // One look after the loop is enough, since a change made by any of the cases would still be in
  // the file.
  EXPECT_EQ(drive_.ReadFile("TW.CFG"), before);
}
