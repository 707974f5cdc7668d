// The companions' words for the soundness of a data file, a refused or
// replaced OUTPUT and a rebuild that cannot be done.
#include "companion_files/reasons.h"

namespace tobrevin {

// Turns result codes into message text. Two functions return fixed phrases that a caller puts into
// its own line, and two write to a stream, one a full line and the other a bare reason that
// borrows the soundness phrase when the new file is at fault. The switches name each case and have
// no default, so a compiler can warn when an enumerator is added without words; the return after
// each switch covers a value outside the list.
const char* soundness_text(Soundness soundness) {
  switch (soundness) {
    case Soundness::Sound:
      return "it is sound";
    case Soundness::NoHeader:
      return "it is too short to hold a header";
    case Soundness::LengthBelowHeader:
      return "its declared length does not cover the 64-byte header";
    case Soundness::ShorterThanDeclared:
      return "it is shorter than its declared length";
    case Soundness::ChecksumMismatch:
      return "its checksum does not match";
  }
  return "it is not sound";
}

// Each phrase is a predicate without its subject, so it reads properly only after the output's
// name. The strings are literals: they stay valid and must not be freed.
const char* refusal_text(OutputRefusal refusal) {
  switch (refusal) {
    case OutputRefusal::None:
      return "can be written";
    case OutputRefusal::IsInput:
      return "is one of the input files; refusing to write over it";
    case OutputRefusal::IsFolder:
      return "is a folder";
    case OutputRefusal::NotAFile:
      return "is not a plain file (a device, a FIFO or a socket); refusing to replace it";
    case OutputRefusal::Exists:
      return "exists; give --force to replace it";
  }
  return "is refused";
}

// `output` fills two places, the start of the line and the warning after the semicolon. With
// program p, output a.dat and part a.tmp it begins "p: a.dat: the file being written (a.tmp) was
// moved" and goes on "a.dat may not hold what was written".
void write_replaced_line(std::FILE* err, const char* program, const std::string& output,
                         const std::string& part) {
  std::fprintf(err,
               "%s: %s: the file being written (%s) was moved or replaced by someone else; %s"
               " may not hold what was written, and nothing else was touched\n",
               program, output.c_str(), part.c_str(), output.c_str());
}

bool write_rebuild_reason(std::FILE* out, const Rebuild& rebuild) {
  switch (rebuild.outcome) {
    case RebuildOutcome::NewNotSound:
      std::fputs(soundness_text(rebuild.soundness), out);
      return true;
    case RebuildOutcome::ConversionTooShort:
      // A negative old length means it was never learned, so it is left out. With 1024 and 1280
      // the text ends "(1024 bytes, the old release declares 1280)". The casts match the
      // fixed-width fields to %lld and %ld on every platform.
      if (rebuild.old_length >= 0) {
        std::fprintf(out, "the conversion file is too short (%lld bytes, the old release declares %ld)",
                     static_cast<long long>(rebuild.conversion_length),
                     static_cast<long>(rebuild.old_length));
      } else {
        std::fprintf(out, "the conversion file is too short (%lld bytes)",
                     static_cast<long long>(rebuild.conversion_length));
      }
      return true;
    case RebuildOutcome::WrongConversion:
      std::fputs("the conversion file does not belong to it", out);
      return true;
    case RebuildOutcome::NotRelease21:
      std::fprintf(out, "the rebuilt file would be release %d", rebuild.release);
      return true;
    case RebuildOutcome::NotVerified:
      std::fputs("updating the rebuilt file would not give it back", out);
      return true;
    case RebuildOutcome::NotPublishers:
      std::fputs("the rebuilt file would not be the publisher's release-21 file: its SHA-256"
                 " differs from the one the conversion file records", out);
      return true;
    // Nothing is written for these, so on false the caller must supply any message itself.
    case RebuildOutcome::Rebuilt:
    case RebuildOutcome::NewUnreadable:
    case RebuildOutcome::ConversionUnreadable:
    case RebuildOutcome::WriteFailed:
      return false;
  }
  return false;
}

}  // namespace tobrevin
