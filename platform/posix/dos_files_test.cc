#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_error.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// Names a whole search visits, or the code that ended it early.
struct Listing {
  int first = -1;
  std::vector<std::string> names;
};

Listing ListAll(const std::string& pattern, uint8_t attr) {
  Listing listing;
  dos::Search search;
  int rc = listing.first = dos::FindFirst(pattern, attr, &search);
  while (rc == dos::kOk) {
    listing.names.push_back(search.found.name);
    rc = dos::FindNext(&search);
  }
  EXPECT_TRUE(rc == dos::kOk || rc == listing.first || rc == dos::kNoMoreFiles);
  return listing;
}

using Names = std::vector<std::string>;

void MakeReadOnly(const TempDrive& drive, const std::string& relative) {
  ASSERT_EQ(chmod(drive.Host(relative).c_str(), 0444), 0);
}

class DosFilesTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// Permission to pass through a folder but not to read it (mode 0333) holds
// for anyone but root.
TEST_F(DosFilesTest, AFolderThatCannotBeReadIsNoEmptyListing) {
  c_.WriteFile("IN/D_0001", "a job");
  ASSERT_EQ(chmod(c_.Host("IN").c_str(), 0333), 0);
  const auto first = [](const char* pattern) {
    return [pattern] {
      dos::Search search;
      return dos::FindFirst(pattern, 0, &search);
    };
  };
  EXPECT_EQ(AsOrdinaryUser(c_, first("C:\\IN\\*.*")), dos::kAccessDenied);
  EXPECT_EQ(AsOrdinaryUser(c_, first("C:\\IN\\D_*.*")), dos::kAccessDenied);
  // A name is looked up without reading the folder, but that it is missing
  // only a listing could say.
  EXPECT_EQ(AsOrdinaryUser(c_, first("C:\\IN\\D_0001")), dos::kOk);
  EXPECT_EQ(AsOrdinaryUser(c_, first("C:\\IN\\D_0002")), dos::kAccessDenied);
  EXPECT_EQ(AsOrdinaryUser(c_, first("C:\\NOWHERE\\*.*")), dos::kPathNotFound);
}

// A search sees what another program did to the folder just before: a
// file it made, renamed or hid.
TEST_F(DosFilesTest, SearchSeesWhatAnotherProgramDidJustBefore) {
  c_.WriteFile("FX/QB0001.X", "x");
  // Searched as often as a run searches its folders, so that the layer
  // keeps what it listed.
  for (int use = 0; use < 4; ++use) {
    EXPECT_EQ(ListAll("C:\\FX\\?B0001.D", 0).first, dos::kNoMoreFiles);
  }
  const std::string made = c_.Host("FX/XB0001.D");
  const std::string renamed = c_.Host("FX/aB0001.d");
  ASSERT_TRUE(InAnotherProcess([&] { return creat(made.c_str(), 0644) >= 0; }));
  EXPECT_EQ(ListAll("C:\\FX\\?B0001.D", 0).names, (Names{"XB0001.D"}));
  ASSERT_TRUE(InAnotherProcess(
      [&] { return rename(made.c_str(), renamed.c_str()) == 0; }));
  EXPECT_EQ(ListAll("C:\\FX\\?B0001.D", 0).names, (Names{"aB0001.d"}));
  EXPECT_EQ(ListAll("C:\\FX\\AB0001.D", 0).names, (Names{"aB0001.d"}));
  if (!InAnotherProcess([&] {
        return setxattr(renamed.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
      })) {
    GTEST_SKIP() << "no user xattrs on " << c_.Root();
  }
  EXPECT_EQ(ListAll("C:\\FX\\?B0001.D", 0).first, dos::kNoMoreFiles);
  EXPECT_EQ(ListAll("C:\\FX\\?B0001.D", dos::kHidden).names,
            (Names{"aB0001.d"}));
}

// The mark of others' changes of a folder stays through our own renames,
// creates and erases there, and moves on with each name another program
// makes, renames or erases, even one it erases just after we made it.
TEST_F(DosFilesTest, OthersChangesMarksWhatOtherProgramsDid) {
  if (kPortablePosix) GTEST_SKIP() << kNoChangeNotification;
  c_.WriteFile("IN/A.TXT", "a");
  EXPECT_EQ(dos::OthersChanges("C:\\NONE\\"), 0u);
  for (int use = 0; use < 4; ++use) ListAll("C:\\IN\\*.*", 0);
  const uint64_t first = dos::OthersChanges("C:\\IN\\");
  ASSERT_NE(first, 0u);
  ASSERT_EQ(dos::RenameFile("C:\\IN\\A.TXT", "C:\\IN\\B.TXT"), dos::kOk);
  dos::File made;
  ASSERT_EQ(dos::MakeNewFile("C:\\IN\\C.TXT", 0, &made), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&made), dos::kOk);
  ASSERT_EQ(dos::EraseFile("C:\\IN\\B.TXT"), dos::kOk);
  EXPECT_EQ(dos::OthersChanges("C:\\in\\"), first);

  const std::string d = c_.Host("IN/D.TXT");
  const std::string e = c_.Host("IN/E.TXT");
  const std::string g = c_.Host("IN/G.TXT");
  const std::string c = c_.Host("IN/C.TXT");
  const struct {
    const char* what;
    std::function<bool()> change;
  } others[] = {
      {"a file made",
       [&] {
         return InAnotherProcess([&] { return creat(d.c_str(), 0644) >= 0; });
       }},
      {"a file renamed",
       [&] {
         return InAnotherProcess(
             [&] { return rename(d.c_str(), e.c_str()) == 0; });
       }},
      {"a file erased",
       [&] {
         return InAnotherProcess([&] { return unlink(e.c_str()) == 0; });
       }},
      {"our file erased before we looked",
       [&] {
         dos::File ours;
         return dos::MakeNewFile("C:\\IN\\G.TXT", 0, &ours) == dos::kOk &&
                dos::CloseFile(&ours) == dos::kOk &&
                InAnotherProcess([&] { return unlink(g.c_str()) == 0; });
       }},
      {"a file's mode changed",
       [&] {
         return InAnotherProcess([&] { return chmod(c.c_str(), 0444) == 0; });
       }},
      {"a file's stored attributes changed",
       [&] {
         return InAnotherProcess([&] {
           return setxattr(c.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
         });
       }},
  };
  uint64_t mark = first;
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    ASSERT_TRUE(other.change());
    const uint64_t now = dos::OthersChanges("C:\\IN\\");
    EXPECT_NE(now, mark);
    EXPECT_NE(now, 0u);
    mark = now;
  }
}

