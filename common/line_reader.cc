#include "common/line_reader.h"

#include <algorithm>
#include <array>

#include "common/fatal_error.h"

namespace {

constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr unsigned char kSoftCr = 0x8D;
constexpr uint8_t kExclusiveMode = dos::kOpenReadWrite | dos::kDenyAll;

constexpr std::array<bool, 256> kLineEnds = [] {
  std::array<bool, 256> table{};
  table[kLf] = true;
  table[kCr] = true;
  table[kSoftCr] = true;
  return table;
}();

void ReadBlock(LineReader& reader) {
  std::size_t got = 0;
  CheckIo(dos::ReadFile(&reader.file, reader.buffer, kReaderBlockSize, &got),
          reader.name);
  reader.count = static_cast<uint16_t>(got);
  reader.pos = 1;
  reader.end_read = got < kReaderBlockSize;
}

bool BufferUsedUp(const LineReader& reader) {
  return reader.pos > reader.count;
}

unsigned char NextByte(const LineReader& reader) {
  return reader.buffer[reader.pos - 1];
}

}  // namespace

void AssignReader(LineReader& reader, std::string_view name) {
  // A cut name could open a different file; an empty one opens none.
  reader.name = name.size() <= FullName::kCapacity ? name : std::string_view();
}

bool OpenReader(LineReader& reader) {
  reader.pos = 1;
  reader.count = 0;
  reader.at_end = false;
  reader.end_read = false;
  reader.pending_cr = false;
  reader.line_full = false;
  return dos::OpenFile(reader.name, kExclusiveMode, &reader.file) == 0;
}

bool ReaderEof(const LineReader& reader) { return reader.at_end; }

void ReadLine(LineReader& reader, WorkText& line) {
  line = std::string_view();
  reader.line_full = false;
  if (reader.pending_cr) {
    reader.pending_cr = false;
    if (BufferUsedUp(reader)) ReadBlock(reader);
    if (reader.count > 0 && NextByte(reader) == kLf) ++reader.pos;
  }
  // The bytes up to a line end, or up to what the line has room for, go
  // into it at once: every job file is read through here.
  while (true) {
    if (BufferUsedUp(reader)) ReadBlock(reader);
    if (reader.count == 0) break;
    const std::size_t start = reader.pos - 1u;
    const std::size_t stop =
        std::min<std::size_t>(reader.count,
                              start + (WorkText::kCapacity - line.Size()));
    std::size_t at = start;
    while (at < stop && !kLineEnds[reader.buffer[at]]) ++at;
    const auto* const bytes = reinterpret_cast<const char*>(reader.buffer);
    line += std::string_view(bytes + start, at - start);
    reader.pos = static_cast<uint16_t>(at + 1);
    if (at < stop) {
      reader.pending_cr = reader.buffer[at] == kCr;
      ++reader.pos;
      break;
    }
    if (line.Size() == WorkText::kCapacity) {
      reader.line_full = true;
      break;
    }
  }
  // The LF that may follow a CR at a block's end decides whether anything
  // is left, so the next block is read now.
  if (reader.pending_cr && BufferUsedUp(reader)) ReadBlock(reader);
  const bool buffer_done =
      BufferUsedUp(reader) ||
      (reader.pos == reader.count && reader.pending_cr &&
       NextByte(reader) == kLf);
  // While the buffer holds more, the file's end is not asked for, nor
  // after a block that came short: the read that ended it found the end.
  bool file_done = reader.end_read;
  if (buffer_done && !file_done) {
    CheckIo(dos::AtEndOfFile(&reader.file, &file_done), reader.name);
  }
  reader.at_end = file_done && buffer_done;
}

void CloseReader(LineReader& reader) {
  CheckIo(dos::CloseFile(&reader.file), reader.name);
}
