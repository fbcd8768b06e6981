#include "common/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/status_screen.h"
#include "platform/dos_console.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/temp_drive.h"

namespace {

using Names = std::vector<std::string>;

// Takes a path relative to the drive's root in host form. Mode 0555 drops the write bits but keeps
// the search bit, so a folder made read-only can still be entered. A failed ASSERT here returns
// from this helper only; the calling test goes on, already marked as failed.
void MakeReadOnly(const TempDrive& drive, const std::string& relative) {
  ASSERT_EQ(chmod(drive.Host(relative).c_str(), 0555), 0) << relative;
}

// Takes a full DOS name, unlike MakeReadOnly, because the attribute is set through the DOS layer
// and not by a host call.
void MakeHidden(const std::string& dos_name) {
  ASSERT_EQ(dos::SetAttributes(dos_name, dos::kHidden), 0) << dos_name;
}

class MoveFilesTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// Both names mean one file, as DOS names ignore case. A replace that cleared the target before
// renaming would delete its own source, so the bytes are checked as well as the result.
TEST_F(MoveFilesTest, SameNameApartFromCaseMovesNothing) {
  c_.WriteFile("SPOOL/X.DAT", "x");
  EXPECT_FALSE(MoveFiles(ExistingTarget::kReplace, "c:\\spool\\x.dat",
                         "C:\\SPOOL\\X.DAT"));
  EXPECT_EQ(c_.ReadFile("SPOOL/X.DAT"), "x");
}

TEST_F(MoveFilesTest, RenamesOneFileUnderANewName) {
  c_.WriteFile("SPOOL/X.DAT", "job");
  c_.MakeDir("IN");
  EXPECT_TRUE(MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT",
                        "C:\\IN\\D_0001"));
  // An empty source folder shows that the file was renamed and not copied.
  EXPECT_EQ(c_.List("SPOOL"), Names{});
  EXPECT_EQ(c_.ReadFile("IN/D_0001"), "job");
}

TEST_F(MoveFilesTest, ReplaceTakesTheExistingTargetsPlace) {
  c_.WriteFile("SPOOL/X.DAT", "new");
  c_.WriteFile("IN/X.DAT", "old");
  EXPECT_TRUE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT", "C:\\IN\\X.DAT"));
  EXPECT_FALSE(c_.Exists("SPOOL/X.DAT"));
  EXPECT_EQ(c_.ReadFile("IN/X.DAT"), "new");
  // The name as the host spells it is the one replaced, not joined by a
  // second spelling.
  c_.WriteFile("SPOOL/Y.DAT", "new");
  // The host file has a lower-case name while the move asks for Y.DAT, so the target has to be
  // found without regard to case.
  c_.WriteFile("IN/y.dat", "old");
  EXPECT_TRUE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\Y.DAT", "C:\\IN\\Y.DAT"));
  // X.DAT is left from the first move. The extra parentheses are needed because the preprocessor
  // would otherwise split the macro's arguments at the comma inside the braces.
  EXPECT_EQ(c_.List("IN"), (Names{"X.DAT", "y.dat"}));
  EXPECT_EQ(c_.ReadFile("IN/y.dat"), "new");
}

TEST_F(MoveFilesTest, WithoutReplaceAnExistingTargetSkipsTheFile) {
  c_.WriteFile("SPOOL/X.DAT", "new");
  c_.WriteFile("IN/X.DAT", "old");
  // A refused move has to leave both sides alone, so the old and the new bytes are each read back.
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kKeep, "C:\\SPOOL\\X.DAT", "C:\\IN\\X.DAT"));
  EXPECT_EQ(c_.ReadFile("SPOOL/X.DAT"), "new");
  EXPECT_EQ(c_.ReadFile("IN/X.DAT"), "old");
}

TEST_F(MoveFilesTest, MissingTargetDirectoryIsMadeOnlyWithReplace) {
  c_.WriteFile("SPOOL/X.DAT", "job");
  // The target search reports path not found, not 18: nothing moves.
  EXPECT_FALSE(MoveFiles(ExistingTarget::kKeep, "C:\\SPOOL\\X.DAT",
                         "C:\\IN\\SUB\\X.DAT"));
  // The refused move must not leave even the first level of the target path behind.
  EXPECT_FALSE(c_.Exists("IN"));
  // Two levels are missing here, so the replace has to make IN and then SUB before it can rename.
  EXPECT_TRUE(MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT",
                        "C:\\IN\\SUB\\X.DAT"));
  EXPECT_EQ(c_.ReadFile("IN/SUB/X.DAT"), "job");
}

