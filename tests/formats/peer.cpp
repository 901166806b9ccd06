#include "peer.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "tests/support/support.h"

namespace peer {

std::string dir(const std::string& suite) {
  std::string d = std::string(QOR_BINARY_DIR) + "/tests/formats/fixtures/" + suite;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

bool sh(const std::string& cmd) { return qor_test::run(cmd); }
std::string sh_out(const std::string& cmd) { return qor_test::run_output(cmd); }
bool have(const char* tool) { return qor_test::have_tool(tool); }
std::vector<uint8_t> load(const std::string& path) { return qor_test::read_bytes(path); }

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> magick_pixels(const std::string& path, const char* format, const char* opts) {
  std::string raw = path + "." + format + ".raw";
  if (!sh("convert '" + path + "' " + opts + " -depth 8 " + format + ":'" + raw + "'")) return {};
  return load(raw);
}

std::vector<uint8_t> pattern(int w, int h, int seed) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t s = uint32_t(seed) * 2654435761u;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1664525u + 1013904223u;
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 7 + y * 3 + (s >> 28));
      p[1] = uint8_t(x * 2 + y * 11);
      p[2] = uint8_t((x ^ y) * 5 + (s >> 30));
      p[3] = uint8_t(255 - x * 3 - y);
    }
  return px;
}

IMAGE_DATAS record(const std::vector<uint8_t>& px, int w, int h, int alpha, int grey) {
  IMAGE_DATAS im;
  im.data = static_cast<unsigned char*>(malloc(px.size() ? px.size() : 1));
  if (!px.empty()) memcpy(im.data, px.data(), px.size());
  im.width = w;
  im.height = h;
  im.alpha = alpha;
  im.grayscale = grey;
  return im;
}

void free_record(IMAGE_DATAS& im) {
  free(im.data);
  im.data = nullptr;
}

std::vector<uint8_t> pixels(const IMAGE_DATAS& im) {
  if (!im.data) return {};
  size_t n = size_t(im.width) * im.height * (im.grayscale ? 1 : 4);
  return std::vector<uint8_t>(im.data, im.data + n);
}

bool libpng_write(const std::string& path, const std::vector<uint8_t>& px, int w, int h, int colour, int filter,
                  const std::vector<uint8_t>& palette, bool extraChunks) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    fclose(f);
    return false;
  }
  png_init_io(p, f);
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  static const int masks[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  png_set_filter(p, 0, filter < 0 ? PNG_ALL_FILTERS : masks[filter]);
  if (colour == 3) {
    std::vector<png_color> pal(palette.size() / 3);
    for (size_t i = 0; i < pal.size(); i++) pal[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(p, info, pal.data(), int(pal.size()));
  }
  if (extraChunks) {
    png_set_gAMA(p, info, 0.45455);
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>("Comment");
    t.text = const_cast<char*>("IDAT inside a text chunk");
    png_set_text(p, info, &t, 1);
    png_set_compression_buffer_size(p, 64);  // many small IDAT chunks
  }
  png_write_info(p, info);
  const int bpp = colour == 6 ? 4 : colour == 2 ? 3 : 1;
  std::vector<uint8_t> row(size_t(w) * bpp);
  for (int y = 0; y < h; y++) {
    if (bpp == 4 || bpp == 1) {
      memcpy(row.data(), &px[size_t(y) * w * bpp], row.size());
    } else {
      for (int x = 0; x < w; x++) memcpy(&row[size_t(x) * 3], &px[(size_t(y) * w + x) * 4], 3);
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  fclose(f);
  return true;
}

bool libpng_read_rgba(const std::string& path, std::vector<uint8_t>& px, int& w, int& h) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
  im.format = PNG_FORMAT_RGBA;
  px.resize(PNG_IMAGE_SIZE(im));
  w = int(im.width);
  h = int(im.height);
  bool ok = png_image_finish_read(&im, nullptr, px.data(), 0, nullptr) != 0;
  png_image_free(&im);
  return ok;
}

void write_pnm(const std::string& path, const std::vector<uint16_t>& s, int w, int h, int channels, int maxval) {
  FILE* f = fopen(path.c_str(), "wb");
  fprintf(f, "P%d\n%d %d\n%d\n", channels == 1 ? 5 : 6, w, h, maxval);
  for (uint16_t v : s) {
    if (maxval > 255) fputc(v >> 8, f);
    fputc(v & 0xFF, f);
  }
  fclose(f);
}

}  // namespace peer
