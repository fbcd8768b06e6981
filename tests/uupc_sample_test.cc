// The sample's UUPC spool: each received execute file's data file lies
// where UUPC_SYS.EXE says UUPC keeps it, so tw2uupc can hand the job over;
// one run of tw2uupc hands every job over, a second finds nothing left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/converter_run.h"
#include "tests/program_runner.h"
#include "tests/temp_drive.h"
#include "tests/uupc_install.h"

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

// Every file below a folder, by its path relative to that folder.
Files Tree(const fs::path& root) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[fs::relative(entry.path(), root).string()] = content.str();
  }
  return files;
}

// The same paths, then the same contents, so that a difference names its
// file.
void ExpectSameTree(const Files& tree, const Files& expected) {
  std::set<std::string> paths;
  std::set<std::string> expected_paths;
  for (const auto& entry : tree) paths.insert(entry.first);
  for (const auto& entry : expected) expected_paths.insert(entry.first);
  ASSERT_EQ(paths, expected_paths);
  for (const auto& [path, content] : expected) {
    EXPECT_TRUE(tree.at(path) == content) << path;
  }
}

// The sample names a job's gateway files 1GNNNNNN.CMD, .DAT and .XQT, the
// grade G in capitals; UUCP knows them as C.gwnodeGNNNNNN, D.gwnodeGNNNNNN
// and D.gwnodeGNNNNNr.
std::string SampleUucpName(const std::string& gateway_name) {
  std::string rest = gateway_name.substr(1, gateway_name.find('.') - 1);
  if (gateway_name.ends_with(".CMD")) return "C.gwnode" + rest;
  if (gateway_name.ends_with(".XQT")) rest.back() = 'r';
  return "D.gwnode" + rest;
}

std::string HostPath(std::string answer) {
  for (char& c : answer) {
    if (c == '\\') c = '/';
  }
  return answer;
}

TEST(UupcSampleTest, EveryJobArrivesOnceAndNothingIsLeft) {
  const fs::path sample = fs::path(TW_SOURCE_DIR) / "sample" / "tree";
  const fs::path spool = sample / "UUPC" / "SPOOL";
  const Files outbound = ReadFolder(sample / "UUGATE" / "SPOOL" / "GWNODE");
  const Files received = ReadFolder(spool / "hubsys" / "X");
  ASSERT_FALSE(outbound.empty());
  ASSERT_FALSE(received.empty());

  ConverterRun run;
  fs::copy(sample, run.Drive().Root(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path drive = run.Drive().Root();
  const Files before = Tree(drive);

  const ConverterResult first =
      run.Run("tw2uupc", {}, "UUGATE", {"TW=C:\\UUGATE"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(StatusMessages(first.err).size(),
            outbound.size() + 2 * received.size());

  // What the run should have made of the tree: each received job a pair in
  // the gateway, each gateway file where UUPC_SYS.EXE places it.
  Files expected = before;
  std::set<std::pair<std::string, std::string>> expected_jobs;
  for (const auto& [name, content] : received) {
    const std::string data_path =
        "UUPC/SPOOL/" +
        HostPath(UupcSysAnswer(DataFileName(spool / "hubsys" / "X" / name)));
    ASSERT_EQ(expected.count(data_path), 1u) << data_path;
    expected_jobs.insert({content, expected.at(data_path)});
    expected.erase(data_path);
    expected.erase("UUPC/SPOOL/hubsys/X/" + name);
  }
  for (const auto& [name, content] : outbound) {
    const std::string answer = UupcSysAnswer(SampleUucpName(name));
    ASSERT_FALSE(answer.empty()) << name;
    expected["UUPC/SPOOL/" + HostPath(answer)] = content;
    expected.erase("UUGATE/SPOOL/GWNODE/" + name);
  }
  Files after = Tree(drive);
  std::set<std::pair<std::string, std::string>> jobs;
  for (std::size_t n = 1; n <= received.size(); ++n) {
    const std::string number = "000" + std::to_string(n);
    const std::string job = "UUGATE/SPOOL/HUBSYS/X_" + number;
    const std::string data = "UUGATE/SPOOL/HUBSYS/D_" + number;
    ASSERT_EQ(after.count(job), 1u) << job;
    ASSERT_EQ(after.count(data), 1u) << data;
    jobs.insert({after.at(job), after.at(data)});
    after.erase(job);
    after.erase(data);
  }
  EXPECT_EQ(jobs, expected_jobs);
  // Nothing else changed, and neither TWOUT.TXT nor SWAP.$$$ is left.
  ExpectSameTree(after, expected);

  const Files settled = Tree(drive);
  const ConverterResult second =
      run.Run("tw2uupc", {}, "UUGATE", {"TW=C:\\UUGATE"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(StatusMessages(second.err).empty());
  ExpectSameTree(Tree(drive), settled);
}

}  // namespace
