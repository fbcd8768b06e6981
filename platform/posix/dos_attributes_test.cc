/*
 * Checks that the DOS attributes kept on a host file agree with what other programs store in
 * user.DOSATTRIB and in the owner's write bit. A test typically plants a state from one side,
 * through setxattr, chmod or setfattr, and reads it from the other through the dos calls, or the
 * reverse. The tests share a file F.TXT on a temporary drive C, and they skip where the file
 * system takes no user attributes. The last test keeps its own drive, as it also depends on the
 * age of the file's change time.
 */
#include "platform/posix/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/samba_blob.h"
#include "tests/temp_drive.h"

namespace {

bool HaveAttrTools() {
  return std::system(
             "command -v setfattr >/dev/null 2>&1 && "
             "command -v getfattr >/dev/null 2>&1") == 0;
}

// Returns what the command printed, read in pieces of up to 256 bytes, or an empty string when the
// pipe cannot be started. The exit status is dropped, so a command that fails shows only by its
// output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  pclose(pipe);
  return out;
}

class AttributeInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_.WriteFile("F.TXT", "x");
    // The probe uses a name of its own, so that F.TXT still has no user.DOSATTRIB when a test
    // begins. A skip here keeps the test body from running.
    if (setxattr(drive_.Host("F.TXT").c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "no user xattrs on " << drive_.Root();
    }
  }
  TempDrive drive_{'C'};
};

TEST_F(AttributeInteropTest, ReadsWhatSetfattrWrote) {
  if (!HaveAttrTools()) GTEST_SKIP() << "setfattr is not installed";
  // The single quotes are for the shell, the double ones for setfattr: without them it would
  // decode 0x2 as hexadecimal bytes instead of storing the text.
  ASSERT_EQ(std::system(("setfattr -n user.DOSATTRIB -v '\"0x2\"' " +
                         drive_.Host("F.TXT"))
                            .c_str()),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kHidden);
}

TEST_F(AttributeInteropTest, WritesWhatGetfattrReads) {
  if (!HaveAttrTools()) GTEST_SKIP() << "setfattr is not installed";
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT",
                               dos::kHidden | dos::kSystem | dos::kArchive),
            dos::kOk);
  // The value is stored as hexadecimal text: 0x02 + 0x04 + 0x20 = 0x26. With --only-values no
  // newline follows it, so the strings compare whole.
  EXPECT_EQ(
      Output("getfattr --absolute-names --only-values -n user.DOSATTRIB " +
             drive_.Host("F.TXT")),
      "0x26");
  // A second set replaces the stored value rather than adding to it: system and archive go,
  // leaving 0x01 + 0x02 = 0x3.
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kReadOnly | dos::kHidden),
            dos::kOk);
  EXPECT_EQ(
      Output("getfattr --absolute-names --only-values -n user.DOSATTRIB " +
             drive_.Host("F.TXT")),
      "0x3");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly | dos::kHidden);
}

TEST_F(AttributeInteropTest, ReadsSambasBinaryForm) {
  const std::string blob = SambaBlob("", 4, dos::kSystem | dos::kArchive);
  ASSERT_EQ(setxattr(drive_.Host("F.TXT").c_str(), "user.DOSATTRIB",
                     blob.data(), blob.size(), 0),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kSystem | dos::kArchive);
}

TEST_F(AttributeInteropTest, AnUnreadableValueCountsAsNone) {
  ASSERT_EQ(
      setxattr(drive_.Host("F.TXT").c_str(), "user.DOSATTRIB", "junk", 4, 0),
      0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  // Junk is no error to the caller: the file reads as one with archive alone.
  EXPECT_EQ(attr, dos::kArchive);
}

// A Windows or DOS client marks a file read-only through Samba in the
// stored value alone and keeps the owner's write bit.
TEST_F(AttributeInteropTest, ReadOnlyIsEitherSign) {
  const std::string host = drive_.Host("F.TXT");
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly | dos::kArchive);
  dos::File file;
  EXPECT_EQ(dos::OpenFile("C:\\F.TXT", dos::kOpenReadWrite | dos::kDenyAll,
                          &file),
            dos::kAccessDenied);
  EXPECT_EQ(dos::EraseFile("C:\\F.TXT"), dos::kAccessDenied);
  // MakeFile cuts an existing file short, so its refusal has to come before the truncation; the
  // content check at the end of this test proves that it does.
  EXPECT_EQ(dos::MakeFile("C:\\F.TXT", 0, &file), dos::kAccessDenied);

  const std::string blob = SambaBlob("", 4, dos::kReadOnly);
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", blob.data(), blob.size(),
                     0),
            0);
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly);
  EXPECT_EQ(drive_.ReadFile("F.TXT"), "x");
}

