// The pass's results in the player's words.
#include "patch/outcome.h"

namespace tobrevin {

const char* outcome_line(PatchResult result) {
  // The switch names each PatchResult and has no default, so compilers can warn when a new one
  // lacks a line. The empty string serves only values outside the enumeration.
  switch (result) {
    case PatchResult::Ok:
      return DONE_LINE;
    case PatchResult::DataReadError:
      return "Error reading data file!";
    case PatchResult::ConversionReadError:
      return "Error reading tobrevin.cnv!";
    case PatchResult::WrongVersion:
      return "Wrong version!";
    case PatchResult::TempWriteError:
      return "Error writing tobrevin.tmp!";
    case PatchResult::ChecksumMismatch:
      return "Checksum error!";
  }
  return "";
}

}  // namespace tobrevin
