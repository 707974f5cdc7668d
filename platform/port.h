// The port: everything the update asks of the operating system, as one
// table of functions (`Port`), and the two calls every program's entry
// makes. POSIX, Windows and DOS each fill the table in one source file;
// the tests wrap it in a double (port_double.h) that records, fails or
// pauses any call, so that two runs' steps can be put in an order on
// purpose. The companions' own file services are in file_services.h.
//
// The table is this project's one use of function pointers in place of
// plain calls: it is what lets a test stand between the run and the system.
#pragma once

#include <cstdio>

namespace tobrevin {

// What read_input_byte returns besides a byte 0-255.
constexpr int INPUT_END = -1;     // standard input has ended
constexpr int INPUT_FAILED = -2;  // reading it failed

// How creating the temporary file ended.
enum class CreateResult {
  Created,  // a new, empty file, readable and writable by its owner alone
  Exists,   // the name is taken; nothing was opened
  Failed,   // any other failure; nothing was made
};

// The operating system's services, in the order a run meets them. Every
// function reports failure through its result and never throws; none is
// ever null in a filled table, and each table is a constant filled by
// name.
//
// Reading and writing the files' bytes are not entries: they go through
// the std::FILE* streams that the entries open (getc, fread, fwrite), so
// that the core, which knows no port, reads and writes them too. A test
// double that hands out streams of its own (fopencookie on Linux) sees,
// fails and cuts short every read and write as it does every entry.
struct Port {
  // Readies the console for the run: standard input gives its bytes as
  // they are, and a write to a closed pipe fails instead of ending the
  // process. Called once, first; it opens nothing.
  void (*prepare_console)();

  // The console. read_input_byte gives the next byte of standard input as
  // it is (no line-end translation), INPUT_END or INPUT_FAILED; write_line
  // writes `text` and one line end (CR LF on DOS and Windows) and puts it
  // on the screen at once. A failed write is ignored.
  int (*read_input_byte)();
  void (*write_line)(const char* text);

  // The two inputs, opened for binary reading. The data file must be a
  // regular file (never a FIFO, device or folder) and its open never
  // waits; the conversion file is read as any stream is. Null on failure.
  std::FILE* (*open_data_file)(const char* name);
  std::FILE* (*open_conversion_file)(const char* name);

  // Creates `name` as this run's temporary file, exclusively and owner-only,
  // open for reading and writing; `file` is set only on Created.
  CreateResult (*create_temporary_file)(const char* name, std::FILE*& file);
  // Opens an existing `name` for reading only, without following a
  // symbolic link and without waiting (a FIFO, a device). Null on failure.
  std::FILE* (*open_leftover)(const char* name);
  // Takes the run's exclusive lock on an opened temporary file, without
  // waiting. False when another run holds it.
  bool (*lock_temporary_file)(std::FILE* file);
  // Whether the locked `file` may be this run's temporary file: `name` still
  // names it (not through a link), it is a regular file of one link owned
  // by the user running the tool, and neither input is that file.
  bool (*still_claimable)(std::FILE* file, const char* name, std::FILE* data,
                          std::FILE* conversion);

  // Hands what `file` holds in its buffer to the system. False when the
  // bytes cannot be written.
  bool (*flush_file)(std::FILE* file);
  // Gives `file` (already flushed) the owner, the group, the permission
  // bits, the access list and the other extended attributes of the file
  // `like` has open (on Windows its DACL), each where the process may set
  // it. False only when a restriction of `like` could not be carried over,
  // so that `file` would be open to someone `like` keeps out.
  bool (*copy_access)(std::FILE* file, std::FILE* like);
  // Puts what `file` has written (already flushed) on stable storage. True
  // also for a file that cannot be synced by its nature.
  bool (*sync_file)(std::FILE* file);
  // Makes the name of `path` durable by syncing the folder that holds it.
  // True also where folders cannot be synced.
  bool (*sync_folder_of)(const char* path);
  // Closes `file`. False when its last buffered bytes cannot be written.
  bool (*close_file)(std::FILE* file);
  // Keeps the lock on `file` after the stream is closed, until
  // release_lock. -1 when it cannot.
  int (*keep_lock)(std::FILE* file);
  void (*release_lock)(int lock);

  // Whether renaming `from` to `to` can replace `to`: both names lie in
  // folders of one file system, or the system's rename can copy between
  // them. Asked before the data file is deleted.
  bool (*can_rename_over)(const char* from, const char* to);
  // Reads again the access of the file called `like` (the data file, just
  // before it is deleted) and, where it differs from what the file that
  // `lock` holds (from keep_lock) was given by copy_access, gives it again
  // in the same way and puts the change on stable storage. True when
  // nothing changed, when it was carried, and when `like` cannot be looked
  // at by that name (the delete that follows fails then too); false when
  // a restriction could not be carried or the change not synced.
  bool (*renew_access)(int lock, const char* like);
  bool (*remove_file)(const char* name);
  bool (*rename_file)(const char* from, const char* to);

  // Interrupts (Ctrl+C, termination, hang-up, quit). From watch_interrupts
  // on they no longer end the process at once (one that the process was
  // started with ignored stays ignored): interrupted() tells whether
  // one came, and end_interrupted() then ends the process as that
  // interrupt would have; where it returns (DOS), its value is the exit
  // status. hold_interrupts() makes every interrupt from outside wait
  // until the process has ended, and interrupted() stays as it was.
  void (*watch_interrupts)();
  bool (*interrupted)();
  int (*end_interrupted)();
  void (*hold_interrupts)();
};

// The real services of the system this program was built for.
const Port& system_port();

// Opens the null device onto each of standard input, output and error that
// is closed (on Windows, each standard handle that is missing), so that no
// file the program opens later takes its place and receives lines meant
// for the console. Called first in every program's entry, before anything
// else is opened. False when one is closed and cannot be filled; the
// program then ends at once, having opened nothing.
bool open_missing_standard_streams();

// True when this process is alone on its console, so that the console's
// window closes the moment the process ends: on Windows, a program started
// from Explorer. False on a shared console, without one, and on POSIX. The
// console tool's entry asks it after the run.
bool console_closes_at_exit();

}  // namespace tobrevin
