#include "common/execute_file.h"

#include "common/text_helpers.h"

namespace {

bool NamesDataFile(const WorkText& line) {
  return line.Size() >= 2 && (line[0] == 'F' || line[0] == 'I') &&
         line[1] == ' ';
}

}  // namespace

bool ReadDataReference(LineReader& reader, WorkText& reference) {
  WorkText line;
  while (!ReaderEof(reader)) {
    ReadLine(reader, line);
    if (NamesDataFile(line)) {
      reference = TrimSpaces(line.View().substr(2), Sides::kBoth);
      return true;
    }
  }
  return false;
}
