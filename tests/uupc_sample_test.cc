// The sample's UUPC spool: each received execute file's data file lies
// where UUPC_SYS.EXE says UUPC keeps it, so tw2uupc can hand the job over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace {

namespace fs = std::filesystem;

// The name after "F " in an execute file; empty when there is none.
std::string DataFileName(const fs::path& execute_file) {
  std::ifstream in(execute_file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("F ")) return line.substr(2);
  }
  return {};
}

TEST(UupcSampleTest, DataFilesLieWhereUupcSysPlacesThem) {
  const fs::path spool =
      fs::path(TW_SOURCE_DIR) / "sample" / "tree" / "UUPC" / "SPOOL";
  TempDrive scratch;
  int jobs = 0;
  for (const auto& entry : fs::directory_iterator(spool / "hubsys" / "X")) {
    SCOPED_TRACE(entry.path().string());
    const std::string name = DataFileName(entry.path());
    ASSERT_FALSE(name.empty());
    ProgramRun run;
    run.program = BinPath("UUPC_SYS.EXE");
    run.args = {"2", "gwnode", "hubsys", "nulo", name};
    run.cwd = scratch.Root();
    ASSERT_EQ(RunProgram(run).exit_code, 0) << name;
    std::string answer = scratch.ReadFile("TWOUT.TXT");
    ASSERT_TRUE(answer.ends_with("\r\n")) << answer;
    answer.resize(answer.size() - 2);
    EXPECT_TRUE(fs::is_regular_file(spool / answer)) << name << " " << answer;
    ++jobs;
  }
  EXPECT_EQ(jobs, 2);
}

}  // namespace
