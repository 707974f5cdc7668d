// How tobrevin-kit and the build's tobrevin_pack read what they pack:
// regular files only, within a size, never waiting for a FIFO's writer,
// and, below a folder, no link followed; and what a folder holds. POSIX
// only: both are Linux programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tobrevin {

// How reading an input whole ended.
enum class InputRead {
  Read,        // the bytes hold the whole file
  Missing,     // there is no such file
  Link,        // a symbolic link, where none may be followed
  NotAFile,    // a folder, a FIFO, a device or a socket; a FIFO is not waited on
  TooLarge,    // more bytes than allowed; not kept
  Unreadable,  // it cannot be opened or read
};

// Reads the regular file `name` whole into `bytes`, when it holds at most
// `most` bytes. With `folder` empty, `name` is a path and a link is
// followed as any program follows it. Otherwise `name` lies below the
// folder `folder` (itself followed), and no part of `name` may be a link.
// Never waits for a FIFO's writer, and never reads more than `most` + 1
// bytes, so that a file that grows is refused too. `bytes` is cleared
// unless Read. `mode`, when not null, gets the file's permission bits.
InputRead read_input_file(const std::string& folder, const std::string& name, std::size_t most,
                          std::vector<std::uint8_t>& bytes, unsigned* mode = nullptr);

// What one name in a folder is, as list_folder tells it.
enum class ItemKind {
  File,    // a regular file
  Folder,  // a folder, not a link to one
  Other,   // a link, a device, a FIFO, a socket
};

// A name in a folder and what it is, not followed through a link.
struct FolderItem {
  std::string name;
  ItemKind kind;
};

// Every name in the folder at `path` (followed) but "." and "..", in the
// order of their bytes, into `items`. False when it cannot be opened or
// read, `items` then empty.
bool list_folder(const std::string& path, std::vector<FolderItem>& items);

}  // namespace tobrevin
