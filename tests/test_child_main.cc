// TESTKID.EXE: the child the launcher's tests start. It writes what it saw
// to the report file TWKID_REPORT names (a DOS path):
//   ARG <word>           one line for each argument word
//   CWD <directory>      the current directory in DOS form
//   SWAP <size> <attr>   SWAP.$$$ in the folder TWKID_SWAPDIR names (ending
//   NOSWAP               in "\", or empty for the current one), attributes
//                        in hex
//   ARENA <perms> <rss>  with TWKID_ARENA=<hex address>: how the host maps
//                        that address of the launcher now (the process
//                        that started the command interpreter, which runs
//                        this one in its place), and the kB of it held in
//                        memory
// With TWKID_SHORTEN=1 it cuts SWAP.$$$ to half its size, with
// TWKID_FLIP=<offset> it inverts that byte of it. TWKID_LIMIT_DATA=1 leaves
// the launcher room for no more private writable memory than one page, so
// that it cannot take its memory back. It ends with the exit code
// TWKID_EXIT gives (0 without it).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_files.h"
#include "platform/dos_system.h"

namespace {

void Append(std::string* report, const std::string& line) {
  *report += line;
  *report += "\r\n";
}

void Shorten(const std::string& name, uint32_t size) {
  std::string host;
  if (!dos::HostPath(name, &host) || truncate(host.c_str(), size / 2) != 0) {
    std::exit(90);
  }
}

void Flip(const std::string& name, long offset) {
  dos::File file;
  unsigned char byte = 0;
  std::size_t moved = 0;
  if (dos::OpenFile(name, dos::kOpenReadWrite, &file) != 0 ||
      dos::SeekFile(&file, offset) != 0 ||
      dos::ReadFile(&file, &byte, 1, &moved) != 0 || moved != 1) {
    std::exit(91);
  }
  byte = static_cast<unsigned char>(~byte);
  if (dos::SeekFile(&file, offset) != 0 ||
      dos::WriteFile(&file, &byte, 1, &moved) != 0 || moved != 1 ||
      dos::CloseFile(&file) != 0) {
    std::exit(91);
  }
}

// The process that started the command interpreter: COMMAND.COM runs us
// in its place.
pid_t Launcher() { return getppid(); }

// The mapping of the launcher's smaps that holds `address`: "perms rss".
std::string MappingOf(const std::string& hex_address) {
  const unsigned long long address = std::stoull(hex_address, nullptr, 16);
  std::ifstream smaps("/proc/" + std::to_string(Launcher()) + "/smaps");
  std::string line;
  bool inside = false;
  std::string perms;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, flags) == 3) {
      inside = start <= address && address < end;
      perms = flags;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      std::istringstream rss(line.substr(4));
      long kb = -1;
      rss >> kb;
      return perms + " " + std::to_string(kb);
    }
  }
  return "none";
}

void LimitLauncherData() {
  struct rlimit limit {};
  if (prlimit(Launcher(), RLIMIT_DATA, nullptr, &limit) != 0) std::exit(93);
  limit.rlim_cur = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  if (prlimit(Launcher(), RLIMIT_DATA, &limit, nullptr) != 0) std::exit(93);
}

}  // namespace

int main(int argc, char** argv) {
  std::string report;
  for (int i = 1; i < argc; ++i) Append(&report, std::string("ARG ") + argv[i]);
  Append(&report, "CWD " + dos::CurrentDirectory());

  const std::string swap_file = dos::GetEnv("TWKID_SWAPDIR") + "SWAP.$$$";
  dos::Search search;
  if (dos::FindFirst(swap_file, dos::kHidden | dos::kSystem, &search) == 0) {
    char line[64];
    std::snprintf(line, sizeof line, "SWAP %u %02x",
                  static_cast<unsigned>(search.found.size),
                  static_cast<unsigned>(search.found.attr));
    Append(&report, line);
    if (dos::GetEnv("TWKID_SHORTEN") == "1") {
      Shorten(swap_file, search.found.size);
    }
    const std::string flip = dos::GetEnv("TWKID_FLIP");
    if (!flip.empty()) Flip(swap_file, std::atol(flip.c_str()));
  } else {
    Append(&report, "NOSWAP");
  }

  const std::string arena = dos::GetEnv("TWKID_ARENA");
  if (!arena.empty()) Append(&report, "ARENA " + MappingOf(arena));

  if (dos::GetEnv("TWKID_LIMIT_DATA") == "1") LimitLauncherData();

  const std::string report_name = dos::GetEnv("TWKID_REPORT");
  if (!report_name.empty()) {
    dos::File file;
    std::size_t written = 0;
    if (dos::MakeFile(report_name, 0, &file) != 0 ||
        dos::WriteFile(&file, report.data(), report.size(), &written) != 0 ||
        dos::CloseFile(&file) != 0) {
      return 92;
    }
  }
  return std::atoi(dos::GetEnv("TWKID_EXIT").c_str());
}
