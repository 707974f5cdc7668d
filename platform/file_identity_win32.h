// Which file or folder a Windows handle has open, for the two Windows ports:
// its volume serial number and file index, the pair that names one file on
// one volume whatever path leads to it.
#pragma once

#include <windows.h>

namespace tobrevin {

// Fills `info` for a handle to a file or folder on a disk. False for an
// invalid handle, a console, a pipe or a device.
inline bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) != 0;
}

// True when both are the same file on the same volume.
inline bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace tobrevin
