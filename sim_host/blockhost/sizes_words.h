// Names of the 38 words of the sizes block, as a person reading a sizes
// vector needs them.
#pragma once

#include <cstddef>

namespace blockhost {

// Name of word `index` (0 to 37) of SizesBlock: the field's name, with the
// element for array fields ("checksums[2]", "reserved24").
const char* sizesWordName(size_t index);

// Whether the word holds bits (options, sizeFlags), which a person reads
// best in hex.
bool sizesWordIsBits(size_t index);

}  // namespace blockhost
