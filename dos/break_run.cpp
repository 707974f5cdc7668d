// A test program for DOSBox, where no key can be pressed: the update run
// over the DOS port, with a Ctrl+C raised (INT 23h, as DOS raises it) just
// before one port call, chosen at build time. BREAK_AT_SYNC: the temporary file
// is complete but the old data file not yet deleted, so the run must roll
// back. BREAK_AT_REMOVE: the delete is under way, so the run must finish.
#include "platform/port.h"
#include "update/update_run.h"

namespace {

tobrevin::Port port;
tobrevin::Port real;

void press_ctrl_c() { asm volatile("int $0x23" ::: "memory"); }

#if defined(BREAK_AT_SYNC)
bool sync_after_ctrl_c(std::FILE* file) {
  press_ctrl_c();
  return real.sync_file(file);
}
#elif defined(BREAK_AT_REMOVE)
bool remove_after_ctrl_c(const char* name) {
  press_ctrl_c();
  return real.remove_file(name);
}
#endif

}  // namespace

extern "C" int tobrevin_run() {
  real = tobrevin::system_port();
  port = real;
#if defined(BREAK_AT_SYNC)
  port.sync_file = sync_after_ctrl_c;
#elif defined(BREAK_AT_REMOVE)
  port.remove_file = remove_after_ctrl_c;
#endif
  return tobrevin::run_update(port);
}
