// The verdict on a data file, from its release byte and its soundness.
#include "patch/verdict.h"

namespace tobrevin {

Verdict judge_verdict(const Bytes& file) {
  if (!has_header(file)) return Verdict::Unknown;
  const int release = read_header(file).release;
  if (release != EXPECTED_RELEASE && release != UPDATED_RELEASE) return Verdict::Unknown;
  if (judge_soundness(file) != Soundness::Sound) return Verdict::Damaged;
  return release == EXPECTED_RELEASE ? Verdict::Ready : Verdict::Updated;
}

const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready:
      return "ready";
    case Verdict::Updated:
      return "updated";
    case Verdict::Damaged:
      return "damaged";
    case Verdict::Unknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace tobrevin