// The counterpart of the missing folder above: once IN exists, a free name in it is enough for a
// move that may not replace.
TEST_F(MoveFilesTest, WithoutReplaceAFreeNameInAnExistingDirectoryMoves) {
  c_.WriteFile("SPOOL/X.DAT", "job");
  c_.MakeDir("IN");
  EXPECT_TRUE(
      MoveFiles(ExistingTarget::kKeep, "C:\\SPOOL\\X.DAT", "C:\\IN\\Y.DAT"));
  EXPECT_EQ(c_.ReadFile("IN/Y.DAT"), "job");
}

// IN does not exist beforehand. A target ending in a backslash is a folder and gets made even with
// kKeep, whereas a missing folder in front of a file name is made only with kReplace.
TEST_F(MoveFilesTest, TargetDirectoryTakesEachFileUnderItsOwnName) {
  c_.WriteFile("SPOOL/A.DAT", "a");
  c_.WriteFile("SPOOL/B.DAT", "b");
  c_.WriteFile("SPOOL/C.XQT", "c");
  EXPECT_TRUE(MoveFiles(ExistingTarget::kKeep, "C:\\SPOOL\\*.DAT", "C:\\IN\\"));
  EXPECT_EQ(c_.List("IN"), (Names{"A.DAT", "B.DAT"}));
  EXPECT_EQ(c_.List("SPOOL"), Names{"C.XQT"});
}

// A.DAT moves, B.DAT finds its name taken, and C.DAT is then not tried, so the result is false
// although one file moved. kReplace gives the same outcome: it covers a target named in full, not
// names already present in a target folder.
TEST_F(MoveFilesTest, NameTakenInTargetDirectoryStopsTheWalk) {
  for (ExistingTarget existing :
       {ExistingTarget::kKeep, ExistingTarget::kReplace}) {
    SCOPED_TRACE(static_cast<int>(existing));
    // Each pass needs its own drive, as the first one already moves A.DAT away.
    const TempDrive c('C');
    c.WriteFile("SPOOL/A.DAT", "a");
    c.WriteFile("SPOOL/B.DAT", "b");
    c.WriteFile("SPOOL/C.DAT", "c");
    c.WriteFile("IN/B.DAT", "old");
    EXPECT_FALSE(MoveFiles(existing, "C:\\SPOOL\\*.DAT", "C:\\IN\\"));
    EXPECT_EQ(c.List("IN"), (Names{"A.DAT", "B.DAT"}));
    EXPECT_EQ(c.ReadFile("IN/B.DAT"), "old");
    EXPECT_EQ(c.List("SPOOL"), (Names{"B.DAT", "C.DAT"}));
  }
}

TEST_F(MoveFilesTest, AcrossDrivesFailsAndLeavesTheFile) {
  const TempDrive d('D');
  c_.WriteFile("SPOOL/A.DAT", "a");
  c_.WriteFile("SPOOL/B.DAT", "b");
  // The folder on D exists, so the failure comes from crossing drives and not from a missing path.
  d.MakeDir("IN");
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\*.DAT", "D:\\IN\\"));
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\A.DAT", "D:\\IN\\A.DAT"));
  EXPECT_EQ(c_.List("SPOOL"), (Names{"A.DAT", "B.DAT"}));
  EXPECT_EQ(d.List("IN"), Names{});
}

