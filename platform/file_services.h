// The file services of the companion programs, beside the port
// (port.h): syncs, scratch files, inputs that may be FIFOs, and the
// number of a file's names. The two syncs are the update's too, and each
// system's port source fills them (DOS's among them); the others are
// file_services_posix.cpp's and file_services_win32.cpp's. What writes an
// output is output_port.h.
#pragma once

#include <cstdio>

namespace tobrevin {

// Puts what `stream` has written (its buffer must already be flushed) on
// stable storage; true also when it cannot be synced by its nature.
bool sync_file(std::FILE* stream);

// Syncs the folder that holds `path`, so that its name is durable; true
// also where folders cannot be synced.
bool sync_folder_of(const char* path);

// Opens a scratch file for binary reading and writing that no other user
// can read and that has no name, or loses it at once, so that nothing of it
// outlives the process. Null on failure.
std::FILE* open_scratch_file();

// Opens an input for binary reading as any program reads one: a FIFO is
// waited on until a program opens it for writing, then read to the end of
// its stream, as a pipe is. Null on failure, with errno set.
std::FILE* open_input_file(const char* path);

// How many names the file open in `stream` has (hard links); 1 when that
// cannot be told.
long name_count(std::FILE* stream);

}  // namespace tobrevin
