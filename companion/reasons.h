// The reasons a data file is not sound, in the words the companions'
// messages use.
#pragma once

#include "patch/header.h"

namespace tobrevin {

// "it is sound", "its checksum does not match" and so on.
const char* soundness_text(Soundness soundness);

}  // namespace tobrevin
