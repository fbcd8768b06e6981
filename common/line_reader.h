// Buffered line reader over one job file, opened for exclusive access.
// Accepts CR, LF and 0x8D as line ends; CR LF counts as one.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "platform/dos_files.h"

constexpr std::size_t kReaderBlockSize = 8192;

struct LineReader {
  dos::File file;
  FullName name;
  unsigned char buffer[kReaderBlockSize] = {};
  uint16_t pos = 1;  // 1-based index of the next byte to examine
  uint16_t count = 0;
  bool at_end = false;
  // The last block came short: its read reached the file's end.
  bool end_read = false;
  bool pending_cr = false;
  // The last line stopped at 255 characters before any line end was taken.
  bool line_full = false;
};

void AssignReader(LineReader& reader, std::string_view name);
// Opens with mode 18 (read-write, deny all); false when missing, read-only
// or held open elsewhere.
bool OpenReader(LineReader& reader);
bool ReaderEof(const LineReader& reader);
// Reads one line (at most 255 characters). A read failure is fatal.
void ReadLine(LineReader& reader, WorkText& line);
// Closes the file. A close failure is fatal.
void CloseReader(LineReader& reader);
