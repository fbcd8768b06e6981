#include "platform/dos_error.h"

namespace dos {

std::string_view ErrorMeaning(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "Access denied";
    case kInvalidHandle: return "Invalid handle";
    case kNotEnoughMemory: return "Not enough memory";
    case kInvalidFormat: return "Invalid format";
    case kInvalidDrive: return "Invalid drive";
    case kNotSameDevice: return "Not same device";
    case kNoMoreFiles: return "No more files";
    case kSharingViolation: return "Sharing violation";
    case kLockViolation: return "Lock violation";
    case kNotSupported: return "Not supported";
    case kFileExists: return "File exists";
    case kDiskReadError: return "Disk read error";
    case kDiskWriteError: return "Disk write error";
    case kFileNotOpen: return "File not open";
    default: return "Error";
  }
}

int DosErrorOf(uint32_t host_code, std::span<const HostErrorCode> table,
               int fallback) {
  for (const HostErrorCode& code : table) {
    if (code.host == host_code) return code.dos;
  }
  return fallback;
}

}  // namespace dos
