// What the Win32 backend does that only a Windows host shows: 8.3 aliases,
// share modes, long paths, names beyond ASCII. What Wine does differently
// from Windows is marked as needing a real Windows run.
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_locks.h"
#include "platform/dos_system.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// Converts in two passes: the first call, given no buffer, returns the length in UTF-16 units, and
// the second fills a string of that size. Passing the byte count rather than -1 keeps a terminator
// out of the result. An empty input makes both calls return 0 and gives an empty string.
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

// Works like Wide in the other direction. The last two arguments must stay null, because
// WideCharToMultiByte rejects a default character when the code page is CP_UTF8.
std::string Narrow(const std::wstring& wide) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

// Collects names in the order the search yields them, without sorting. Any code but kOk ends the
// loop, so a search that fails at once gives an empty vector, just as one without matches does.
std::vector<std::string> ListAll(const std::string& pattern, uint8_t attr) {
  std::vector<std::string> names;
  dos::Search search;
  for (int rc = dos::FindFirst(pattern, attr, &search); rc == dos::kOk;
       rc = dos::FindNext(&search)) {
    names.push_back(search.found.name);
  }
  return names;
}

class Win32FilesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so each test gets a TempDrive of its own
  // behind C:.
  TempDrive c_{'C'};
};

// Windows finds a long name through the 8.3 alias it keeps for it; the DOS
// view shows only names that are 8.3 themselves, so a long name stays out
// of reach under any spelling.
TEST_F(Win32FilesTest, ALongNameIsNeverReachedThroughItsAlias) {
  // The base name fits in eight characters, but the extension has four where 8.3 allows three.
  // SHORT.TXT is there to show that the listing below does work and leaves out only the long name.
  c_.WriteFile("LONGNAME.TEXT", "long");
  c_.WriteFile("SHORT.TXT", "short");
  wchar_t alias[MAX_PATH] = {};
  // The return value is the length without the terminator, or 0 on failure. A failure therefore
  // leaves alias_name empty: find_last_of gives npos, adding 1 wraps to 0, and substr(0) of an
  // empty string is empty.
  const DWORD n = GetShortPathNameW(Wide(c_.Host("LONGNAME.TEXT")).c_str(),
                                    alias, MAX_PATH);
  std::string alias_name = Narrow(std::wstring(alias, n));
  alias_name = alias_name.substr(alias_name.find_last_of('\\') + 1);
  // Where no alias exists, Windows hands the long name back unchanged, and there would be nothing
  // to probe.
  if (alias_name == "LONGNAME.TEXT" || alias_name.empty()) {
    GTEST_SKIP() << "this file system keeps no 8.3 aliases";
  }
  ASSERT_TRUE(dos::IsOpen(dos::File{}) == false);
  const std::string dos_alias = "C:\\" + alias_name;
  EXPECT_EQ(ListAll("C:\\*.*", dos::kAnyFile),
            std::vector<std::string>{"SHORT.TXT"});
  dos::File file;
  EXPECT_EQ(dos::OpenFile(dos_alias, dos::kOpenRead, &file),
            dos::kFileNotFound)
      << dos_alias;
  // Windows itself would resolve the alias and act on the long file, so the refusal has to come
  // from the DOS layer. The read at the end confirms that neither call touched the file.
  EXPECT_EQ(dos::EraseFile(dos_alias), dos::kFileNotFound);
  EXPECT_EQ(dos::RenameFile(dos_alias, "C:\\NEW.TXT"), dos::kFileNotFound);
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes(dos_alias, &attr), dos::kFileNotFound);
  dos::Search search;
  // A search that matches nothing reports kNoMoreFiles, not the kFileNotFound that the calls on a
  // single file give.
  EXPECT_EQ(dos::FindFirst(dos_alias, dos::kAnyFile, &search),
            dos::kNoMoreFiles);
  EXPECT_EQ(c_.ReadFile("LONGNAME.TEXT"), "long");
}

