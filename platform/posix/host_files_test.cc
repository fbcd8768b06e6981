/*
 * Checks the host-side file calls against a real temporary drive: whether two paths share a file
 * system, where attributes are kept, and how a file's content is replaced. The fixture holds the
 * drive and at most one mount, which a test records in mounted_ so that TearDown can detach it.
 * Steps that need root or user extended attributes are probed first, then skipped or left out
 * where the host refuses them.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "platform/dos_error.h"
#include "tests/temp_drive.h"

namespace {

// Tries a real write, since support depends on the file system below. Flags of 0 create or
// overwrite, so a repeated probe also succeeds; user.probe stays on the file.
bool KeepsUserXattrs(const std::string& file) {
  return setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0;
}

class HostFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the mount is detached before drive_ goes.
    // MNT_DETACH works even while something in the mount is still in use.
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }

  // A small tmpfs at a folder of the drive; false when we may not mount.
  bool MountTmpfs(const std::string& relative) {
    drive_.MakeDir(relative);
    const std::string at = drive_.Host(relative);
    if (geteuid() != 0 ||
        mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return false;
    }
    // Set only after a successful mount, so TearDown never unmounts a plain folder.
    mounted_ = at;
    return true;
  }

  TempDrive drive_;
  std::string mounted_;
};

TEST_F(HostFilesTest, FoldersOfOneFileSystemAreSame) {
  drive_.MakeDir("GATE/SPOOL");
  drive_.WriteFile("FX/SPOOL/X.D", "x");
  bool same = false;
  ASSERT_EQ(dos::SameFileSystem(drive_.Host("GATE/SPOOL"),
                                drive_.Host("FX/SPOOL/X.D"), &same),
            dos::kOk);
  EXPECT_TRUE(same);
  // same is still true from the first call, so false here shows that the call wrote its answer.
  ASSERT_EQ(dos::SameFileSystem(drive_.Host("GATE"), "/proc", &same), dos::kOk);
  EXPECT_FALSE(same);
}

TEST_F(HostFilesTest, AMountedFolderIsAnotherFileSystem) {
  if (!MountTmpfs("FX")) GTEST_SKIP() << "cannot mount a tmpfs here";
  // Made after the mount, so it lies in the tmpfs; made earlier, it would be hidden beneath it.
  drive_.MakeDir("FX/SPOOL");
  drive_.MakeDir("GATE");
  bool same = true;
  ASSERT_EQ(
      dos::SameFileSystem(drive_.Host("GATE"), drive_.Host("FX/SPOOL"), &same),
      dos::kOk);
  EXPECT_FALSE(same);
}

TEST_F(HostFilesTest, AMissingEntryIsAnError) {
  bool same = false;
  EXPECT_EQ(dos::SameFileSystem(drive_.Root(), drive_.Host("NONE"), &same),
            dos::kFileNotFound);
  dos::AttributeStore store;
  EXPECT_EQ(dos::AttributeStoreOf(drive_.Host("NONE"), &store),
            dos::kFileNotFound);
}

TEST_F(HostFilesTest, TellsWhereAttributesAreKept) {
  drive_.WriteFile("F.TXT", "x");
  const std::string folder = drive_.Host("");
  // Starts at a value that neither outcome below expects, so an unwritten result fails.
  dos::AttributeStore store = dos::AttributeStore::kFatAttributes;
  ASSERT_EQ(dos::AttributeStoreOf(folder, &store), dos::kOk);
  EXPECT_EQ(store, KeepsUserXattrs(drive_.Host("F.TXT"))
                       ? dos::AttributeStore::kExtendedAttributes
                       : dos::AttributeStore::kNone);
  // The question itself writes nothing.
  char value[16];
  EXPECT_LT(getxattr(folder.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
  // procfs keeps no user attributes at all.
  ASSERT_EQ(dos::AttributeStoreOf("/proc/self", &store), dos::kOk);
  EXPECT_EQ(store, dos::AttributeStore::kNone);
}

TEST_F(HostFilesTest, ReplacesTheContentAndKeepsTheRest) {
  drive_.WriteFile("GATE/TW.CFG", "old content");
  const std::string path = drive_.Host("GATE/TW.CFG");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool xattrs = KeepsUserXattrs(path);
  if (xattrs) {
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  }
  // Only root can give a file to an arbitrary owner; the ids need no matching accounts.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  // The length is explicit because of the embedded zero: 3 + 1 + 7 = 11 bytes, where a plain C
  // string would end after "new".
  ASSERT_EQ(dos::ReplaceHostFile(path, std::string("new\0content", 11)),
            dos::kOk);
  EXPECT_EQ(drive_.ReadFile("GATE/TW.CFG"), std::string("new\0content", 11));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
  }
  if (xattrs) {
    // getxattr adds no terminator; the zero fill ends the 4 bytes read.
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "0x20");
  }
  // No temporary file may stay beside the target.
  EXPECT_EQ(drive_.List("GATE"), std::vector<std::string>{"TW.CFG"});
}

TEST_F(HostFilesTest, RefusesWhatIsNoFile) {
  drive_.MakeDir("GATE/TW.CFG");
  EXPECT_EQ(dos::ReplaceHostFile(drive_.Host("GATE/TW.CFG"), "x"),
            dos::kAccessDenied);
  EXPECT_EQ(dos::ReplaceHostFile(drive_.Host("GATE/NONE.CFG"), "x"),
            dos::kFileNotFound);
  // The folder is still the sole entry: the refused calls neither created NONE.CFG nor left a
  // temporary file.
  EXPECT_EQ(drive_.List("GATE"), std::vector<std::string>{"TW.CFG"});
}

// A file that is a mount point cannot be renamed over (EBUSY): the old
// content stays and the new file goes away again.
TEST_F(HostFilesTest, AFailedRenameLeavesTheOldFile) {
  drive_.WriteFile("GATE/TW.CFG", "old");
  const std::string path = drive_.Host("GATE/TW.CFG");
  if (geteuid() != 0 ||
      mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  // Recorded by hand, as this mount bypasses MountTmpfs.
  mounted_ = path;
  EXPECT_EQ(dos::ReplaceHostFile(path, "new"), dos::kAccessDenied);
  EXPECT_EQ(drive_.ReadFile("GATE/TW.CFG"), "old");
  EXPECT_EQ(drive_.List("GATE"), std::vector<std::string>{"TW.CFG"});
}

}  // namespace