// Waits until the host's coarse clock has passed the change stamp of
// `path`, as it has for any file that is not brand new: its attributes are
// then remembered as of that stamp.
void WaitTillStampIsPast(const std::string& path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const auto past = [&] {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return st.st_ctim.tv_sec + 1 < now.tv_sec ||
           (st.st_ctim.tv_nsec != 0 &&
            (st.st_ctim.tv_sec < now.tv_sec ||
             (st.st_ctim.tv_sec == now.tv_sec &&
              st.st_ctim.tv_nsec < now.tv_nsec)));
  };
  while (!past()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A file found in a kept folder is moved, erased or asked for its
// attributes as it was found until something changes it: then as it is.
TEST_F(DosFilesTest, AFileFoundBeforeIsTakenAsItIsNow) {
  const std::string a = c_.Host("IN/A.TXT");
  const std::string link_target = c_.Host("ELSEWHERE.TXT");
  c_.WriteFile("ELSEWHERE.TXT", "elsewhere");
  const struct {
    const char* what;
    std::function<bool()> change;
    int rc;        // of GetAttributes afterwards
    uint8_t attr;  // that it gives
  } cases[] = {
      {"made read-only by another program",
       [&] {
         return InAnotherProcess([&] { return chmod(a.c_str(), 0444) == 0; });
       },
       dos::kOk, dos::kReadOnly | dos::kArchive},
      {"hidden by another program",
       [&] {
         return InAnotherProcess([&] {
           return setxattr(a.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
         });
       },
       dos::kOk, dos::kHidden | dos::kArchive},
      {"replaced by a folder",
       [&] {
         return InAnotherProcess([&] {
           return unlink(a.c_str()) == 0 && mkdir(a.c_str(), 0755) == 0;
         });
       },
       dos::kOk, dos::kDirectory},
      {"replaced by a link to a file",
       [&] {
         return InAnotherProcess([&] {
           return unlink(a.c_str()) == 0 &&
                  symlink(link_target.c_str(), a.c_str()) == 0;
         });
       },
       dos::kFileNotFound, 0},
      {"hidden by us",
       [&] {
         return dos::SetAttributes("C:\\IN\\A.TXT", dos::kHidden) == dos::kOk;
       },
       dos::kOk, dos::kHidden},
      {"made anew by us as a system file",
       [&] {
         dos::File made;
         return dos::MakeFile("C:\\IN\\A.TXT", dos::kSystem, &made) ==
                    dos::kOk &&
                dos::CloseFile(&made) == dos::kOk;
       },
       dos::kOk, dos::kSystem | dos::kArchive},
  };
  // How the file came to be known before the change: what was seen of it
  // then must not outlast the change.
  enum class Known { kFound, kMovedHereByUs, kMadeByUs };
  const struct {
    Known known;
    const char* how;
  } ways[] = {{Known::kFound, "found"},
              {Known::kMovedHereByUs, "moved here by us"},
              {Known::kMadeByUs, "made by us"}};
  for (const auto& [known, how] : ways) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(how);
      std::filesystem::remove_all(c_.Host("IN"));
      std::filesystem::remove_all(c_.Host("OUT"));
      c_.WriteFile("IN/B.TXT", "b");
      c_.WriteFile("OUT/B.TXT", "b");
      if (known == Known::kFound) c_.WriteFile("IN/A.TXT", "a");
      if (known == Known::kMovedHereByUs) c_.WriteFile("OUT/A.TXT", "a");
      // Kept from the third use on; then found as an ordinary file.
      for (int use = 0; use < 4; ++use) {
        ListAll("C:\\IN\\*.*", 0);
        ListAll("C:\\OUT\\*.*", 0);
      }
      uint8_t attr = 0;
      if (known == Known::kMovedHereByUs) {
        ASSERT_EQ(dos::GetAttributes("C:\\OUT\\A.TXT", &attr), dos::kOk);
        ASSERT_EQ(dos::RenameFile("C:\\OUT\\A.TXT", "C:\\IN\\A.TXT"),
                  dos::kOk);
      }
      if (known == Known::kMadeByUs) {
        dos::File made;
        ASSERT_EQ(dos::MakeNewFile("C:\\IN\\A.TXT", 0, &made), dos::kOk);
        ASSERT_EQ(dos::CloseFile(&made), dos::kOk);
      }
      WaitTillStampIsPast(a);
      ASSERT_EQ(dos::GetAttributes("C:\\IN\\A.TXT", &attr), dos::kOk);
      ASSERT_EQ(attr, dos::kArchive);
      ASSERT_TRUE(c.change());
      attr = 0;
      EXPECT_EQ(dos::GetAttributes("C:\\IN\\A.TXT", &attr), c.rc);
      EXPECT_EQ(attr, c.attr);
    }
  }
}

// A folder that another program put in the place of one already searched
// is what its path names from then on, down to the folders below it.
TEST_F(DosFilesTest, AFolderPutInThePlaceOfAnotherIsSearchedAnew) {
  c_.WriteFile("GATE/SPOOL/OLD.DAT", "old");
  c_.WriteFile("NEW/SPOOL/NEW.DAT", "new");
  for (int use = 0; use < 4; ++use) {
    EXPECT_EQ(ListAll("C:\\GATE\\SPOOL\\*.*", 0).names, (Names{"OLD.DAT"}));
  }
  const std::string gate = c_.Host("GATE");
  const std::string replacement = c_.Host("NEW");
  ASSERT_TRUE(InAnotherProcess([&] {
    return rename(gate.c_str(), c_.Host("GONE").c_str()) == 0 &&
           rename(replacement.c_str(), gate.c_str()) == 0;
  }));
  EXPECT_EQ(ListAll("C:\\GATE\\SPOOL\\*.*", 0).names, (Names{"NEW.DAT"}));
  EXPECT_EQ(ListAll("C:\\GATE\\SPOOL\\OLD.DAT", 0).first, dos::kNoMoreFiles);
  ASSERT_TRUE(
      InAnotherProcess([&] { return std::filesystem::remove_all(gate) > 0; }));
  EXPECT_EQ(ListAll("C:\\GATE\\SPOOL\\*.*", 0).first, dos::kPathNotFound);
}

TEST_F(DosFilesTest, DirectorySearchReportsTheDirectoryAttributeAlone) {
  c_.MakeDir("GATE");
  c_.MakeDir("LOCKED");
  ASSERT_EQ(chmod(c_.Host("LOCKED").c_str(), 0555), 0);
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("C:\\GATE", dos::kDirectory, &search), dos::kOk);
  EXPECT_EQ(search.found.attr, dos::kDirectory);
  EXPECT_EQ(search.found.size, 0u);
  ASSERT_EQ(dos::FindFirst("C:\\LOCKED", dos::kDirectory, &search), dos::kOk);
  EXPECT_EQ(search.found.attr, dos::kDirectory | dos::kReadOnly);
  EXPECT_EQ(dos::FindFirst("C:\\GATE", 0, &search), dos::kNoMoreFiles);
}