TEST_F(Win32FilesTest, ShareModesKeepOthersOut) {
  c_.WriteFile("JOB.CMD", "x");
  const uint8_t deny_all = dos::kOpenReadWrite | dos::kDenyAll;
  const uint8_t deny_write = dos::kOpenRead | dos::kDenyWrite;
  const uint8_t deny_none = dos::kOpenRead | dos::kDenyNone;
  const struct {
    uint8_t first;
    uint8_t second;
    int code;
  } cases[] = {
      {deny_all, dos::kOpenRead, dos::kSharingViolation},
      {dos::kOpenRead, deny_all, dos::kSharingViolation},
      {deny_write, dos::kOpenReadWrite, dos::kSharingViolation},
      {deny_write, deny_none, dos::kOk},
      {deny_none, deny_none, dos::kOk},
  };
  for (const auto& c : cases) {
    dos::File first;
    dos::File second;
    ASSERT_EQ(dos::OpenFile("C:\\JOB.CMD", c.first, &first), dos::kOk);
    EXPECT_EQ(dos::OpenFile("C:\\JOB.CMD", c.second, &second), c.code)
        << int{c.first} << " then " << int{c.second};
    if (dos::IsOpen(second)) dos::CloseFile(&second);
    dos::CloseFile(&first);
  }
}

// A file another program holds without delete sharing cannot be opened
// against its sharing or moved away: the file is held, which is no denial
// of access.
TEST_F(Win32FilesTest, AFileHeldElsewhereIsASharingViolation) {
  c_.WriteFile("JOB.CMD", "x");
  const HANDLE held =
      CreateFileW(Wide(c_.Host("JOB.CMD")).c_str(), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  dos::File file;
  EXPECT_EQ(dos::OpenFile("C:\\JOB.CMD", dos::kOpenReadWrite, &file),
            dos::kSharingViolation);
  EXPECT_EQ(dos::RenameFile("C:\\JOB.CMD", "C:\\JOB.OLD"),
            dos::kSharingViolation);
  EXPECT_EQ(dos::EraseFile("C:\\JOB.CMD"), dos::kSharingViolation);
  CloseHandle(held);
  EXPECT_EQ(dos::RenameFile("C:\\JOB.CMD", "C:\\JOB.OLD"), dos::kOk);
}

TEST_F(Win32FilesTest, ReadOnlyIsCheckedByTheLayer) {
  c_.WriteFile("RO.TXT", "kept");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kReadOnly), dos::kOk);
  dos::File file;
  EXPECT_EQ(dos::OpenFile("C:\\RO.TXT", dos::kOpenReadWrite, &file),
            dos::kAccessDenied);
  EXPECT_EQ(dos::OpenFile("C:\\RO.TXT", dos::kOpenWrite, &file),
            dos::kAccessDenied);
  // Making a file over an existing one would empty it, so this must be refused as well; the later
  // read of "kept" shows that it was.
  EXPECT_EQ(dos::MakeFile("C:\\RO.TXT", 0, &file), dos::kAccessDenied);
  EXPECT_EQ(dos::EraseFile("C:\\RO.TXT"), dos::kAccessDenied);
  // Read-only guards the contents, not the name, so a rename goes through. The attribute travels
  // with the file, which is why it is cleared under the new name before the erase can succeed.
  EXPECT_EQ(dos::RenameFile("C:\\RO.TXT", "C:\\RO2.TXT"), dos::kOk);
  EXPECT_EQ(c_.ReadFile("RO2.TXT"), "kept");
  ASSERT_EQ(dos::SetAttributes("C:\\RO2.TXT", 0), dos::kOk);
  EXPECT_EQ(dos::EraseFile("C:\\RO2.TXT"), dos::kOk);
}

// Windows opens no read-only file for writing, not even to flush it; what
// changed of it is in its folder.
TEST_F(Win32FilesTest, AReadOnlyFileIsFlushedThroughItsFolder) {
  c_.WriteFile("RO.TXT", "kept");
  c_.WriteFile("JOB.CMD", "x");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kReadOnly | dos::kHidden),
            dos::kOk);
  EXPECT_EQ(dos::CommitFiles({"C:\\RO.TXT", "C:\\JOB.CMD"}), dos::kOk);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\RO.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr & (dos::kReadOnly | dos::kHidden),
            dos::kReadOnly | dos::kHidden);
  EXPECT_EQ(c_.ReadFile("RO.TXT"), "kept");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", 0), dos::kOk);
}

