// The console of the DOS build over AH=3Fh and AH=40h on handles 0 and 1.
#include "dos/console.h"

#include "dos/dos_calls.h"
#include "platform/port.h"

namespace tobrevin {
namespace dos {

int read_console_byte() {
  unsigned char byte = 0;
  unsigned done = 0;
  if (read_handle(STANDARD_INPUT, &byte, 1, done) != 0) return INPUT_FAILED;
  return done == 1 ? byte : INPUT_END;
}

void write_console_line(const char* text) {
  unsigned length = 0;
  while (text[length] != '\0') ++length;
  unsigned done = 0;
  // A line goes out in one call with its line end where it fits, so that
  // each line reaches a redirected file whole.
  char line[128];
  if (length + 2 <= sizeof line) {
    for (unsigned i = 0; i < length; ++i) line[i] = text[i];
    line[length] = '\r';
    line[length + 1] = '\n';
    write_handle(STANDARD_OUTPUT, line, length + 2, done);
    return;
  }
  write_handle(STANDARD_OUTPUT, text, length, done);
  write_handle(STANDARD_OUTPUT, "\r\n", 2, done);
}

}  // namespace dos
}  // namespace tobrevin
