// The page's update over bytes in memory, and the new data file it keeps
// after "Done!": plain C++ over the C library's memory streams, so that it
// builds natively as well as for the page (see page.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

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

// The new data file of the last update that ended in "Done!", or null.
const char* page_result();

// Its size in bytes; 0 when there is none.
std::size_t page_result_size();

}  // namespace tobrevin
