// The buffered byte streams of the DOS build: what the shared code knows as
// std::FILE, with the few calls it makes (getc, putc, fread, fwrite,
// ferror), over DOS handles. Bytes pass as they are: DOS handles have no
// text mode. Of a C library it needs only memcpy, so that the unit tests on
// Linux run it.
#pragma once

#include "dos/dos_calls.h"

namespace tobrevin {
namespace dos {

// Bytes a stream keeps in memory. Reads and writes of a whole buffer or
// more go straight between the caller's bytes and DOS.
constexpr unsigned STREAM_BUFFER_SIZE = 512;

// One open file. A stream either reads or writes, never both. `next` and
// `end` frame the buffered bytes still to be read, or the room left for
// bytes to be written. Without initialisers, so that a table of them is
// plain zeroed memory that needs no constructor at start-up; start_stream
// sets every field.
struct DosFile {
  Handle handle;
  bool in_use;
  bool writing;
  bool failed;  // a read or write failed; stays set
  unsigned char* next;
  unsigned char* end;
  unsigned char buffer[STREAM_BUFFER_SIZE];
  // The file's name as DOS resolves it, kept by the port to tell files
  // apart and to find their drives.
  char canonical[CANONICAL_SIZE];
};

// Makes `file` a stream over `handle`, for reading or for writing.
void start_stream(DosFile& file, Handle handle, bool writing);

// The slow paths of get_byte and put_byte: the buffer is empty or full.
int refill_and_get(DosFile& file);
int flush_and_put(DosFile& file, int byte);

// The next byte, 0-255, or -1 at the end of the file or on a failure.
inline int get_byte(DosFile& file) {
  if (file.next < file.end) return *file.next++;
  return refill_and_get(file);
}

// Buffers `byte`; returns it, or -1 when the buffer could not be written.
inline int put_byte(DosFile& file, int byte) {
  if (file.next < file.end) {
    *file.next++ = static_cast<unsigned char>(byte);
    return byte & 0xFF;
  }
  return flush_and_put(file, byte);
}

// Up to `count` bytes into `bytes`; fewer only at the end or on a failure.
unsigned read_bytes(DosFile& file, void* bytes, unsigned count);

// All `count` bytes, or fewer when a write failed or the disk is full.
unsigned write_bytes(DosFile& file, const void* bytes, unsigned count);

// Writes the buffered bytes out. False when they could not all be written.
bool flush_stream(DosFile& file);

// Writes the buffered bytes out, then has DOS put the file on the disk
// (AH=68h). False when either fails, except that an older DOS without the
// call (ERROR_INVALID_FUNCTION) has nothing more to do.
bool commit_stream(DosFile& file);

}  // namespace dos
}  // namespace tobrevin
