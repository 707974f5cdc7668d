// The pass and the close of a temporary stream, with the console's lines.
#include "in_memory/memory_update.h"

#include "patch/outcome.h"
#include "patch/patch_pass.h"

namespace tobrevin {

const char* update_into(std::FILE* data, std::FILE* conversion, std::FILE* temporary) {
  const PatchResult result = convert_streams(data, conversion, temporary, ReleaseCheck::Required);
  const bool written = std::fclose(temporary) == 0;
  if (result != PatchResult::Ok) return outcome_line(result);
  if (!written) return outcome_line(PatchResult::TempWriteError);
  return DONE_LINE;
}

}  // namespace tobrevin
