// The way back: the pass with NEW as its input and no release check, then
// the update's own pass over the result, and the publisher's SHA-256.
#include "in_memory/rebuild.h"

#include <cstddef>

#include "in_memory/record.h"

namespace tobrevin {
namespace {

// Bytes in `stream`, or -1 when it cannot tell (a pipe); leaves it rewound.
std::int64_t stream_length(std::FILE* stream) {
  std::int64_t length = -1;
  if (std::fseek(stream, 0, SEEK_END) == 0) length = std::ftell(stream);
  std::rewind(stream);
  return length;
}

// Reads back what a pass wrote to `out`; false if that fails.
bool read_back(std::FILE* out, DataFile& written) {
  if (std::fflush(out) != 0) return false;
  std::rewind(out);
  return read_data_file(out, written);
}

}  // namespace

PatchResult convert_from_start(std::FILE* data, std::FILE* conversion, std::FILE* output,
                               ReleaseCheck release_check) {
  std::rewind(data);
  std::rewind(conversion);
  std::rewind(output);
  return convert_streams(data, conversion, output, release_check);
}

PassCheck pass_gives_in(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                        const Bytes& expected, std::FILE* scratch) {
  if (scratch == nullptr) return PassCheck::CannotRun;
  const PatchResult result = convert_from_start(data, conversion, scratch, release_check);
  if (result == PatchResult::TempWriteError) return PassCheck::CannotRun;
  if (result != PatchResult::Ok) return PassCheck::DoesNotGive;
  DataFile written;
  if (!read_back(scratch, written)) return PassCheck::CannotRun;
  return written.bytes == expected ? PassCheck::Gives : PassCheck::DoesNotGive;
}

Rebuild rebuild_old_file(std::FILE* new_stream, const DataFile& new_file, std::FILE* conversion,
                         std::FILE* out, std::FILE* scratch, const PublisherRecord* record) {
  Rebuild rebuild;
  rebuild.soundness = new_file.look.soundness;
  if (rebuild.soundness != Soundness::Sound) {
    rebuild.outcome = RebuildOutcome::NewNotSound;
    return rebuild;
  }
  rebuild.conversion_length = stream_length(conversion);
  const PatchResult result =
      convert_from_start(new_stream, conversion, out, ReleaseCheck::Skipped);

  DataFile rebuilt;
  if (!read_back(out, rebuilt)) {
    rebuild.outcome = RebuildOutcome::WriteFailed;
    return rebuild;
  }
  if (rebuilt.bytes.size() > static_cast<std::size_t>(LENGTH_OFFSET + 1)) {
    rebuild.old_length = rebuilt.look.declared_length;
  }
  switch (result) {
    case PatchResult::Ok:
      break;
    case PatchResult::DataReadError:
      rebuild.outcome = RebuildOutcome::NewUnreadable;
      return rebuild;
    case PatchResult::ConversionReadError: {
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

  rebuild.release = rebuilt.look.release;
  if (rebuild.release != EXPECTED_RELEASE) {
    rebuild.outcome = RebuildOutcome::NotRelease21;
    return rebuild;
  }
  switch (pass_gives_in(out, conversion, ReleaseCheck::Required, declared_part(new_file.bytes),
                        scratch)) {
    case PassCheck::Gives:
      break;
    case PassCheck::DoesNotGive:
      rebuild.outcome = RebuildOutcome::NotVerified;
      break;
    case PassCheck::CannotRun:
      rebuild.outcome = RebuildOutcome::WriteFailed;
      break;
  }
  // A publisher's file longer than it declares is rebuilt only as far as
  // its declared length, which no SHA-256 of the whole file can confirm.
  if (rebuild.outcome == RebuildOutcome::Rebuilt && record != nullptr &&
      rebuilt.bytes.size() == record->old_size &&
      !same_sha256(record->old_sha256, sha256_of(rebuilt.bytes))) {
    rebuild.outcome = RebuildOutcome::NotPublishers;
  }
  return rebuild;
}

}  // namespace tobrevin
