// tobrevin-mkcnv: makes the conversion file that updates a release-21 data
// file into a given new one, and proves it with the update's own pass, in
// both directions where the file can go back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "in_memory/data_file.h"
#include "companion_files/output.h"
#include "patch/first_look.h"

namespace tobrevin {

// What to make: the conversion file from OLD to NEW, written to OUTPUT.
struct ConversionRequest {
  std::string old_path;
  std::string new_path;
  std::string output_path = CONVERSION_FILE_NAME;
  bool force = false;    // OUTPUT may be replaced when it exists
  bool minimal = false;  // leave out OLD's tail when OLD is longer than NEW
  bool record = true;    // end the file with the publisher's record of OLD and NEW
};

// How making a conversion file ended. Only `Written` changes anything.
enum class ConversionOutcome {
  Written,          // OUTPUT holds the conversion file, verified by the pass
  OldUnreadable,    // OLD cannot be opened or read
  NewUnreadable,    // NEW cannot be opened or read
  OldNotRelease21,  // OLD's release byte is not 21, or it has no header
  OldNotSound,      // OLD's length or checksum does not hold
  NewNotSound,      // NEW's length or checksum does not hold
  TooLongForRecord, // OLD or NEW is longer than any data file, so the record cannot hold it
  OutputRefused,    // OUTPUT is OLD or NEW, a folder, or exists without --force
  WriteFailed,      // the file could not be created, written, synced or renamed
  Replaced,         // someone else moved or replaced the file being written (`part`)
  CheckFailed,      // the check could not run: no scratch file could be made or used
  NotVerified,      // updating OLD with the result would not give NEW
  NotReversible,    // rebuilding OLD from NEW with the result would not give OLD
};

// The outcome, with what the messages about it need.
struct ConversionResult {
  ConversionOutcome outcome = ConversionOutcome::Written;
  Soundness soundness = Soundness::Sound;  // for OldNotSound and NewNotSound
  OutputRefusal refusal = OutputRefusal::None;  // for OutputRefused
  int release = 0;                         // OLD's release, for OldNotRelease21
  int new_release = 0;                     // NEW's release, once NEW is known to be sound
  bool too_long_is_old = false;            // for TooLongForRecord: OLD rather than NEW
  std::size_t length = 0;                  // bytes written, for Written
  std::int32_t left_out = 0;               // bytes of OLD's tail left out, for Written
  std::string part;                        // the name it was written under, for Replaced
};

// OLD and NEW, each read once, as a conversion file is made from them.
struct ConversionPair {
  DataFile old_file;
  DataFile new_file;
};

// Reads OLD and NEW into `pair` and judges them: true when OLD is a sound
// release-21 file and NEW a sound file, with `result` holding NEW's
// release; otherwise false, with `result` holding the refusal
// (OldUnreadable to NewNotSound, or TooLongForRecord when a record is
// asked for and a file is longer than any data file). Writes nothing.
bool read_conversion_pair(const ConversionRequest& request, ConversionPair& pair,
                          ConversionResult& result);

// The judging part of read_conversion_pair, for a pair read otherwise.
bool judge_conversion_pair(const ConversionPair& pair, ConversionResult& result);

// The conversion file of a pair that read_conversion_pair accepted: NEW
// XOR OLD for each byte NEW declares and, unless `minimal`, OLD's bytes
// past NEW's declared length.
Bytes conversion_of(const ConversionPair& pair, bool minimal);

// Checks the conversion file that `conversion` holds (read from its start)
// by running the update's pass over OLD and it, which must give NEW's
// declared bytes, and, when `back` is set, the pass back from NEW, which
// must give OLD's. Written when both hold; NotVerified, NotReversible, or
// CheckFailed when no scratch file can be made or used.
ConversionOutcome verify_conversion(const ConversionPair& pair, std::FILE* conversion, bool back);

// Makes and writes the conversion file of a pair that read_conversion_pair
// accepted: NEW XOR OLD for each byte NEW declares and, unless `minimal`,
// OLD's bytes past NEW's declared length, then, unless `record` is off,
// the publisher's record of both files (patch/record.h). It is written as
// companion_files/output.h writes a file, to a fresh file beside OUTPUT,
// which is synced and checked by running the update's pass over OLD and it
// and, when it carries all of OLD, the pass back from NEW; only then is it
// renamed to OUTPUT, with the usual access of a new file, and
// `conversion` set to its bytes. On any failure that file is removed, so
// OUTPUT either keeps what it held or holds the result.
ConversionResult write_pair_conversion(const ConversionRequest& request,
                                       const ConversionPair& pair, Bytes& conversion);

// Both of the above: reads and judges OLD and NEW, then writes the file.
ConversionResult write_conversion_file(const ConversionRequest& request);

// Writes the lines that explain `result`, each starting with `program`'s
// name (the warning about NEW's release and the line of success included),
// and returns the exit status: 0 for Written, 1 when OLD or NEW is not fit,
// 2 for a file that cannot be read or written, or a refused OUTPUT.
int report_conversion(const char* program, const ConversionRequest& request,
                      const ConversionResult& result, std::FILE* out, std::FILE* err);

// The whole program over its arguments (without the program's name).
// Returns 0 when the conversion file was written, 1 when OLD or NEW is not
// fit for it, 2 for a usage error or a problem with a file.
int run_mkcnv(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