TEST_F(DosFilesTest, ListingGoesOnWhileFilesAreDeleted) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"}) {
    c_.WriteFile(std::string("Q/") + name, name);
  }
  dos::Search search;
  std::vector<std::string> seen;
  int rc = dos::FindFirst("C:\\Q\\*.DAT", 0, &search);
  while (rc == dos::kOk) {
    seen.push_back(search.found.name);
    ASSERT_EQ(dos::EraseFile("C:\\Q\\" + search.found.name), dos::kOk);
    // Another program takes the file after next away meanwhile.
    if (search.found.name == "B.DAT") {
      ASSERT_EQ(unlink(c_.Host("Q/D.DAT").c_str()), 0);
    }
    rc = dos::FindNext(&search);
  }
  EXPECT_EQ(rc, dos::kNoMoreFiles);
  EXPECT_EQ(seen, (Names{"A.DAT", "B.DAT", "C.DAT", "E.DAT"}));
  EXPECT_TRUE(c_.List("Q").empty());
}

// A search of a folder whose state is kept passes over the names that
// left it without looking, but not over one another program made again.
TEST_F(DosFilesTest, ASearchVisitsANameMadeAgainAfterItLeft) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) {
    c_.WriteFile(std::string("Q/") + name, name);
  }
  for (int use = 0; use < 4; ++use) ListAll("C:\\Q\\*.*", 0);
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("C:\\Q\\*.DAT", 0, &search), dos::kOk);
  EXPECT_EQ(search.found.name, "A.DAT");
  ASSERT_EQ(dos::RenameFile("C:\\Q\\B.DAT", "C:\\Q\\B.OLD"), dos::kOk);
  ASSERT_EQ(dos::RenameFile("C:\\Q\\C.DAT", "C:\\Q\\C.OLD"), dos::kOk);
  const std::string again = c_.Host("Q/B.DAT");
  ASSERT_TRUE(InAnotherProcess([&] { return creat(again.c_str(), 0644) >= 0; }));
  ASSERT_EQ(dos::FindNext(&search), dos::kOk);
  EXPECT_EQ(search.found.name, "B.DAT");
  ASSERT_EQ(dos::FindNext(&search), dos::kOk);
  EXPECT_EQ(search.found.name, "D.DAT");
  EXPECT_EQ(dos::FindNext(&search), dos::kNoMoreFiles);
}

// Within one look, our change of a file through one path to its folder is
// known through every other path to it.
TEST_F(DosFilesTest, OurChangeThroughOnePathIsKnownThroughAnother) {
  c_.WriteFile("REAL/A.DAT", "a");
  c_.WriteFile("REAL/B.DAT", "b");
  ASSERT_EQ(symlink(c_.Host("REAL").c_str(), c_.Host("ALIAS").c_str()), 0);
  for (int use = 0; use < 4; ++use) {
    ListAll("C:\\REAL\\*.*", 0);
    ListAll("C:\\ALIAS\\*.*", 0);
  }
  const dos::OneLookAtChanges look;
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\ALIAS\\A.DAT", &attr), dos::kOk);
  ASSERT_EQ(dos::GetAttributes("C:\\ALIAS\\B.DAT", &attr), dos::kOk);
  ASSERT_EQ(dos::EraseFile("C:\\REAL\\A.DAT"), dos::kOk);
  ASSERT_EQ(dos::RenameFile("C:\\REAL\\B.DAT", "C:\\REAL\\C.DAT"),
            dos::kOk);
  EXPECT_EQ(dos::GetAttributes("C:\\ALIAS\\A.DAT", &attr),
            dos::kFileNotFound);
  EXPECT_EQ(dos::GetAttributes("C:\\ALIAS\\B.DAT", &attr),
            dos::kFileNotFound);
  EXPECT_EQ(ListAll("C:\\ALIAS\\*.*", 0).names, (Names{"C.DAT"}));
  dos::File made;
  ASSERT_EQ(dos::MakeNewFile("C:\\REAL\\A.DAT", 0, &made), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&made), dos::kOk);
  EXPECT_EQ(dos::MakeNewFile("C:\\ALIAS\\A.DAT", 0, &made),
            dos::kFileExists);
  // Nor does a name found missing in another case stay missing.
  EXPECT_EQ(dos::GetAttributes("C:\\ALIAS\\d.dat", &attr),
            dos::kFileNotFound);
  ASSERT_EQ(dos::MakeNewFile("C:\\REAL\\D.DAT", 0, &made), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&made), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("C:\\ALIAS\\d.dat", &attr), dos::kOk);
}

TEST_F(DosFilesTest, SizesBeyondFourGigabytesAreClamped) {
  c_.WriteFile("BIG.DAT", "");
  ASSERT_EQ(truncate(c_.Host("BIG.DAT").c_str(), int64_t{5} << 30), 0);
  dos::Search search;
  ASSERT_EQ(dos::FindFirst("C:\\BIG.DAT", 0, &search), dos::kOk);
  EXPECT_EQ(search.found.size, 0xFFFFFFFFu);
}

