// strace's names for the system calls beneath deleting and renaming a file,
// on every architecture: the plain calls exist on some (x86_64), the *at
// forms on all. A leading ? lets strace pass over a name this machine lacks.
#pragma once

#include <string>

namespace tobrevin {

constexpr const char* DELETE_CALLS = "?unlink,?unlinkat";
constexpr const char* RENAME_CALLS = "?rename,?renameat,?renameat2";

// A regular expression that matches the name of any call in `calls` (one
// of the lists above), for reading what strace wrote down.
inline std::string any_call_of(const std::string& calls) {
  std::string pattern = "(?:";
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = calls.find(',', start);
    std::string name = calls.substr(start, end - start);
    if (!name.empty() && name[0] == '?') name.erase(0, 1);
    pattern += (start == 0 ? "" : "|") + name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pattern + ")";
}

}  // namespace tobrevin
