/*
 * Checks the DOS file calls from both sides: a test builds a tree on a temporary drive by host
 * names, calls the services with DOS paths, then compares the return codes and what the host now
 * holds. Searches go mostly through one helper that runs FindFirst and FindNext to the end, while
 * file tests pass one File handle from opening or creating through to CloseFile. Rules with many
 * variants are tables of cases run in a loop, with the path added to the failure message. The
 * drive belongs to the fixture, so tests share no files; the default open mode is process-wide and
 * has to be put back by the test that changes it.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/temp_drive.h"

// What the DOS file services do on every host; what only one host can
// arrange is tested beside its backend.
namespace {

// Names a whole search visits, or the code that ended it early.
struct Listing {
  // The code FindFirst gave, kept apart from the one that ended the search; -1 until the search
  // has run.
  int first = -1;
  // In the order the search gave them and in the spelling it reported, so a comparison checks
  // order and letter case too.
  std::vector<std::string> names;
};

// Collects names until a call returns something other than kOk. When FindFirst itself fails, the
// loop never runs: `names` stays empty and `first` holds the error for the caller to judge.
Listing ListAll(const std::string& pattern, uint8_t attr) {
  Listing listing;
  dos::Search search;
  // One result goes to two places: `rc` is overwritten by each FindNext, `listing.first` is not.
  int rc = listing.first = dos::FindFirst(pattern, attr, &search);
  while (rc == dos::kOk) {
    listing.names.push_back(search.found.name);
    rc = dos::FindNext(&search);
  }
  // After the loop `rc` is not kOk. If FindFirst failed, `rc` still equals `first` and passes; if
  // it succeeded, `first` is kOk, so only kNoMoreFiles passes and a FindNext that breaks off with
  // another error fails the test.
  EXPECT_TRUE(rc == dos::kOk || rc == listing.first || rc == dos::kNoMoreFiles);
  return listing;
}

using Names = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so files made by one test are not there
// for the next.
class DosFileServicesTest : public ::testing::Test {
 protected:
  // Drive C is there before a test body starts and outlives it. Tests that need a second drive
  // make D themselves; Q is never made and serves as the unknown drive.
  TempDrive c_{'C'};
};

// Byte order puts digits before capitals and capitals before small letters: '0' (0x30), '1'
// (0x31), 'x' (0x78). The pattern's case does not matter, so x.cmd matches *.CMD and comes last.
TEST_F(DosFileServicesTest, SearchListsMatchesInByteOrder) {
  c_.WriteFile("OUT/1A000123.CMD", "c");
  c_.WriteFile("OUT/1A000123.DAT", "d");
  c_.WriteFile("OUT/0B000001.CMD", "c");
  c_.WriteFile("OUT/x.cmd", "c");
  // TemplateOf keeps three extension bytes, so this name would fit *.CMD as FOO.CMD; it is the
  // limit of three on the extension that has to keep it out.
  c_.WriteFile("OUT/FOO.CMDX", "invisible");
  const Listing listing = ListAll("C:\\OUT\\*.CMD", 0);
  EXPECT_EQ(listing.first, dos::kOk);
  EXPECT_EQ(listing.names, (Names{"0B000001.CMD", "1A000123.CMD", "x.cmd"}));
}

TEST_F(DosFileServicesTest, SearchReportsSizeAndAttributes) {
  c_.WriteFile("IN/D_0001", std::string(1234, 'x'));
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("C:\\IN\\D_*.*", 0, &search), dos::kOk);
  EXPECT_EQ(search.found.name, "D_0001");
  EXPECT_EQ(search.found.size, 1234u);
  EXPECT_EQ(search.found.attr, dos::kArchive);
  EXPECT_EQ(dos::FindNext(&search), dos::kNoMoreFiles);
  // Asking again after the end must give the same answer, not start over or fail in another way.
  EXPECT_EQ(dos::FindNext(&search), dos::kNoMoreFiles);
}

// The folder part is judged before the last name. A folder that exists but holds no match, or a
// path with no last name, ends in kNoMoreFiles; a missing folder, a file used as a folder or a
// wildcard in a folder level is kPathNotFound.
TEST_F(DosFileServicesTest, SearchResultCodes) {
  c_.MakeDir("EMPTY");
  // Used in two ways: as a level that is no folder, and as the match for a lower-case path.
  c_.WriteFile("FILE.TXT", "x");
  const struct {
    const char* pattern;
    uint8_t attr;
    int code;
  } cases[] = {
      {"C:\\EMPTY\\*.*", 0, dos::kNoMoreFiles},
      {"C:\\EMPTY\\", 0, dos::kNoMoreFiles},
      {"C:\\", dos::kDirectory, dos::kNoMoreFiles},
      {"C:\\NOWHERE\\*.*", 0, dos::kPathNotFound},
      {"C:\\NOWHERE\\SUB\\*.*", 0, dos::kPathNotFound},
      {"C:\\FILE.TXT\\*.*", 0, dos::kPathNotFound},
      {"C:\\EMP?Y\\*.*", 0, dos::kPathNotFound},
      {"C:\\*\\*.*", 0, dos::kPathNotFound},
      {"Q:\\*.*", 0, dos::kInvalidDrive},
      {"Q:\\", dos::kDirectory, dos::kInvalidDrive},
      {"C:\\*.TXT", 0, dos::kOk},
      {"c:\\file.txt", 0, dos::kOk},
  };
  for (const auto& c : cases) {
    dos::Search search;
    EXPECT_EQ(dos::FindFirst(c.pattern, c.attr, &search), c.code) << c.pattern;
  }
}

// Hidden, system and folder bits in the search attribute add entries to the ordinary files and
// never take any away. An entry appears only when the search allows each of these bits it carries:
// BOTH.TXT is missing under kHidden alone and under kSystem alone. Read-only and archive make no
// difference.
TEST_F(DosFileServicesTest, OrdinarySearchSkipsHiddenSystemAndFolders) {
  c_.WriteFile("PLAIN.TXT", "");
  c_.WriteFile("RO.TXT", "");
  c_.WriteFile("HIDDEN.TXT", "");
  c_.WriteFile("SYSTEM.TXT", "");
  c_.WriteFile("BOTH.TXT", "");
  c_.MakeDir("FOLDER.TXT");
  ASSERT_EQ(dos::SetAttributes("C:\\HIDDEN.TXT", dos::kHidden), dos::kOk);
  ASSERT_EQ(dos::SetAttributes("C:\\SYSTEM.TXT", dos::kSystem), dos::kOk);
  ASSERT_EQ(dos::SetAttributes("C:\\BOTH.TXT", dos::kHidden | dos::kSystem),
            dos::kOk);
  // RO.TXT is expected in each case below, which shows that the read-only bit does not hide a
  // file.
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kReadOnly), dos::kOk);
  const struct {
    uint8_t attr;
    Names names;
  } cases[] = {
      {0, {"PLAIN.TXT", "RO.TXT"}},
      {dos::kArchive | dos::kReadOnly, {"PLAIN.TXT", "RO.TXT"}},
      {dos::kHidden, {"HIDDEN.TXT", "PLAIN.TXT", "RO.TXT"}},
      {dos::kSystem, {"PLAIN.TXT", "RO.TXT", "SYSTEM.TXT"}},
      {dos::kHidden | dos::kSystem,
       {"BOTH.TXT", "HIDDEN.TXT", "PLAIN.TXT", "RO.TXT", "SYSTEM.TXT"}},
      {dos::kDirectory, {"FOLDER.TXT", "PLAIN.TXT", "RO.TXT"}},
      {dos::kAnyFile,
       {"BOTH.TXT", "FOLDER.TXT", "HIDDEN.TXT", "PLAIN.TXT", "RO.TXT",
        "SYSTEM.TXT"}},
  };
  // The braces around `c.attr` in the message turn the uint8_t into an int; streamed as it is, it
  // would print as a character.
  for (const auto& c : cases) {
    EXPECT_EQ(ListAll("C:\\*.TXT", c.attr).names, c.names)
        << "attr " << int{c.attr};
  }
}

TEST_F(DosFileServicesTest, FindNextReportsTheCurrentSize) {
  c_.WriteFile("A.DAT", "1");
  c_.WriteFile("B.DAT", "1");
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("C:\\*.DAT", 0, &search), dos::kOk);
  // Grows B.DAT from 1 to 5 bytes after the search has begun. A size remembered from FindFirst
  // would still say 1.
  c_.WriteFile("B.DAT", "12345");
  ASSERT_EQ(dos::FindNext(&search), dos::kOk);
  EXPECT_EQ(search.found.name, "B.DAT");
  EXPECT_EQ(search.found.size, 5u);
}

// The position belongs to the Search object. Starting `inner` between two steps of `outer` must
// neither move `outer` on nor rewind it, and `inner` ends after its single match.
TEST_F(DosFileServicesTest, TwoSearchesKeepTheirOwnPositions) {
  c_.WriteFile("A.X", "");
  c_.WriteFile("B.X", "");
  dos::Search outer;
  dos::Search inner;
  ASSERT_EQ(dos::FindFirst("C:\\*.X", 0, &outer), dos::kOk);
  ASSERT_EQ(dos::FindFirst("C:\\B.X", 0, &inner), dos::kOk);
  ASSERT_EQ(dos::FindNext(&outer), dos::kOk);
  EXPECT_EQ(outer.found.name, "B.X");
  EXPECT_EQ(dos::FindNext(&inner), dos::kNoMoreFiles);
}

TEST_F(DosFileServicesTest, NamesOutsideEightDotThreeAreInvisible) {
  // Names the host accepts and DOS cannot express: a base of nine bytes (long-name, ABCDEFGHI), a
  // four-letter extension, a blank, an empty base before the dot, a second dot, and a plus sign,
  // which IsNameByte does not admit.
  const char* hidden_from_dos[] = {"long-name.txt", "ABCDEFGHI.TXT", "A.TEXT",
                                   "a b.txt",       ".profile",      "A.B.TXT",
                                   "x+y.txt"};
  for (const char* name : hidden_from_dos) {
    c_.WriteFile(name, "x");
  }
  c_.WriteFile("SEEN.TXT", "x");
  EXPECT_EQ(ListAll("C:\\*.*", dos::kAnyFile).names, (Names{"SEEN.TXT"}));
  for (const char* name : hidden_from_dos) {
    const std::string dos_name = std::string("C:\\") + name;
    dos::File file;
    EXPECT_EQ(dos::OpenFile(dos_name, 0, &file), dos::kFileNotFound) << name;
    EXPECT_EQ(dos::EraseFile(dos_name), dos::kFileNotFound) << name;
    // The target is a valid free name, so the refusal can only come from the source.
    EXPECT_EQ(dos::RenameFile(dos_name, "C:\\NEW.TXT"), dos::kFileNotFound)
        << name;
    // The codes alone would not show an erase or rename that reported failure after changing the
    // host file.
    EXPECT_TRUE(c_.Exists(name));
  }
  EXPECT_EQ(c_.ReadFile("SEEN.TXT"), "x");
}

TEST_F(DosFileServicesTest, MakeNewFileCreatesOnlyWhatIsNotThere) {
  c_.WriteFile("OLD.TXT", "old");
  dos::File file;
  // Taken in another letter case is still taken, and the check of the content after it shows that
  // the refusal did not truncate the file.
  EXPECT_EQ(dos::MakeNewFile("C:\\old.txt", 0, &file), dos::kFileExists);
  EXPECT_EQ(c_.ReadFile("OLD.TXT"), "old");
  ASSERT_EQ(dos::MakeNewFile("C:\\New.Txt", 0, &file), dos::kOk);
  std::size_t written = 0;
  EXPECT_EQ(dos::WriteFile(&file, "new", 3, &written), dos::kOk);
  EXPECT_EQ(dos::CloseFile(&file), dos::kOk);
  EXPECT_EQ(c_.ReadFile("New.Txt"), "new");
  // The file made as New.Txt is met again under another spelling. On a host that tells case apart,
  // a plain exclusive create would have made a second file here.
  EXPECT_EQ(dos::MakeNewFile("C:\\NEW.TXT", 0, &file), dos::kFileExists);
  EXPECT_EQ(dos::MakeNewFile("C:\\NODIR\\NEW.TXT", 0, &file),
            dos::kPathNotFound);
  // A name too long for 8.3 is kPathNotFound when it is to be created, whereas opening, erasing or
  // renaming such a name gives kFileNotFound.
  EXPECT_EQ(dos::MakeNewFile("C:\\LONGFILENAME.TXT", 0, &file),
            dos::kPathNotFound);
}

TEST_F(DosFileServicesTest, EveryLevelResolvesWithoutRegardToCase) {
  c_.WriteFile("Gate/Spool/Out/Job.Cmd", "job");
  // Slash and backslash both separate levels, even mixed within one path.
  const char* spellings[] = {
      "C:\\GATE\\SPOOL\\OUT\\JOB.CMD", "c:\\gate\\spool\\out\\job.cmd",
      "C:/gAtE/sPoOl/oUt/JoB.cMd", "C:\\Gate/Spool\\Out/Job.Cmd"};
  for (const char* name : spellings) {
    dos::File file;
    ASSERT_EQ(dos::OpenFile(name, dos::kOpenRead, &file), dos::kOk) << name;
    // Larger than the three-byte file on purpose: a read that reaches the end early is kOk, and
    // `got` tells how much of the buffer is filled.
    char buffer[8];
    std::size_t got = 0;
    EXPECT_EQ(dos::ReadFile(&file, buffer, sizeof buffer, &got), dos::kOk);
    EXPECT_EQ(std::string(buffer, got), "job");
    EXPECT_EQ(dos::CloseFile(&file), dos::kOk);
  }
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("c:\\gate\\spool\\out\\*.cmd", 0, &search),
            dos::kOk);
  // The search reports the name as the host spells it, not as the pattern was written.
  EXPECT_EQ(search.found.name, "Job.Cmd");
}

// A ".." at the root stays at the root instead of failing. In C:\A\..\..\..\A\B\F.TXT the first
// one leaves A, the next two have no effect, and the path then goes down to the file.
TEST_F(DosFileServicesTest, DotLevelsResolveAndStopAtTheRoot) {
  c_.WriteFile("A/B/F.TXT", "f");
  c_.WriteFile("G.TXT", "g");
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"C:\\A\\.\\B\\F.TXT", dos::kOk},
      {"C:\\A\\B\\..\\B\\F.TXT", dos::kOk},
      {"C:\\A\\..\\G.TXT", dos::kOk},
      {"C:\\..\\..\\G.TXT", dos::kOk},
      {"C:\\A\\..\\..\\..\\A\\B\\F.TXT", dos::kOk},
      {"C:\\A\\..\\F.TXT", dos::kFileNotFound},
  };
  for (const auto& c : cases) {
    uint8_t attr = 0;
    EXPECT_EQ(dos::GetAttributes(c.name, &attr), c.code) << c.name;
  }
  std::string host;
  // HostPath follows the same rule: three steps up from the root give the drive's own host folder,
  // so no DOS path of this form leads out of the drive.
  ASSERT_TRUE(dos::HostPath("C:\\..\\..\\..", &host));
  EXPECT_EQ(host, c_.Root());
  ASSERT_TRUE(dos::HostPath("C:\\A\\B\\..", &host));
  EXPECT_EQ(host, c_.Host("A"));
}

TEST_F(DosFileServicesTest, RelativeNamesUseTheCurrentDirectory) {
  c_.WriteFile("GATE/TW.CFG", "cfg");
  c_.WriteFile("TOP.TXT", "top");
  c_.ChangeDir("GATE");
  EXPECT_EQ(dos::CurrentDrive(), 'C');
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\GATE");
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("TW.CFG", &attr), dos::kOk);
  // No backslash after the colon: the name starts at C's current directory, GATE, not at the root.
  EXPECT_EQ(dos::GetAttributes("C:TW.CFG", &attr), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("..\\TOP.TXT", &attr), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("\\TOP.TXT", &attr), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("\\GATE\\TW.CFG", &attr), dos::kOk);
  // TOP.TXT exists in the root but not in GATE. A bare name is looked for in the current directory
  // only, with no second try at the root.
  EXPECT_EQ(dos::GetAttributes("TOP.TXT", &attr), dos::kFileNotFound);
  dos::Search search;
  EXPECT_EQ(dos::FindFirst("*.CFG", 0, &search), dos::kOk);
  // These three name a folder but leave nothing to match in it, so the search ends with
  // kNoMoreFiles even when folders are asked for.
  EXPECT_EQ(dos::FindFirst("\\", dos::kDirectory, &search), dos::kNoMoreFiles);
  EXPECT_EQ(dos::FindFirst("C:", dos::kDirectory, &search), dos::kNoMoreFiles);
  EXPECT_EQ(dos::FindFirst("", dos::kDirectory, &search), dos::kNoMoreFiles);
}

TEST_F(DosFileServicesTest, RelativeNamesOnAnotherDriveStartAtItsRoot) {
  TempDrive d('D');
  d.WriteFile("X.TXT", "x");
  c_.MakeDir("GATE");
  // The current directory is set on C only. D has no GATE folder, so carrying it over to D:X.TXT
  // would miss the file.
  c_.ChangeDir("GATE");
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("D:X.TXT", &attr), dos::kOk);
}

// The root keeps its backslash, C:\, while a folder below it is given without one, as in C:\GATE.
// Code that appends a name has to handle both forms.
TEST_F(DosFileServicesTest, CurrentDirectoryAtADriveRoot) {
  c_.ChangeDir("");
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\");
}

TEST_F(DosFileServicesTest, HostPathOfNamesStillToBeMade) {
  c_.MakeDir("Gate");
  std::string host;
  // Levels that exist take the host's spelling and the rest keep the caller's: GATE becomes Gate,
  // while NEW and FILE.TXT stay as written. That nothing exists from NEW on is no failure; an
  // unknown drive is.
  ASSERT_TRUE(dos::HostPath("C:\\GATE\\NEW\\FILE.TXT", &host));
  EXPECT_EQ(host, c_.Host("Gate/NEW/FILE.TXT"));
  EXPECT_FALSE(dos::HostPath("Q:\\FILE.TXT", &host));
}

TEST_F(DosFileServicesTest, CreateWriteSeekReadAndEnd) {
  dos::File file;
  ASSERT_EQ(dos::MakeFile("C:\\NEW.DAT", 0, &file), dos::kOk);
  EXPECT_TRUE(c_.Exists("NEW.DAT"));
  std::size_t done = 0;
  ASSERT_EQ(dos::WriteFile(&file, "hello world", 11, &done), dos::kOk);
  EXPECT_EQ(done, 11u);
  bool at_end = false;
  // Writing left the position at 11 of 11 bytes, so this is the end without any read having been
  // tried.
  ASSERT_EQ(dos::AtEndOfFile(&file, &at_end), dos::kOk);
  EXPECT_TRUE(at_end);
  ASSERT_EQ(dos::SeekFile(&file, 6), dos::kOk);
  ASSERT_EQ(dos::AtEndOfFile(&file, &at_end), dos::kOk);
  EXPECT_FALSE(at_end);
  char buffer[16];
  // From position 6 five bytes remain, fewer than the 16 asked for: kOk with `done` 5.
  ASSERT_EQ(dos::ReadFile(&file, buffer, sizeof buffer, &done), dos::kOk);
  EXPECT_EQ(std::string(buffer, done), "world");
  // Reading at the end is no error. Callers have to look for a count of 0, not for a failing code.
  ASSERT_EQ(dos::ReadFile(&file, buffer, sizeof buffer, &done), dos::kOk);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  // CloseFile also marks the File itself as closed, which is what lets later calls on it be
  // refused.
  EXPECT_FALSE(dos::IsOpen(file));
  EXPECT_EQ(c_.ReadFile("NEW.DAT"), "hello world");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\NEW.DAT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kArchive);
}

TEST_F(DosFileServicesTest, CreateKeepsTheSpellingAndTruncatesAnExistingFile) {
  dos::File file;
  ASSERT_EQ(dos::MakeFile("C:\\Mixed.Cmd", 0, &file), dos::kOk);
  dos::CloseFile(&file);
  EXPECT_EQ(c_.List(""), (Names{"Mixed.Cmd"}));
  c_.WriteFile("Mixed.Cmd", "old content");
  // Unlike MakeNewFile, MakeFile takes over a file already there: it is emptied but keeps its old
  // spelling. The listing has to show one entry, since a second file differing only in case would
  // be unreachable from DOS.
  ASSERT_EQ(dos::MakeFile("C:\\MIXED.CMD", 0, &file), dos::kOk);
  dos::CloseFile(&file);
  EXPECT_EQ(c_.List(""), (Names{"Mixed.Cmd"}));
  EXPECT_EQ(c_.ReadFile("Mixed.Cmd"), "");
}

TEST_F(DosFileServicesTest, CreateWithAttributes) {
  dos::File file;
  ASSERT_EQ(dos::MakeFile("C:\\SWAP.$$$", dos::kHidden | dos::kSystem, &file),
            dos::kOk);
  std::size_t done = 0;
  EXPECT_EQ(dos::WriteFile(&file, "image", 5, &done), dos::kOk);
  dos::CloseFile(&file);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\SWAP.$$$", &attr), dos::kOk);
  // The archive bit is added to whatever attributes the caller asks for at creation.
  EXPECT_EQ(attr, dos::kHidden | dos::kSystem | dos::kArchive);
  EXPECT_TRUE(ListAll("C:\\*.*", 0).names.empty());

  ASSERT_EQ(dos::MakeFile("C:\\RO.NEW", dos::kReadOnly, &file), dos::kOk);
  // The read-only attribute does not bind the handle that created the file; content can still be
  // written until it is closed.
  EXPECT_EQ(dos::WriteFile(&file, "still", 5, &done), dos::kOk);
  dos::CloseFile(&file);
  ASSERT_EQ(dos::GetAttributes("C:\\RO.NEW", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly | dos::kArchive);
  EXPECT_EQ(c_.ReadFile("RO.NEW"), "still");
}

TEST_F(DosFileServicesTest, ClosedFilesRefuseInputAndOutput) {
  dos::File file;
  char buffer[4];
  // Starts at a value no call here would give, to show that a refused read sets the count to 0 and
  // does not leave it alone.
  std::size_t done = 7;
  bool at_end = false;
  EXPECT_EQ(dos::ReadFile(&file, buffer, 4, &done), dos::kFileNotOpen);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(dos::WriteFile(&file, "x", 1, &done), dos::kFileNotOpen);
  EXPECT_EQ(dos::SeekFile(&file, 0), dos::kFileNotOpen);
  EXPECT_EQ(dos::AtEndOfFile(&file, &at_end), dos::kFileNotOpen);
  EXPECT_EQ(dos::CloseFile(&file), dos::kFileNotOpen);
}

TEST_F(DosFileServicesTest, WriteToAReadOnlyHandleFails) {
  c_.WriteFile("R.TXT", "r");
  dos::File file;
  ASSERT_EQ(dos::OpenFile("C:\\R.TXT", dos::kOpenRead, &file), dos::kOk);
  std::size_t done = 0;
  // The file is open, only not for writing, so the code is kInvalidHandle and not the kFileNotOpen
  // of a closed File.
  EXPECT_EQ(dos::WriteFile(&file, "x", 1, &done), dos::kInvalidHandle);
  dos::CloseFile(&file);
}

// Both handles move one position. Reading "abc" through `file` leaves `copy` at 3, so its first
// read gives "def"; with a position of its own it would give "abc".
TEST_F(DosFileServicesTest, DuplicateSharesThePosition) {
  c_.WriteFile("F.TXT", "abcdef");
  dos::File file;
  ASSERT_EQ(dos::OpenFile("C:\\F.TXT", dos::kOpenReadWrite, &file), dos::kOk);
  dos::File copy;
  ASSERT_EQ(dos::DuplicateFile(file, &copy), dos::kOk);
  EXPECT_NE(copy.handle, file.handle);
  char buffer[3];
  std::size_t got = 0;
  ASSERT_EQ(dos::ReadFile(&file, buffer, 3, &got), dos::kOk);
  // Closing one handle must leave the other open and the shared position where it was.
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  ASSERT_EQ(dos::ReadFile(&copy, buffer, 3, &got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), "def");
  EXPECT_EQ(dos::CloseFile(&copy), dos::kOk);
}

TEST_F(DosFileServicesTest, RenameMovesWithinADrive) {
  c_.WriteFile("OUT/1A000123.DAT", "data");
  c_.MakeDir("spool/hub");
  // The target folders are found without regard to case, as spool/hub, while the new last name
  // keeps the caller's letters.
  ASSERT_EQ(dos::RenameFile("C:\\OUT\\1A000123.DAT", "C:\\SPOOL\\HUB\\3y-f!c7"),
            dos::kOk);
  EXPECT_FALSE(c_.Exists("OUT/1A000123.DAT"));
  EXPECT_EQ(c_.ReadFile("spool/hub/3y-f!c7"), "data");
}

TEST_F(DosFileServicesTest, RenameRefusals) {
  TempDrive d('D');
  d.MakeDir("IN");
  c_.WriteFile("A.TXT", "a");
  c_.WriteFile("B.TXT", "b");
  c_.WriteFile("invisible-name", "i");
  c_.MakeDir("Folder");
  // A target name that exists in any case is refused, and so is the source's own name in other
  // letters. Another drive is noticed before its folders are looked at: D:\NODIR gives
  // kNotSameDevice, not kPathNotFound.
  const struct {
    const char* from;
    const char* to;
    int code;
  } cases[] = {
      {"C:\\A.TXT", "D:\\IN\\A.TXT", dos::kNotSameDevice},
      {"C:\\A.TXT", "D:\\NODIR\\A.TXT", dos::kNotSameDevice},
      {"C:\\A.TXT", "C:\\B.TXT", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\b.txt", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\FOLDER", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\a.txt", dos::kAccessDenied},
      {"C:\\MISSING.TXT", "C:\\NEW.TXT", dos::kFileNotFound},
      {"C:\\NODIR\\A.TXT", "C:\\NEW.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "C:\\NODIR\\A.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "C:\\*.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "C:\\TOOLONGNAME.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "Q:\\A.TXT", dos::kInvalidDrive},
  };
  // The cases share one tree, so each depends on the earlier ones having changed nothing. A rename
  // that wrongly succeeded would upset the cases after it.
  for (const auto& c : cases) {
    EXPECT_EQ(dos::RenameFile(c.from, c.to), c.code)
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(c_.ReadFile("A.TXT"), "a");
  EXPECT_EQ(c_.ReadFile("B.TXT"), "b");
  EXPECT_TRUE(d.List("IN").empty());
}

// One move of a named file: the source as a search for ordinary files sees
// it, then the target. Each case has a tree of its own, T<n>; a code other
// than 0 leaves the tree as it was.
TEST_F(DosFileServicesTest, MoveOneFileSeesTheSourceAsASearchDoes) {
  TempDrive d('D');
  // Makes D:\IN a real folder, so that a move there can fail only because of the drive.
  d.MakeDir("IN");
  const struct {
    const char* from;  // below the case's own tree
    const char* to;    // the same, unless it names its drive
    // True lets an ordinary file at the target be overwritten; a hidden or read-only file or a
    // folder there still refuses the move.
    bool replace;
    int code;
    const char* source = nullptr;   // host path of what moves, in the tree
    const char* arrived = nullptr;  // where it is then
  } cases[] = {
      {"IN\\PLAIN.TXT", "OUT\\NEW.TXT", false, dos::kOk, "IN/PLAIN.TXT",
       "OUT/NEW.TXT"},
      {"IN\\PLAIN.TXT", "OUT\\NEW.TXT", true, dos::kOk, "IN/PLAIN.TXT",
       "OUT/NEW.TXT"},
      {"IN\\PLAIN.TXT", "OUT\\", false, dos::kOk, "IN/PLAIN.TXT",
       "OUT/PLAIN.TXT"},
      {"IN\\CASE.TXT", "OUT\\", true, dos::kOk, "IN/Case.Txt", "OUT/Case.Txt"},
      {"IN\\case.txt", "OUT\\NEW.TXT", false, dos::kOk, "IN/Case.Txt",
       "OUT/NEW.TXT"},
      {"IN\\RO.TXT", "OUT\\NEW.TXT", false, dos::kOk, "IN/RO.TXT",
       "OUT/NEW.TXT"},
      {"IN\\PLAIN.TXT", "OUT\\TAKEN.TXT", true, dos::kOk, "IN/PLAIN.TXT",
       "OUT/TAKEN.TXT"},
      {"IN\\PLAIN.TXT", "OUT\\taken.txt", true, dos::kOk, "IN/PLAIN.TXT",
       "OUT/TAKEN.TXT"},
      // What an ordinary search does not find does not move, whatever the
      // target.
      {"IN\\HIDDEN.TXT", "OUT\\NEW.TXT", false, dos::kFileNotFound},
      {"IN\\HIDDEN.TXT", "OUT\\NEW.TXT", true, dos::kFileNotFound},
      {"IN\\SYSTEM.TXT", "OUT\\", false, dos::kFileNotFound},
      {"IN\\FOLDER.TXT", "OUT\\NEW.TXT", true, dos::kFileNotFound},
      {"IN\\MISSING.TXT", "OUT\\NEW.TXT", false, dos::kFileNotFound},
      {"NODIR\\PLAIN.TXT", "OUT\\NEW.TXT", true, dos::kFileNotFound},
      {"IN\\*.TXT", "OUT\\", false, dos::kFileNotFound},
      {"IN\\P?AIN.TXT", "OUT\\NEW.TXT", true, dos::kFileNotFound},
      {"IN\\LONG-NAME.TXT", "OUT\\", false, dos::kFileNotFound},
      {"IN\\HIDDEN.TXT", "D:\\NODIR\\NEW.TXT", false, dos::kFileNotFound},
      // A name taken stays taken but by an ordinary file replaced.
      {"IN\\PLAIN.TXT", "OUT\\TAKEN.TXT", false, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\Other.txt", false, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\HIDDEN.TXT", false, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\HIDDEN.TXT", true, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\RO.TXT", true, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\DIR.TXT", false, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\DIR.TXT", true, dos::kAccessDenied},
      {"IN\\PLAIN.TXT", "OUT\\TOOLONGNAME.TXT", false, dos::kPathNotFound},
      {"IN\\PLAIN.TXT", "OUT\\TOOLONGNAME.TXT", true, dos::kPathNotFound},
      // No folder is made here.
      {"IN\\PLAIN.TXT", "NODIR\\NEW.TXT", false, dos::kPathNotFound},
      {"IN\\PLAIN.TXT", "NODIR\\NEW.TXT", true, dos::kPathNotFound},
      {"IN\\PLAIN.TXT", "NODIR\\", false, dos::kPathNotFound},
      // A name kept from being replaced is looked for before the drives
      // are compared.
      {"IN\\PLAIN.TXT", "D:\\IN\\NEW.TXT", false, dos::kNotSameDevice},
      {"IN\\PLAIN.TXT", "D:\\NODIR\\NEW.TXT", false, dos::kPathNotFound},
      {"IN\\PLAIN.TXT", "D:\\NODIR\\NEW.TXT", true, dos::kNotSameDevice},
      {"IN\\PLAIN.TXT", "D:\\NODIR\\", false, dos::kNotSameDevice},
      {"IN\\PLAIN.TXT", "Q:\\NEW.TXT", false, dos::kInvalidDrive},
      {"IN\\PLAIN.TXT", "Q:\\NEW.TXT", true, dos::kInvalidDrive},
  };
  // What a refused move has to leave behind, folders and names DOS cannot see included. The order
  // counts in the comparison: long-name.txt is last because small letters sort after capitals.
  const Names in = {"Case.Txt", "FOLDER.TXT", "HIDDEN.TXT",   "PLAIN.TXT",
                    "RO.TXT",   "SYSTEM.TXT", "long-name.txt"};
  const Names out = {"DIR.TXT", "HIDDEN.TXT", "Other.Txt", "RO.TXT",
                     "TAKEN.TXT"};
  int n = 0;
  for (const auto& c : cases) {
    // Numbered T0, T1 and so on, because a move that succeeds uses up its source and may replace a
    // target that other cases need.
    const std::string tree = "T" + std::to_string(n++);
    const std::string dos_tree = "C:\\" + tree + "\\";
    for (const char* name : {"Case.Txt", "HIDDEN.TXT", "long-name.txt",
                             "PLAIN.TXT", "RO.TXT", "SYSTEM.TXT"}) {
      // The content of a file is its own path within the tree, so after a move the text tells
      // which file arrived: IN/PLAIN.TXT moved over OUT/TAKEN.TXT must leave "IN/PLAIN.TXT" there.
      c_.WriteFile(tree + "/IN/" + name, std::string("IN/") + name);
    }
    c_.MakeDir(tree + "/IN/FOLDER.TXT");
    for (const char* name :
         {"HIDDEN.TXT", "Other.Txt", "RO.TXT", "TAKEN.TXT"}) {
      c_.WriteFile(tree + "/OUT/" + name, std::string("OUT/") + name);
    }
    c_.MakeDir(tree + "/OUT/DIR.TXT");
    for (const char* hidden : {"IN\\HIDDEN.TXT", "OUT\\HIDDEN.TXT"}) {
      ASSERT_EQ(dos::SetAttributes(dos_tree + hidden, dos::kHidden), dos::kOk);
    }
    ASSERT_EQ(dos::SetAttributes(dos_tree + "IN\\SYSTEM.TXT", dos::kSystem),
              dos::kOk);
    for (const char* read_only : {"IN\\RO.TXT", "OUT\\RO.TXT"}) {
      ASSERT_EQ(dos::SetAttributes(dos_tree + read_only, dos::kReadOnly),
                dos::kOk);
    }
    // A colon at index 1 means a drive letter stands before it, and the target is used as it is.
    // Without a colon `find` gives npos, which is not 1, and the target is put below the case's
    // tree.
    const std::string to =
        std::string(c.to).find(':') == 1 ? c.to : dos_tree + c.to;
    EXPECT_EQ(dos::MoveOneFile(dos_tree + c.from, to, c.replace), c.code)
        << c.from << " -> " << c.to << (c.replace ? " replacing" : "");
    if (c.code != dos::kOk) {
      EXPECT_EQ(c_.List(tree + "/IN"), in) << c.from << " -> " << c.to;
      EXPECT_EQ(c_.List(tree + "/OUT"), out) << c.from << " -> " << c.to;
      // The listings show only names; a target overwritten by a move that then failed would be
      // noticed only by its content.
      EXPECT_EQ(c_.ReadFile(tree + "/OUT/TAKEN.TXT"), "OUT/TAKEN.TXT");
      continue;
    }
    EXPECT_FALSE(c_.Exists(tree + "/" + c.source)) << c.from;
    EXPECT_EQ(c_.ReadFile(tree + "/" + c.arrived), c.source)
        << c.from << " -> " << c.to;
  }
  EXPECT_TRUE(d.List("IN").empty());
}

// A step of several calls looks at other programs' changes once; what it
// does itself, each of its later calls knows.
TEST_F(DosFileServicesTest, WithinOneLookOurOwnChangesAreKnown) {
  c_.WriteFile("IN/A.TXT", "a");
  c_.WriteFile("IN/R.TXT", "r");
  // Folders in much use are the ones whose state is kept.
  for (int use = 0; use < 4; ++use) ListAll("C:\\IN\\*.*", 0);

  // Lives until the test returns, so the calls below fall within one look; the searches that bring
  // the folder into use have to come before it.
  const dos::OneLookAtChanges look;
  ASSERT_EQ(dos::RenameFile("C:\\IN\\A.TXT", "C:\\IN\\B.TXT"), dos::kOk);
  // Both halves of the rename must show: the old name gone and the new one in its sorted place. A
  // listing kept from before would still give A.TXT.
  EXPECT_EQ(ListAll("C:\\IN\\*.*", 0).names, (Names{"B.TXT", "R.TXT"}));
  dos::File made;
  ASSERT_EQ(dos::MakeNewFile("C:\\IN\\C.TXT", 0, &made), dos::kOk);
  EXPECT_EQ(dos::CloseFile(&made), dos::kOk);
  ASSERT_EQ(dos::EraseFile("C:\\IN\\B.TXT"), dos::kOk);
  EXPECT_EQ(ListAll("C:\\IN\\*.*", 0).names, (Names{"C.TXT", "R.TXT"}));
  EXPECT_EQ(dos::MakeNewFile("C:\\IN\\C.TXT", 0, &made), dos::kFileExists);

  // A look at a file does not outlast a change of its attributes.
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\IN\\R.TXT", &attr), dos::kOk);
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\R.TXT", dos::kReadOnly), dos::kOk);
  // The attributes were read just before they were set. An erase relying on that earlier reading
  // would take the file for writable and delete it.
  EXPECT_EQ(dos::EraseFile("C:\\IN\\R.TXT"), dos::kAccessDenied);
  // SetAttributes replaces the bits instead of adding to them: kArchive alone clears read-only,
  // and the erase then goes through.
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\R.TXT", dos::kArchive), dos::kOk);
  EXPECT_EQ(dos::EraseFile("C:\\IN\\R.TXT"), dos::kOk);
  EXPECT_EQ(ListAll("C:\\IN\\*.*", 0).names, (Names{"C.TXT"}));
}

// A folder that exists already, the root included, gives kAccessDenied; a missing parent or a
// wildcard gives kPathNotFound. Callers that only want the folder to be there have to tell these
// two apart.
TEST_F(DosFileServicesTest, MakeDirectory) {
  c_.MakeDir("Spool");
  EXPECT_EQ(dos::MakeDirectory("C:\\SPOOL\\HubSys"), dos::kOk);
  EXPECT_EQ(c_.List("Spool"), (Names{"HubSys"}));
  EXPECT_EQ(dos::MakeDirectory("C:\\SPOOL\\HUBSYS"), dos::kAccessDenied);
  // A trailing backslash does not change which folder is meant, so the answer is the same as
  // without it.
  EXPECT_EQ(dos::MakeDirectory("C:\\SPOOL\\HUBSYS\\"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\A\\B"), dos::kPathNotFound);
  EXPECT_EQ(dos::MakeDirectory("C:\\A*"), dos::kPathNotFound);
  EXPECT_EQ(dos::MakeDirectory("Q:\\A"), dos::kInvalidDrive);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\Spool\\hubsys", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kDirectory);
}

// More files than are flushed at once, under names of any case; a file
// another program took meanwhile is no longer the caller's to keep.
TEST_F(DosFileServicesTest, CommitFilesFlushesTheNamedFilesThatAreStillThere) {
  c_.MakeDir("Spool/HubSys");
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "C:\\SPOOL\\HUBSYS\\F" + std::to_string(i) + ".TXT";
    dos::File file;
    ASSERT_EQ(dos::MakeNewFile(name, 0, &file), dos::kOk);
    std::size_t written = 0;
    ASSERT_EQ(dos::WriteFile(&file, "job", 3, &written), dos::kOk);
    ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
    // Odd numbers keep the spelling the file was made with; even ones go in lower case, so 0 is
    // passed as c:\spool\hubsys\f0.txt.
    names.push_back(i % 2 ? name : "c:\\spool\\hubsys\\f" + std::to_string(i) +
                                       ".txt");
  }
  // One file missing from a folder that exists, and one whose folder is missing too. Neither may
  // turn the result into an error.
  names.push_back("C:\\SPOOL\\HUBSYS\\GONE.TXT");
  names.push_back("C:\\GONE\\F1.TXT");
  // The views point into the strings of `names`, so they are made after the last push_back;
  // growing the vector later would leave them dangling.
  const std::vector<std::string_view> views(names.begin(), names.end());
  EXPECT_EQ(dos::CommitFiles(views), dos::kOk);
  EXPECT_EQ(dos::CommitFiles({}), dos::kOk);
  // An unknown drive is reported, unlike a missing file or folder.
  EXPECT_EQ(dos::CommitFiles({"Q:\\F.TXT"}), dos::kInvalidDrive);
}

TEST_F(DosFileServicesTest, SetAttributesRefusesFolderAndVolumeBits) {
  c_.WriteFile("F.TXT", "");
  EXPECT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kDirectory),
            dos::kAccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kVolumeLabel),
            dos::kAccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\NONE.TXT", dos::kArchive),
            dos::kFileNotFound);
  uint8_t attr = 0;
  // The refused calls must have left the file's attributes as they were, not applied part of the
  // request.
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kArchive);
}

TEST_F(DosFileServicesTest, FolderAttributes) {
  c_.MakeDir("D");
  ASSERT_EQ(dos::SetAttributes("C:\\D", dos::kHidden), dos::kOk);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\D", &attr), dos::kOk);
  // Setting kHidden alone does not take the folder bit away; GetAttributes reports both.
  EXPECT_EQ(attr, dos::kDirectory | dos::kHidden);
  // A hidden folder needs both bits in the search; asking for folders alone does not show it.
  EXPECT_TRUE(ListAll("C:\\*.*", dos::kDirectory).names.empty());
  EXPECT_EQ(ListAll("C:\\*.*", dos::kDirectory | dos::kHidden).names,
            (Names{"D"}));
}

TEST(DefaultOpenModeTest, StartsAsReadWriteAndCanBeChanged) {
  EXPECT_EQ(dos::DefaultOpenMode(), dos::kOpenReadWrite);
  dos::SetDefaultOpenMode(dos::kOpenReadWrite | dos::kDenyAll);
  // The sharing rule and the access mode are combined in one number: 16 for deny-all plus 2 for
  // read-write.
  EXPECT_EQ(dos::DefaultOpenMode(), 18);
  // The mode outlasts the test, and the first expectation above holds only if nothing in the
  // process has left another mode behind.
  dos::SetDefaultOpenMode(dos::kOpenReadWrite);
}

}  // namespace
