#include "uupc/uupc_outbound_pass.h"

#include "common/file_ops.h"
#include "common/gateway_config.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_files.h"
#include "uupc/spool_lookup.h"

namespace {

// Where `kind` first occurs in `name`, counted from 1; 0 when it does not.
std::size_t Position(const WorkText& name, std::string_view kind) {
  const std::size_t at = name.View().find(LowerText(kind).View());
  return at == std::string_view::npos ? 0 : at + 1;
}

// An answer that names no file would put the job into a folder under its
// gateway name, where UUPC never looks for it.
bool NamesAFile(std::string_view destination, std::string_view spool_root) {
  return destination != spool_root && !destination.ends_with('\\');
}

void HandOverFile(RunValues& run, std::string_view found_name) {
  WorkText uucp_name;
  if (!UucpName(found_name, LocalSystemName(run.config), uucp_name)) return;
  WorkText destination;
  if (!LookupSpoolName(run, uucp_name, EarlierAnswer::kRemove, destination)) {
    return;
  }
  if (!NamesAFile(destination, TransportSpoolDir(run.config))) return;
  const FullPath source = Concat(run.gateway_outbound_dir, found_name);
  // No line announces a move that cannot be made.
  if (!CanReplaceWith(source, destination)) return;
  StatusLine(Concat("Moving ", source, " as ", destination));
  MoveFiles(ExistingTarget::kReplace, source, destination);
}

}  // namespace

bool UucpName(std::string_view found_name, std::string_view local_system_name,
              WorkText& uucp_name) {
  const WorkText name = LowerText(found_name);
  const std::size_t command = Position(name, ".CMD");
  const std::size_t data = Position(name, ".DAT");
  const std::size_t execute = Position(name, ".XQT");
  if (command == 0 && data == 0 && execute == 0) return false;

  std::string rest(name.View().substr(0, name.Size() - 4));
  // The gateway's leading "1" marks a name whose next character UUCP
  // spells as a capital.
  if (rest.size() >= 2 && rest[0] == '1') {
    rest[1] = static_cast<char>(UpperChar(static_cast<unsigned char>(rest[1])));
  }
  if (!rest.empty()) rest.erase(0, 1);
  if (command != 0) {
    rest = "C." + rest;
  } else if (data != 0) {
    rest = "D." + rest;
  } else {
    if (!rest.empty()) rest.back() = 'r';
    rest = "D." + rest;
  }
  rest.insert(2, LowerText(LeftChars(local_system_name, 7)).View());
  uucp_name = WorkText(rest);
  return true;
}

void UupcOutboundPass(RunValues& run) {
  const FullPath pattern = Concat(run.gateway_outbound_dir, "*.*");
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    HandOverFile(run, FileName(search.found.name));
  }
}
