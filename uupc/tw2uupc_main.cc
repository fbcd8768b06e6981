// tw2uupc: hands jobs between the Tarnwick gateway and the UUPC transport,
// asking UUPC_SYS.EXE where UUPC keeps each file.
#include "common/run_frame.h"
#include "uupc/uupc_frame.h"
#include "uupc/uupc_inbound_pass.h"
#include "uupc/uupc_outbound_pass.h"

namespace {

RunValues run;
UupcValues uupc_values;

}  // namespace

int main(int argc, char** argv) {
  PlaceUupcValues(&uupc_values);
  Converter uupc;
  uupc.title = "Tarnwick to UUPC Converter";
  uupc.settle_mode = SettleUupcMode;
  uupc.inbound_pass = UupcInboundPass;
  uupc.outbound_pass = UupcOutboundPass;
  RunConverter(uupc, run, argc, argv);
}
