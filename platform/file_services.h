// The file services of the companion programs besides the port's
// (port.h) and the output's (output_port.h): scratch files, inputs that
// may be FIFOs, and the number of a file's names, in
// file_services_posix.cpp and file_services_win32.cpp.
#pragma once

#include <cstdio>

namespace tobrevin {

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
