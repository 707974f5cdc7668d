// The conversion slot of the page: the one element of tobrevin.html that
// carries a conversion file inside the page, so that a player chooses only
// the data file. The plain page holds it empty; the page reads it at start.
#pragma once

#include <string>

#include "in_memory/data_file.h"

namespace tobrevin {

// The empty slot, exactly as the plain page holds it, once.
extern const char EMPTY_CONVERSION_SLOT[];

// Fills the one empty conversion slot of `page` with `conversion`: the slot's
// data-length becomes the file's length in bytes and its text the file in
// standard base64 (the RFC 4648 alphabet, with = padding, no line breaks);
// every other byte of `page` stays as it is. Fails (returns false, `filled`
// untouched) when `page` has no empty slot or more than one. An empty
// `conversion` gives back the plain page.
bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled);

}  // namespace tobrevin
