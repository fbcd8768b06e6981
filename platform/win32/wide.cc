/*
 * Converts text between UTF-8 and UTF-16 by measuring first and filling second; LongPath builds on
 * this to give Win32 a prefixed absolute path.
 */
#include "platform/win32/wide.h"

#include <windows.h>

namespace dos {

std::wstring WideOf(std::string_view utf8) {
  // The API fails on a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring LongPath(std::string_view host) {
  std::wstring wide = WideOf(host);
  // Win32 no longer turns slashes round once the prefix is on, so it is done first.
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const bool absolute =
      wide.rfind(L"\\\\", 0) == 0 ||
      (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\');
  if (!absolute) {
    // This count includes the terminator and the second call's does not, so the resize drops it.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
      std::wstring full(n, L'\0');
      full.resize(GetFullPathNameW(wide.c_str(), n, full.data(), nullptr));
      wide = full;
    }
  }
  // "\\server\share" loses its two backslashes and becomes "\\?\UNC\server\share".
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

}  // namespace dos
