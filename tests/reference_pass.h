// The conversion rules written out plainly, one byte at a time over whole
// files in memory, so that tests and the fuzzer can check the real pass.
#pragma once

#include <cstddef>
#include <limits>

#include "patch/patch_pass.h"
#include "tests/fixtures.h"

namespace tobrevin {

// What a pass over two given inputs must report and write.
struct ReferenceRun {
  PatchResult result = PatchResult::Ok;
  Bytes written;  // every byte handed to the temporary file, in order
};

// Temporary file without a size limit.
constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

// The outcome and the bytes written when `data` and `conversion` are the
// whole content of the two inputs (a byte past the end cannot be read) and
// the temporary file accepts `capacity` bytes, the next write failing.
ReferenceRun reference_pass(const Bytes& data, const Bytes& conversion,
                            std::size_t capacity = UNLIMITED);

}  // namespace tobrevin
