// DOS and run-time error numbers as the programs report them, and their
// meanings for the one-line fatal error report.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dos {

enum Error : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidFormat = 11,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kSharingViolation = 32,
  kLockViolation = 33,
  kNotSupported = 50,
  kFileExists = 80,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// Short English meaning of an error number, e.g. "Access denied".
std::string_view ErrorMeaning(int code);

// A host's error code and the DOS error number it stands for.
struct HostErrorCode {
  uint32_t host;
  int dos;
};
// The DOS error number `table` gives a host's error code, or `fallback`
// for a code with no closer DOS meaning (kDiskReadError for reads,
// kDiskWriteError for writes).
int DosErrorOf(uint32_t host_code, std::span<const HostErrorCode> table,
               int fallback);

}  // namespace dos
