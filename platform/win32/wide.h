// Names cross into Win32 as UTF-16 and come back as UTF-8; the rest of the
// layer works in UTF-8 host paths such as "C:\gate\spool".
#pragma once

#include <string>
#include <string_view>

namespace dos {

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The form of an absolute host path that Win32 takes without a length limit
// and without reading device names ("NUL", "COM1") or trailing dots and
// spaces into it: "\\?\C:\gate", "\\?\UNC\server\share".
std::wstring LongPath(std::string_view host);

}  // namespace dos
