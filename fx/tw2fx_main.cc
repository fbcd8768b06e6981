// tw2fx: hands jobs between the Tarnwick gateway and the FXUUCICO transport.
#include "common/run_frame.h"

namespace {

// Static: the line reader's block is too big for a comfortable stack.
RunValues run;

}  // namespace

int main(int argc, char** argv) {
  Converter fx;
  fx.title = "Tarnwick to FXUUCICO Converter";
  return RunConverter(fx, run, argc, argv);
}
