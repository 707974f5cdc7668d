// The page without a conversion file inside: the player picks one.
#include "web/builtin_conversion.h"

namespace tobrevin {

const bool HAS_BUILTIN_CONVERSION = false;
const std::uint8_t BUILTIN_CONVERSION[1] = {0};
const std::size_t BUILTIN_CONVERSION_SIZE = 0;

}  // namespace tobrevin
