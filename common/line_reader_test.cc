#include "common/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_console.h"
#include "platform/dos_error.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

using Lines = std::vector<std::string>;

class LineReaderTest : public ::testing::Test {
 protected:
  // Every line of a file with that content, read while ReaderEof is false.
  Lines ReadAll(const std::string& content) {
    drive_.WriteFile("JOB.X", content);
    Lines lines;
    AssignReader(reader_, "C:\\JOB.X");
    if (!OpenReader(reader_)) {
      // An ASSERT macro returns without a value and cannot be used in a function that returns
      // Lines, so the failure is added by hand.
      ADD_FAILURE() << "cannot open";
      return lines;
    }
    WorkText line;
    // The cap keeps a reader that never reports its end from looping forever.
    while (!ReaderEof(reader_) && lines.size() < 1000) {
      ReadLine(reader_, line);
      lines.push_back(line.Str());
    }
    CloseReader(reader_);
    return lines;
  }

  TempDrive drive_{'C'};
  // Shared by successive ReadAll calls within a test, so OpenReader has to reset what the previous
  // file left behind.
  LineReader reader_;
};

TEST_F(LineReaderTest, SplitsAtEachKindOfLineEnd) {
  struct Case {
    std::string content;
    Lines want;
  };
  // Only CR followed by LF is joined into one line end. 0x8D before LF, or LF before CR, makes two
  // and so an empty line between them. The literals are split after \x8D because a following "b"
  // would be read as a further hex digit.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\x8D" "b\x8D", {"a", "b"}},
      {"a\x8D\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a", {"a"}},
      {"a\r", {"a"}},
      {std::string("x\0\x1A\xFFy\n", 6), {std::string("x\0\x1A\xFFy", 5)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.content), c.want) << c.content;
}

