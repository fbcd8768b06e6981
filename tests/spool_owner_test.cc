// A run as root (from cron, or by hand) on a spool that belongs to an
// ordinary user leaves every file and folder it made to that user, so that
// the gateway and the transport can still change and delete their jobs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter_run.h"

namespace {

namespace fs = std::filesystem;

// The uucp user and group of Debian's base system; the test needs only the
// numbers, not the account.
constexpr uid_t kSpoolUser = 10;
constexpr gid_t kSpoolGroup = 10;

void GiveTree(const fs::path& root) {
  ASSERT_EQ(lchown(root.c_str(), kSpoolUser, kSpoolGroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), kSpoolUser, kSpoolGroup), 0)
        << entry.path();
  }
}

// Entries below `root` that are not the spool user's.
std::vector<std::string> NotTheSpoolUsers(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0 || st.st_uid != kSpoolUser ||
        st.st_gid != kSpoolGroup) {
      found.push_back(fs::relative(entry.path(), root).string() + " " +
                      std::to_string(st.st_uid) + ":" +
                      std::to_string(st.st_gid));
    }
  }
  return found;
}

struct OwnerCase {
  const char* program;
  const char* gateway;  // the folder of its TW.CFG
  const char* made;     // something the run makes, relative to the drive
};

TEST(SpoolOwnerTest, ARunAsRootLeavesWhatItMadeToTheSpoolsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const OwnerCase cases[] = {
      // The gateway's inbound folder and FXUUCICO's command files.
      {"tw2fx", "GATE", "GATE/SPOOL/NEIGHBR"},
      // The helper's answer file and UUPC's folders come and go; the jobs'
      // folders stay.
      {"tw2uupc", "UUGATE", "UUGATE/SPOOL/HUBSYS"},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.program);
    ConverterRun run;
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    GiveTree(run.Drive().Root());
    ASSERT_FALSE(run.Drive().Exists(c.made));

    const ConverterResult result =
        run.Run(c.program, {}, c.gateway,
                {std::string("TW=C:\\") + c.gateway});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(StatusMessages(result.err).size(), 10u) << result.err;
    EXPECT_TRUE(run.Drive().Exists(c.made));
    EXPECT_EQ(NotTheSpoolUsers(run.Drive().Root()), std::vector<std::string>{});
  }
}

}  // namespace
