// Rebuilding the release-21 data file from the new one with the same
// conversion file: the core's pass run the other way over streams the
// caller opens (files on disk for tobrevin-revert, memory on the page),
// and the checks that what it gives is the old release.
#pragma once

#include <cstdint>
#include <cstdio>

#include "in_memory/data_file.h"
#include "patch/patch_pass.h"
#include "patch/record.h"

namespace tobrevin {

// Rewinds `data`, `conversion` and `output`, then runs the core's pass
// over them (convert_streams). Closes nothing.
PatchResult convert_from_start(std::FILE* data, std::FILE* conversion, std::FILE* output,
                               ReleaseCheck release_check);

// Whether a pass gave the bytes it should.
enum class PassCheck {
  Gives,        // the pass ended Ok and wrote exactly the expected bytes
  DoesNotGive,  // it failed, or wrote other bytes
  CannotRun,    // its output could not be written or read back
};

// Runs the pass over `data` and `conversion` from their start, with the
// given release check, into `scratch` (a stream open for reading and
// writing, rewound first), and compares what it wrote with `expected`.
// A null `scratch` is CannotRun. Closes nothing.
PassCheck pass_gives_in(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                        const Bytes& expected, std::FILE* scratch);

// How rebuilding the old release from a new data file ended.
enum class RebuildOutcome {
  Rebuilt,               // the result is sound, release 21, and updates back to NEW
  NewNotSound,           // NEW fails the checksum rule
  NewUnreadable,         // NEW could not be read
  ConversionUnreadable,  // the conversion file failed to read, though long enough
  ConversionTooShort,    // it stops before the old declared length
  WrongConversion,       // the result does not match its own checksum
  NotRelease21,          // the result is sound but of another release
  NotVerified,           // updating the result does not give NEW's declared bytes
  NotPublishers,         // the result is not the release-21 file of the publisher's record
  WriteFailed,           // the result, or the check's scratch stream, cannot be written or read
};

// The outcome, with what a message about it needs.
struct Rebuild {
  RebuildOutcome outcome = RebuildOutcome::Rebuilt;
  Soundness soundness = Soundness::Sound;  // NEW's, for NewNotSound
  int release = 0;                         // the result's, for NotRelease21
  std::int64_t conversion_length = -1;     // the conversion file's, when known
  std::int32_t old_length = -1;            // the result's declared length, when known
};

// Judges NEW by the look taken when `new_file` was read; if it is sound,
// runs the pass with `new_stream` (holding the same bytes) as its input and
// no release check, writing the result to `out`, an empty stream open for
// reading and writing; then checks it: sound, release 21, and turned back
// into NEW's declared bytes by the update's pass, run into `scratch`,
// another such stream (null: WriteFailed at that step); and, given the publisher's `record` (null for none)
// of a release-21 file of the rebuilt file's size, its SHA-256 is the
// record's. All streams are rewound first; none is closed. `conversion`
// holds no record, or one after the old file's bytes.
Rebuild rebuild_old_file(std::FILE* new_stream, const DataFile& new_file, std::FILE* conversion,
                         std::FILE* out, std::FILE* scratch, const PublisherRecord* record);

}  // namespace tobrevin
