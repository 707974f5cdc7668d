// How every program but the update writes what it makes: one set of rules
// for a file (tobrevin-mkcnv's and tobrevin-revert's OUTPUT, the archives
// of the build's tobrevin_pack) and for a folder (tobrevin-kit's DIR).
// What the name holds is judged first: not one of the inputs, a folder, a
// device, a FIFO or a socket, nor anything that exists when replacing it
// was not asked for (for a folder: nothing but an empty folder). The
// output is then made beside its name, as NAME.partN with the first number
// whose name is free, owner-only from the call that makes it; filled
// through its own descriptor; given its permission bits and synced; and
// renamed to NAME only while NAME may still be written, NAME.partN names
// what was made and no interrupt has come; it counts as written only when
// NAME, in its folder and as a path, names it after the rename, and then
// its folder is synced. Every call goes through an OutputPort, so that
// tests can change the folder between any two; a failure removes what was
// made, and nothing else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/output_port.h"

namespace tobrevin {

// What is written: a file, or a folder that appears whole.
enum class OutputKind { File, Folder };

// Whether the output's name may be written, or why not.
enum class OutputRefusal {
  None,
  IsInput,   // it is one of the inputs, under any name or link
  IsFolder,  // it is a folder, or a link to one
  NotAFile,  // it is a device, a FIFO or a socket, or a link to one
  Exists,    // it exists (a dangling link too) and replacing it was not asked
             // for; for a folder, anything but an empty folder
};

// What to write, and under which rules.
struct OutputRequest {
  OutputKind kind = OutputKind::File;
  std::string path;                 // the name to write, as given
  std::vector<std::string> inputs;  // the files it must not be
  bool force = false;               // a file may replace a plain file, a link to one or a
                                    // dangling link
  bool private_parent = false;      // refuse a folder that holds it where another user may
                                    // rename what it holds
};

// How a step ended.
enum class OutputStep {
  Done,             // the step was taken
  Refused,          // the name may not be written: `refusal` says why
  OthersMayRename,  // another user may rename what the folder that holds it holds
  Unwritable,       // a file or folder cannot be made, opened, written, synced or renamed
  Replaced,         // NAME.partN, or NAME after the rename, no longer names what was made
  Interrupted,      // an interrupt came before the rename, which was not made
};

// An output being written, from open_output to close_output.
struct Output {
  OutputRequest request;
  std::string folder;   // the folder that holds it, as a path
  std::string name;     // its name there
  std::string part;     // the private name it was made under, once made
  int parent = -1;      // the folder that holds it, open from the start
  int made = -1;        // what was made: the file's descriptor, or the folder's
  std::FILE* file = nullptr;  // for a file: a stream over `made`, for reading and writing
  OutputRefusal refusal = OutputRefusal::None;  // for Refused
  bool renamed = false;  // the rename was made: nothing is removed by `part` any more
  bool placed = false;   // NAME names what was made: the output is written
  std::vector<std::string> files;  // for a folder: the files made in it, in order
};

// Starts `output` for `request`: opens the folder that holds its name, for
// every later step. Unwritable when that folder cannot be opened,
// OthersMayRename when `private_parent` is set and another user may rename
// what it holds. A path that ends in no name (in a separator, "." or "..")
// is Refused as IsFolder when it names a folder and a file is asked for,
// else Unwritable.
OutputStep open_output(const OutputPort& port, const OutputRequest& request, Output& output);

// Judges the name, as the request's rules say: Done, or Refused with
// `refusal` (for a file the first of IsInput, IsFolder, NotAFile and
// Exists that holds).
OutputStep judge_output(const OutputPort& port, Output& output);

// Makes NAME.partN beside the name, passing over every number whose name
// is taken by anything (for a name too long to take the suffix,
// .tobrevin-N.part), and opens it: a file as `file`, a folder as `made`.
// Unwritable when none can be made (a hundred of each tried), Replaced
// when the folder's name no longer holds the folder made by the time it
// is opened.
OutputStep make_output(const OutputPort& port, Output& output);

// For a folder: writes `bytes` as the new file `name` in it, through its
// descriptor, with the permission bits `mode`, and syncs it.
OutputStep write_output_file(const OutputPort& port, Output& output, const std::string& name,
                             const std::vector<std::uint8_t>& bytes, unsigned mode);

// For a file: hands what its stream holds to the system and puts it on
// stable storage; the stream stays open, to be read back.
OutputStep sync_output(const OutputPort& port, Output& output);

// Puts the output in place: gives it the permission bits `mode` and syncs
// it (a file's stream flushed first); then, just before the rename, judges
// the name again (Refused if it may no longer be written), checks that
// NAME.partN names what was made (else Replaced) and that no interrupt has
// come (else Interrupted); renames it to NAME, replacing what the rules
// allow; and is Done only when NAME, in its folder and as a path, names it
// after the rename. Then syncs the folder that holds it: a failure of that
// last sync leaves only the name less durable, and is not one.
OutputStep place_output(const OutputPort& port, Output& output, unsigned mode);

// Ends every use of `output`: unless it is in place, removes what was made
// (a folder's files through its descriptor, wherever it now is; the
// private name only while it still names what was made, and never after
// the rename), then closes its stream and descriptors. Nothing else is
// touched.
void close_output(const OutputPort& port, Output& output);

}  // namespace tobrevin
