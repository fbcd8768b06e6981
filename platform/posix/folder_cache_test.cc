#include "platform/posix/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

using Names = std::vector<std::string>;

Names ListAll(const std::string& pattern) {
  Names names;
  dos::Search search;
  for (int rc = dos::FindFirst(pattern, 0, &search); rc == dos::kOk;
       rc = dos::FindNext(&search)) {
    names.push_back(search.found.name);
  }
  return names;
}

// Our own change of a name is learned at once, and its event later; a
// change another program makes of the same name meanwhile, before or after
// ours, is what the folder shows afterwards. All within one look at
// changes, as a batch of moves makes them.
TEST(FolderCacheTest, AnotherProgramsChangeOfANameWeChangedIsSeen) {
  using Change = std::function<bool(const TempDrive&)>;
  struct Case {
    const char* what;
    Names start;
    Change before;  // by another program
    std::function<int()> ours;
    Change after;  // by another program
    Names shown;
  };
  const auto make = [](const char* name) -> Change {
    return [name](const TempDrive& c) {
      const std::string host = c.Host(std::string("IN/") + name);
      return InAnotherProcess([host] {
        const int fd = creat(host.c_str(), 0644);
        return fd >= 0 && close(fd) == 0;
      });
    };
  };
  const auto erase = [](const char* name) -> Change {
    return [name](const TempDrive& c) {
      const std::string host = c.Host(std::string("IN/") + name);
      return InAnotherProcess([host] { return unlink(host.c_str()) == 0; });
    };
  };
  const Change nothing = [](const TempDrive&) { return true; };
  const auto rename = [] {
    return dos::RenameFile("C:\\IN\\A.DAT", "C:\\IN\\B.DAT");
  };
  const Case cases[] = {
      {"made again after we moved it away", {"A.DAT"}, nothing, rename,
       make("A.DAT"), {"A.DAT", "B.DAT", "KEEP.DAT"}},
      {"erased after we moved one there", {"A.DAT"}, nothing, rename,
       erase("B.DAT"), {"KEEP.DAT"}},
      {"erased before we put one in its place", {"A.DAT", "B.DAT"},
       erase("B.DAT"),
       [] { return dos::ReplaceFile("C:\\IN\\A.DAT", "C:\\IN\\B.DAT"); },
       nothing, {"B.DAT", "KEEP.DAT"}},
      {"made again after we erased it", {"A.DAT"}, nothing,
       [] { return dos::EraseFile("C:\\IN\\A.DAT"); }, make("A.DAT"),
       {"A.DAT", "KEEP.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrive drive{'C'};
    drive.WriteFile("IN/KEEP.DAT", "k");
    for (const std::string& name : c.start) drive.WriteFile("IN/" + name, "x");
    // Searched as often as a run searches its folders, so that the layer
    // keeps what it listed.
    for (int use = 0; use < 4; ++use) ListAll("C:\\IN\\*.*");
    {
      const dos::OneLookAtChanges look;
      // The look's first call learns the folder as it stands.
      ASSERT_EQ(ListAll("C:\\IN\\KEEP.DAT"), (Names{"KEEP.DAT"}));
      ASSERT_TRUE(c.before(drive));
      ASSERT_EQ(c.ours(), dos::kOk);
      ASSERT_TRUE(c.after(drive));
    }
    EXPECT_EQ(ListAll("C:\\IN\\*.*"), c.shown);
  }
}

// A big folder's first listing is taken in batches: what it shows is every
// name once, in order, and each one found where it is.
TEST(FolderCacheTest, ABigFolderIsListedWhole) {
  TempDrive drive{'C'};
  constexpr int kNames = 8500;
  Names made;
  for (int i = 0; i < kNames; ++i) {
    // Made out of order, and some in lower case.
    const int number = (i * 7919) % kNames;
    char name[16];
    std::snprintf(name, sizeof name, number % 7 == 0 ? "n%07d.dat" : "N%07d.DAT",
                  number);
    made.push_back(name);
    drive.WriteFile(std::string("BIG/") + name, "");
  }
  std::sort(made.begin(), made.end());
  for (int use = 0; use < 4; ++use) {
    EXPECT_EQ(ListAll("C:\\BIG\\*.*"), made);
  }
  EXPECT_EQ(ListAll("C:\\BIG\\N0004250.DAT"), (Names{"N0004250.DAT"}));
  EXPECT_EQ(ListAll("C:\\BIG\\n0000000.DAT"), (Names{"n0000000.dat"}));
}

// A first listing is merged in batches, in whatever order the file system
// gives its names: in the names' order, turned round as a spool is listed
// newest first, a spool's pairs side by side, or all over, with a name
// shown twice by a folder changed meanwhile. Each way the folder holds every
// name once, in order.
TEST(FolderCacheTest, AListingInBatchesHoldsEachNameOnce) {
  constexpr int kJobs = 10000;  // two names each: a few batches
  const auto name_of = [](char kind, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%07d.%s", kind, number,
                  kind == 'D' ? "DAT" : "XQT");
    return std::string(name);
  };
  Names pairs;
  for (int job = 0; job < kJobs; ++job) {
    pairs.push_back(name_of('D', job));
    pairs.push_back(name_of('X', job));
  }
  Names sorted = pairs;
  std::sort(sorted.begin(), sorted.end());
  Names reversed(sorted.rbegin(), sorted.rend());
  Names scattered;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    scattered.push_back(pairs[(i * 7919) % pairs.size()]);
  }
  Names twice = pairs;
  twice.insert(twice.begin() + 9000, pairs.begin() + 100, pairs.begin() + 200);
  const struct {
    const char* what;
    const Names& listed;
  } cases[] = {{"in order", sorted},
               {"turned round", reversed},
               {"pairs side by side", pairs},
               {"all over", scattered},
               {"some twice", twice}};
  TempDrive drive{'C'};
  drive.WriteFile("F/KEEP", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos::CachedFolder folder(drive.Host("F"),
                             open(drive.Host("F").c_str(), O_RDONLY));
    for (const std::string& name : c.listed) folder.AddListed(name);
    folder.EndListing();
    Names held;
    for (const auto& name : folder.Matching("???????????")) {
      held.push_back(name.Text());
    }
    EXPECT_EQ(held, sorted);
    EXPECT_TRUE(folder.Holds(name_of('X', kJobs - 1)));
    EXPECT_TRUE(folder.Holds(name_of('D', 0)));
  }
}

