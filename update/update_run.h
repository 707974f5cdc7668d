// The update run: the dialogue with the user, opening the files, the pass,
// and the commit or roll-back that ends every run with one outcome line.
// Every service of the operating system comes through the port.
#pragma once

#include "patch/outcome.h"
#include "patch/patch_pass.h"
#include "platform/port.h"

namespace tobrevin {

// Whether a typed line can serve as the data file's name.
enum class NameResult {
  Ok,          // the name is in the buffer (it may be empty)
  Refused,     // longer than NAME_BUFFER_SIZE - 1 characters, or holds a NUL byte
  Unreadable,  // reading the line failed before it ended
};

// Reads one line of standard input into `name`: up to a line feed, Ctrl+Z
// (26) or the end of input; a read failure before any of these is
// Unreadable, since the line may have been cut. Carriage returns are
// dropped wherever they stand; nothing else is changed. The buffer is left
// as it was when input ends at once, and is zero-terminated whenever Ok is
// returned. A refused line is still read to its end.
NameResult read_name(const Port& port, char (&name)[NAME_BUFFER_SIZE]);

// Gives the temporary file the data file's access, closes the three
// streams, puts the temporary file and its name on the disk, and, unless an
// interrupt came first, replaces the data file by it, holding the temporary
// file's lock and every interrupt until the end. The data file is deleted
// only where the rename can then replace it, and only once its access,
// read again just before, is the new file's too. Returns 0 once the new
// data stands complete in the temporary file (even if the replacement then
// fails, which it reports), and 1 when the temporary file could not be
// completed or could not take the data file's later access, which it
// removes.
int commit_update(const Port& port, UpdateFiles& files);

// Closes whatever was opened and removes the temporary file if this run
// made it, while it still holds it: before closing its stream, or before
// releasing `lock` (from keep_lock, or -1) once the stream is closed. The
// data file is never touched. Returns 1.
int roll_back_update(const Port& port, UpdateFiles& files, int lock);

// The whole program: banner, name, open, pass, commit or roll-back.
// Returns the process's exit status, 0 or 1; after an interrupt before the
// delete, the run is rolled back and ends as the interrupt would end it.
int run_update(const Port& port);

}  // namespace tobrevin
