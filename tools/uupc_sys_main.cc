// UUPC_SYS.EXE: tells tw2uupc where UUPC keeps a UUCP file. Called as
// "UUPC_SYS.EXE 2 LOCAL REMOTE nulo NAME", it writes that path, relative to
// UUPC's spool root, as the one line of TWOUT.TXT in the current directory.
// It shows nothing: tw2uupc owns the screen.
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "tools/uupc_spool_name.h"

namespace {

constexpr int kAnswered = 0;
constexpr int kNoAnswer = 1;

constexpr char kAnswerFile[] = "TWOUT.TXT";

// A cut-short answer would send a file to a wrong place, so a failed write
// leaves no answer file at all.
bool WriteAnswer(std::string_view path) {
  const std::string line = std::string(path) + "\r\n";
  dos::File file;
  if (dos::MakeFile(kAnswerFile, 0, &file) != 0) return false;
  std::size_t written = 0;
  const bool wrote =
      dos::WriteFile(&file, line.data(), line.size(), &written) == 0;
  const bool closed = dos::CloseFile(&file) == 0;
  if (wrote && closed) return true;
  dos::EraseFile(kAnswerFile);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // "2" and "nulo" are what tw2uupc always passes; any other call is not
  // one this program was made for.
  if (argc != 6 || std::string_view(argv[1]) != "2" ||
      std::string_view(argv[4]) != "nulo") {
    return kNoAnswer;
  }
  std::string path;
  if (!UupcSpoolName(argv[2], argv[3], argv[5], &path)) return kNoAnswer;
  return WriteAnswer(path) ? kAnswered : kNoAnswer;
}
