// tobrevin-revert: rebuilds the release-21 data file from the updated one
// with the same conversion file, and proves that updating it gives the
// updated file back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "companion_files/output.h"
#include "companion_files/passes.h"

namespace tobrevin {

// What to rebuild: the old file from NEW and the conversion file, written
// to OUTPUT.
struct RevertRequest {
  std::string new_path;
  std::string conversion_path = CONVERSION_FILE_NAME;
  std::string output_path;
  bool force = false;  // OUTPUT may be replaced when it exists
};

// How rebuilding the old file ended: written to OUTPUT only when OUTPUT
// was neither refused nor replaced and the rebuild's outcome is Rebuilt.
// A NEW or a conversion file that cannot be read, and an OUTPUT that
// cannot be written, end in the rebuild's own NewUnreadable,
// ConversionUnreadable and WriteFailed.
struct RevertResult {
  OutputRefusal refusal = OutputRefusal::None;
  std::string replaced;  // the name of the file being written, when someone else
                         // moved or replaced it
  Rebuild rebuild;
};

// Rebuilds the old file by the update's pass run with NEW as its input,
// into a fresh file beside OUTPUT, written as companion_files/output.h
// writes a file. It is kept only when it is sound, of release 21, and the
// update's pass turns it back into NEW's declared bytes; then it takes
// NEW's permission bits, is synced and renamed to OUTPUT. Otherwise it is
// removed and OUTPUT keeps what it held.
RevertResult write_reverted_file(const RevertRequest& request);

// The whole program over its arguments (without the program's name).
// Returns 0 when OUTPUT was written and verified, 1 when NEW or the
// conversion file does not fit, 2 for a usage error or a problem with a file.
int run_revert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