TEST_F(Win32FilesTest, HiddenAndSystemAreTheHostsOwnAttributes) {
  c_.WriteFile("SWAP.$$$", "");
  ASSERT_EQ(dos::SetAttributes("C:\\SWAP.$$$", dos::kHidden | dos::kSystem),
            dos::kOk);
  // Asks Windows directly, so the test sees the bits on the host file and not just what the DOS
  // layer reports back.
  const DWORD host = GetFileAttributesW(Wide(c_.Host("SWAP.$$$")).c_str());
  EXPECT_NE(host & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(host & FILE_ATTRIBUTE_SYSTEM, 0u);
  // The search attribute widens the result: with 0 a hidden or system file is left out, and naming
  // those bits lets it in.
  EXPECT_TRUE(ListAll("C:\\*.*", 0).empty());
  EXPECT_EQ(ListAll("C:\\*.*", dos::kHidden | dos::kSystem),
            std::vector<std::string>{"SWAP.$$$"});
}

TEST_F(Win32FilesTest, TheArchiveBitCanBeCleared) {
  if (UnderWine()) GTEST_SKIP() << "needs real Windows: Wine keeps archive set";
  c_.WriteFile("A.TXT", "");
  ASSERT_EQ(dos::SetAttributes("C:\\A.TXT", 0), dos::kOk);
  // Starts with every bit set, so a call that left attr untouched could not pass for a cleared
  // attribute.
  uint8_t attr = 0xFF;
  ASSERT_EQ(dos::GetAttributes("C:\\A.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, 0);
}

// Paths beyond MAX_PATH (260) work: names cross as "\\?\" paths.
TEST_F(Win32FilesTest, PathsLongerThanMaxPath) {
  std::string dos_path = "C:";
  // Ten levels add 7 characters each and twenty add 8, so the DOS path is 2 + 70 + 160 = 232
  // characters long. Each folder is made before the one inside it.
  for (int level = 0; level < 30; ++level) {
    dos_path += "\\LEVEL" + std::to_string(level);
    ASSERT_EQ(dos::MakeDirectory(dos_path), dos::kOk) << dos_path;
  }
  std::string host;
  ASSERT_TRUE(dos::HostPath(dos_path, &host));
  // The DOS path alone stays below 260, so this checks that the host path really crosses the limit
  // before the calls below are tried on it.
  ASSERT_GT(host.size(), 260u);
  dos::File file;
  std::size_t done = 0;
  ASSERT_EQ(dos::MakeFile(dos_path + "\\DEEP.TXT", 0, &file), dos::kOk);
  ASSERT_EQ(dos::WriteFile(&file, "deep", 4, &done), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  EXPECT_EQ(ListAll(dos_path + "\\*.*", 0),
            std::vector<std::string>{"DEEP.TXT"});
  EXPECT_EQ(dos::RenameFile(dos_path + "\\DEEP.TXT", dos_path + "\\D.TXT"),
            dos::kOk);
  EXPECT_EQ(dos::EraseFile(dos_path + "\\D.TXT"), dos::kOk);
}

// Folder levels may have names beyond ASCII, as a sysop names them; they
// cross the boundary as UTF-16 and come back as UTF-8.
TEST_F(Win32FilesTest, FolderNamesBeyondAsciiRoundTrip) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
  // one. The name is 7 bytes in UTF-8 and 5 units in UTF-16.
  const std::string folder = "Gr\xC3\xBC\xC3\x9F" "e";  // "Grüße"
  ASSERT_TRUE(CreateDirectoryW(Wide(c_.Host(folder)).c_str(), nullptr));
  dos::File file;
  ASSERT_EQ(dos::MakeFile("C:\\" + folder + "\\A.TXT", 0, &file), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  EXPECT_EQ(GetFileAttributesW(Wide(c_.Host(folder + "/A.TXT")).c_str()) !=
                INVALID_FILE_ATTRIBUTES,
            true);
  EXPECT_EQ(dos::DosPathOfHost(c_.Host(folder)), "C:\\" + folder);
  SetEnv("TWTEST_NAME", folder);
  EXPECT_EQ(dos::GetEnv("TWTEST_NAME"), folder);
  UnsetEnv("TWTEST_NAME");
}

// A letter without a mapping is the host's drive of that letter; a mapping
// puts a folder in its place, and an empty one takes the letter away.
TEST_F(Win32FilesTest, RealDriveLettersUnlessMapped) {
  wchar_t system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  const std::string host = Narrow(std::wstring(system, n));
  const char letter = host[0];
  const std::string env = std::string("TWDRIVE_") + letter;
  std::string saved;
  // Unset and empty mean different things for a mapping, so had records whether the variable
  // existed at all, and the end of the test restores exactly that state. The system drive may be
  // C, the letter the fixture uses.
  const bool had = EnvValue(env, &saved);
  UnsetEnv(env);
  EXPECT_EQ(dos::DosPathOfHost(host), host);
  SetEnv(env, c_.Root());
  // GATE is not created here; the path is translated by its text.
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("GATE")),
            std::string{letter} + ":\\GATE");
  SetEnv(env, "");
  // Drives are numbered from 1 for A, so C gives 'C' - 'A' + 1 = 3. A drive that has been taken
  // away reports -1.
  EXPECT_EQ(dos::DiskFreeBytes(letter - 'A' + 1), -1);
  if (had) {
    SetEnv(env, saved);
  } else {
    UnsetEnv(env);
  }
}

// A file taken over is cut short only once it is held; while it is, a
// second taker waits and gives up without emptying it.
TEST_F(Win32FilesTest, AFileTakenOverIsHeldUntilClosed) {
  c_.WriteFile("SWAP.$$$", "image");
  dos::File first;
  dos::File second;
  ASSERT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", dos::kHidden, 0, &first),
            dos::kOk);
  std::size_t done = 0;
  ASSERT_EQ(dos::WriteFile(&first, "mine", 4, &done), dos::kOk);
  EXPECT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", dos::kHidden, 50, &second),
            dos::kLockViolation);
  // "image" is one character longer than "mine", so without the cut the file would read "minee".
  // It also shows that the failed second attempt emptied nothing.
  EXPECT_EQ(c_.ReadFile("SWAP.$$$"), "mine");
  ASSERT_EQ(dos::CloseFile(&first), dos::kOk);
  ASSERT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", dos::kHidden, 0, &second),
            dos::kOk);
  EXPECT_EQ(c_.ReadFile("SWAP.$$$"), "");
  ASSERT_EQ(dos::CloseFile(&second), dos::kOk);
  // A file that does not exist yet is created by the takeover.
  EXPECT_EQ(dos::TakeOverFile("C:\\NEW.$$$", 0, 0, &second), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&second), dos::kOk);
  EXPECT_TRUE(c_.Exists("NEW.$$$"));
}

TEST_F(Win32FilesTest, AFolderLockIsCountedAndShowsNothing) {
  c_.MakeDir("SPOOL");
  c_.WriteFile("SPOOL/A.CMD", "");
  dos::FolderLock outer;
  dos::FolderLock inner;
  ASSERT_EQ(dos::LockFolder("C:\\SPOOL", 0, &outer), dos::kOk);
  // The second lock succeeds with no wait while the first is held, although the path differs in
  // case and ends in a backslash: both spellings count as one folder.
  ASSERT_EQ(dos::LockFolder("c:\\spool\\", 0, &inner), dos::kOk);
  EXPECT_EQ(ListAll("C:\\SPOOL\\*.*", dos::kAnyFile),
            std::vector<std::string>{"A.CMD"});
  // Holding the lock does not stop the holder from changing files inside the folder.
  EXPECT_EQ(dos::RenameFile("C:\\SPOOL\\A.CMD", "C:\\SPOOL\\B.CMD"), dos::kOk);
  dos::UnlockFolder(&inner);
  dos::UnlockFolder(&outer);
  dos::FolderLock missing;
  EXPECT_EQ(dos::LockFolder("C:\\NOWHERE", 0, &missing), dos::kPathNotFound);
}

}  // namespace
