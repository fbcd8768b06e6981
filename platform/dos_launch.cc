#include "platform/dos_launch.h"

#include "platform/dos_error.h"
#include "platform/dos_paths.h"
#include "platform/dos_process.h"
#include "platform/host_fs.h"

namespace dos {
namespace {

uint16_t return_word = 0;
bool child_unsettled = false;

}  // namespace

uint16_t ReturnWord(uint16_t end, uint32_t low) {
  return static_cast<uint16_t>(end << 8 | (low & 0xFF));
}

int FindProgram(std::string_view program, std::string* host) {
  DosLocation where;
  if (int rc = Locate(program, &where); rc != kOk) return rc;
  if (where.name.empty()) return kPathNotFound;
  std::string host_name;
  bool folder = false;
  if (LookUpName(where.dir, where.name, true, &host_name, &folder) != kOk) {
    return kFileNotFound;
  }
  if (folder) return kAccessDenied;
  *host = JoinHost(where.dir, host_name);
  return kOk;
}

void NoteChildEnd(uint16_t word) { return_word = word; }

void NoteChildUnsettled() {
  child_unsettled = true;
  return_word = ReturnWord(kCriticalErrorEnd, 0);
}

bool ChildUnsettled() { return child_unsettled; }

uint16_t ChildReturnWord() { return return_word; }

}  // namespace dos
