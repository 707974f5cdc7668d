// The console of the DOS build: the typed line comes from handle 0, and
// every line goes to handle 1 with CR LF. From a file the line's bytes come
// as they are, one at a time; from the keyboard (or any other device) the
// line is edited here and ends at Enter, since DOSBox hands over each key
// as it is pressed, the CR of Enter without a line feed.
#pragma once

namespace tobrevin {
namespace dos {

// Looks at what standard input is (IOCTL 4400h), for read_console_byte,
// and forgets any line begun before. Called once, before the first read.
void start_console();

// The next byte of standard input, INPUT_END at its end, or INPUT_FAILED
// when reading it failed. From a file: each byte as it is, a carriage
// return and Ctrl+Z included, and nothing read beyond the byte given. From
// a device, such as the keyboard: the line as it is typed, given once it
// has ended, and no key after its end read. Enter ends it and is given as
// a line feed; Backspace takes back the last character; Ctrl+Z ends it and
// is given as 26; a key that gives no character (an arrow, F1) is dropped;
// Ctrl+C raises INT 23h, as DOS does on it, and if the handler lets the
// program go on, the input has ended there. At the keyboard, what DOSBox's
// echo of those keys left on the screen is put right. A line that fills
// LINE_ROOM bytes before it ends is given in parts, each as it fills.
int read_console_byte();

// The most a typed line holds before it is given, its end included, as in
// DOS's own line input: far more than any name the update takes.
constexpr unsigned LINE_ROOM = 128;

// Writes `text` and CR LF to standard output; a failed write is ignored.
void write_console_line(const char* text);

}  // namespace dos
}  // namespace tobrevin