// A file named alone moves as a pattern that only it matches moves it: the
// same result, the same reason, the same files left where.
TEST_F(MoveFilesTest, ANamedFileMovesAsAPatternMatchingOnlyItDoes) {
  // Each case runs twice on fresh drives, once by name and once by pattern, and both runs must
  // agree. The reason reported depends on the order of the checks: for D:\NODIR\Y.DAT, kKeep gives
  // path not found because the target is looked up first, while kReplace gets as far as the rename
  // and gives not same device.
  const struct {
    const char* source;  // in SPOOL; the pattern has "?" for its last letter
    const char* target;
    ExistingTarget existing;
    bool moved;
    int why;  // where none moved
  } cases[] = {
      {"X.DAT", "C:\\IN\\Y.DAT", ExistingTarget::kKeep, true, 0},
      {"x.dat", "C:\\IN\\Y.DAT", ExistingTarget::kReplace, true, 0},
      {"X.DAT", "C:\\IN\\", ExistingTarget::kKeep, true, 0},
      {"x.dat", "C:\\IN\\", ExistingTarget::kReplace, true, 0},
      {"X.DAT", "C:\\IN\\TAKEN.DAT", ExistingTarget::kKeep, false,
       dos::kAccessDenied},
      {"X.DAT", "C:\\IN\\taken.dat", ExistingTarget::kReplace, true, 0},
      {"X.DAT", "C:\\IN\\HIDDEN.DAT", ExistingTarget::kKeep, false,
       dos::kAccessDenied},
      {"X.DAT", "C:\\IN\\HIDDEN.DAT", ExistingTarget::kReplace, false,
       dos::kAccessDenied},
      {"X.DAT", "C:\\IN\\RO.DAT", ExistingTarget::kReplace, false,
       dos::kAccessDenied},
      {"X.DAT", "C:\\IN\\SUB.DAT", ExistingTarget::kReplace, false,
       dos::kAccessDenied},
      // A target folder is made for a replace or a folder, not for a name
      // kept from being replaced.
      {"X.DAT", "C:\\NEWDIR\\Y.DAT", ExistingTarget::kKeep, false,
       dos::kPathNotFound},
      {"X.DAT", "C:\\NEWDIR\\Y.DAT", ExistingTarget::kReplace, true, 0},
      {"X.DAT", "C:\\NEWDIR\\", ExistingTarget::kKeep, true, 0},
      {"X.DAT", "C:\\SPOOL\\..\\SPOOL\\X.DAT", ExistingTarget::kKeep, false,
       dos::kAccessDenied},
      {"X.DAT", "C:\\IN\\TOOLONGNAME.DAT", ExistingTarget::kReplace, true, 0},
      {"X.DAT", "D:\\IN\\Y.DAT", ExistingTarget::kKeep, false,
       dos::kNotSameDevice},
      {"X.DAT", "D:\\NODIR\\Y.DAT", ExistingTarget::kKeep, false,
       dos::kPathNotFound},
      {"X.DAT", "D:\\NODIR\\Y.DAT", ExistingTarget::kReplace, false,
       dos::kNotSameDevice},
      {"X.DAT", "D:\\NODIR\\", ExistingTarget::kKeep, false,
       dos::kNotSameDevice},
      {"X.DAT", "Q:\\IN\\", ExistingTarget::kKeep, false, dos::kInvalidDrive},
      {"H.DAT", "C:\\IN\\", ExistingTarget::kReplace, false,
       dos::kFileNotFound},
      {"S.DAT", "C:\\IN\\Y.DAT", ExistingTarget::kKeep, false,
       dos::kFileNotFound},
      {"DIR.DAT", "C:\\IN\\", ExistingTarget::kKeep, false, dos::kFileNotFound},
      {"M.DAT", "C:\\NEWDIR\\", ExistingTarget::kReplace, false,
       dos::kFileNotFound},
      {"R.DAT", "C:\\IN\\Y.DAT", ExistingTarget::kKeep, true, 0},
  };
  // What the folders hold, and each file's bytes.
  const auto state = [](const TempDrive& c) {
    std::string held;
    for (const char* dir : {"SPOOL", "IN", "NEWDIR"}) {
      held += std::string(dir) + ":";
      // A missing folder adds its name without a line end, while an empty one adds the line end
      // too, so the two states give different texts.
      if (!c.Exists(dir)) continue;
      for (const std::string& name : c.List(dir)) {
        const std::string path = std::string(dir) + "/" + name;
        // Only a folder has an entry "/." under its path, so this tells folders from files; a
        // folder is listed by name with nothing after the equals sign.
        held +=
            " " + name + "=" + (c.Exists(path + "/.") ? "" : c.ReadFile(path));
      }
      held += "\n";
    }
    return held;
  };
  for (const auto& c : cases) {
    const std::string source = std::string("C:\\SPOOL\\") + c.source;
    // C:\SPOOL\X.DAT becomes C:\SPOOL\X.DA?. The names in SPOOL differ in their first letter, so
    // the pattern can match no other file there.
    const std::string pattern = source.substr(0, source.size() - 1) + "?";
    std::string held[2];
    int why[2] = {};
    for (int run = 0; run < 2; ++run) {
      // Built anew inside the loop so that the pattern run starts from the same files as the named
      // run.
      const TempDrive drive('C');
      const TempDrive d('D');
      d.MakeDir("IN");
      // Each file holds its own name, so the state text shows which source ended up under which
      // target. M.DAT is left out on purpose, for the case where nothing matches.
      for (const char* name : {"X.DAT", "H.DAT", "S.DAT", "R.DAT"}) {
        drive.WriteFile(std::string("SPOOL/") + name, name);
      }
      drive.MakeDir("SPOOL/DIR.DAT");
      drive.WriteFile("IN/TAKEN.DAT", "taken");
      drive.WriteFile("IN/HIDDEN.DAT", "hidden");
      drive.WriteFile("IN/RO.DAT", "read-only");
      drive.MakeDir("IN/SUB.DAT");
      MakeHidden("C:\\SPOOL\\H.DAT");
      MakeHidden("C:\\IN\\HIDDEN.DAT");
      ASSERT_EQ(dos::SetAttributes("C:\\SPOOL\\S.DAT", dos::kSystem), 0);
      MakeReadOnly(drive, "SPOOL/R.DAT");
      MakeReadOnly(drive, "IN/RO.DAT");
      EXPECT_EQ(MoveFiles(c.existing, run == 0 ? source : pattern, c.target,
                          &why[run]),
                c.moved)
          << (run == 0 ? source : pattern) << " -> " << c.target;
      held[run] = state(drive);
      // Holds for the cases aimed at drive D as well: a move that cannot cross drives must not
      // leave a copy there.
      EXPECT_TRUE(d.List("IN").empty());
    }
    EXPECT_EQ(held[0], held[1]) << source << " -> " << c.target;
    // The reason is compared only for moves that fail; after a success the test asks nothing of
    // it.
    if (!c.moved) {
      EXPECT_EQ(why[0], c.why) << source << " -> " << c.target;
      EXPECT_EQ(why[1], c.why) << pattern << " -> " << c.target;
    }
  }
}

