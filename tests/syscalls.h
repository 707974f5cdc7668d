// strace's names for the system calls beneath deleting and renaming a file,
// on every architecture: the plain calls exist on some (x86_64), the *at
// forms on all. A leading ? lets strace pass over a name this machine lacks.
#pragma once

namespace tobrevin {

constexpr const char* DELETE_CALLS = "?unlink,?unlinkat";
constexpr const char* RENAME_CALLS = "?rename,?renameat,?renameat2";

}  // namespace tobrevin
