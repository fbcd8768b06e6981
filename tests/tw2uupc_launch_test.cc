// tw2uupc with helpers that misbehave: one that never ends, one whose
// command interpreter is killed under it. A launch ends with everything it
// started, within its time limit, and a launch that did not end normally
// gives no answer and stops the run's lookups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"
#include "tests/uupc_install.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kHelper[] = "BIN/UUPC_SYS.EXE";
// Where the helpers here keep their records and meet the test.
constexpr char kMeeting[] = "MEET";

const Files kTwoJobs = {
    {"1A000001.DAT", "first job's data\r\n"},
    {"1A000002.DAT", "second job's data\r\n"},
};

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

class Tw2uupcLaunchTest : public ::testing::Test {
 protected:
  Tw2uupcLaunchTest() {
    ConfigFields fields;
    fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
    fields.remote_system_name = "hubsys";
    run_.WriteConfig(fields);
    Drive().MakeDir(kMeeting);
    for (const auto& [name, content] : kTwoJobs) {
      Drive().WriteFile(In(kGatewayOut, name), content);
    }
  }

  TempDrive& Drive() { return run_.Drive(); }
  std::string Meeting(const char* name) { return Drive().Host(In(kMeeting, name)); }
  void Helper(const std::string& script) {
    Drive().WriteFile(kHelper, "#!/bin/sh\n" + script);
    chmod(Drive().Host(kHelper).c_str(), 0755);
  }
  ProgramRun Prepare(const std::vector<std::string>& env = {}) {
    ProgramRun program = install_.Prepare({"SCAN"});
    program.env.push_back("TW_MEET=" + Drive().Host(kMeeting));
    program.env.insert(program.env.end(), env.begin(), env.end());
    program.time_limit = 30;
    return program;
  }
  // The jobs stayed, nothing reached the spool, and no answer file is left.
  void ExpectNothingMoved() {
    EXPECT_EQ(Contents(Drive(), kGatewayOut), kTwoJobs);
    EXPECT_FALSE(Drive().Exists("UUPC"));
    EXPECT_EQ(Drive().List("GATE"),
              (std::vector<std::string>{"SPOOL", "TW.CFG"}));
  }

  ConverterRun run_;
  UupcInstall install_{run_};
};

// The only line of the run says that the lookup of one of the two files
// ended so.
void ExpectOneStop(const std::string& transcript, const std::string& how) {
  const std::vector<std::string> lines = StatusMessages(transcript);
  ASSERT_EQ(lines.size(), 1u) << transcript;
  const std::string tail =
      " " + how + ": its job stays, and no further lookup is made";
  EXPECT_TRUE(lines[0] == "The lookup of D.gwnodeA000001" + tail ||
              lines[0] == "The lookup of D.gwnodeA000002" + tail)
      << lines[0];
}

TEST_F(Tw2uupcLaunchTest, AHelperThatNeverEndsIsEndedAtTheLimit) {
  Helper(
      "echo $$ >> \"$TW_MEET/calls\"\n"
      "trap '' TERM HUP INT\n"
      "sleep 1000\n");
  const ConverterResult result =
      run_.Run(Prepare({"TWCHILD_LIMIT=1"}));
  EXPECT_EQ(result.exit_code, 69) << result.err;
  ExpectOneStop(result.err, "did not end within 1 second");
  const std::string calls = Drive().ReadFile(In(kMeeting, "calls"));
  ASSERT_EQ(calls.find('\n'), calls.size() - 1) << "one lookup: " << calls;
  EXPECT_FALSE(Alive(std::stoi(calls)));
  ExpectNothingMoved();
}

// The first helper outlives its interpreter, killed under it, and would
// answer only once a second lookup has begun; that answer must never be
// taken for the second file.
TEST_F(Tw2uupcLaunchTest, AKilledInterpretersHelperNeverAnswersALaterOne) {
  for (const char* fifo : {"started", "go", "done"}) {
    ASSERT_EQ(mkfifo(Meeting(fifo).c_str(), 0600), 0);
  }
  Helper(
      "n=$(($(cat \"$TW_MEET/count\" 2>/dev/null || echo 0) + 1))\n"
      "echo $n > \"$TW_MEET/count\"\n"
      "if [ $n = 1 ]; then\n"
      "  echo $$ > \"$TW_MEET/first\"\n"
      "  echo $PPID > \"$TW_MEET/started\"\n"
      "  read go < \"$TW_MEET/go\"\n"
      "  printf 'hubsys/D/LATE\\r\\n' > TWOUT.TXT\n"
      "  echo done > \"$TW_MEET/done\"\n"
      "elif kill -0 \"$(cat \"$TW_MEET/first\")\" 2>/dev/null; then\n"
      "  echo go > \"$TW_MEET/go\"\n"
      "  read done < \"$TW_MEET/done\"\n"
      "fi\n");
  ProgramRun program = Prepare();
  bool killed = false;
  program.while_running = [&](int) {
    // Both ends, so that neither the open here nor the helper's waits.
    const int started = open(Meeting("started").c_str(), O_RDWR | O_CLOEXEC);
    struct pollfd ready = {started, POLLIN, 0};
    char text[32] = {};
    if (poll(&ready, 1, 20000) == 1 && read(started, text, sizeof text - 1) > 0) {
      killed = kill(std::stoi(text), SIGKILL) == 0;
    }
    close(started);
  };
  const ConverterResult result = run_.Run(program);
  ASSERT_TRUE(killed);
  EXPECT_EQ(result.exit_code, 69) << result.err;
  ExpectOneStop(result.err, "did not end normally");
  EXPECT_EQ(Drive().ReadFile(In(kMeeting, "count")), "1\n");
  EXPECT_FALSE(Alive(std::stoi(Drive().ReadFile(In(kMeeting, "first")))));
  ExpectNothingMoved();
}

}  // namespace
