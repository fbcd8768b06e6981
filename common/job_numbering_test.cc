#include "common/job_numbering.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/temp_drive.h"

namespace {

TEST(ParseWholeNumberTest, ReadsTheGatewaysNumberForms) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t value;
  };
  // A sign comes before the "$", never after it. The limit depends on the sign: a magnitude of
  // 2147483648 is accepted after "-" and refused without it, which also rules out "$80000000".
  const Case cases[] = {
      {"0012", true, 12},       {" 12", true, 12},
      {"  +12", true, 12},      {"-1", true, -1},
      {"$1F", true, 31},        {"$1f", true, 31},
      {"-$10", true, -16},      {" $ff", true, 255},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$7FFFFFFF", true, 2147483647},
      {"", false, 0},           {" ", false, 0},
      {"12 ", false, 0},        {"0007.TMP", false, 0},
      {".TMP", false, 0},       {"ABCD", false, 0},
      {"$", false, 0},          {"-", false, 0},
      {"$G", false, 0},         {"1$2", false, 0},
      {"+-1", false, 0},        {"0x10", false, 0},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"$80000000", false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseWholeNumber(c.text, &value), c.ok) << "[" << c.text << "]";
    // ParseWholeNumber writes the value only on success, so a refused text has none to compare.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "[" << c.text << "]";
    }
  }
}

class NextJobNumberTest : public ::testing::Test {
 protected:
  TempDrive drive_{'C'};
};

TEST_F(NextJobNumberTest, OneMoreThanTheHighestNumberCarried) {
  struct Case {
    std::vector<std::string> files;
    std::string_view want;
  };
  // Names that do not parse to their last character hold no number, so "D_0007.TMP" leaves 3 as
  // the highest. Values are folded into 16 bits before they are ranked: 70000 - 65536 = 4464 gives
  // "4465", and -65531 + 65536 = 5 gives "0006". "$1F" is 31, hence "0032".
  const Case cases[] = {
      {{}, "0001"},
      {{"D_0007", "X_0012"}, "0013"},
      {{"D_0012", "X_0012"}, "0013"},
      {{"X_0041"}, "0042"},
      {{"D_0003", "D_0007.TMP"}, "0004"},
      {{"D_ABCD", "D_", "D_12X", "DX0005", "Q_0009"}, "0001"},
      {{"D_9999"}, "10000"},
      {{"D_12345", "X_00007"}, "12346"},
      {{"d_0005"}, "0006"},
      {{"x_0005"}, "0006"},
      {{"D_$1F"}, "0032"},
      {{"D_70000"}, "4465"},
      {{"D_-65531"}, "0006"},
  };
  for (const Case& c : cases) {
    // A new drive for each case, since files left from an earlier one would raise the highest
    // number.
    const TempDrive drive('C');
    drive.MakeDir("IN");
    std::string listed;
    for (const std::string& name : c.files) {
      drive.WriteFile("IN/" + name, "");
      listed += name + " ";
    }
    EXPECT_EQ(NextJobNumber("C:\\IN\\"), c.want) << listed;
  }
}

// A move can give a pair no name that any entry has: a hidden or a system
// file under a job name takes its number as a job does, and a folder
// keeps its own number.
TEST_F(NextJobNumberTest, EveryEntryUnderAJobNameTakesItsNumber) {
  drive_.MakeDir("IN/D_0001");
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0002");
  drive_.WriteFile("IN/X_0040", "");
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\X_0040", dos::kReadOnly), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0041");
  drive_.WriteFile("IN/X_0050", "");
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\X_0050", dos::kHidden), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0051");
  drive_.WriteFile("IN/D_0060", "");
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\D_0060", dos::kSystem), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0061");
  drive_.MakeDir("IN/x_0061");
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0062");
}

