// The few operating system services the tool needs beyond the C++ standard
// library. Each operating system has its own source file behind this header.
#pragma once

#include <cstdio>

namespace tobrevin {

// Opens `name` for reading and writing, at its start and without emptying
// it, as this process's own work file: either it is absent and is created
// here, readable and writable by its owner alone (`created` is then set), or
// it is a regular file with one link, reached without following a symbolic
// link, that is neither the file `data` nor the file `conversion` has open.
// The open never blocks. While the stream, or a hold taken on it, is open,
// no other process's claim_file of the same file succeeds. Returns null for
// anything else (a link, a folder, a FIFO, a device, a file that cannot be
// opened, one that another process holds); that file is left as it was.
std::FILE* claim_file(const char* name, std::FILE* data, std::FILE* conversion, bool& created);

// Empties a claimed file and sets the stream to its start. False on failure.
bool empty_file(std::FILE* stream);

// Keeps a claimed file claimed after its stream is closed, until
// release_hold. Returns -1 when no hold can be taken.
int take_hold(std::FILE* stream);
void release_hold(int hold);

// Gives the file `stream` writes the access of the file `like` has open:
// its owner and group where the process may set them, and its permission
// bits. Failures are ignored, so the file may keep narrower access.
void copy_access(std::FILE* stream, std::FILE* like);

// From here to the end of the process, the interrupts a user or the system
// sends to end it (Ctrl+C, termination, hang-up, quit) wait unacted on, and
// go away with the process.
void hold_interrupts();

// Puts what `stream` has written (its buffer must already be flushed) on
// stable storage; true also when it cannot be synced by its nature (a
// device, a pipe).
bool sync_file(std::FILE* stream);

// Syncs the folder that holds `path`, so that its name is durable; true
// also where folders cannot be synced (EINVAL, EROFS, or a system whose
// directories are not synced).
bool sync_parent_directory(const char* path);

// Lets a write to a closed pipe fail like any other write instead of ending
// the process, so output failures can be ignored.
void ignore_broken_pipes();

// Makes `stream` deliver every byte as it is. Streams are already so on
// POSIX.
void read_as_bytes(std::FILE* stream);

// True when this process is alone on its console, so that the console's
// window closes the moment the process ends: on Windows, a program started
// from Explorer. False on a shared console, without one, and on POSIX.
bool console_closes_at_exit();

// ---- For the companion programs only ------------------------------------

// Creates `path` as a new file and opens it for binary reading and writing,
// readable and writable by its owner alone. Never opens a file or link that
// already exists (errno is then EEXIST). Null on any failure.
std::FILE* create_new_file(const char* path);

// Opens a scratch file for binary reading and writing that no other user
// can read and that has no name, or loses it at once, so that nothing of it
// outlives the process. Null on failure.
std::FILE* open_scratch_file();

// Opens an input for binary reading without hanging in the open: a FIFO
// that no program writes to is waited on for up to two seconds and then
// reads as empty; one that has a writer is read as any pipe is. Null on
// failure, with errno set.
std::FILE* open_input_file(const char* path);

// Gives the file at `path` the permission bits a plain new file would get
// (on POSIX 0666 less the umask). False when they cannot be set.
bool give_usual_access(const char* path);

}  // namespace tobrevin
