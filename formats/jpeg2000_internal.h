#pragma once
#include <cstdint>
#include <vector>

#include "formats/image.h"

namespace qor_jp2 {
// Decodes one JP2 file or codestream; alphaValue >= 0 replaces the mode for
// three-component images. 0, or -1 with an empty record. threads 0 takes a
// lease from the thread budget (waiting for one thread when none is free);
// a caller that holds threads for this decode already gives their count.
int decode(const unsigned char* data, size_t size, IMAGE_DATAS* rec, int mode, int alphaValue, int threads = 0);
// Threads that decodes run on now, and the most at once since the reset.
int live_decode_threads();
int peak_decode_threads();
void reset_peak_decode_threads();
// Encodes a record as JP2: 0, -1 nothing encoded, -666 no output stream.
int encode(const IMAGE_DATAS* rec, int q, std::vector<uint8_t>& out);
}  // namespace qor_jp2