// Entries that are no DOS files, each made under a name of its own, with
// what they point at (when they point anywhere) outside the drive.
class HostileEntriesTest : public DosFilesTest {
 protected:
  void SetUp() override {
    outside_.WriteFile("SECRET.TXT", "outside");
    ASSERT_EQ(symlink(outside_.Host("SECRET.TXT").c_str(),
                      c_.Host("LINK.TXT").c_str()),
              0);
    ASSERT_EQ(symlink(outside_.Host("GONE.TXT").c_str(),
                      c_.Host("DANGLING.TXT").c_str()),
              0);
    ASSERT_EQ(mkfifo(c_.Host("FIFO.X").c_str(), 0666), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = c_.Host("SOCKET.X");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
              0);
    close(sock);
    ASSERT_EQ(symlink("LOOP.X", c_.Host("LOOP.X").c_str()), 0);
    names_ = {"LINK.TXT", "DANGLING.TXT", "LOOP.X", "FIFO.X", "SOCKET.X"};
    // A device needs root to be made.
    if (mknod(c_.Host("DEVICE.X").c_str(), S_IFCHR | 0666, makedev(1, 3)) ==
        0) {
      names_.push_back("DEVICE.X");
    }
    outside_.MakeDir("FOLDER");
    ASSERT_EQ(
        symlink(outside_.Host("FOLDER").c_str(), c_.Host("LINKED").c_str()), 0);
  }
  void ExpectUntouched() {
    EXPECT_EQ(outside_.ReadFile("SECRET.TXT"), "outside");
    struct stat st;
    ASSERT_EQ(stat(outside_.Host("SECRET.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(outside_.Exists("GONE.TXT"));
    for (const std::string& name : names_) EXPECT_TRUE(c_.Exists(name)) << name;
  }

  TempDrive outside_{'E'};
  std::vector<std::string> names_;
};

TEST_F(HostileEntriesTest, ListingsShowOnlyFilesAndFolders) {
  c_.WriteFile("PLAIN.TXT", "");
  EXPECT_EQ(ListAll("C:\\*.*", dos::kAnyFile).names,
            (Names{"LINKED", "PLAIN.TXT"}));
  for (const std::string& name : names_) {
    dos::Search search;
    EXPECT_EQ(dos::FindFirst("C:\\" + name, dos::kAnyFile, &search),
              dos::kNoMoreFiles)
        << name;
  }
  // A folder reached through a link is a folder, as a sysop sets them up.
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\LINKED", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kDirectory);
}

// None of them is opened, written, renamed, deleted or given attributes, and
// nothing they point at changes; a FIFO holds up nothing.
TEST_F(HostileEntriesTest, NoneIsOpenedChangedOrRemoved) {
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    const std::string dos_name = "C:\\" + name;
    dos::File file;
    EXPECT_EQ(
        dos::OpenFile(dos_name, dos::kOpenReadWrite | dos::kDenyAll, &file),
        dos::kFileNotFound);
    EXPECT_EQ(dos::OpenFile(dos_name, dos::kOpenRead, &file),
              dos::kFileNotFound);
    EXPECT_NE(dos::MakeFile(dos_name, 0, &file), dos::kOk);
    EXPECT_EQ(dos::MakeNewFile(dos_name, 0, &file), dos::kFileExists);
    EXPECT_EQ(dos::SetAttributes(dos_name, dos::kArchive), dos::kFileNotFound);
    EXPECT_EQ(dos::EraseFile(dos_name), dos::kFileNotFound);
    EXPECT_EQ(dos::RenameFile(dos_name, "C:\\NEW.TXT"), dos::kFileNotFound);
    c_.WriteFile("MOVER.TXT", "m");
    EXPECT_NE(dos::RenameFile("C:\\MOVER.TXT", dos_name), dos::kOk);
    EXPECT_EQ(c_.ReadFile("MOVER.TXT"), "m");
  }
  EXPECT_FALSE(c_.Exists("NEW.TXT"));
  ExpectUntouched();
}

// A search for one plain name shows the entry an open of that name takes,
// for names of few letters and of many alike.
TEST_F(DosFilesTest, ExactNameSearchFindsTheEntryAnOpenTakes) {
  const struct {
    Names files;
    const char* name;
    const char* found;
  } cases[] = {
      {{"ab1.c", "AB1.c", "aB1.C"}, "Ab1.C", "AB1.c"},
      {{"ab1.c", "aB1.C"}, "AB1.C", "aB1.C"},
      {{"ab1.c", "AB1.c"}, "ab1.c", "ab1.c"},
      {{"rePort.txt", "REPORT.txt", "report.TXT"}, "RePoRt.TxT", "REPORT.txt"},
      {{"report.txt", "RePoRt.TxT"}, "RePoRt.TxT", "RePoRt.TxT"},
      {{"0001.123"}, "0001.123", "0001.123"},
  };
  for (const auto& c : cases) {
    TempDrive d('D');
    for (const std::string& file : c.files) d.WriteFile(file, file);
    const std::string name = std::string("D:\\") + c.name;
    dos::Search search;
    ASSERT_EQ(dos::FindFirst(name, 0, &search), dos::kOk) << c.name;
    EXPECT_EQ(search.found.name, c.found);
    EXPECT_EQ(search.found.size, std::string(c.found).size());
    EXPECT_EQ(dos::FindNext(&search), dos::kNoMoreFiles);
    dos::File file;
    ASSERT_EQ(dos::OpenFile(name, dos::kOpenRead, &file), dos::kOk);
    char buffer[16];
    std::size_t got = 0;
    ASSERT_EQ(dos::ReadFile(&file, buffer, sizeof buffer, &got), dos::kOk);
    EXPECT_EQ(std::string(buffer, got), c.found);
    dos::CloseFile(&file);
  }
}

TEST_F(DosFilesTest, NestedMappingsTakeTheDeepestDrive) {
  c_.MakeDir("spool/uupc/sub");
  TempDrive d('D');
  setenv("TWDRIVE_D", c_.Host("spool/uupc").c_str(), 1);
  c_.ChangeDir("spool");
  EXPECT_EQ(dos::CurrentDrive(), 'C');
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\spool");
  c_.ChangeDir("spool/uupc/sub");
  EXPECT_EQ(dos::CurrentDrive(), 'D');
  EXPECT_EQ(dos::CurrentDirectory(), "D:\\sub");
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("spool/uupc/sub/X.DAT")),
            "D:\\sub\\X.DAT");
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("spool/uupcx")), "C:\\spool\\uupcx");
  EXPECT_EQ(dos::DosPathOfHost(c_.Root()), "C:\\");
  EXPECT_EQ(dos::DosPathOfHost("/usr/bin/env"), "Z:\\usr\\bin\\env");
  EXPECT_EQ(dos::DosPathOfHost("/"), "Z:\\");
}

TEST_F(DosFilesTest, DosPathOfHostResolvesLinkedFoldersButKeepsTheName) {
  c_.WriteFile("real/F.TXT", "");
  ASSERT_EQ(symlink(c_.Host("real").c_str(), c_.Host("alias").c_str()), 0);
  ASSERT_EQ(symlink("F.TXT", c_.Host("real/L.TXT").c_str()), 0);
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("alias/F.TXT")), "C:\\real\\F.TXT");
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("real/L.TXT")), "C:\\real\\L.TXT");
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("alias/NEW.TXT")), "C:\\real\\NEW.TXT");
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("real/../real/./F.TXT")),
            "C:\\real\\F.TXT");
}

