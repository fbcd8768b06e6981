#include "platform/dos_files.h"

namespace dos {
namespace {

uint8_t default_open_mode = kOpenReadWrite;

}  // namespace

uint8_t DefaultOpenMode() { return default_open_mode; }

void SetDefaultOpenMode(uint8_t mode) { default_open_mode = mode; }

}  // namespace dos
