// The update's last steps when tobrevin.tmp is a stream in memory, as on
// the page: the pass, then the close that ends the writing, judged together.
#pragma once

#include <cstdio>

namespace tobrevin {

// Runs the update's pass (with the release check) over `data` and
// `conversion` from where they stand into `temporary`, then closes
// `temporary` in every case; data and conversion stay open. Returns the
// outcome line: "Done!" only when the pass ended Ok and the close wrote the
// last buffered bytes; a failed close is "Error writing tobrevin.tmp!", as a
// full disk is on the console. The caller keeps what `temporary` held only
// after "Done!": after any other line it may hold part of a result.
const char* update_into(std::FILE* data, std::FILE* conversion, std::FILE* temporary);

}  // namespace tobrevin