// A folder named like a job is no job: it keeps its own number from a
// pair, and the numbers after it stay free.
TEST_F(NextJobNumberTest, AFolderUnderAJobNameTakesOnlyItsNumber) {
  drive_.WriteFile("IN/D_0007", "");
  drive_.WriteFile("IN/X_0007", "");
  drive_.MakeDir("IN/D_0500");
  drive_.MakeDir("IN/X_0600");
  bool above_all = true;
  EXPECT_EQ(NextJobNumber("C:\\IN\\", &above_all), "0008");
  EXPECT_FALSE(above_all);
  drive_.MakeDir("IN/X_0008");
  drive_.MakeDir("IN/D_0009");
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0010");
  // As a run that made pairs under 0010 and 0011 finds the folder then.
  EXPECT_EQ(FollowingFreeJobNumber("C:\\IN\\", "0011"), "0012");
  EXPECT_EQ(FollowingFreeJobNumber("C:\\IN\\", "0499"), "0501");
  for (int n = 10; n <= 499; ++n) {
    drive_.WriteFile("IN/D_" + std::to_string(n), "");
  }
  EXPECT_EQ(NextJobNumber("C:\\IN\\", &above_all), "0501");
  EXPECT_FALSE(above_all);
  drive_.WriteFile("IN/X_0599", "");
  EXPECT_EQ(NextJobNumber("C:\\IN\\", &above_all), "0601");
  EXPECT_TRUE(above_all);
  drive_.MakeDir("IN/D_65535");
  drive_.WriteFile("IN/X_65534", "");
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0001");
}

// Each number sees what another program did to the folder just before:
// a file it made, renamed or removed.
TEST_F(NextJobNumberTest, SeesWhatAnotherProgramDidJustBefore) {
  drive_.WriteFile("IN/D_0001", "");
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0002");
  // The changes are made by host calls in another process, not through the dos functions used
  // here. A listing kept from the call before would give an outdated number.
  const std::string made = drive_.Host("IN/X_0007");
  const std::string renamed = drive_.Host("IN/d_0009");
  ASSERT_TRUE(InAnotherProcess([&] { return creat(made.c_str(), 0644) >= 0; }));
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0008");
  ASSERT_TRUE(InAnotherProcess(
      [&] { return rename(made.c_str(), renamed.c_str()) == 0; }));
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0010");
  ASSERT_TRUE(InAnotherProcess([&] { return unlink(renamed.c_str()) == 0; }));
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0002");
}

