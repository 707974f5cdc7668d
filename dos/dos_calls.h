// The DOS services the DOS build asks for, one function per INT 21h call.
// On DOS they are a few instructions each (dos_calls.cpp); the unit tests on
// Linux link a stand-in over memory instead, so that the streams and the
// console above them can be tested there. This header includes nothing of
// a C library, so that it compiles in both places.
#pragma once

namespace tobrevin {
namespace dos {

// A DOS file handle. Handles 0 and 1 are standard input and output.
using Handle = unsigned short;
constexpr Handle STANDARD_INPUT = 0;
constexpr Handle STANDARD_OUTPUT = 1;

// DOS error codes the port tells apart. Every call returns 0 on success or
// the code DOS gave with the carry flag set.
constexpr unsigned ERROR_INVALID_FUNCTION = 0x01;  // the call is not supported
constexpr unsigned ERROR_FILE_EXISTS = 0x50;       // create-new: the name is taken

// Bits of the answer of device_info (IOCTL 4400h) and of get_attributes.
constexpr unsigned DEVICE_BIT = 0x80;          // the handle is a device, not a file
constexpr unsigned CONSOLE_INPUT_BIT = 0x01;   // with DEVICE_BIT: the keyboard (CON)
constexpr unsigned ATTRIBUTE_READ_ONLY = 0x01;
constexpr unsigned ATTRIBUTE_FOLDER = 0x10;

// Room for a canonical name (AH=60h): a drive, a full path, a zero byte.
constexpr int CANONICAL_SIZE = 128;

// AH=3Dh: opens `name` for reading only. AH=5Bh: creates `name` as a new
// file open for reading and writing; ERROR_FILE_EXISTS when it exists.
unsigned open_for_reading(const char* name, Handle& handle);
unsigned create_new(const char* name, Handle& handle);
// AH=3Fh and AH=40h: `done` bytes were moved. A read of 0 bytes is the end
// of the file; a write of fewer bytes than asked means a full disk. A
// write of 0 bytes would cut the file there, so it is never asked for.
unsigned read_handle(Handle handle, void* bytes, unsigned count, unsigned& done);
unsigned write_handle(Handle handle, const void* bytes, unsigned count, unsigned& done);
// AH=68h: puts the file's written bytes on the disk (DOS 3.3 and later).
unsigned commit_handle(Handle handle);
// AH=3Eh.
unsigned close_handle(Handle handle);
// AX=4400h: the device information word of an open handle.
unsigned device_info(Handle handle, unsigned& info);
// AX=4300h: the attributes of a file or folder by name.
unsigned get_attributes(const char* name, unsigned& attributes);
// AH=41h and AH=56h (the new name must not exist; never across drives).
unsigned delete_file(const char* name);
unsigned rename_file(const char* from, const char* to);
// AH=60h: the name as DOS itself resolves it, such as C:\SAVES\TOBREVIN.DAT:
// upper case, folders resolved, each part cut to 8.3.
unsigned canonical_name(const char* name, char (&canonical)[CANONICAL_SIZE]);

// INT 10h AH=0Eh: shows `c` at the cursor on the screen, where DOS's own
// echo of a key goes whatever standard output is; a backspace moves the
// cursor back one place without blanking it.
void show_on_screen(char c);

// Ctrl+C and critical errors. end_on_break sets INT 23h to a handler that
// ends the program at once with status 1, for the prompt, before anything
// is opened; raise_break raises INT 23h, as DOS does on a Ctrl+C it sees
// itself (DOSBox's keyboard hands the key over as a byte instead), and
// returns only if the handler lets the program go on. install_handlers
// sets INT 23h to a handler that only notes a Ctrl+C (the interrupted call
// then goes on), and INT 24h to one that answers "Fail", so that a disk
// error becomes the failing call's error. DOS restores both vectors when
// the program ends.
void end_on_break();
void raise_break();
void install_handlers();
// Gives DOS a chance to see a Ctrl+C that waits in the keyboard buffer
// (AH=0Bh), then tells whether one came since install_handlers.
bool break_pressed();
// From here on a Ctrl+C is no longer noted: break_pressed stays as it was.
void ignore_breaks();

}  // namespace dos
}  // namespace tobrevin
