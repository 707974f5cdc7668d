// The companions' words for the soundness of a data file.
#include "companion/reasons.h"

namespace tobrevin {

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

}  // namespace tobrevin
