// tobrevin-mkcnv: makes the conversion file that updates a release-21 data
// file into a given new one, and proves it with the update's own pass.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "patch/header.h"

namespace tobrevin {

// What to make: the conversion file from OLD to NEW, written to OUTPUT.
struct ConversionRequest {
  std::string old_path;
  std::string new_path;
  std::string output_path = CONVERSION_FILE_NAME;
  bool force = false;  // OUTPUT may be replaced when it exists
};

// How making a conversion file ended. Only `Written` changes anything.
enum class ConversionOutcome {
  Written,          // OUTPUT holds the conversion file, verified by the pass
  OldUnreadable,    // OLD cannot be opened or read
  NewUnreadable,    // NEW cannot be opened or read
  OldNotRelease21,  // OLD's release byte is not 21, or it has no header
  OldNotSound,      // OLD's length or checksum does not hold
  NewNotSound,      // NEW's length or checksum does not hold
  OutputIsInput,    // OUTPUT is OLD or NEW, under any name or link
  OutputExists,     // OUTPUT exists and replacing it was not asked for
  OutputIsFolder,   // OUTPUT is a folder
  WriteFailed,      // the file could not be created, written, synced or renamed
  NotVerified,      // updating OLD with the result would not give NEW
};

// The outcome, with what the message about it needs.
struct ConversionResult {
  ConversionOutcome outcome = ConversionOutcome::Written;
  Soundness soundness = Soundness::Sound;  // for OldNotSound and NewNotSound
  int release = 0;                         // OLD's release, for OldNotRelease21
  std::size_t length = 0;                  // bytes written, for Written
};

// Makes and writes the conversion file. It goes to a fresh file beside
// OUTPUT, which is synced, checked by running the update's pass over OLD
// and it, and only then renamed to OUTPUT; on any failure that file is
// removed, so OUTPUT either keeps what it held or holds the whole result.
ConversionResult write_conversion_file(const ConversionRequest& request);

// The whole program over its arguments (without the program's name).
// Returns 0 when the conversion file was written, 1 when OLD or NEW is not
// fit for it, 2 for a usage error or a problem with a file.
int run_mkcnv(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