// Past a few hundred jobs, hidden ones at the top still hold their
// numbers, and the number given up at the top is found again.
TEST_F(NextJobNumberTest, ManyHiddenAtTheTopKeepTheirNumbers) {
  // These names carry no zero padding. The rank is the parsed value and not the text, so D_300
  // stands above D_99.
  for (int n = 1; n <= 300; ++n) {
    drive_.WriteFile("IN/D_" + std::to_string(n), "");
  }
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0301");
  for (int n = 101; n <= 300; ++n) {
    ASSERT_EQ(
        dos::SetAttributes("C:\\IN\\D_" + std::to_string(n), dos::kHidden), 0);
  }
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0301");
  for (int n = 301; n <= 500; ++n) {
    drive_.WriteFile("IN/X_" + std::to_string(n), "");
  }
  ASSERT_EQ(dos::SetAttributes("C:\\IN\\X_500", dos::kSystem), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0501");
  // With 500 gone the highest is X_499, so 500 is handed out again.
  ASSERT_EQ(unlink(drive_.Host("IN/X_500").c_str()), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0500");
}

TEST_F(NextJobNumberTest, MissingDirectoryStartsAtOne) {
  // ScanPrefix takes a path that is not found as a folder without entries, unlike one that fails
  // to list.
  EXPECT_EQ(NextJobNumber("C:\\NOWHERE\\"), "0001");
}

// A folder that cannot be read may hold any number: none is free.
TEST_F(NextJobNumberTest, AFolderThatCannotBeReadGivesNoNumber) {
  drive_.WriteFile("IN/D_0007", "");
  drive_.WriteFile("IN/X_0007", "");
  // Mode 0333 takes away the read permission, which listing needs, and leaves write and search.
  ASSERT_EQ(chmod(drive_.Host("IN").c_str(), 0333), 0);
  const auto no_number = [] { return NextJobNumber("C:\\IN\\").Empty(); };
  // The superuser is not held back by permission bits, so the check has to run as an ordinary
  // user. The 0 stands for an empty number.
  EXPECT_EQ(AsOrdinaryUser(drive_, [&] { return no_number() ? 0 : 1; }), 0);
}

TEST_F(NextJobNumberTest, AfterTheHighestNumberTheLowestFreeOneIsTaken) {
  struct Case {
    std::vector<std::string> files;
    std::string_view want;
  };
  // A 65535 in the folder sends the search to the lowest number that neither prefix carries. In
  // the second case 1 and 2 are taken, 2 by a D_ file alone, and 4 is taken too, so 3 is the
  // answer.
  const Case cases[] = {
      {{"D_65535"}, "0001"},
      {{"X_65535", "D_0001", "X_0001", "D_0002", "X_0004"}, "0003"},
      // -1 carries 65535 in its low 16 bits.
      {{"D_-1", "D_0001", "X_0002"}, "0003"},
  };
  for (const Case& c : cases) {
    const TempDrive drive('C');
    drive.MakeDir("IN");
    for (const std::string& name : c.files) drive.WriteFile("IN/" + name, "");
    EXPECT_EQ(NextJobNumber("C:\\IN\\"), c.want) << c.files.front();
  }
}

// Filling all 65535 numbers takes seconds of disk work; a long run of
// taken numbers shows the search for a free one going past them.
TEST_F(NextJobNumberTest, FreeNumberIsFoundPastARunOfTakenOnes) {
  drive_.MakeDir("IN");
  // Without this entry the highest would be 300 and the answer 301 would come from the ordinary
  // path, with no search for a gap.
  drive_.WriteFile("IN/X_65535", "");
  for (int n = 1; n <= 300; ++n) {
    // Odd numbers go to D_ and even ones to X_, so a search that marked one prefix only would stop
    // at 1 or 2.
    const std::string name =
        drive_.Host((n % 2 ? "IN/D_" : "IN/X_") + std::to_string(n));
    const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0301");
  ASSERT_EQ(unlink(drive_.Host("IN/X_200").c_str()), 0);
  EXPECT_EQ(NextJobNumber("C:\\IN\\"), "0200");
}

TEST(StripSystemPrefixTest, RemovesUpToTheLongestLeadingPartFound) {
  struct Case {
    std::string system;
    std::string file;
    std::string want;
  };
  const std::string a80(80, 'a');
  // The longest leading part wins over an earlier, shorter one: "abc" is cut at its place in
  // "xabyyabcZZ", though "ab" comes sooner. Of equal matches the first counts, so "xabyab1" leaves
  // "yab1". Without a match the file name comes back whole, up to the 80 characters the result
  // holds.
  const Case cases[] = {
      {"uunet", "uuneAB12.D", "AB12.D"},
      {"uunet", "XXUUNET1.D", "1.D"},
      {"neighbr", "D.neighbrB0001", "B0001"},
      {"NEIGHBR", "d.neighbrb0001", "b0001"},
      {"uunet", "ABC.D", "ABC.D"},
      {"", "ABC.D", "ABC.D"},
      {"uunet", "u", ""},
      {"ab", "xabyab1", "yab1"},
      {"abc", "xabyyabcZZ", "ZZ"},
      {"q", std::string(100, 'x'), std::string(80, 'x')},
      // Only the first 80 characters of the system name are looked for.
      {a80 + "b", a80 + "bZ", "bZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripSystemPrefix(c.system, c.file), c.want)
        << c.system << " / " << c.file;
  }
}

}  // namespace
