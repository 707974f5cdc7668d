// The console of the DOS build: the typed line comes from handle 0 one byte
// at a time, and every line goes to handle 1 with CR LF. The same from the
// keyboard (DOS's own line editing) and redirected to or from files.
#pragma once

namespace tobrevin {
namespace dos {

// The next byte of standard input as it is (a carriage return and Ctrl+Z
// included), INPUT_END at its end, or INPUT_FAILED when reading it failed.
int read_console_byte();

// Writes `text` and CR LF to standard output; a failed write is ignored.
void write_console_line(const char* text);

}  // namespace dos
}  // namespace tobrevin
