#pragma once
// Shared by the PNG reader's files only.
#include <cstddef>
#include <cstdint>

namespace qor_png {

// Reconstructs one row of n bytes (bpp 1, 3 or 4 bytes per pixel): dst from
// the filtered src and the reconstructed row above (prev; zeros for the
// first row). dst may be src itself; prev never overlaps dst. Filter types
// above 4 are taken as Paeth.
void unfilter_row(int bpp, int type, const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n);

}  // namespace qor_png
