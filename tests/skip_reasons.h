// Why a test, or some rows of one, cannot run here: the reasons that more
// than one test gives, each spelt once.
#pragma once

namespace tobrevin {

inline constexpr const char* NO_STRACE = "strace is not installed";
inline constexpr const char* STRACE_UNDER_WINE =
    "under Wine, strace sees Wine's own calls beside the program's, and none of "
    "wineserver's, the process that opens, deletes and renames the program's files";
inline constexpr const char* NO_FIFO_UNDER_WINE = "Wine shows no FIFO to Windows programs";
inline constexpr const char* NO_READ_ONLY_FOLDERS_ON_WINDOWS = "Windows has no read-only folders";
inline constexpr const char* NO_PERMISSION_BITS_ON_WINDOWS =
    "Windows files take their access from the folder, not from permission bits";
inline constexpr const char* NO_EXTENDED_ATTRIBUTES_ON_WINDOWS =
    "Windows files have no extended attributes here";
inline constexpr const char* ONLY_ROOT_GIVES_FILES_AWAY =
    "only root can give a file to another user";
inline constexpr const char* NO_SECOND_FILE_SYSTEM = "no second file system at /dev/shm";
inline constexpr const char* NO_ACCESS_LISTS_HERE = "this file system takes no access list";

}  // namespace tobrevin