TEST_F(DosFilesTest, DriveFoldersThroughLinksOrMadeLater) {
  TempDrive d('D');
  setenv("TWDRIVE_D", c_.Host("later").c_str(), 1);
  dos::Search search;
  EXPECT_EQ(dos::FindFirst("D:\\*.*", 0, &search), dos::kPathNotFound);
  c_.WriteFile("later/F.TXT", "");
  EXPECT_EQ(dos::FindFirst("D:\\F.TXT", 0, &search), dos::kOk);
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("later/F.TXT")), "D:\\F.TXT");
  ASSERT_EQ(symlink(c_.Host("later").c_str(), c_.Host("link").c_str()), 0);
  setenv("TWDRIVE_D", c_.Host("link").c_str(), 1);
  EXPECT_EQ(dos::DosPathOfHost(c_.Host("later/F.TXT")), "D:\\F.TXT");
  std::string host;
  ASSERT_TRUE(dos::HostPath("D:\\F.TXT", &host));
  EXPECT_EQ(host, c_.Host("later/F.TXT"));
}

TEST_F(DosFilesTest, DriveZIsTheHostRootUnlessMapped) {
  std::string host;
  ASSERT_TRUE(dos::HostPath("Z:\\usr\\BIN", &host));
  EXPECT_EQ(host, "/usr/bin");
  TempDrive z('Z');
  z.WriteFile("F.TXT", "");
  ASSERT_TRUE(dos::HostPath("Z:\\F.TXT", &host));
  EXPECT_EQ(host, z.Host("F.TXT"));
  EXPECT_EQ(dos::DosPathOfHost("/usr/bin"), "");
}

TEST_F(DosFilesTest, MappingsAreReadOnEveryCall) {
  c_.WriteFile("ONE.TXT", "");
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("C:\\ONE.TXT", &attr), dos::kOk);
  {
    TempDrive other('C');
    EXPECT_EQ(dos::GetAttributes("C:\\ONE.TXT", &attr), dos::kFileNotFound);
  }
  EXPECT_EQ(dos::GetAttributes("C:\\ONE.TXT", &attr), dos::kOk);
  unsetenv("TWDRIVE_C");
  EXPECT_EQ(dos::GetAttributes("C:\\ONE.TXT", &attr), dos::kInvalidDrive);
  setenv("TWDRIVE_C", c_.Root().c_str(), 1);
}

TEST_F(DosFilesTest, CreateRefusals) {
  c_.WriteFile("RO.TXT", "keep");
  MakeReadOnly(c_, "RO.TXT");
  c_.MakeDir("DIR");
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"C:\\RO.TXT", dos::kAccessDenied},
      {"C:\\DIR", dos::kAccessDenied},
      {"C:\\NOWHERE\\X.TXT", dos::kPathNotFound},
      {"C:\\LONGNAME9.TXT", dos::kPathNotFound},
      {"C:\\A*.TXT", dos::kPathNotFound},
      {"C:\\", dos::kPathNotFound},
      {"Q:\\X.TXT", dos::kInvalidDrive},
  };
  for (const auto& c : cases) {
    dos::File file;
    EXPECT_EQ(dos::MakeFile(c.name, 0, &file), c.code) << c.name;
    EXPECT_FALSE(dos::IsOpen(file));
  }
  EXPECT_EQ(c_.ReadFile("RO.TXT"), "keep");
}

TEST_F(DosFilesTest, OpenRefusals) {
  c_.WriteFile("RO.TXT", "r");
  MakeReadOnly(c_, "RO.TXT");
  c_.MakeDir("DIR");
  const struct {
    const char* name;
    uint8_t mode;
    int code;
  } cases[] = {
      {"C:\\RO.TXT", dos::kOpenRead, dos::kOk},
      {"C:\\RO.TXT", dos::kOpenWrite, dos::kAccessDenied},
      {"C:\\RO.TXT", dos::kOpenReadWrite, dos::kAccessDenied},
      {"C:\\RO.TXT", dos::kOpenReadWrite | dos::kDenyAll, dos::kAccessDenied},
      {"C:\\DIR", dos::kOpenRead, dos::kAccessDenied},
      {"C:\\MISSING.TXT", dos::kOpenRead, dos::kFileNotFound},
      {"C:\\MISSING\\X.TXT", dos::kOpenRead, dos::kPathNotFound},
      {"Q:\\X.TXT", dos::kOpenRead, dos::kInvalidDrive},
      {"C:\\RO.TXT", 3, dos::kAccessDenied},
      {"C:\\RO.TXT", 0x50, dos::kAccessDenied},
      {"C:\\RO.TXT", 0x80, dos::kOk},
  };
  for (const auto& c : cases) {
    dos::File file;
    EXPECT_EQ(dos::OpenFile(c.name, c.mode, &file), c.code)
        << c.name << " mode " << int{c.mode};
    if (dos::IsOpen(file)) dos::CloseFile(&file);
  }
}

TEST_F(DosFilesTest, RenameOfAReadOnlyFileIsAllowed) {
  c_.WriteFile("RO.TXT", "r");
  MakeReadOnly(c_, "RO.TXT");
  EXPECT_EQ(dos::RenameFile("C:\\RO.TXT", "C:\\MOVED.TXT"), dos::kOk);
  EXPECT_EQ(c_.ReadFile("MOVED.TXT"), "r");
}

TEST_F(DosFilesTest, ReplaceTakesTheTargetsPlaceInOneStep) {
  c_.WriteFile("OUT/A.DAT", "new");
  c_.WriteFile("IN/a.dat", "old");
  c_.WriteFile("OUT/B.DAT", "b");
  ASSERT_EQ(dos::ReplaceFile("C:\\OUT\\A.DAT", "C:\\IN\\A.DAT"), dos::kOk);
  // A free name is taken as a rename takes it.
  ASSERT_EQ(dos::ReplaceFile("C:\\OUT\\B.DAT", "C:\\IN\\B.DAT"), dos::kOk);
  EXPECT_EQ(c_.List("OUT"), std::vector<std::string>{});
  EXPECT_EQ(c_.List("IN"), (std::vector<std::string>{"B.DAT", "a.dat"}));
  EXPECT_EQ(c_.ReadFile("IN/a.dat"), "new");
  EXPECT_EQ(c_.ReadFile("IN/B.DAT"), "b");
}

