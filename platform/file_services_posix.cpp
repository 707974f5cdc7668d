// POSIX calls for the companions' scratch files and inputs: O_TMPFILE, or
// an exclusive owner-only file unlinked at once; a plain open of an input;
// fstat for a file's names.
#include "platform/file_services.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrevin {

// An unnamed file in the temporary folder where the kernel and the file
// system have O_TMPFILE; elsewhere an exclusive owner-only file whose name
// is removed the moment it exists.
std::FILE* open_scratch_file() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    static unsigned serial = 0;
    for (int i = 0; i < 100 && fd < 0; ++i) {
      const std::string path = std::string(folder) + "/tobrevin-" + std::to_string(::getpid()) +
                               "-" + std::to_string(serial++) + ".scratch";
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::unlink(path.c_str());
      } else if (errno != EEXIST) {
        return nullptr;
      }
    }
    if (fd < 0) return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// A FIFO waits in the open for its writer and then reads to the end of its
// stream, as a pipe does; a terminal never becomes the controlling one.
std::FILE* open_input_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// A pipe or a device counts as one name.
long name_count(std::FILE* stream) {
  struct stat status;
  if (::fstat(::fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return 1;
  return static_cast<long>(status.st_nlink);
}

}  // namespace tobrevin
