// The bundled sample spool tree: one run of tw2fx hands every job over, a
// second finds nothing left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/converter_run.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The sample names its gateway files NAME.EXT with an 8-character NAME.
std::string TransportName(const std::string& gateway_name) {
  const std::size_t dot = gateway_name.find('.');
  return "1" + Upper(gateway_name.substr(1, dot - 1)) +
         Upper(gateway_name.substr(dot));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A converted command file: the gateway's two lines with fields 2 and 6
// naming the job's transport files, each line ended by CR LF.
void ExpectConverted(const std::string& gateway, const std::string& converted,
                     const std::string& stem) {
  const std::vector<std::string> from = Split(gateway, '\n');
  const std::vector<std::string> to = Split(converted, '\n');
  ASSERT_EQ(to.size(), 3u) << converted;
  EXPECT_EQ(to[2], "");
  const char* const kinds[] = {".DAT", ".XQT"};
  for (std::size_t line = 0; line < 2; ++line) {
    std::string source = from[line];
    if (!source.empty() && source.back() == '\r') source.pop_back();
    ASSERT_EQ(to[line].back(), '\r');
    std::vector<std::string> expected = Split(source, ' ');
    ASSERT_GE(expected.size(), 7u) << source;
    expected[1] = expected[5] = stem + kinds[line];
    EXPECT_EQ(Split(to[line].substr(0, to[line].size() - 1), ' '), expected);
  }
}

TEST(SampleTest, EveryJobArrives) {
  const fs::path sample = fs::path(TW_SOURCE_DIR) / "sample" / "tree";
  const Files outbound = ReadFolder(sample / kGatewayOut);
  const Files received = ReadFolder(sample / kTransport);
  ASSERT_FALSE(outbound.empty());
  ASSERT_FALSE(received.empty());

  ConverterRun run;
  fs::copy(sample, run.Drive().Root(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path drive = run.Drive().Root();

  const ConverterResult first = run.Run("tw2fx");
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(StatusMessages(first.err).size(),
            outbound.size() + received.size());
  EXPECT_TRUE(ReadFolder(drive / kGatewayOut).empty());

  // Outbound: each gateway file under its transport name, command files
  // rewritten, the others as they were.
  const Files transport = ReadFolder(drive / kTransport);
  std::set<std::string> expected_names;
  for (const auto& [name, content] : outbound) {
    SCOPED_TRACE(name);
    const std::string target = TransportName(name);
    expected_names.insert(target);
    ASSERT_EQ(transport.count(target), 1u);
    if (target.ends_with(".CMD")) {
      ExpectConverted(content, transport.at(target),
                      target.substr(0, target.size() - 4));
    } else {
      EXPECT_EQ(transport.at(target), content);
    }
  }
  std::set<std::string> transport_names;
  for (const auto& entry : transport) transport_names.insert(entry.first);
  EXPECT_EQ(transport_names, expected_names);  // nothing received is left

  // Inbound: each execute file with its data file under one job number. The
  // sample names a job's data file like its execute file apart from the
  // first character.
  std::set<std::pair<std::string, std::string>> expected_jobs;
  for (const auto& [name, content] : received) {
    if (!name.ends_with(".X")) continue;
    const std::string data_name = "X" + name.substr(1, name.size() - 3) + ".D";
    ASSERT_EQ(received.count(data_name), 1u) << data_name;
    expected_jobs.insert({content, received.at(data_name)});
  }
  const Files gateway = ReadFolder(drive / kGatewayIn);
  ASSERT_EQ(gateway.size(), 2 * expected_jobs.size());
  std::set<std::pair<std::string, std::string>> jobs;
  for (std::size_t n = 1; n <= expected_jobs.size(); ++n) {
    const std::string number = (n < 10 ? "000" : "00") + std::to_string(n);
    ASSERT_EQ(gateway.count("X_" + number), 1u) << number;
    ASSERT_EQ(gateway.count("D_" + number), 1u) << number;
    jobs.insert({gateway.at("X_" + number), gateway.at("D_" + number)});
  }
  EXPECT_EQ(jobs, expected_jobs);

  const ConverterResult second = run.Run("tw2fx");
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(StatusMessages(second.err).empty());
  EXPECT_EQ(ReadFolder(drive / kTransport), transport);
  EXPECT_EQ(ReadFolder(drive / kGatewayIn), gateway);
}

}  // namespace
