#include "uupc/uupc_frame.h"

#include "common/gateway_config.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/status_screen.h"
#include "common/uucp_names.h"
#include "platform/dos_system.h"

namespace {

UupcValues* placed = nullptr;

}  // namespace

void PlaceUupcValues(UupcValues* values) { placed = values; }

UupcValues& Uupc() { return *placed; }

bool SystemNamesFit(const RunValues& run) {
  static bool told = false;
  const struct {
    const char* which;
    std::string_view name;
  } names[] = {{"local", run.config.local_system_name.View()},
               {"remote", run.config.remote_system_name.View()}};
  for (const auto& system : names) {
    if (IsUucpSystemName(system.name)) continue;
    if (!told) {
      told = true;
      StatusLine(Concat("No lookup is made: the ", system.which,
                        " system name \"", system.name, "\" in ",
                        run.config_dir, "TW.CFG is no UUCP name"),
                 LineKind::kFailure);
      NoteRunFailure(kRunConfigError);
    }
    return false;
  }
  return true;
}

RunMode SettleUupcMode(std::string_view own_path, RunMode chosen) {
  UupcValues& uupc = Uupc();
  uupc.uupc_sys_path = FullPath(Concat(DirPart(own_path), "UUPC_SYS.EXE"));
  uupc.comspec = FullPath(dos::GetEnv("COMSPEC"));
  if (FileExists(PathSearch::kNone, uupc.uupc_sys_path)) return chosen;
  StatusLine(Concat("No job moves: ", uupc.uupc_sys_path,
                    " is missing, and tw2uupc takes UUPC_SYS.EXE only from "
                    "its own folder"),
             LineKind::kFailure);
  NoteRunFailure(kRunNoHelper);
  return kNoPass;
}
