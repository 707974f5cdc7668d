// Entry point of the tobrevin update. Command-line arguments are ignored.
// In a console window of its own, which would close with the program, the
// outcome line stays on screen until Enter is pressed.
#include <cstdio>

#include "platform/platform.h"
#include "update/update_run.h"

int main() {
  const int status = tobrevin::run_update();
  if (tobrevin::console_closes_at_exit()) {
    std::fputs("Press Enter to close this window.\n", stdout);
    std::fflush(stdout);
    int c = 0;
    while (c != '\n' && c != EOF) c = std::getc(stdin);
  }
  return status;
}
