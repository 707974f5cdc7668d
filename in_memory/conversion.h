// Making a conversion file from a pair of data files, the inverse of the
// update's XOR.
#pragma once

#include "in_memory/data_file.h"

namespace tobrevin {

// The conversion file that turns `old_file` into `new_file`: one mask for
// each byte below the new declared length, mask i = new byte i XOR old byte
// i, where the old byte is 0 from the old declared length on. A byte that a
// file does not physically hold counts as 0.
Bytes make_conversion(const Bytes& old_file, const Bytes& new_file);

// The same masks followed, when `old_file` declares more bytes than
// `new_file`, by its bytes from the new declared length up to its own: a
// surplus that the update never reads, and from which the old file can be
// rebuilt by the same XOR.
Bytes make_reversible_conversion(const Bytes& old_file, const Bytes& new_file);

}  // namespace tobrevin
