// The pass between files on disk, for the companions' checks and rebuilds.
#include "companion/passes.h"

#include <algorithm>
#include <cstddef>

#include "companion/output_file.h"

namespace tobrevin {
namespace {

// Bytes in `stream`, or -1 when it cannot tell (a pipe); leaves it rewound.
std::int64_t stream_length(std::FILE* stream) {
  // Stays -1 when the seek fails; ftell gives -1 for its own failure too.
  std::int64_t length = -1;
  if (std::fseek(stream, 0, SEEK_END) == 0) length = std::ftell(stream);
  std::rewind(stream);
  return length;
}

// Reads back what a pass wrote to `out`; false if that fails.
bool read_back(std::FILE* out, DataFile& written) {
  // The flush comes first because rewind returns no result and clears the stream's error flag, so
  // a failed write would go unnoticed.
  if (std::fflush(out) != 0) return false;
  std::rewind(out);
  return read_data_file(out, written);
}

}  // namespace

bool load_data_file(const std::string& path, DataFile& file) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return false;
  const bool read = read_data_file(stream, file);
  std::fclose(stream);
  return read;
}

PatchResult run_pass(std::FILE* data, std::FILE* conversion, std::FILE* out,
                     ReleaseCheck release_check) {
  // All three streams start from the beginning, so a caller can use them again:
  // rebuild_old_release passes its `out` on as the data of a second pass.
  std::rewind(data);
  std::rewind(conversion);
  std::rewind(out);
  UpdateFiles files;
  files.data.file = data;
  files.conversion.file = conversion;
  files.temporary.file = out;
  return run_patch_pass(files, release_check);
}

PassCheck pass_gives(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                     const Bytes& expected) {
  NewFile scratch;
  if (!create_scratch_file(scratch)) return PassCheck::CannotRun;
  const PatchResult result = run_pass(data, conversion, scratch.file, release_check);
  // The answer unless something below changes it: a pass that ends in anything but Ok or
  // TempWriteError counts as not giving `expected`.
  PassCheck check = PassCheck::DoesNotGive;
  DataFile written;
  if (result == PatchResult::TempWriteError) {
    check = PassCheck::CannotRun;
  } else if (result == PatchResult::Ok) {
    if (!read_back(scratch.file, written)) {
      check = PassCheck::CannotRun;
    } else if (written.bytes == expected) {
      check = PassCheck::Gives;
    }
  }
  // Reached by every path after the scratch file was made, so it is discarded whatever the answer.
  discard_new_file(scratch);
  return check;
}

Bytes declared_part(const Bytes& file) {
  // The smaller of the two lengths keeps the copy inside the file: 5,000 bytes declaring 1,024
  // give 1,024, while 600 bytes declaring 1,024 give all 600.
  const std::size_t length =
      std::min(file.size(), static_cast<std::size_t>(declared_length(file)));
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

// Runs the pass on the new file to get the old one, then runs it again on that result to see
// whether the new file comes back. `out` must be open for reading as well as writing. On success
// the outcome keeps the value Rebuild starts with.
Rebuild rebuild_old_release(std::FILE* new_stream, const DataFile& new_file,
                            std::FILE* conversion, std::FILE* out) {
  Rebuild rebuild;
  rebuild.soundness = judge_soundness(new_file.bytes);
  if (rebuild.soundness != Soundness::Sound) {
    rebuild.outcome = RebuildOutcome::NewNotSound;
    return rebuild;
  }
  rebuild.conversion_length = stream_length(conversion);
  const PatchResult result = run_pass(new_stream, conversion, out, ReleaseCheck::Skipped);

  DataFile rebuilt;
  // Read before `result` is looked at, because even a failed pass may have written enough to show
  // the old file's declared length. A failure here therefore outranks the pass's own result.
  if (!read_back(out, rebuilt)) {
    rebuild.outcome = RebuildOutcome::WriteFailed;
    return rebuild;
  }
  // Only a result that reaches past the length field can be asked for its length; otherwise
  // `old_length` is left as it was.
  if (rebuilt.bytes.size() > static_cast<std::size_t>(LENGTH_OFFSET + 1)) {
    rebuild.old_length = declared_length(rebuilt.bytes);
  }
  switch (result) {
    case PatchResult::Ok:
      break;
    case PatchResult::DataReadError:
      rebuild.outcome = RebuildOutcome::NewUnreadable;
      return rebuild;
    case PatchResult::ConversionReadError: {
      // A conversion file of 900 bytes for an old file of 1,024 is too short; one of 2,000 failed
      // for another reason. A length of -1, as for a pipe, proves nothing and counts as
      // unreadable.
      const bool short_of_length =
          rebuild.conversion_length >= 0 &&
          (rebuild.old_length < 0 || rebuild.conversion_length < rebuild.old_length);
      rebuild.outcome = short_of_length ? RebuildOutcome::ConversionTooShort
                                        : RebuildOutcome::ConversionUnreadable;
      return rebuild;
    }
    case PatchResult::TempWriteError:
      rebuild.outcome = RebuildOutcome::WriteFailed;
      return rebuild;
    case PatchResult::WrongVersion:  // not checked in this direction
    case PatchResult::ChecksumMismatch:
      rebuild.outcome = RebuildOutcome::WrongConversion;
      return rebuild;
  }

  rebuild.release = read_header(rebuilt.bytes).release;
  if (rebuild.release != EXPECTED_RELEASE) {
    rebuild.outcome = RebuildOutcome::NotRelease21;
    return rebuild;
  }
  // The rebuilt file is now the input, with its release checked. Only the declared part of the new
  // file is compared, so bytes after it do not spoil the match.
  switch (pass_gives(out, conversion, ReleaseCheck::Required, declared_part(new_file.bytes))) {
    case PassCheck::Gives:
      break;
    case PassCheck::DoesNotGive:
      rebuild.outcome = RebuildOutcome::NotVerified;
      break;
    case PassCheck::CannotRun:
      rebuild.outcome = RebuildOutcome::WriteFailed;
      break;
  }
  return rebuild;
}

}  // namespace tobrevin