TEST_F(DosFilesTest, ReplaceRefusalsLeaveTheTarget) {
  TempDrive d('D');
  d.WriteFile("IN/A.TXT", "d");
  c_.WriteFile("A.TXT", "a");
  for (const char* name : {"RO.TXT", "HID.TXT", "SYS.TXT", "T.TXT"}) {
    c_.WriteFile(std::string("IN/") + name, "kept");
  }
  MakeReadOnly(c_, "IN/RO.TXT");
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\HID.TXT", dos::kHidden), dos::kOk);
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\SYS.TXT", dos::kSystem), dos::kOk);
  c_.MakeDir("IN/FOLDER");
  const struct {
    const char* from;
    const char* to;
    int code;
  } cases[] = {
      {"C:\\A.TXT", "C:\\IN\\RO.TXT", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\IN\\HID.TXT", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\IN\\SYS.TXT", dos::kAccessDenied},
      {"C:\\A.TXT", "C:\\IN\\FOLDER", dos::kAccessDenied},
      {"C:\\A.TXT", "D:\\IN\\A.TXT", dos::kNotSameDevice},
      {"C:\\GONE.TXT", "C:\\IN\\T.TXT", dos::kFileNotFound},
      {"C:\\A.TXT", "C:\\NODIR\\A.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "C:\\IN\\TOOLONGNAME.TXT", dos::kPathNotFound},
      {"C:\\A.TXT", "Q:\\A.TXT", dos::kInvalidDrive},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::ReplaceFile(c.from, c.to), c.code)
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(c_.ReadFile("A.TXT"), "a");
  for (const char* name : {"RO.TXT", "HID.TXT", "SYS.TXT", "T.TXT"}) {
    EXPECT_EQ(c_.ReadFile(std::string("IN/") + name), "kept") << name;
  }
  EXPECT_EQ(d.ReadFile("IN/A.TXT"), "d");
}

TEST_F(DosFilesTest, DeleteRules) {
  c_.WriteFile("PLAIN.TXT", "");
  c_.WriteFile("RO.TXT", "");
  c_.WriteFile("HID.TXT", "");
  MakeReadOnly(c_, "RO.TXT");
  ASSERT_EQ(dos::SetAttributes("C:\\HID.TXT", dos::kHidden), dos::kOk);
  c_.MakeDir("DIR");
  EXPECT_EQ(dos::EraseFile("C:\\plain.txt"), dos::kOk);
  EXPECT_FALSE(c_.Exists("PLAIN.TXT"));
  EXPECT_EQ(dos::EraseFile("C:\\RO.TXT"), dos::kAccessDenied);
  EXPECT_TRUE(c_.Exists("RO.TXT"));
  EXPECT_EQ(dos::EraseFile("C:\\DIR"), dos::kAccessDenied);
  EXPECT_TRUE(c_.Exists("DIR"));
  EXPECT_EQ(dos::EraseFile("C:\\HID.TXT"), dos::kOk);
  EXPECT_EQ(dos::EraseFile("C:\\GONE.TXT"), dos::kFileNotFound);
  EXPECT_EQ(dos::EraseFile("C:\\GONE\\X.TXT"), dos::kPathNotFound);
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kArchive), dos::kOk);
  EXPECT_EQ(dos::EraseFile("C:\\RO.TXT"), dos::kOk);
}

