#include "tests/host_env.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#endif

#include <gtest/gtest.h>

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// The char8_t string makes the path read the bytes as UTF-8; a plain string would be read in the
// system's code page.
std::wstring Wide(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

}  // namespace

// Both the host's block, which the programs read and children inherit, and
// the C runtime's copy of it. The runtime takes an empty value for none,
// so the host's block is set last.
void SetEnv(std::string_view name, std::string_view value) {
  _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetEnv(std::string_view name) {
  SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
  _wputenv_s(Wide(name).c_str(), L"");
}

bool EnvValue(std::string_view name, std::string* value) {
  const std::wstring wide = Wide(name);
  // A length of 0 alone does not prove the variable unset, so the last error decides; clearing it
  // keeps an older error from counting.
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) {
    value->clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  std::wstring out(n, L'\0');
  // The first call counts the terminating null and the second does not: "abc" gives 4, then 3, and
  // the resize drops the null.
  out.resize(GetEnvironmentVariableW(wide.c_str(), out.data(), n));
  const std::u8string utf8 = fs::path(out).u8string();
  value->assign(utf8.begin(), utf8.end());
  return true;
}

std::string MakeTempFolder(std::string_view prefix) {
  const fs::path base = fs::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    const fs::path path =
        base / (std::string(prefix) + std::to_string(GetCurrentProcessId()) +
                "-" + std::to_string(GetTickCount64()) + "-" +
                std::to_string(attempt));
    if (CreateDirectoryW(path.wstring().c_str(), nullptr)) {
      const std::u8string utf8 = path.u8string();
      return std::string(utf8.begin(), utf8.end());
    }
    // Only a name already taken leads to another attempt; any other error would repeat forever.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make a folder in " << base.string();
      return {};
    }
  }
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine names the Windows user after the host's.
bool UnderWineAsRoot() {
  std::string user;
  return UnderWine() && EnvValue("WINEUSERNAME", &user) && user == "root";
}

bool OnRamDisk(const std::string&) { return false; }

#else

void SetEnv(std::string_view name, std::string_view value) {
  setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void UnsetEnv(std::string_view name) { unsetenv(std::string(name).c_str()); }

// A variable set to nothing still gives true; when unset, `value` keeps its old content.
bool EnvValue(std::string_view name, std::string* value) {
  const char* found = getenv(std::string(name).c_str());
  if (found == nullptr) return false;
  *value = found;
  return true;
}

std::string MakeTempFolder(std::string_view prefix) {
  // mkdtemp writes the final name over the six X's, so it needs a buffer of its own.
  std::string tmpl =
      (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

bool UnderWine() { return false; }

bool UnderWineAsRoot() { return false; }

bool OnRamDisk(const std::string& path) {
  struct statfs fs {};
  // A path that cannot be examined counts as not on a RAM disk.
  if (statfs(path.c_str(), &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

#endif
