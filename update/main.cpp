// Entry point of the tobrevin update. Command-line arguments are ignored.
// In a console window of its own, which would close with the program, the
// outcome line stays on screen until Enter is pressed.
#include <cstdio>

#include "platform/port.h"
#include "update/update_run.h"

int main() {
  // Before any file is opened: a data file opened as a closed standard
  // output would receive the outcome line.
  if (!tobrevin::open_missing_standard_streams()) return 1;
  const tobrevin::Port& port = tobrevin::system_port();
  const int status = tobrevin::run_update(port);
  if (tobrevin::console_closes_at_exit()) {
    port.write_line("Press Enter to close this window.");
    for (int c = 0; c != '\n' && c >= 0;) c = port.read_input_byte();
  }
  return status;
}
