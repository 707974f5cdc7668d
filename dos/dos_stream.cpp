// Buffering of the DOS streams: a read refills the buffer with one AH=3Fh
// call, a write hands it to DOS with one AH=40h call, and a block of a
// buffer or more goes to or from DOS without a copy. Bytes move between
// the buffer and the caller by memcpy, four at a time on DOS.
#include "dos/dos_stream.h"

#include <cstring>

namespace tobrevin {
namespace dos {
namespace {

// Reads up to `count` bytes from DOS into `bytes`, as many calls as it
// takes, stopping at the end of the file. Marks the stream failed on an
// error.
unsigned read_from_dos(DosFile& file, unsigned char* bytes, unsigned count) {
  unsigned total = 0;
  while (total < count) {
    unsigned done = 0;
    if (read_handle(file.handle, bytes + total, count - total, done) != 0) {
      file.failed = true;
      break;
    }
    if (done == 0) break;
    total += done;
  }
  return total;
}

// Writes all `count` bytes; a short count (a full disk) is a failure.
bool write_to_dos(DosFile& file, const unsigned char* bytes, unsigned count) {
  if (count == 0) return !file.failed;
  unsigned done = 0;
  if (write_handle(file.handle, bytes, count, done) != 0 || done != count) file.failed = true;
  return !file.failed;
}

}  // namespace

void start_stream(DosFile& file, Handle handle, bool writing) {
  file.handle = handle;
  file.in_use = true;
  file.writing = writing;
  file.failed = false;
  file.next = file.buffer;
  file.end = writing ? file.buffer + STREAM_BUFFER_SIZE : file.buffer;
  file.canonical[0] = '\0';
}

int refill_and_get(DosFile& file) {
  if (file.writing || file.failed) return -1;
  const unsigned count = read_from_dos(file, file.buffer, STREAM_BUFFER_SIZE);
  file.next = file.buffer;
  file.end = file.buffer + count;
  if (count == 0) return -1;
  return *file.next++;
}

int flush_and_put(DosFile& file, int byte) {
  if (!file.writing || !flush_stream(file)) return -1;
  *file.next++ = static_cast<unsigned char>(byte);
  return byte & 0xFF;
}

unsigned read_bytes(DosFile& file, void* bytes, unsigned count) {
  if (file.writing) return 0;
  unsigned char* to = static_cast<unsigned char*>(bytes);
  unsigned buffered = static_cast<unsigned>(file.end - file.next);
  if (buffered > count) buffered = count;
  std::memcpy(to, file.next, buffered);
  file.next += buffered;
  unsigned total = buffered;
  if (total == count || file.failed) return total;
  if (count - total >= STREAM_BUFFER_SIZE) {
    return total + read_from_dos(file, to + total, count - total);
  }
  while (total < count) {
    const int byte = refill_and_get(file);
    if (byte < 0) break;
    to[total++] = static_cast<unsigned char>(byte);
    unsigned more = static_cast<unsigned>(file.end - file.next);
    if (more > count - total) more = count - total;
    std::memcpy(to + total, file.next, more);
    file.next += more;
    total += more;
  }
  return total;
}

unsigned write_bytes(DosFile& file, const void* bytes, unsigned count) {
  if (!file.writing || file.failed) return 0;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  const unsigned room = static_cast<unsigned>(file.end - file.next);
  if (count <= room) {
    std::memcpy(file.next, from, count);
    file.next += count;
    return count;
  }
  if (!flush_stream(file)) return 0;
  if (count >= STREAM_BUFFER_SIZE) return write_to_dos(file, from, count) ? count : 0;
  std::memcpy(file.next, from, count);
  file.next += count;
  return count;
}

bool flush_stream(DosFile& file) {
  if (!file.writing) return true;
  const unsigned count = static_cast<unsigned>(file.next - file.buffer);
  file.next = file.buffer;
  return write_to_dos(file, file.buffer, count);
}

bool commit_stream(DosFile& file) {
  if (!flush_stream(file)) return false;
  const unsigned error = commit_handle(file.handle);
  return error == 0 || error == ERROR_INVALID_FUNCTION;
}

}  // namespace dos
}  // namespace tobrevin
