// The value of user.DOSATTRIB, the extended attribute in which Samba, Wine
// and DOSBox keep the DOS attributes a host file system has no room for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The stored attributes of a user.DOSATTRIB value, in either the text form
// "0x20" or Samba's binary form.
std::optional<uint8_t> ParseDosAttrib(std::string_view value);
// The text form we store.
std::string FormatDosAttrib(uint8_t attr);

}  // namespace dos
