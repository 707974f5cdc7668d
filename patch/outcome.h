// The lines that end an update, in the words the player reads: the same
// text on the console, in the companions' dry run and on the page.
#pragma once

#include "patch/patch_pass.h"

namespace tobrevin {

// Before the pass: one of the three files cannot be opened.
constexpr const char* CANNOT_OPEN_DATA_LINE = "Cannot open data file!";
constexpr const char* CANNOT_OPEN_CONVERSION_LINE = "Cannot open tobrevin.cnv!";
constexpr const char* CANNOT_OPEN_TEMPORARY_LINE = "Cannot open tobrevin.tmp!";

// After a verified pass: the replacement's three endings.
constexpr const char* DONE_LINE = "Done!";
constexpr const char* CANNOT_DELETE_LINE =
    "Cannot delete data file! (new data file is tobrevin.tmp)";
constexpr const char* CANNOT_RENAME_LINE =
    "Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)";

// The line for a pass that ended with `result`; DONE_LINE for Ok, which
// the update shows only once the replacement has worked.
const char* outcome_line(PatchResult result);

}  // namespace tobrevin
