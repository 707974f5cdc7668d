// The few operating system services the tool needs beyond the C++ standard
// library. Each operating system has its own source file behind this header.
#pragma once

#include <cstdio>

namespace tobrevin {

// Opens `name` for binary writing, creating it or emptying it, unless it
// already exists as the very file that `other` has open (hard and symbolic
// links included). Returns null when the file cannot be opened or is that
// file; in the latter case it is left exactly as it was.
std::FILE* open_for_writing_unless_same(const char* name, std::FILE* other);

// Asks the operating system to put what `stream` has written (its buffer must
// already be flushed) on stable storage. True on success, and also when the
// file cannot be synced by its nature (a device, a pipe).
bool sync_file(std::FILE* stream);

// Makes a rename of `path` durable by syncing the directory that holds it.
// Best effort: any failure is ignored.
void sync_parent_directory(const char* path);

// Lets a write to a closed pipe fail like any other write instead of ending
// the process, so output failures can be ignored.
void ignore_broken_pipes();

// Makes `stream` deliver every byte as it is, so that the caller sees the
// carriage returns and Ctrl+Z itself. Streams are already so on POSIX.
void read_as_bytes(std::FILE* stream);

// True when this process is alone on its console, so that the console's
// window closes the moment the process ends: on Windows, a program started
// from Explorer. False on a shared console (a prompt, a script), without
// one (pipes), and always on POSIX.
bool console_closes_at_exit();

// Creates `path` as a new file and opens it for binary reading and writing.
// Never opens a file or link that already exists (errno is then EEXIST), so
// nothing that was there can be written over. Null on any failure.
std::FILE* create_new_file(const char* path);

}  // namespace tobrevin