// So that a client sees what we set, and we see what a client cleared.
TEST_F(AttributeInteropTest, SettingReadOnlySetsBothSignsAndClearingClearsBoth) {
  const std::string host = drive_.Host("F.TXT");
  const auto stored = [&host] {
    // getxattr adds no terminator; the zeroed buffer supplies it.
    char value[64] = {};
    return getxattr(host.c_str(), "user.DOSATTRIB", value, sizeof value) > 0
               ? std::string(value)
               : std::string();
  };
  const auto owner_writes = [&host] {
    struct stat st;
    // Looks at the mode bit itself, since root could write whatever the mode says.
    return stat(host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
  };
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kReadOnly | dos::kArchive),
            dos::kOk);
  EXPECT_EQ(stored(), "0x21");
  EXPECT_FALSE(owner_writes());
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  EXPECT_EQ(stored(), "0x20");
  EXPECT_TRUE(owner_writes());

  // Cleared by the client in the stored value, by the mode on the host.
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  // The chmod comes after the setxattr, because an owner who is not root may not set a user
  // attribute on a file without write permission.
  ASSERT_EQ(chmod(host.c_str(), 0444), 0);
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  EXPECT_EQ(stored(), "0x20");
  EXPECT_TRUE(owner_writes());
  // Now the opposite mix: the bit is stored while the mode still lets the owner write.
  ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  EXPECT_EQ(stored(), "0x20");
  EXPECT_EQ(dos::EraseFile("C:\\F.TXT"), dos::kOk);
}

// A race may put a link where a file was listed: the change stops at it.
TEST_F(AttributeInteropTest, NothingPassesThroughALink) {
  const std::string target = drive_.Host("F.TXT");
  const std::string link = drive_.Host("LINK.TXT");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Calls WriteAttributes directly, past the name lookup in SetAttributes, as if the link had
  // appeared after that lookup.
  EXPECT_EQ(dos::WriteAttributes(link, dos::kReadOnly | dos::kHidden),
            dos::kAccessDenied);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  char value[16];
  EXPECT_LT(getxattr(target.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

TEST_F(AttributeInteropTest, ClearingToArchiveRemovesHiddenAndSystem) {
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT",
                               dos::kHidden | dos::kSystem | dos::kReadOnly),
            dos::kOk);
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kArchive);
  EXPECT_EQ(dos::EraseFile("C:\\F.TXT"), dos::kOk);
}

}  // namespace

namespace {

// Attributes read once are taken again while the file's change time stays;
// another program's change right after a read is still seen by the next.
TEST(AttributeChangeTest, AChangeRightAfterAReadIsSeen) {
  TempDrive drive{'C'};
  drive.WriteFile("F.TXT", "x");
  const std::string host = drive.Host("F.TXT");
  if (setxattr(host.c_str(), "user.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "no user xattrs on " << drive.Root();
  }
  struct stat st;
  // Taken after the probe, which itself moves the change time.
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  // Until the clock file systems stamp with has passed the file's stamp,
  // nothing read is kept; then the read below is.
  struct timespec now {};
  while (true) {
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
    // Whole seconds are compared: a file stamped 100.9 is waited for until the clock reads 102, so
    // at least 1.1 seconds pass.
    if (now.tv_sec >= st.st_ctim.tv_sec + 2) break;
    usleep(50000);
  }
  // The file starts as archive, 0x20, so each value differs from the one before it: 0x20, 0x2,
  // 0x6, 0x20. Only the first pass reads a file whose stamp has aged; the later ones read just
  // after a change.
  for (const char* value : {"0x2", "0x6", "0x20"}) {
    SCOPED_TRACE(value);
    uint8_t before = 0;
    ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &before), dos::kOk);
    // Written past SetAttributes, which would have dropped the remembered look itself.
    ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", value,
                       std::string_view(value).size(), 0),
              0);
    uint8_t after = 0;
    ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &after), dos::kOk);
    EXPECT_EQ(after, std::strtol(value, nullptr, 16));
    EXPECT_NE(after, before);
  }
}

}  // namespace