// A run as root leaves what it makes to the spool's owner: each entry takes
// the owner and group of the folder it is made in, whoever owns the drive.
TEST_F(DosFilesTest, WhatRootMakesBelongsToTheFoldersOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  c_.MakeDir("SPOOL/GWNODE");
  c_.MakeDir("OTHER");
  ASSERT_EQ(chown(c_.Host("SPOOL").c_str(), 10, 10), 0);
  ASSERT_EQ(chown(c_.Host("SPOOL/GWNODE").c_str(), 65534, 10), 0);
  ASSERT_EQ(chown(c_.Host("OTHER").c_str(), 0, 65534), 0);
  c_.WriteFile("SPOOL/OLD.DAT", "kept");
  const auto owner = [&](const std::string& relative) {
    struct stat st;
    EXPECT_EQ(lstat(c_.Host(relative).c_str(), &st), 0) << relative;
    return std::make_pair(st.st_uid, st.st_gid);
  };
  dos::File file;
  ASSERT_EQ(dos::MakeFile("C:\\SPOOL\\A.CMD", 0, &file), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  ASSERT_EQ(dos::MakeNewFile("C:\\SPOOL\\GWNODE\\1A.$$$", 0, &file), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  ASSERT_EQ(dos::MakeNewFile("C:\\OTHER\\B.DAT", 0, &file), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  ASSERT_EQ(dos::MakeDirectory("C:\\SPOOL\\NEIGHBR"), dos::kOk);
  // A file cut short keeps its owner.
  ASSERT_EQ(dos::MakeFile("C:\\SPOOL\\OLD.DAT", 0, &file), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&file), dos::kOk);

  using Owner = std::pair<uid_t, gid_t>;
  EXPECT_EQ(owner("SPOOL/A.CMD"), (Owner{10, 10}));
  EXPECT_EQ(owner("SPOOL/GWNODE/1A.$$$"), (Owner{65534, 10}));
  EXPECT_EQ(owner("OTHER/B.DAT"), (Owner{0, 65534}));
  EXPECT_EQ(owner("SPOOL/NEIGHBR"), (Owner{10, 10}));
  EXPECT_EQ(owner("SPOOL/OLD.DAT"), (Owner{0, 0}));
}

// A folder kept in view knows its owner; one given to another owner
// passes the new one on to the next entry made in it.
TEST_F(DosFilesTest, AFolderGivenAwayPassesItsNewOwnerOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  c_.MakeDir("SPOOL");
  ASSERT_EQ(chown(c_.Host("SPOOL").c_str(), 10, 10), 0);
  for (int use = 0; use < 4; ++use) ListAll("C:\\SPOOL\\*.*", 0);
  const auto owner = [&](const std::string& relative) {
    struct stat st;
    EXPECT_EQ(lstat(c_.Host(relative).c_str(), &st), 0) << relative;
    return std::make_pair(st.st_uid, st.st_gid);
  };
  using Owner = std::pair<uid_t, gid_t>;
  const auto make = [](const char* name) {
    dos::File file;
    ASSERT_EQ(dos::MakeNewFile(name, 0, &file), dos::kOk) << name;
    ASSERT_EQ(dos::CloseFile(&file), dos::kOk);
  };
  make("C:\\SPOOL\\A.CMD");
  const std::string spool = c_.Host("SPOOL");
  ASSERT_TRUE(InAnotherProcess(
      [&] { return chown(spool.c_str(), 65534, 65534) == 0; }));
  make("C:\\SPOOL\\B.CMD");
  ASSERT_TRUE(InAnotherProcess([&] { return chown(spool.c_str(), 0, 0) == 0; }));
  make("C:\\SPOOL\\C.CMD");
  EXPECT_EQ(owner("SPOOL/A.CMD"), (Owner{10, 10}));
  EXPECT_EQ(owner("SPOOL/B.CMD"), (Owner{65534, 65534}));
  EXPECT_EQ(owner("SPOOL/C.CMD"), (Owner{0, 0}));
}

// From now on, in this process, every fdatasync and sync_file_range fails
// with `error`: a file's flush is one of them, the second where the
// journal keeps the order.
bool FailFileFlushes(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sync_file_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO |
                   (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(DosFilesTest, AFailedFileFlushIsAWriteError) {
  if (OnRamDisk(c_.Root())) GTEST_SKIP() << "a RAM disk's files are not flushed";
  c_.WriteFile("A.TXT", "job");
  c_.WriteFile("B.TXT", "job");
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    EXPECT_TRUE(InAnotherProcess([error] {
      return FailFileFlushes(error) &&
             dos::CommitFiles({"C:\\A.TXT", "C:\\B.TXT"}) ==
                 dos::kDiskWriteError;
    }));
  }
}


TEST_F(DosFilesTest, ReadOnlyIsTheOwnerWriteBit) {
  c_.WriteFile("F.TXT", "");
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kReadOnly | dos::kArchive),
            dos::kOk);
  struct stat st;
  ASSERT_EQ(stat(c_.Host("F.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(dos::SetAttributes("C:\\F.TXT", dos::kArchive), dos::kOk);
  ASSERT_EQ(stat(c_.Host("F.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(chmod(c_.Host("F.TXT").c_str(), 0400), 0);
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\F.TXT", &attr), dos::kOk);
  EXPECT_EQ(attr, dos::kReadOnly | dos::kArchive);
}

// A folder of the drive bound onto another place of it, for as long as it
// lives; none where the host does not let us mount.
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
    bound_ = mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (bound_) umount2(onto_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool Bound() const { return bound_; }

 private:
  std::string onto_;
  bool bound_ = false;
};

// A folder mounted over one whose state is kept, or over a folder above
// it, is what its path names from then on, and so is the one an unmount
// brings back.
TEST_F(DosFilesTest, AFolderMountedOverIsSearchedAnew) {
  c_.WriteFile("GATE/SPOOL/OLD.DAT", "old");
  c_.WriteFile("FX/OUT/OLD.DAT", "old");
  c_.WriteFile("NEW/SPOOL/NEW.DAT", "new");
  c_.WriteFile("NEW/OUT/NEW.DAT", "new");
  const auto keep_and_list = [](const std::string& pattern) {
    Names names;
    for (int use = 0; use < 4; ++use) names = ListAll(pattern, 0).names;
    return names;
  };
  ASSERT_EQ(keep_and_list("C:\\GATE\\SPOOL\\*.*"), (Names{"OLD.DAT"}));
  ASSERT_EQ(keep_and_list("C:\\FX\\OUT\\*.*"), (Names{"OLD.DAT"}));
  {
    const BindMount over_folder(c_.Host("NEW/OUT"), c_.Host("FX/OUT"));
    if (!over_folder.Bound()) GTEST_SKIP() << "no bind mounts here";
    const BindMount over_parent(c_.Host("NEW"), c_.Host("GATE"));
    ASSERT_TRUE(over_parent.Bound());
    EXPECT_EQ(keep_and_list("C:\\GATE\\SPOOL\\*.*"), (Names{"NEW.DAT"}));
    EXPECT_EQ(keep_and_list("C:\\FX\\OUT\\*.*"), (Names{"NEW.DAT"}));
  }
  EXPECT_EQ(ListAll("C:\\GATE\\SPOOL\\*.*", 0).names, (Names{"OLD.DAT"}));
  EXPECT_EQ(ListAll("C:\\FX\\OUT\\*.*", 0).names, (Names{"OLD.DAT"}));
}

TEST_F(DosFilesTest, DiskFreeBytes) {
  unsetenv("TWDISKFREE");
  EXPECT_GT(dos::DiskFreeBytes(3), 0);
  EXPECT_EQ(dos::DiskFreeBytes(17), -1);
  EXPECT_EQ(dos::DiskFreeBytes(27), -1);
}

// Live readings of a disk that other tests write to differ from one moment
// to the next, so the current drive is compared under the setting.
TEST_F(DosFilesTest, TheFreeSpaceSettingStandsInForEveryExistingDrive) {
  setenv("TWDISKFREE", "12345", 1);
  EXPECT_EQ(dos::DiskFreeBytes(3), 12345);
  c_.ChangeDir("");
  EXPECT_EQ(dos::DiskFreeBytes(0), 12345);
  EXPECT_EQ(dos::DiskFreeBytes(17), -1);
  setenv("TWDISKFREE", "lots", 1);
  EXPECT_GT(dos::DiskFreeBytes(3), 0);
  EXPECT_NE(dos::DiskFreeBytes(3), 12345);
  unsetenv("TWDISKFREE");
}
TEST_F(DosFilesTest, SameFileSystemWhereARenameCanCarryFiles) {
  TempDrive d('D');
  c_.MakeDir("GATE/OUT");
  c_.MakeDir("FX/SPOOL");
  d.MakeDir("FX");
  bool same = false;
  EXPECT_EQ(dos::SameFileSystem("C:\\GATE\\OUT\\", "c:\\fx\\spool", &same),
            dos::kOk);
  EXPECT_TRUE(same);
  EXPECT_EQ(dos::SameFileSystem("C:\\GATE\\OUT\\", "D:\\FX\\", &same),
            dos::kOk);
  EXPECT_FALSE(same);
  EXPECT_EQ(dos::SameFileSystem("C:\\GATE\\OUT\\", "C:\\NOWHERE\\", &same),
            dos::kPathNotFound);

  c_.MakeDir("ELSEWHERE");
  const BindMount bound(c_.Host("ELSEWHERE"), c_.Host("FX/SPOOL"));
  if (!bound.Bound()) GTEST_SKIP() << "no bind mounts here";
  if (kPortablePosix) GTEST_SKIP() << kNoMountNumbers;
  EXPECT_EQ(dos::SameFileSystem("C:\\GATE\\OUT\\", "C:\\FX\\SPOOL\\", &same),
            dos::kOk);
  EXPECT_FALSE(same);
  c_.WriteFile("GATE/OUT/A.DAT", "a");
  EXPECT_NE(dos::RenameFile("C:\\GATE\\OUT\\A.DAT", "C:\\FX\\SPOOL\\A.DAT"),
            dos::kOk);
}

TEST_F(DosFilesTest, ExactSpellingWinsThenTheFirstInByteOrder) {
  c_.WriteFile("abc.txt", "lower");
  c_.WriteFile("ABC.TXT", "upper");
  c_.WriteFile("Abc.txt", "mixed");
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"C:\\abc.txt", "lower"},
               {"C:\\ABC.TXT", "upper"},
               {"C:\\Abc.txt", "mixed"},
               {"C:\\aBC.TXT", "upper"}};
  for (const auto& c : cases) {
    dos::File file;
    ASSERT_EQ(dos::OpenFile(c.name, dos::kOpenRead, &file), dos::kOk);
    char buffer[8];
    std::size_t got = 0;
    ASSERT_EQ(dos::ReadFile(&file, buffer, sizeof buffer, &got), dos::kOk);
    EXPECT_EQ(std::string(buffer, got), c.content) << c.name;
    dos::CloseFile(&file);
  }
}

TEST_F(DosFilesTest, ExactNameSearchAttributesAndResultCodes) {
  c_.MakeDir("EMPTY");
  c_.MakeDir("SUB");
  c_.WriteFile("FILE.TXT", "x");
  c_.WriteFile("HID.TXT", "");
  c_.WriteFile("hid.txt", "");
  ASSERT_EQ(dos::SetAttributes("C:\\HID.TXT", dos::kHidden), dos::kOk);
  const struct {
    const char* name;
    uint8_t attr;
    int code;
  } cases[] = {
      {"C:\\HID.TXT", 0, dos::kNoMoreFiles},
      {"C:\\HID.TXT", dos::kHidden, dos::kOk},
      {"C:\\hid.txt", 0, dos::kOk},
      {"C:\\SUB", 0, dos::kNoMoreFiles},
      {"C:\\sub", dos::kDirectory, dos::kOk},
      {"C:\\EMPTY\\NONE.TXT", 0, dos::kNoMoreFiles},
      {"C:\\EMPTY\\1234", 0, dos::kNoMoreFiles},
      {"C:\\NOWHERE\\FILE.TXT", 0, dos::kPathNotFound},
      {"C:\\FILE.TXT\\FILE.TXT", 0, dos::kPathNotFound},
      {"Q:\\FILE.TXT", 0, dos::kInvalidDrive},
  };
  for (const auto& c : cases) {
    dos::Search search;
    EXPECT_EQ(dos::FindFirst(c.name, c.attr, &search), c.code)
        << c.name << " attr " << int{c.attr};
  }
}

TEST_F(DosFilesTest, ANameBeyondEightDotThreeSearchesByItsTemplate) {
  c_.WriteFile("ABCDEFGH.TXT", "");
  c_.WriteFile("abcdefgh.txt", "");
  EXPECT_EQ(ListAll("C:\\abcdefghij.txtx", 0).names,
            (Names{"ABCDEFGH.TXT", "abcdefgh.txt"}));
}

// A file one open holds is another's only once it lets go: until then it
// keeps what the holder wrote, and afterwards the taker finds it empty.
TEST_F(DosFilesTest, TakeOverFileNeverEmptiesAFileThatIsHeld) {
  dos::File holder;
  ASSERT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", dos::kHidden, 0, &holder),
            dos::kOk);
  std::size_t written = 0;
  ASSERT_EQ(dos::WriteFile(&holder, "image", 5, &written), dos::kOk);
  dos::File taker;
  EXPECT_EQ(dos::TakeOverFile("C:\\swap.$$$", dos::kHidden, 0, &taker),
            dos::kLockViolation);
  EXPECT_FALSE(dos::IsOpen(taker));
  EXPECT_EQ(c_.ReadFile("SWAP.$$$"), "image");
  // Other opens are no takers.
  dos::File reader;
  ASSERT_EQ(dos::OpenFile("C:\\SWAP.$$$", dos::kOpenRead, &reader), dos::kOk);
  EXPECT_EQ(dos::CloseFile(&reader), dos::kOk);

  ASSERT_EQ(dos::CloseFile(&holder), dos::kOk);
  ASSERT_EQ(dos::TakeOverFile("C:\\swap.$$$", dos::kHidden, 0, &taker),
            dos::kOk);
  EXPECT_EQ(c_.ReadFile("SWAP.$$$"), "");
  uint8_t attr = 0;
  EXPECT_EQ(dos::GetAttributes("C:\\SWAP.$$$", &attr), dos::kOk);
  EXPECT_EQ(attr & dos::kHidden, dos::kHidden);
  EXPECT_EQ(dos::CloseFile(&taker), dos::kOk);

  MakeReadOnly(c_, "SWAP.$$$");
  EXPECT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", 0, 0, &taker),
            dos::kAccessDenied);
  EXPECT_EQ(dos::TakeOverFile("C:\\LONGFILENAME.TXT", 0, 0, &taker),
            dos::kPathNotFound);
}

// A taker that finds the file held waits for it; whenever the holder lets
// go within the wait, the file is the taker's.
TEST_F(DosFilesTest, TakeOverFileWaitsForTheHolder) {
  dos::File holder;
  ASSERT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", 0, 0, &holder), dos::kOk);
  int go[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  std::thread letting_go([&] {
    char byte = 0;
    if (read(go[0], &byte, 1) == 1) dos::CloseFile(&holder);
  });
  ASSERT_EQ(write(go[1], "x", 1), 1);
  dos::File taker;
  EXPECT_EQ(dos::TakeOverFile("C:\\SWAP.$$$", 0, 60000, &taker), dos::kOk);
  letting_go.join();
  EXPECT_EQ(dos::CloseFile(&taker), dos::kOk);
  close(go[0]);
  close(go[1]);
}

}  // namespace
