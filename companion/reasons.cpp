// The companions' words for the soundness of a data file and for a refused
// OUTPUT.
#include "companion/reasons.h"

namespace tobrevin {

// Turns a soundness or a refusal into a fixed phrase that completes a message whose subject the
// caller has written. The phrases are string literals, so callers may keep the pointer and must
// not free it.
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
  // Reached only by a value outside the cases. Without a default label, compilers can warn when a
  // new enumerator has no phrase.
  return "it is not sound";
}

const char* refusal_text(OutputRefusal refusal) {
  switch (refusal) {
    case OutputRefusal::None:
      return "can be written";
    case OutputRefusal::IsInput:
      return "is one of the input files; refusing to write over it";
    case OutputRefusal::IsFolder:
      return "is a folder";
    case OutputRefusal::Exists:
      return "exists; give --force to replace it";
  }
  return "is refused";
}

}  // namespace tobrevin
