// The pass between files in scratch files and on disk, for the companions'
// checks and rebuilds.
#include "companion_files/passes.h"

#include <cerrno>
#include <cstddef>

#include "in_memory/record.h"
#include "platform/file_services.h"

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

bool load_input(const std::string& path, DataFile& file) {
  std::FILE* stream = open_input_file(path.c_str());
  if (stream == nullptr) return false;
  const bool read = read_data_file(stream, file);
  const int read_errno = errno;
  std::fclose(stream);
  errno = read_errno;
  return read;
}

bool load_conversion_input(const std::string& path, Bytes& bytes) {
  std::FILE* stream = open_input_file(path.c_str());
  if (stream == nullptr) return false;
  const bool read = read_conversion_file(stream, bytes);
  const int read_errno = errno;
  std::fclose(stream);
  errno = read_errno;
  return read;
}

PatchResult convert_from_start(std::FILE* data, std::FILE* conversion, std::FILE* output,
                               ReleaseCheck release_check) {
  std::rewind(data);
  std::rewind(conversion);
  std::rewind(output);
  return convert_streams(data, conversion, output, release_check);
}

std::FILE* scratch_copy(const Bytes& bytes) {
  std::FILE* copy = open_scratch_file();
  if (copy == nullptr) return nullptr;
  if (std::fwrite(bytes.data(), 1, bytes.size(), copy) != bytes.size() || std::fflush(copy) != 0) {
    std::fclose(copy);
    return nullptr;
  }
  std::rewind(copy);
  return copy;
}

PassCheck pass_gives(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                     const Bytes& expected) {
  std::FILE* scratch = open_scratch_file();
  if (scratch == nullptr) return PassCheck::CannotRun;
  const PatchResult result = convert_from_start(data, conversion, scratch, release_check);
  PassCheck check = PassCheck::DoesNotGive;
  DataFile written;
  if (result == PatchResult::TempWriteError) {
    check = PassCheck::CannotRun;
  } else if (result == PatchResult::Ok) {
    if (!read_back(scratch, written)) {
      check = PassCheck::CannotRun;
    } else if (written.bytes == expected) {
      check = PassCheck::Gives;
    }
  }
  std::fclose(scratch);
  return check;
}

Rebuild rebuild_old_release(std::FILE* new_stream, const DataFile& new_file,
                            std::FILE* conversion, std::FILE* out,
                            const PublisherRecord* record) {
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
