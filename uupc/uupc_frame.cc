#include "uupc/uupc_frame.h"

#include "common/path_helpers.h"

namespace {

UupcValues* placed = nullptr;

}  // namespace

void PlaceUupcValues(UupcValues* values) { placed = values; }

UupcValues& Uupc() { return *placed; }

RunMode SettleUupcMode(std::string_view own_path, RunMode chosen) {
  UupcValues& uupc = Uupc();
  uupc.uupc_sys_path = FullPath(Concat(DirPart(own_path), "UUPC_SYS.EXE"));
  return FileExists(PathSearch::kNone, uupc.uupc_sys_path) ? chosen : kNoPass;
}
