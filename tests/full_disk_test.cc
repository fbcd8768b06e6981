// A spool whose file system has no inode left: the moves a run announces
// fail, each is followed by a line saying so and why, the job stays, and
// the run ends with 74. The spools lie on a tiny tmpfs the test mounts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/uupc_install.h"

namespace {

class FullDiskTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }
  // Mounts a tmpfs at FS with both spools below it; false where no tmpfs
  // can be mounted here.
  bool MountSpools(const ConfigFields& fields) {
    ConfigFields on_tmpfs = fields;
    on_tmpfs.gateway_spool_dir = "C:\\FS\\GATE\\SPOOL\\";
    on_tmpfs.transport_spool_dir = fields.transport_spool_dir;
    run_.WriteConfig(on_tmpfs);
    run_.Drive().MakeDir("FS");
    const std::string fs = run_.Drive().Host("FS");
    if (mount("tw-full-disk-test", fs.c_str(), "tmpfs", 0,
              "size=1m,nr_inodes=32") != 0) {
      return false;
    }
    mounted_ = fs;
    return true;
  }
  // Uses up every inode left.
  void FillUp() {
    run_.Drive().MakeDir("FS/FILL");
    for (int n = 0;; ++n) {
      const std::string name = run_.Drive().Host("FS/FILL/" + std::to_string(n));
      const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) {
        ASSERT_EQ(errno, ENOSPC);
        return;
      }
      close(fd);
    }
  }

  ConverterRun run_;
  std::string mounted_;
};

TEST_F(FullDiskTest, Tw2fxSaysTheCommandFileCannotBeMade) {
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\FS\\FX\\SPOOL\\";
  if (!MountSpools(fields)) GTEST_SKIP() << "no tmpfs mounts here";
  run_.Drive().MakeDir("FS/FX/SPOOL/NEIGHBR");
  const Files job = {{"ABCDEFGH.CMD", "S bb cc dd ee ff gg\r\nS pp qq rr\r\n"},
                     {"ABCDEFGH.DAT", "data"}};
  for (const auto& [name, content] : job) {
    run_.Drive().WriteFile("FS/GATE/SPOOL/GWNODE/" + name, content);
  }
  FillUp();

  const ConverterResult result = run_.Run("tw2fx", {"SCAN"});
  EXPECT_EQ(result.exit_code, 74) << result.err;
  const std::string source = "C:\\FS\\GATE\\SPOOL\\GWNODE\\ABCDEFGH.CMD";
  EXPECT_EQ(StatusMessages(result.err),
            (std::vector<std::string>{
                Moving(source, "C:\\FS\\FX\\SPOOL\\NEIGHBR\\1BCDEFGH.CMD"),
                "Moving " + source +
                    " failed: Disk write error (error 101); it stays"}));
  EXPECT_EQ(Contents(run_.Drive(), "FS/GATE/SPOOL/GWNODE"), job);
  EXPECT_TRUE(run_.Drive().List("FS/FX/SPOOL/NEIGHBR").empty());
}

TEST_F(FullDiskTest, Tw2uupcSaysTheMoveFailed) {
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\FS\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  if (!MountSpools(fields)) GTEST_SKIP() << "no tmpfs mounts here";
  UupcInstall install(run_);
  run_.Drive().MakeDir("FS/UUPC/SPOOL");
  const Files job = {{"1A001234.DAT", "data"}};
  run_.Drive().WriteFile("FS/GATE/SPOOL/GWNODE/1A001234.DAT", "data");
  FillUp();

  const ConverterResult result = install.Run({"SCAN"});
  EXPECT_EQ(result.exit_code, 74) << result.err;
  const std::string source = "C:\\FS\\GATE\\SPOOL\\GWNODE\\1A001234.DAT";
  EXPECT_EQ(StatusMessages(result.err),
            (std::vector<std::string>{
                Moving(source, "C:\\FS\\UUPC\\SPOOL\\" +
                                   UupcSysAnswer("D.gwnodeA001234")),
                "Moving " + source +
                    " failed: Path not found (error 3); it stays"}));
  EXPECT_EQ(Contents(run_.Drive(), "FS/GATE/SPOOL/GWNODE"), job);
  EXPECT_TRUE(run_.Drive().List("FS/UUPC/SPOOL").empty());
}

}  // namespace