// Covers a folder without a match, a missing source folder and a missing drive.
TEST_F(MoveFilesTest, NothingMatchingGivesFalse) {
  c_.MakeDir("SPOOL");
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\*.DAT", "C:\\IN\\"));
  EXPECT_FALSE(MoveFiles(ExistingTarget::kReplace, "C:\\NOWHERE\\X.DAT",
                         "C:\\IN\\X.DAT"));
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "Q:\\SPOOL\\X.DAT", "Q:\\IN\\X.DAT"));
  // The target folder may be made only once there is something to move into it.
  EXPECT_FALSE(c_.Exists("IN"));
}

// A.DAT takes the name X.DAT, and B.DAT then stays behind even with kReplace, so a replace never
// overwrites a file moved by the same call. The result is still true, unlike the walk into a
// folder that meets a taken name.
TEST_F(MoveFilesTest, SeveralMatchesOntoOneNameMoveOnlyTheFirst) {
  for (ExistingTarget existing :
       {ExistingTarget::kKeep, ExistingTarget::kReplace}) {
    SCOPED_TRACE(static_cast<int>(existing));
    const TempDrive c('C');
    c.WriteFile("SPOOL/A.DAT", "a");
    c.WriteFile("SPOOL/B.DAT", "b");
    c.MakeDir("IN");
    EXPECT_TRUE(MoveFiles(existing, "C:\\SPOOL\\*.DAT", "C:\\IN\\X.DAT"));
    EXPECT_EQ(c.ReadFile("IN/X.DAT"), "a");
    EXPECT_EQ(c.List("SPOOL"), Names{"B.DAT"});
  }
}

// The pattern X*.DAT also matches the target X.DAT. Clearing the target first would destroy the
// only copy, so the call must fail and keep the bytes.
TEST_F(MoveFilesTest, TheTargetItselfAmongTheMatchesIsNotDeleted) {
  c_.WriteFile("IN/X.DAT", "x");
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\IN\\X*.DAT", "C:\\IN\\X.DAT"));
  EXPECT_EQ(c_.ReadFile("IN/X.DAT"), "x");
}

// The first move fails because the search for ordinary files passes over the hidden source, the
// second because a hidden target may not be deleted, even for a replace.
TEST_F(MoveFilesTest, HiddenFilesAreNeitherMovedNorReplaced) {
  c_.WriteFile("SPOOL/H.DAT", "hidden source");
  c_.WriteFile("SPOOL/X.DAT", "x");
  c_.WriteFile("IN/X.DAT", "hidden target");
  MakeHidden("C:\\SPOOL\\H.DAT");
  MakeHidden("C:\\IN\\X.DAT");
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\H.DAT", "C:\\IN\\H.DAT"));
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT", "C:\\IN\\X.DAT"));
  EXPECT_EQ(c_.List("SPOOL"), (Names{"H.DAT", "X.DAT"}));
  EXPECT_EQ(c_.ReadFile("IN/X.DAT"), "hidden target");
}

