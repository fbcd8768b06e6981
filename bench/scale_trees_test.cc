// The benchmark's trees: what each pass's tree holds, and that the tree
// check sees every kind of difference, so "same" in the report means it.
#include "bench/scale_trees.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/temp_drive.h"

namespace {

// An existing file is emptied and rewritten in place, so it keeps its permission bits and only the
// content changes.
void WriteHostFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(LetterStemTest, CountsOnTheLastLetters) {
  EXPECT_EQ(LetterStem(0), "ABCDEFGH");
  EXPECT_EQ(LetterStem(1), "ABCDEFGI");
  EXPECT_EQ(LetterStem(18), "ABCDEFGZ");
  EXPECT_EQ(LetterStem(19), "ABCDEFHA");
  // 16000 is 23 * 676 + 17 * 26 + 10: H moves on 10 to R, G 17 to X, and F 23 past Z to C,
  // carrying one into E. This covers a carry beyond the last two letters.
  EXPECT_EQ(LetterStem(16000), "ABCDFCXR");
}

// One pass, and the names two jobs must leave in the given folder.
struct LayoutCase {
  ScalePass pass;
  const char* folder;
  std::vector<std::string> names;  // of the folder, sorted
};

TEST(LayOutTreeTest, PutsTheJobsWhereTheirPassLooks) {
  const LayoutCase cases[] = {
      {ScalePass::kFxToss,
       "FX/SPOOL/NEIGHBR",
       {"QB00001.X", "QB00002.X", "XB00001.D", "XB00002.D"}},
      {ScalePass::kFxScanDigits,
       "GATE/SPOOL/GWNODE",
       {"1A000001.CMD", "1A000001.DAT", "1A000001.XQT", "1A000002.CMD",
        "1A000002.DAT", "1A000002.XQT"}},
      {ScalePass::kFxScanLetters,
       "GATE/SPOOL/GWNODE",
       {"ABCDEFGH.CMD", "ABCDEFGH.DAT", "ABCDEFGH.XQT", "ABCDEFGI.CMD",
        "ABCDEFGI.DAT", "ABCDEFGI.XQT"}},
      // Where UUPC_SYS.EXE says UUPC keeps X.hubsysB00001 and D.hubsysB00001.
      {ScalePass::kUupcToss, "UUPC/SPOOL/hubsys/X", {"_uta^qph", "_uta^qpi"}},
      {ScalePass::kUupcScan,
       "GATE/SPOOL/GWNODE",
       {"1A000010.CMD", "1A000010.DAT", "1A000010.XQT", "1A000020.CMD",
        "1A000020.DAT", "1A000020.XQT"}},
  };
  for (const LayoutCase& c : cases) {
    // Each case needs its own drive: TW.CFG from an earlier case would make the next LayOutTree
    // fail, as existing files are not overwritten.
    TempDrive drive;
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(LayOutTree(c.pass, 2, drive.Root()));
    EXPECT_EQ(drive.List(c.folder), c.names);
    EXPECT_EQ(drive.ReadFile("GATE/TW.CFG").size(), 6320u);
    // The 1 is TW.CFG. For kUupcToss the listed folder holds only the two execute files, and their
    // data files lie elsewhere, so the names count double: 1 + 2 * 2 = 5. The other passes keep
    // all job files in the listed folder.
    EXPECT_EQ(CountFiles(drive.Root()),
              1 + static_cast<long>(c.pass == ScalePass::kUupcToss
                                        ? 2 * c.names.size()
                                        : c.names.size()));
  }
}

// A small tree with a read-only file, DOS attributes and nested folders.
void Populate(const TempDrive& drive) {
  drive.WriteFile("A/B/ONE.TXT", "one");
  drive.WriteFile("A/TWO.TXT", "two");
  drive.WriteFile("HIDDEN.TXT", "hidden");
  drive.MakeDir("EMPTY");
  // A read-only file shows that CopyTree sets the mode only after content and attributes are in
  // place.
  ASSERT_EQ(chmod(drive.Host("A/TWO.TXT").c_str(), 0444), 0);
  // The length 4 leaves out the terminating zero. The temporary folder's file system must support
  // user attributes, or this assertion fails.
  ASSERT_EQ(setxattr(drive.Host("HIDDEN.TXT").c_str(), "user.DOSATTRIB", "0x22",
                     4, 0),
            0);
}

TEST(TreeDifferencesTest, FindsACopyAlike) {
  TempDrive drive;
  Populate(drive);
  // Beside the drive's root, not below it, so the copy is no part of the tree it is compared with.
  // The test removes it itself.
  const std::string copy = drive.Root() + ".copy";
  ASSERT_TRUE(CopyTree(drive.Root(), copy));
  EXPECT_EQ(TreeDifferences(drive.Root(), copy), std::vector<std::string>{});
  EXPECT_TRUE(RemoveTree(copy));
}

// One edit made to the copy, and the only line TreeDifferences may then report.
struct Change {
  const char* what;
  std::function<void(const std::string& root)> make;
  std::string difference;
};

TEST(TreeDifferencesTest, NamesEachChangeOnce) {
  const Change changes[] = {
      {"content",
       [](const std::string& r) {
         // The same length as "one", so only a comparison of the bytes can find it.
         WriteHostFile(r + "/A/B/ONE.TXT", "One");
       },
       "content differs: A/B/ONE.TXT"},
      {"missing",
       [](const std::string& r) { unlink((r + "/A/B/ONE.TXT").c_str()); },
       "only in the first: A/B/ONE.TXT"},
      {"extra",
       [](const std::string& r) {
         WriteHostFile(r + "/EMPTY/NEW.TXT", "");
       },
       "only in the second: EMPTY/NEW.TXT"},
      {"kind",
       [](const std::string& r) {
         // The new folder also differs in content and permissions, but kind is checked before
         // both, so one line is expected.
         unlink((r + "/A/TWO.TXT").c_str());
         mkdir((r + "/A/TWO.TXT").c_str(), 0755);
       },
       "kind differs: A/TWO.TXT"},
      {"permissions",
       [](const std::string& r) { chmod((r + "/A/TWO.TXT").c_str(), 0644); },
       "permissions differ: A/TWO.TXT"},
      {"attributes changed",
       [](const std::string& r) {
         // Flags of 0 let setxattr replace the value that CopyTree brought over.
         setxattr((r + "/HIDDEN.TXT").c_str(), "user.DOSATTRIB", "0x20", 4, 0);
       },
       "DOS attributes differ: HIDDEN.TXT"},
      {"attributes added",
       [](const std::string& r) {
         // Set on a folder that had no attribute, which shows that folders are checked too.
         setxattr((r + "/EMPTY").c_str(), "user.DOSATTRIB", "0x12", 4, 0);
       },
       "DOS attributes differ: EMPTY"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDrive drive;
    Populate(drive);
    const std::string copy = drive.Root() + ".copy";
    ASSERT_TRUE(CopyTree(drive.Root(), copy));
    change.make(copy);
    // Comparing the whole vector also catches extra lines, such as a parent folder reported along
    // with its file.
    EXPECT_EQ(TreeDifferences(drive.Root(), copy),
              std::vector<std::string>{change.difference});
    EXPECT_TRUE(RemoveTree(copy));
  }
}

TEST(TreeDifferencesTest, CountsWhatItDoesNotList) {
  TempDrive drive;
  TempDrive other;
  for (int i = 0; i < 5; ++i) {
    drive.WriteFile("F" + std::to_string(i), "");
  }
  // Five files are missing from the second tree and two may be listed, which leaves 5 - 2 = 3 for
  // the last line. F0 and F1 come first whatever order the folder is read in, because the entries
  // are kept in a sorted map.
  const std::vector<std::string> found =
      TreeDifferences(drive.Root(), other.Root(), 2);
  EXPECT_EQ(found, (std::vector<std::string>{"only in the first: F0",
                                             "only in the first: F1",
                                             "and 3 more"}));
}

}  // namespace
