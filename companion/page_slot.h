// The page's conversion slot: the one element of the plain page that a
// conversion file goes into, so that a page with one inside is made
// without a compiler. Standard library only.
#pragma once

#include <string>

#include "companion/data_file.h"

namespace tobrevin {

// Fills the one empty conversion slot of `page` with `conversion`. Fails (returns
// false, `filled` untouched) when `page` has no empty slot or more than one.
bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled);

}  // namespace tobrevin
