// The page's update over bytes in memory, the way back to release 21 over
// the same, and the file it keeps after either: plain C++ over the C
// library's memory streams, so that it builds natively as well as for the
// page (see page.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "in_memory/rebuild.h"

namespace tobrevin {

// The size the script passes for a file that was not chosen, or that the
// browser could not read.
constexpr long PAGE_NOT_CHOSEN = -1;

// Updates the data file of `data_size` bytes at `data` with the conversion
// file of `conversion_size` bytes at `conversion`, as the console tool
// does with tobrevin.tmp in memory, and returns the outcome line (a size
// of PAGE_NOT_CHOSEN: that file was not chosen). After "Done!"
// page_result and page_result_size give the new data file until the next
// call; after any other line there is none, nor any part of one.
const char* page_update(const std::uint8_t* data, long data_size, const std::uint8_t* conversion,
                        long conversion_size);

// Makes the release-21 file again from the release-26 file of `new_size`
// bytes at `new_bytes` and the conversion file of `conversion_size` bytes
// at `conversion`, as tobrevin-revert does (rebuild_old_file): the
// conversion file's publisher's record, when it ends in one, is taken off
// the masks and the result checked against it. Only when the outcome is
// Rebuilt do page_result and page_result_size give the old file, until
// the next call of either function. A size of PAGE_NOT_CHOSEN gives
// NewUnreadable or ConversionUnreadable.
Rebuild page_revert(const std::uint8_t* new_bytes, long new_size, const std::uint8_t* conversion,
                    long conversion_size);

// The file the last call made: the new data file after "Done!", the old
// one after Rebuilt; null after anything else.
const char* page_result();

// Its size in bytes; 0 when there is none.
std::size_t page_result_size();

}  // namespace tobrevin
