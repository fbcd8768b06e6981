/*
 * Checks DOS attributes kept in the extended attribute user.DOSATTRIB, first as bare values and
 * then on a real file. The file tests write through one side and read through the other: setfattr
 * or setxattr against GetAttributes, and SetAttributes against getfattr. They are skipped where
 * the host lacks user attributes, and two of them also where the tools are not installed.
 */
#include "platform/dos_attributes.h"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/temp_drive.h"

namespace {

using namespace std::string_literals;

// Samba's binary form: hex text, 2-aligned u16 version and level, then the
// 4-aligned info.
std::string SambaBlob(const std::string& hex, uint16_t version, uint32_t attr) {
  // Adding the NUL as a char keeps it in the string. With an empty hex the blob starts with that
  // NUL and one byte of padding, so the version lands at offset 2, where ParseDosAttrib looks for
  // it: (0 + 2) & ~1.
  std::string blob = hex + '\0';
  if (blob.size() % 2) blob += '\0';
  // The low byte goes first, as Le16 reads it, whatever the byte order of the host.
  auto put16 = [&blob](uint16_t v) {
    blob += static_cast<char>(v & 0xFF);
    blob += static_cast<char>(v >> 8);
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v & 0xFFFF));
    put16(static_cast<uint16_t>(v >> 16));
  };
  put16(version);
  put16(version);
  while (blob.size() % 4) blob += '\0';
  // Version 1 has no flags word, so its attributes come first in the info; for the others
  // ParseDosAttrib skips these 4 bytes.
  if (version != 1) put32(0x1);  // valid flags
  put32(attr);
  put32(0);  // ea size or a time; never read
  put32(0);
  return blob;
}

TEST(ParseDosAttribTest, ReadsTextAndBinaryForms) {
  // The rows with an empty hex text can only get their answer from the binary part. In the row
  // with version 9 the binary part is passed over and the text 0x2 decides.
  const struct {
    std::string value;
    int attr;  // -1: nothing usable
  } cases[] = {
      {"0x2", 0x02},
      {"0x26", 0x26},
      {"0X20", 0x20},
      {"0x21\0"s, 0x21},
      {"0x0", 0x00},
      {"", -1},
      {"22", -1},
      {"0x", -1},
      {"0xzz", -1},
      {SambaBlob("0x22", 3, 0x22), 0x22},
      {SambaBlob("", 4, 0x06), 0x06},
      {SambaBlob("", 5, 0x820), 0x20},
      {SambaBlob("0x1", 2, 0x02), 0x02},
      {SambaBlob("", 1, 0x04), 0x04},
      {SambaBlob("0x2", 9, 0x04), 0x02},
      {SambaBlob("0x12345", 3, 0x10), 0x10},
  };
  for (const auto& c : cases) {
    const std::optional<uint8_t> got = dos::ParseDosAttrib(c.value);
    // An empty result becomes -1, which no uint8_t can equal, so it stays distinct from a stored
    // 0x0.
    EXPECT_EQ(got ? int{*got} : -1, c.attr) << '"' << c.value << '"';
  }
}

TEST(FormatDosAttribTest, WritesLowerCaseHexMasked) {
  EXPECT_EQ(dos::FormatDosAttrib(0x26), "0x26");
  EXPECT_EQ(dos::FormatDosAttrib(0x02), "0x2");
  // The mask also keeps the text to at most two hex digits.
  EXPECT_EQ(dos::FormatDosAttrib(0xFF), "0x37");
}

bool HaveAttrTools() {
  // The shell's && makes the status 0 only when both tools are found.
  return std::system("command -v setfattr >/dev/null 2>&1 && "
                     "command -v getfattr >/dev/null 2>&1") == 0;
}

// Gives what the command writes to standard output. If the pipe cannot be opened the result is
// empty, which then fails the caller's comparison.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

class AttributeInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_.WriteFile("F.TXT", "x");
    // The probe uses another name, so F.TXT still starts without stored DOS attributes. A skip in
    // SetUp keeps the test body from running.
    if (setxattr(drive_.Host("F.TXT").c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "no user xattrs on " << drive_.Root();
    }
  }
  // GoogleTest builds a new fixture for each test, so no attributes carry over from one to the
  // next.
  TempDrive drive_{'C'};
};

TEST_F(AttributeInteropTest, ReadsWhatSetfattrWrote) {
  if (!HaveAttrTools()) GTEST_SKIP() << "setfattr is not installed";
  // The single quotes are for the shell; the double quotes reach setfattr and make it store the
  // text 0x2. Without them it would take 0x2 as a number in hex.
  ASSERT_EQ(std::system(("setfattr -n user.DOSATTRIB -v '\"0x2\"' " +
                         drive_.Host("F.TXT")).c_str()),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  // Archive is only the default for a file with nothing stored, so a stored 0x2 means hidden
  // alone.
  EXPECT_EQ(attr, dos::kHidden);
}

TEST_F(AttributeInteropTest, WritesWhatGetfattrReads) {
  if (!HaveAttrTools()) GTEST_SKIP() << "setfattr is not installed";
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kHidden | dos::kSystem |
                                                dos::kArchive),
            dos::kOk);
  // With --only-values there is no name and no line end in the output, so it can be compared
  // whole.
  EXPECT_EQ(Output("getfattr --absolute-names --only-values -n user.DOSATTRIB " +
                drive_.Host("F.TXT")),
            "0x26");
  // The second call replaces the whole set: system and archive go, and 0x1 | 0x2 is stored as 0x3.
  // A user other than root can set the attribute only while the file is writable, so the value has
  // to be stored before the mode turns read-only.
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kReadOnly | dos::kHidden),
            dos::kOk);
  EXPECT_EQ(Output("getfattr --absolute-names --only-values -n user.DOSATTRIB " +
                drive_.Host("F.TXT")),
            "0x3");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly | dos::kHidden);
}

TEST_F(AttributeInteropTest, ReadsSambasBinaryForm) {
  // The text part is empty, so the bits can only come from the info behind the version 4 header.
  const std::string blob = SambaBlob("", 4, dos::kSystem | dos::kArchive);
  ASSERT_EQ(setxattr(drive_.Host("F.TXT").c_str(), "user.DOSATTRIB",
                     blob.data(), blob.size(), 0),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kSystem | dos::kArchive);
}

TEST_F(AttributeInteropTest, AnUnreadableValueCountsAsNone) {
  ASSERT_EQ(setxattr(drive_.Host("F.TXT").c_str(), "user.DOSATTRIB", "junk", 4,
                     0),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  // The value lacks the leading 0x, so the file is treated as one with nothing stored and gets the
  // default, archive.
  EXPECT_EQ(attr, dos::kArchive);
}

TEST_F(AttributeInteropTest, ReadOnlyFollowsTheModeNotTheStoredBit) {
  // 0x21 is read-only and archive. The owner may write to the file, so only archive is expected
  // back.
  ASSERT_EQ(setxattr(drive_.Host("F.TXT").c_str(), "user.DOSATTRIB", "0x21", 4,
                     0),
            0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kArchive);
}

TEST_F(AttributeInteropTest, ClearingToArchiveRemovesHiddenAndSystem) {
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kHidden | dos::kSystem |
                                                dos::kReadOnly),
            dos::kOk);
  // The file is read-only at this point, so this call has to make it writable again as well as
  // replace the stored bits.
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kArchive);
  // DOS refuses to delete a read-only file, so the delete is expected to succeed only now that the
  // bit is gone.
  EXPECT_EQ(dos::DeleteFile("C:\\F.TXT"), dos::kOk);
}

}  // namespace
