// The console of the DOS build over AH=3Fh and AH=40h on handles 0 and 1,
// IOCTL 4400h to tell a device from a file, and INT 10h for the screen.
//
// A device is read one byte a call. On DOSBox each call gives the next key
// as it is pressed (and DOSBox echoes it): Enter as a lone CR, Backspace as
// byte 8, Ctrl+C as byte 3. On MS-DOS the first call waits for a whole line
// that DOS edits itself, and then gives it byte by byte, its CR, then a
// line feed that nothing here reads, since the line has ended at the CR.
#include "dos/console.h"

#include "dos/dos_calls.h"
#include "platform/port.h"

namespace tobrevin {
namespace dos {
namespace {

constexpr int CTRL_C = 3;
constexpr int BACKSPACE = 8;
constexpr int CTRL_Z = 26;

// What standard input is, as start_console found it.
bool from_device = false;
bool from_keyboard = false;

// The line typed at a device, of which bytes[next] to bytes[length - 1]
// are still to be given.
struct TypedLine {
  unsigned char bytes[LINE_ROOM];
  unsigned length;
  unsigned next;
};
TypedLine typed;

// One byte of standard input, INPUT_END or INPUT_FAILED.
int read_byte() {
  unsigned char byte = 0;
  unsigned done = 0;
  if (read_handle(STANDARD_INPUT, &byte, 1, done) != 0) return INPUT_FAILED;
  return done == 1 ? byte : INPUT_END;
}

// Shows `text` on the screen when standard input is the keyboard, to put
// right what DOSBox's echo of a key left there.
void show(const char* text) {
  if (!from_keyboard) return;
  for (; *text != '\0'; ++text) show_on_screen(*text);
}

// Reads keys into the line until it ends (a line feed in place of Enter,
// or Ctrl+Z), fills, or input ends. False when a read fails. A Ctrl+C
// leaves the line empty, as the end of input.
bool type_line() {
  typed.length = 0;
  typed.next = 0;
  while (typed.length < LINE_ROOM) {
    const int c = read_byte();
    if (c == INPUT_FAILED) return false;
    if (c == INPUT_END) return true;
    if (c == 0) {
      // A key without a character (an arrow, F1): 0, then its scan code,
      // both echoed, and both blanked.
      if (read_byte() == INPUT_FAILED) return false;
      show("\b\b  \b\b");
    } else if (c == CTRL_C) {
      // Echoed as a heart; shown as DOS shows it.
      show("\b^C\r\n");
      typed.length = 0;
      raise_break();
      return true;
    } else if (c == BACKSPACE) {
      // The echo has put the cursor back on the character taken back.
      if (typed.length > 0) {
        --typed.length;
        show(" \b");
      }
    } else if (c == '\r' || c == '\n') {
      typed.bytes[typed.length++] = '\n';
      return true;
    } else {
      typed.bytes[typed.length++] = static_cast<unsigned char>(c);
      if (c == CTRL_Z) {
        show("\b^Z");
        return true;
      }
    }
  }
  return true;
}

}  // namespace

void start_console() {
  unsigned info = 0;
  from_device = device_info(STANDARD_INPUT, info) == 0 && (info & DEVICE_BIT) != 0;
  from_keyboard = from_device && (info & CONSOLE_INPUT_BIT) != 0;
  typed.length = 0;
  typed.next = 0;
}

int read_console_byte() {
  if (!from_device) return read_byte();
  if (typed.next == typed.length) {
    if (!type_line()) return INPUT_FAILED;
    if (typed.length == 0) return INPUT_END;
  }
  return typed.bytes[typed.next++];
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
