// tw2uupc: hands jobs between the Tarnwick gateway and the UUPC transport,
// asking UUPC_SYS.EXE where UUPC keeps each file.
#include "common/run_frame.h"

namespace {

RunValues run;

}  // namespace

int main(int argc, char** argv) {
  Converter uupc;
  uupc.title = "Tarnwick to UUPC Converter";
  uupc.uses_uupc_sys = true;
  return RunConverter(uupc, run, argc, argv);
}
