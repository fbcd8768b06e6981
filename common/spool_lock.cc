#include "common/spool_lock.h"

#include <string>

#include "common/path_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_locks.h"
#include "platform/layer_settings.h"

namespace {

// The folder above `dir` (empty for the current folder); false when `dir`
// is a drive's root or the current folder.
bool FolderAbove(std::string dir, std::string* above) {
  while (!dir.empty() && dir.back() == '\\') {
    dir.pop_back();
  }
  if (dir.empty() || dir.back() == ':') return false;
  *above = DirPart(dir).Str();
  return true;
}

}  // namespace

SpoolLock LockGatewaySpool(std::string_view spool_dir) {
  const int wait_ms = dos::LockWaitSetting().value_or(kDefaultSpoolWaitMs);
  std::string dir(spool_dir);
  for (;;) {
    // Held until the process ends: the run never lets go before then.
    dos::FolderLock lock;
    switch (dos::LockFolder(dir, wait_ms, &lock)) {
      case dos::kOk:
        return SpoolLock::kHeld;
      case dos::kLockViolation:
        return SpoolLock::kBusy;
      case dos::kPathNotFound:
        break;
      default:
        return SpoolLock::kCannotLock;
    }
    if (!FolderAbove(dir, &dir)) return SpoolLock::kNoFolder;
  }
}
