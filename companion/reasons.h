// The reasons a data file is not sound, and why an OUTPUT is refused, in
// the words the companions' messages use.
#pragma once

#include "companion/output_file.h"
#include "patch/header.h"

namespace tobrevin {

// "it is sound", "its checksum does not match" and so on.
const char* soundness_text(Soundness soundness);

// "is one of the input files; refusing to write over it" and so on: what
// follows OUTPUT's name in the message.
const char* refusal_text(OutputRefusal refusal);

}  // namespace tobrevin