// A big folder, held in several parts, used name after name as a pass
// uses it: from the front, from the back and all over. Each name is found
// under any spelling until it is erased or renamed, and then not; what
// the folder shows at the end is what is left.
TEST(FolderCacheTest, NamesAreFoundWhereverTheFolderWasUsedLast) {
  // Without change notification every look reads the folder anew, and
  // a few hundred names use it all over as well as more would.
  constexpr int kNames = kPortablePosix ? 300 : 1500;
  const auto name_of = [](const char* format, int number) {
    char name[16];
    std::snprintf(name, sizeof name, format, number);
    return std::string(name);
  };
  // Some in lower case, which a lookup spells in capitals.
  const auto made_as = [&](int number) {
    return name_of(number % 5 == 0 ? "n%07d.dat" : "N%07d.DAT", number);
  };
  struct Case {
    const char* what;
    std::function<int(int)> nth;
  };
  const Case cases[] = {
      {"from the front", [](int i) { return i; }},
      {"from the back", [](int i) { return kNames - 1 - i; }},
      {"all over", [](int i) { return (i * 7919) % kNames; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrive drive{'C'};
    for (int number = 0; number < kNames; ++number) {
      drive.WriteFile("BIG/" + made_as(number), "");
    }
    for (int use = 0; use < 4; ++use) ListAll("C:\\BIG\\*.*");
    Names left;
    for (int i = 0; i < kNames; ++i) {
      const int number = c.nth(i);
      const std::string spelled = "C:\\BIG\\" + name_of("N%07d.DAT", number);
      uint8_t attr = 0;
      ASSERT_EQ(dos::GetAttributes(spelled, &attr), dos::kOk) << spelled;
      if (number % 3 == 0) {
        ASSERT_EQ(dos::EraseFile(spelled), dos::kOk) << spelled;
      } else if (number % 3 == 1) {
        const std::string renamed = name_of("M%07d.DAT", number);
        ASSERT_EQ(dos::RenameFile(spelled, "C:\\BIG\\" + renamed), dos::kOk)
            << spelled;
        left.push_back(renamed);
      } else {
        left.push_back(made_as(number));
        continue;
      }
      EXPECT_EQ(dos::GetAttributes(spelled, &attr), dos::kFileNotFound)
          << spelled;
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(ListAll("C:\\BIG\\*.*"), left);
  }
}

}  // namespace