// A rename does not write to the file itself, so a read-only source can move. Replacing means
// deleting the old target, which its read-only attribute forbids.
TEST_F(MoveFilesTest, ReadOnlyFileMovesAndReadOnlyTargetStopsTheMove) {
  c_.WriteFile("SPOOL/R.DAT", "r");
  c_.WriteFile("SPOOL/X.DAT", "x");
  c_.WriteFile("IN/X.DAT", "kept");
  MakeReadOnly(c_, "SPOOL/R.DAT");
  MakeReadOnly(c_, "IN/X.DAT");
  EXPECT_TRUE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\R.DAT", "C:\\IN\\R.DAT"));
  EXPECT_FALSE(
      MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT", "C:\\IN\\X.DAT"));
  EXPECT_EQ(c_.ReadFile("IN/R.DAT"), "r");
  EXPECT_EQ(c_.ReadFile("IN/X.DAT"), "kept");
  EXPECT_EQ(c_.List("SPOOL"), Names{"X.DAT"});
}

// Whether a target is clear is what another program made of the name just
// before: a file it put there, renamed there, or hid there.
TEST_F(MoveFilesTest, TheTargetCheckSeesWhatAnotherProgramDidJustBefore) {
  c_.MakeDir("T");
  const char kTarget[] = "C:\\T\\1BCDEFGH.CMD";
  EXPECT_TRUE(TargetIsClear(ExistingTarget::kKeep, kTarget));
  // The host name is in lower case while kTarget is in upper case, so the check must also match
  // without regard to case.
  const std::string elsewhere = c_.Host("T/other.tmp");
  const std::string target = c_.Host("T/1bcdefgh.cmd");
  // A new file under some other name in the folder must not make the target look taken.
  ASSERT_TRUE(
      InAnotherProcess([&] { return creat(elsewhere.c_str(), 0644) >= 0; }));
  EXPECT_TRUE(TargetIsClear(ExistingTarget::kKeep, kTarget));
  ASSERT_TRUE(InAnotherProcess(
      [&] { return rename(elsewhere.c_str(), target.c_str()) == 0; }));
  // An answer kept from the earlier look at the folder would still say clear here; the check has
  // to look again on each call.
  EXPECT_FALSE(TargetIsClear(ExistingTarget::kKeep, kTarget));
  EXPECT_TRUE(TargetIsClear(ExistingTarget::kReplace, kTarget));
  // Hides the file from outside, through the extended attribute that holds DOS attributes. The
  // length 4 leaves out the closing zero byte. Where the host refuses such attributes, the rest of
  // the test is skipped.
  if (!InAnotherProcess([&] {
        return setxattr(target.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
      })) {
    GTEST_SKIP() << "no user xattrs on " << c_.Root();
  }
  EXPECT_FALSE(TargetIsClear(ExistingTarget::kReplace, kTarget));
  // Once the hidden file is gone, the name is clear again even for a move that may not replace.
  ASSERT_TRUE(InAnotherProcess([&] { return unlink(target.c_str()) == 0; }));
  EXPECT_TRUE(TargetIsClear(ExistingTarget::kKeep, kTarget));
}

// Whether a move could take a name, asked before the move is announced.
TEST_F(MoveFilesTest, TargetIsClearWhenAMoveCouldTakeTheName) {
  c_.WriteFile("T/PLAIN.DAT", "");
  c_.WriteFile("T/RO.DAT", "");
  MakeReadOnly(c_, "T/RO.DAT");
  c_.WriteFile("T/HID.DAT", "");
  MakeHidden("C:\\T\\HID.DAT");
  c_.MakeDir("T/FOLDER");
  // Gives the expected answer for each mode. A name in a missing folder counts as clear in both,
  // since no file has it; plain.dat is PLAIN.DAT in another case, so it is clear only for a
  // replace.
  const struct {
    const char* target;
    bool replacing;
    bool keeping;
  } cases[] = {
      {"C:\\T\\FREE.DAT", true, true},
      {"C:\\NODIR\\FREE.DAT", true, true},
      {"C:\\T\\plain.dat", true, false},
      {"C:\\T\\RO.DAT", false, false},
      {"C:\\T\\FOLDER", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetIsClear(ExistingTarget::kReplace, c.target), c.replacing)
        << c.target;
    EXPECT_EQ(TargetIsClear(ExistingTarget::kKeep, c.target), c.keeping)
        << c.target;
  }
  // The hidden target is checked only if the attribute reads back as set, so the result does not
  // hang on whether the host can keep it.
  uint8_t attr = 0;
  if (dos::GetAttributes("C:\\T\\HID.DAT", &attr) == 0 &&
      (attr & dos::kHidden) != 0) {
    EXPECT_FALSE(TargetIsClear(ExistingTarget::kReplace, "C:\\T\\HID.DAT"));
  }
}

// With 70 letters in the folder name, C:\, the folder, a backslash and Y.DAT come to 79
// characters. The first move has the long name as its target, the second as its source.
TEST_F(MoveFilesTest, NamesTooLongForThePlatformAreRefusedNotCut) {
  const std::string deep(70, 'L');
  c_.MakeDir(deep);
  c_.WriteFile("SPOOL/X.DAT", "x");
  c_.WriteFile(deep + "/X.DAT", "deep");
  const std::string deep_dos = "C:\\" + deep + "\\";
  EXPECT_FALSE(MoveFiles(ExistingTarget::kReplace, "C:\\SPOOL\\X.DAT",
                         deep_dos + "Y.DAT"));
  EXPECT_FALSE(MoveFiles(ExistingTarget::kReplace, deep_dos + "X.DAT",
                         "C:\\SPOOL\\Y.DAT"));
  // Neither a file nor a folder under a shortened name may turn up in the root.
  EXPECT_EQ(c_.List(""), (Names{deep, "SPOOL"}));
  EXPECT_EQ(c_.List("SPOOL"), Names{"X.DAT"});
  EXPECT_EQ(c_.List(deep), Names{"X.DAT"});
}

class DeleteMatchingTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// B.CMD goes in both modes, so the refusal for the read-only A.CMD must not keep the other match
// from being deleted. C.DAT does not match and stays.
TEST_F(DeleteMatchingTest, ClearingAttributesRemovesReadOnlyFilesToo) {
  for (ReadOnlyFiles read_only :
       {ReadOnlyFiles::kLeave, ReadOnlyFiles::kClearFirst}) {
    const bool clear = read_only == ReadOnlyFiles::kClearFirst;
    SCOPED_TRACE(clear);
    const TempDrive c('C');
    c.WriteFile("X/A.CMD", "");
    c.WriteFile("X/B.CMD", "");
    c.WriteFile("X/C.DAT", "");
    MakeReadOnly(c, "X/A.CMD");
    DeleteMatching(read_only, "C:\\X\\*.CMD");
    EXPECT_EQ(c.List("X"), clear ? Names{"C.DAT"} : (Names{"A.CMD", "C.DAT"}));
  }
}

// kClearFirst lifts the read-only attribute of files the search finds; it does not widen the
// search, which leaves out hidden and system files even for *.*.
TEST_F(DeleteMatchingTest, HiddenAndSystemFilesStay) {
  c_.WriteFile("X/H.CMD", "");
  c_.WriteFile("X/S.CMD", "");
  MakeHidden("C:\\X\\H.CMD");
  ASSERT_EQ(dos::SetAttributes("C:\\X\\S.CMD", dos::kSystem), 0);
  DeleteMatching(ReadOnlyFiles::kClearFirst, "C:\\X\\*.*");
  EXPECT_EQ(c_.List("X"), (Names{"H.CMD", "S.CMD"}));
}

// A name without wildcards deletes the one file a search for ordinary files
// would find under it, and nothing else.
TEST_F(DeleteMatchingTest, ANameAloneGoesAsASearchWouldFindIt) {
  c_.WriteFile("X/A.CMD", "");
  c_.WriteFile("X/R.CMD", "");
  c_.WriteFile("X/H.CMD", "");
  c_.WriteFile("X/S.CMD", "");
  // D.CMD is a folder here, with a file inside that must not be taken for a match.
  c_.WriteFile("X/D.CMD/IN.CMD", "");
  MakeReadOnly(c_, "X/R.CMD");
  MakeHidden("C:\\X\\H.CMD");
  ASSERT_EQ(dos::SetAttributes("C:\\X\\S.CMD", dos::kSystem), 0);
  // In turn a hidden file, a system file, a folder and a name that does not exist. Each is asked
  // for with kClearFirst, the stronger mode, and still nothing may go.
  for (const char* name : {"H.CMD", "S.CMD", "D.CMD", "N.CMD"}) {
    DeleteMatching(ReadOnlyFiles::kClearFirst, std::string("C:\\X\\") + name);
  }
  // The name is found this time, but without clearing the attribute the delete is refused and
  // R.CMD stays.
  DeleteMatching(ReadOnlyFiles::kLeave, "C:\\X\\R.CMD");
  EXPECT_EQ(c_.List("X"), (Names{"A.CMD", "D.CMD", "H.CMD", "R.CMD", "S.CMD"}));
  // The same file goes once its attribute may be cleared, and the lower-case spelling still finds
  // it.
  DeleteMatching(ReadOnlyFiles::kClearFirst, "c:\\x\\r.cmd");
  DeleteMatching(ReadOnlyFiles::kLeave, "C:\\X\\A.CMD");
  EXPECT_EQ(c_.List("X"), (Names{"D.CMD", "H.CMD", "S.CMD"}));
}

// Tries a missing folder and then a missing drive. A.CMD shows that neither call falls back to
// some other folder.
TEST_F(DeleteMatchingTest, MissingDirectoryDoesNothing) {
  c_.WriteFile("X/A.CMD", "");
  DeleteMatching(ReadOnlyFiles::kClearFirst, "C:\\NOWHERE\\*.*");
  DeleteMatching(ReadOnlyFiles::kClearFirst, "Q:\\X\\*.*");
  EXPECT_EQ(c_.List("X"), Names{"A.CMD"});
}

TEST_F(DeleteMatchingTest, PatternWithTooLongDirectoryIsRefused) {
  // Cut to 67 characters, the pattern would name LLLLLLLL.* in the root.
  const std::string deep(70, 'L');
  // This file is what a shortened pattern would hit by mistake, and A.CMD below is what the full
  // pattern asks for. Both must survive, as the pattern is refused outright.
  c_.WriteFile("LLLLLLLL.TXT", "");
  c_.WriteFile(deep + "/A.CMD", "");
  DeleteMatching(ReadOnlyFiles::kClearFirst, "C:\\" + deep + "\\*.*");
  EXPECT_TRUE(c_.Exists("LLLLLLLL.TXT"));
  EXPECT_TRUE(c_.Exists(deep + "/A.CMD"));
}

class DirExistsTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

TEST_F(DirExistsTest, AnswersForRootsFoldersAndFiles) {
  // The Q: cases expect a missing drive, so the test stops at once if the environment provides
  // one.
  ASSERT_EQ(getenv("TWDRIVE_Q"), nullptr);
  c_.MakeDir("GATE/SPOOL");
  c_.MakeDir("RO");
  c_.WriteFile("GATE/FILE.TXT", "");
  // Gives RO an attribute besides directory, which is why the table expects false for a folder
  // that exists.
  MakeReadOnly(c_, "RO");
  // With GATE as the current directory, the bare name SPOOL means C:\GATE\SPOOL, while a name with
  // a leading backslash still starts at the root.
  c_.ChangeDir("GATE");
  struct Case {
    std::string_view dir;
    bool want;
  };
  const Case cases[] = {
      {"C:\\", true},
      {"C:", true},
      {"", true},
      {"\\", true},
      {"Q:", false},
      {"Q:\\", false},
      {"C:\\GATE", true},
      {"C:\\GATE\\", true},
      {"c:\\gate\\spool\\", true},
      {"\\GATE\\SPOOL", true},
      {"SPOOL", true},
      {"C:\\GATE\\FILE.TXT", false},
      {"C:\\RO", false},
      {"C:\\MISSING", false},
      {"C:\\MISSING\\SPOOL", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DirExists(c.dir), c.want) << c.dir;
}

TEST_F(DirExistsTest, TooLongTextIsNoDirectory) {
  const std::string deep(77, 'L');
  c_.MakeDir(deep);
  EXPECT_FALSE(DirExists("C:\\" + deep));
}

class MakePathTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// The trailing backslash does not count as a further level: B is the last one. False on the second
// call means that nothing new was made, not that the folder is missing, so callers cannot read it
// as an error.
TEST_F(MakePathTest, TrueOnlyWhenTheLastLevelIsNew) {
  c_.MakeDir("A");
  EXPECT_TRUE(MakePath("C:\\A\\B\\"));
  EXPECT_TRUE(c_.Exists("A/B"));
  EXPECT_FALSE(MakePath("C:\\A\\B\\"));
  EXPECT_FALSE(MakePath("C:\\A\\B"));
}

TEST_F(MakePathTest, MakesEveryMissingLevel) {
  EXPECT_TRUE(MakePath("C:\\X\\Y\\Z"));
  EXPECT_TRUE(c_.Exists("X/Y/Z"));
  // The current directory is moved into X so that a path wrongly taken as relative would give
  // X/P/Q and not P/Q.
  c_.ChangeDir("X");
  EXPECT_TRUE(MakePath("\\P\\Q"));
  EXPECT_TRUE(c_.Exists("P/Q"));
}

// A root has no level to create, so it gives the same false as a drive that does not exist.
TEST_F(MakePathTest, RootsAndMissingDrivesGiveFalse) {
  EXPECT_FALSE(MakePath("C:\\"));
  EXPECT_FALSE(MakePath("C:"));
  EXPECT_FALSE(MakePath(""));
  EXPECT_FALSE(MakePath("Q:\\A"));
}

// At 80 characters the path is refused, and the empty root shows that no shortened folder was made
// in its place.
TEST_F(MakePathTest, TooLongTextMakesNothing) {
  EXPECT_FALSE(MakePath("C:\\" + std::string(77, 'L')));
  EXPECT_EQ(c_.List(""), Names{});
}

}  // namespace

namespace {

// A pass asks about the folders it moves between once, and says once that
// no rename reaches from one to the other, whichever folders it then asks
// about; a folder that is not there leaves the move to tell.
TEST(CanReachTest, ToldOnceForACheckAndAskedAgainForOtherFolders) {
  const TempDrive c('C');
  const TempDrive d('D');
  c.MakeDir("GATE");
  c.MakeDir("FX");
  d.MakeDir("FX");
  dos::ConsoleInit(false);
  OpenStatusWindow();
  // A status line's message, after its time of day.
  const auto row = [](int n) {
    std::string text = dos::ScreenRowText(n);
    text.erase(text.find_last_not_of(' ') + 1);
    return text.size() > 10 ? text.substr(10) : std::string();
  };
  ReachCheck check;
  EXPECT_TRUE(CanReach(check, "C:\\GATE\\", "C:\\FX\\"));
  EXPECT_FALSE(CanReach(check, "C:\\GATE\\", "D:\\FX\\"));
  EXPECT_FALSE(CanReach(check, "C:\\GATE\\", "D:\\FX\\"));
  EXPECT_TRUE(CanReach(check, "C:\\FX\\", "C:\\GATE\\"));
  EXPECT_FALSE(CanReach(check, "C:\\FX\\", "D:\\FX\\"));
  EXPECT_TRUE(CanReach(check, "C:\\GATE\\", "D:\\NOWHERE\\"));
  EXPECT_EQ(row(6), "Jobs stay in C:\\GATE\\: D:\\FX\\ is on another drive or "
                    "file system");
  EXPECT_EQ(row(7), "");
  ReachCheck other;
  EXPECT_FALSE(CanReach(other, "C:\\FX\\", "D:\\FX\\"));
  EXPECT_EQ(row(7), "Jobs stay in C:\\FX\\: D:\\FX\\ is on another drive or "
                    "file system");
}

// Units are cut down, not rounded: 3599 seconds give 59 min. Hours run on to 47, so 172799 seconds
// are still 47 h and one second more gives 2 d. The negative age stands for a host that tells
// none, which leaves the size alone.
TEST(SizeAndAgeTest, TheAgeTakesTheLargestUnitThatFits) {
  const struct {
    int64_t age;
    const char* text;
  } cases[] = {
      {-1, "(7 bytes)"},           {0, "(7 bytes, 0 s old)"},
      {59, "(7 bytes, 59 s old)"}, {60, "(7 bytes, 1 min old)"},
      {3599, "(7 bytes, 59 min old)"}, {3600, "(7 bytes, 1 h old)"},
      {47 * 3600 + 3599, "(7 bytes, 47 h old)"},
      {48 * 3600, "(7 bytes, 2 d old)"},
  };
  for (const auto& c : cases) {
    dos::DirEntry entry;
    entry.size = 7;
    entry.age_seconds = c.age;
    EXPECT_EQ(SizeAndAge(entry), c.text) << c.age;
  }
}

}  // namespace
