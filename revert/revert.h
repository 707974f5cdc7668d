// tobrevin-revert: rebuilds the release-21 data file from the updated one
// with the same conversion file, and proves that updating it gives the
// updated file back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "companion/output_file.h"
#include "patch/header.h"

namespace tobrevin {

// What to rebuild: the old file from NEW and the conversion file, written
// to OUTPUT.
struct RevertRequest {
  std::string new_path;
  std::string conversion_path = CONVERSION_FILE_NAME;
  std::string output_path;
  bool force = false;  // OUTPUT may be replaced when it exists
};

// How rebuilding the old file ended. Only `Written` changes anything.
enum class RevertOutcome {
  Written,               // OUTPUT holds the old file, verified
  NewUnreadable,         // NEW cannot be opened or read
  ConversionUnreadable,  // the conversion file cannot be opened or read
  NewNotSound,           // NEW's length or checksum does not hold
  ConversionTooShort,    // the conversion file stops before the old declared length
  WrongConversion,       // the result does not match its checksum: another pair's file
  NotRelease21,          // the result is sound but not release 21
  NotVerified,           // updating the result would not give NEW back
  OutputRefused,         // OUTPUT is NEW or the conversion file, a folder, or exists
  WriteFailed,           // a file could not be created, written, synced, closed or renamed
};

// The outcome, with what the message about it needs.
struct RevertResult {
  RevertOutcome outcome = RevertOutcome::Written;
  Soundness soundness = Soundness::Sound;  // NEW's, for NewNotSound
  OutputRefusal refusal = OutputRefusal::None;  // for OutputRefused
  int release = 0;                         // the result's, for NotRelease21
  std::int64_t conversion_length = -1;     // for ConversionTooShort, when known
  std::int32_t old_length = -1;            // the result's declared length, when known
};

// Rebuilds the old file by the update's pass run with NEW as its input,
// into a fresh file beside OUTPUT. It is kept only when it is sound, of
// release 21, and the update's pass turns it back into NEW's declared bytes;
// then it is synced and renamed to OUTPUT. Otherwise it is removed and
// OUTPUT keeps what it held.
RevertResult write_reverted_file(const RevertRequest& request);

// The whole program over its arguments (without the program's name).
// Returns 0 when OUTPUT was written and verified, 1 when NEW or the
// conversion file does not fit, 2 for a usage error or a problem with a file.
int run_revert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
