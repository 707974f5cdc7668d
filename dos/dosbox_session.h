// What the two test programs that run TOBREVIN.COM in DOSBox share: the
// batch lines of one case's run, the quiet settings of a session, and the
// names DOS shows and tests take. Test code only.
#ifndef TOBREVIN_DOS_DOSBOX_SESSION_H
#define TOBREVIN_DOS_DOSBOX_SESSION_H

#include <string>

namespace tobrevin {

// `text` in upper case, as DOS shows the names of files.
std::string dos_upper(std::string text);

// The batch lines that run `command` in the folder \ID on drive C:, write
// its ERRORLEVEL (0, 1, or 2 for 2 and above) to \OUT\ID.ERR, and go back
// to the root. `command` is one or more lines without the last line end,
// the last one the run, such as "\TOBREVIN.COM > \OUT\T100.TXT".
std::string batch_case_lines(const std::string& id, const std::string& command);

// The start of a dosbox.conf for a session of the test programs: a window,
// 4 MiB, core=normal at cycles=max, and no sound device; the caller's own
// sections and [autoexec] follow it.
std::string quiet_dosbox_settings();

// A GoogleTest name for case `id` called `name`: the id, an underscore, and
// the name with each character that is not a letter or a digit as '_'.
std::string case_test_name(const std::string& id, const std::string& name);

}  // namespace tobrevin

#endif  // TOBREVIN_DOS_DOSBOX_SESSION_H
