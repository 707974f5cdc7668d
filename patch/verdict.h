// What a data file is, judged by its header and the checksum rule alone:
// the word that tobrevin-check and the page show a player.
#pragma once

#include "patch/header.h"

namespace tobrevin {

// The release byte of a data file that the update has made.
constexpr int UPDATED_RELEASE = 26;

// What a data file is, in one word a script can match.
enum class Verdict {
  Ready,    // release 21 and sound: the update can take it
  Updated,  // release 26 and sound
  Damaged,  // release 21 or 26, but its length or checksum does not hold
  Unknown,  // any other release, or too short to hold a header
};

// Judges a file by its first bytes (see `read_data_file`).
Verdict judge_verdict(const Bytes& file);

// "ready", "updated", "damaged" or "unknown".
const char* verdict_word(Verdict verdict);

}  // namespace tobrevin