TEST_F(LineReaderTest, EveryByteAfterTheLastLineEndArrives) {
  struct Case {
    std::string content;
    Lines want;
  };
  // One byte left over is the delicate case. After "b" in "a\rb\rc", pos and count are both 5 and
  // a CR is pending. Only an LF there would mean the end, so "c" must still arrive.
  const Case cases[] = {
      {"a\nb\nc", {"a", "b", "c"}},
      {"a\nb\ncd", {"a", "b", "cd"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\x8D" "b\x8D" "c", {"a", "b", "c"}},
      {"a\r\nb\r\nc", {"a", "b", "c"}},
      {"a\r\nb\r\ncd", {"a", "b", "cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.content), c.want) << c.content;
}

TEST_F(LineReaderTest, EndComesRightAfterTheLastLine) {
  drive_.WriteFile("JOB.X", "one\r\ntwo\r\n");
  AssignReader(reader_, "C:\\JOB.X");
  ASSERT_TRUE(OpenReader(reader_));
  WorkText line;
  ReadLine(reader_, line);
  EXPECT_EQ(line, "one");
  EXPECT_FALSE(ReaderEof(reader_));
  ReadLine(reader_, line);
  EXPECT_EQ(line, "two");
  // The final LF is still unread at this point. ReadLine looks ahead and counts it with the CR
  // before it, so no empty line follows.
  EXPECT_TRUE(ReaderEof(reader_));
  // Reading on past the end gives empty lines.
  ReadLine(reader_, line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(ReaderEof(reader_));
  CloseReader(reader_);
}

TEST_F(LineReaderTest, EmptyFileGivesOneEmptyLine) {
  drive_.WriteFile("JOB.X", "");
  AssignReader(reader_, "C:\\JOB.X");
  ASSERT_TRUE(OpenReader(reader_));
  // Opening does not look for the end; at_end is first worked out by ReadLine.
  EXPECT_FALSE(ReaderEof(reader_));
  // Text put in beforehand shows that ReadLine clears the line even when there is nothing to read.
  WorkText line = "stale";
  ReadLine(reader_, line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(ReaderEof(reader_));
  CloseReader(reader_);
}

TEST_F(LineReaderTest, CrLfAcrossTheBlockBoundaryIsOneLineEnd) {
  // 8191 bytes of text, then CR as the block's last byte and LF as the
  // next block's first.
  const std::string text(8191, 'x');
  // 8191 = 32 * 255 + 31, so the text arrives as 32 full pieces and one of 31 characters.
  Lines pieces(32, std::string(255, 'x'));
  pieces.push_back(std::string(31, 'x'));

  Lines with_tail = pieces;
  with_tail.push_back("tail");
  EXPECT_EQ(ReadAll(text + "\r\ntail\r\n"), with_tail);
  // The second block holds nothing but the LF. ReadLine fetches it before returning the last
  // piece; otherwise the end would be reported late, after an extra empty line.
  EXPECT_EQ(ReadAll(text + "\r\n"), pieces);

  Lines with_byte = pieces;
  with_byte.push_back("z");
  EXPECT_EQ(ReadAll(text + "\nz"), with_byte);
  EXPECT_EQ(ReadAll(text + "\r\nz"), with_byte);
}

TEST_F(LineReaderTest, LineEndingExactlyAtTheBlockEnd) {
  const std::string text(8191, 'x');
  Lines pieces(32, std::string(255, 'x'));
  pieces.push_back(std::string(31, 'x'));
  // The file is exactly 8192 bytes, so its block does not come short and the end has to be asked
  // for with AtEndOfFile.
  EXPECT_EQ(ReadAll(text + "\n"), pieces);
  pieces.push_back("y");
  EXPECT_EQ(ReadAll(text + "\ny"), pieces);
  EXPECT_EQ(ReadAll(text + "\ny\r\n"), pieces);
}

TEST_F(LineReaderTest, LongLinesArriveIn255CharacterPieces) {
  struct Case {
    std::string content;
    Lines want;
    std::vector<bool> full;
  };
  const std::string x255(255, 'x');
  // A line stops at 255 characters before the next byte is examined. A line end right behind them
  // is therefore read as an empty line of its own, and line_full is set even when the file ends
  // there. At 254 characters the line end is still taken with the line.
  const Case cases[] = {
      {x255 + "\r\n", {x255, ""}, {true, false}},
      {std::string(300, 'x') + "\r\n", {x255, std::string(45, 'x')},
       {true, false}},
      {std::string(254, 'x') + "\r\n", {std::string(254, 'x')}, {false}},
      {x255, {x255}, {true}},
      {x255 + "y", {x255, "y"}, {true, false}},
  };
  for (const Case& c : cases) {
    drive_.WriteFile("JOB.X", c.content);
    AssignReader(reader_, "C:\\JOB.X");
    ASSERT_TRUE(OpenReader(reader_));
    Lines lines;
    std::vector<bool> full;
    WorkText line;
    while (!ReaderEof(reader_) && lines.size() < 10) {
      ReadLine(reader_, line);
      lines.push_back(line.Str());
      full.push_back(reader_.line_full);
    }
    CloseReader(reader_);
    EXPECT_EQ(lines, c.want) << c.content.size();
    EXPECT_EQ(full, c.full) << c.content.size();
  }
}

TEST_F(LineReaderTest, OneRecordServesFileAfterFile) {
  EXPECT_EQ(ReadAll("a\r"), Lines{"a"});
  // A CR still pending from the last file must not eat this LF.
  EXPECT_EQ(ReadAll("\nb"), (Lines{"", "b"}));
}

TEST_F(LineReaderTest, ReadingLeavesTheFileAsItWas) {
  const std::string content = "U user\r\nF D.x\r\n";
  EXPECT_EQ(ReadAll(content), (Lines{"U user", "F D.x"}));
  // The file is opened for writing as well, so its bytes are compared too.
  EXPECT_EQ(drive_.ReadFile("JOB.X"), content);
}

TEST_F(LineReaderTest, ReadFailureEndsTheRunWithItsNumber) {
  drive_.WriteFile("JOB.X", "F x\r\n");
  AssignReader(reader_, "C:\\JOB.X");
  ASSERT_TRUE(OpenReader(reader_));
  EXPECT_EXIT(
      {
        dos::ConsoleInit(false);
        // A handle that cannot read stands in for a failing disk.
        const int write_only = open("/dev/null", O_WRONLY);
        dup2(write_only, static_cast<int>(reader_.file.handle));
        WorkText line;
        ReadLine(reader_, line);
      },
      ::testing::ExitedWithCode(dos::kInvalidHandle), "");
  CloseReader(reader_);
}

TEST_F(LineReaderTest, CloseFailureEndsTheRunWithItsNumber) {
  drive_.WriteFile("JOB.X", "F x\r\n");
  AssignReader(reader_, "C:\\JOB.X");
  ASSERT_TRUE(OpenReader(reader_));
  CloseReader(reader_);
  // The file is already closed, so a second close fails, and CheckIo turns that into the exit
  // code.
  EXPECT_EXIT(
      {
        dos::ConsoleInit(false);
        CloseReader(reader_);
      },
      ::testing::ExitedWithCode(dos::kFileNotOpen), "");
}

class ExclusiveOpenTest : public LineReaderTest {};

TEST_F(ExclusiveOpenTest, MissingOrReadOnlyFileDoesNotOpen) {
  AssignReader(reader_, "C:\\NONE.X");
  EXPECT_FALSE(OpenReader(reader_));
  drive_.WriteFile("RO.X", "F x\r\n");
  // Reading alone would be allowed, but OpenReader asks for read-write access.
  ASSERT_EQ(chmod(drive_.Host("RO.X").c_str(), 0444), 0);
  AssignReader(reader_, "C:\\RO.X");
  EXPECT_FALSE(OpenReader(reader_));
}

TEST_F(ExclusiveOpenTest, FileHeldOpenElsewhereDoesNotOpen) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  drive_.WriteFile("JOB.X", "F x\r\n");
  const int fd = open(drive_.Host("JOB.X").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  AssignReader(reader_, "C:\\JOB.X");
  EXPECT_FALSE(OpenReader(reader_));
  close(fd);
  ASSERT_TRUE(OpenReader(reader_));
  LineReader second;
  AssignReader(second, "C:\\JOB.X");
  EXPECT_FALSE(OpenReader(second));
  CloseReader(reader_);
  EXPECT_TRUE(OpenReader(second));
  CloseReader(second);
}

TEST_F(ExclusiveOpenTest, DefaultOpenModeIsRestored) {
  drive_.WriteFile("JOB.X", "F x\r\n");
  const uint8_t start = dos::DefaultOpenMode();
  EXPECT_EQ(start, dos::kOpenReadWrite);
  AssignReader(reader_, "C:\\JOB.X");
  ASSERT_TRUE(OpenReader(reader_));
  EXPECT_EQ(dos::DefaultOpenMode(), start);
  CloseReader(reader_);

  // A default other than the starting one shows that a failed open keeps the current value and
  // does not just set the usual one.
  dos::SetDefaultOpenMode(dos::kOpenRead | dos::kDenyNone);
  AssignReader(reader_, "C:\\NONE.X");
  EXPECT_FALSE(OpenReader(reader_));
  EXPECT_EQ(dos::DefaultOpenMode(), dos::kOpenRead | dos::kDenyNone);
  // Put back because the default outlives this test and would affect later opens in the process.
  dos::SetDefaultOpenMode(start);
}

TEST_F(ExclusiveOpenTest, NameTooLongIsNotCutIntoAnotherFile) {
  // Cut to 79 characters, the name would be that of the file ABCDE.
  const std::string deep(70, 'L');
  drive_.WriteFile(deep + "/ABCDEFGH.TXT", "F x\r\n");
  drive_.WriteFile(deep + "/ABCDE", "F y\r\n");
  // The name has 3 + 70 + 1 + 12 = 86 characters, too many for FullName, so AssignReader stores an
  // empty name. ABCDE exists so that a cut name would open and be noticed.
  AssignReader(reader_, "C:\\" + deep + "\\ABCDEFGH.TXT");
  EXPECT_FALSE(OpenReader(reader_));
}

}  // namespace
