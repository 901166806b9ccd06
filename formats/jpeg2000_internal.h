#pragma once
#include <cstdint>
#include <vector>

#include "formats/image.h"

namespace qor_jp2 {
// Decodes one JP2 file or codestream; alphaValue >= 0 replaces the mode for
// three-component images. 0, or -1 with an empty record.
int decode(const unsigned char* data, size_t size, IMAGE_DATAS* rec, int mode, int alphaValue);
// Encodes a record as JP2: 0, -1 nothing encoded, -666 no output stream.
int encode(const IMAGE_DATAS* rec, int q, std::vector<uint8_t>& out);
}  // namespace qor_jp2
