#pragma once
// Fixtures and reference peers for the image tests: a scratch folder in the
// build tree, shell tools (ImageMagick, netpbm, OpenJPEG, gifsicle) and
// libpng.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image.h"

namespace peer {

// Scratch folder for one test suite, created empty.
std::string dir(const std::string& suite);
// Runs a shell command; true when it exits with 0.
bool sh(const std::string& cmd);
// Output of a shell command.
std::string sh_out(const std::string& cmd);
bool have(const char* tool);
std::vector<uint8_t> load(const std::string& path);
void save(const std::string& path, const std::vector<uint8_t>& bytes);

// Pixels as ImageMagick decodes them: RGBA, or grey ("gray") bytes.
std::vector<uint8_t> magick_pixels(const std::string& path, const char* format = "rgba", const char* opts = "");

// Test pattern w x h x 4 that changes in every channel and direction.
std::vector<uint8_t> pattern(int w, int h, int seed = 1);

// A record over a copy of pixels (freed by free_record).
IMAGE_DATAS record(const std::vector<uint8_t>& px, int w, int h, int alpha, int grey);
void free_record(IMAGE_DATAS& im);
std::vector<uint8_t> pixels(const IMAGE_DATAS& im);

// libpng: write rows of colour type (0, 2, 3, 6) with one filter (0..4);
// for type 3 the pixels are indices and palette holds RGB triplets.
bool libpng_write(const std::string& path, const std::vector<uint8_t>& px, int w, int h, int colour, int filter,
                  const std::vector<uint8_t>& palette = {}, bool extraChunks = false);
// libpng: read any PNG expanded to 8-bit RGBA.
bool libpng_read_rgba(const std::string& path, std::vector<uint8_t>& px, int& w, int& h);

// Writes a binary PPM (3 channels) or PGM (1 channel) with maxval.
void write_pnm(const std::string& path, const std::vector<uint16_t>& samples, int w, int h, int channels, int maxval);

}  // namespace peer
