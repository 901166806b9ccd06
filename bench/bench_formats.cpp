// PNG decoding against libpng on the same files, and the tiled JPEG 2000
// pack decoded on four threads against the same four tiles on one.
// Prints the ratios after the benchmark table.
#include <benchmark/benchmark.h>
#include <png.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/jpeg2000.h"
#include "formats/png.h"

namespace {

// A photo-like test image: smooth gradients, edges and a little noise.
std::vector<uint8_t> picture(int w, int h, int channels) {
  std::vector<uint8_t> px(size_t(w) * h * channels);
  uint32_t s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1664525u + 1013904223u;
      int n = int(s >> 29);
      uint8_t* p = &px[(size_t(y) * w + x) * channels];
      int band = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
      p[0] = uint8_t((x * 255 / w + band + n) & 255);
      if (channels > 1) {
        p[1] = uint8_t((y * 255 / h + n) & 255);
        p[2] = uint8_t(((x + y) * 128 / (w + h) + band) & 255);
      }
      if (channels == 4) p[3] = uint8_t(255 - (x * 64 / w));
    }
  return px;
}

struct MemPng {
  const uint8_t* data;
  size_t size, pos;
};

void libpng_write_mem(png_structp p, png_bytep d, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
  v->insert(v->end(), d, d + n);
}

std::vector<uint8_t> libpng_encode(const std::vector<uint8_t>& px, int w, int h, int channels) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, libpng_write_mem, nullptr);
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), 8, channels == 4 ? 6 : 2, 0, 0, 0);
  png_write_info(p, info);
  for (int y = 0; y < h; y++) png_write_row(p, &px[size_t(y) * w * channels]);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

void libpng_read_mem(png_structp p, png_bytep d, png_size_t n) {
  auto* m = static_cast<MemPng*>(png_get_io_ptr(p));
  if (n > m->size - m->pos) png_error(p, "short");
  memcpy(d, m->data + m->pos, n);
  m->pos += n;
}

// libpng decoding to RGBA, rows straight into one buffer (as ours does).
void libpng_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  MemPng m{file.data(), file.size(), 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return;
  }
  png_set_read_fn(p, &m, libpng_read_mem);
  png_read_info(p, info);
  png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  if (png_get_color_type(p, info) == PNG_COLOR_TYPE_RGB) png_set_filler(p, 255, PNG_FILLER_AFTER);
  png_read_update_info(p, info);
  out.resize(size_t(w) * h * 4);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; y++) rows[y] = &out[size_t(y) * w * 4];
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
}

void ours_decode(const std::vector<uint8_t>& file) {
  IMAGE_DATAS im;
  READ_PNG_FROM_MEM(file.data(), file.size(), &im, 0);
  free(im.data);
}

struct PngCase {
  const char* name;
  std::vector<uint8_t> file;
};

std::vector<PngCase>& png_cases() {
  static std::vector<PngCase> cases = [] {
    const int w = 2048, h = 2048;
    std::vector<PngCase> c;
    std::vector<uint8_t> rgb = picture(w, h, 3), rgba = picture(w, h, 4);
    c.push_back({"libpng_rgb", libpng_encode(rgb, w, h, 3)});
    c.push_back({"libpng_rgba", libpng_encode(rgba, w, h, 4)});
    IMAGE_DATAS im;
    im.data = rgba.data();
    im.width = w;
    im.height = h;
    std::vector<uint8_t> buf(PNG_EncodeBound(w, h, 4));
    int size = 0;
    COMPRESS_PNG_ALPHA(&im, 2, buf.data(), buf.size(), &size);
    buf.resize(size_t(size));
    c.push_back({"ours_rgba_up", buf});
    return c;
  }();
  return cases;
}

void BM_PngDecode(benchmark::State& st, int which, bool libpng) {
  const std::vector<uint8_t>& f = png_cases()[size_t(which)].file;
  std::vector<uint8_t> out;
  for (auto _ : st) {
    if (libpng) libpng_decode(f, out);
    else ours_decode(f);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 2048 * 2048 * 4);
}

// The pack, cached in the working folder: a 7200 x 7200 RGB picture.
const std::vector<uint8_t>& pack() {
  static std::vector<uint8_t> bytes = [] {
    const char* path = "bench_pack_7200.rtq";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!b.empty()) return b;
    const int w = 7200, h = 7200;
    std::vector<uint8_t> px = picture(w, h, 4);
    IMAGE_DATAS im;
    im.data = px.data();
    im.width = w;
    im.height = h;
    unsigned char* out = nullptr;
    fprintf(stderr, "encoding the 7200 x 7200 pack once...\n");
    int n = SAVETOMEM_JPEG2000(&im, 20, &out);
    if (n > 0) b.assign(out, out + n);
    free(out);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return b;
  }();
  return bytes;
}

void decode_pack_4(const std::vector<uint8_t>& p) {
  IMAGE_DATAS im;
  READ_JPEG2000(p.data(), p.size(), &im, 0);
  free(im.data);
}

void decode_pack_1(const std::vector<uint8_t>& p) {
  IMAGE_DATAS t[4], out;
  size_t at = 9;
  for (auto& tile : t) {
    uint32_t n = 0;
    memcpy(&n, &p[at], 4);
    aREAD_JPEG2000(&p[at + 4], n, &tile, 0);
    at += 4 + n;
  }
  CreateFromTiles(&out, &t[0], &t[1], &t[2], &t[3]);
  for (auto& tile : t) free(tile.data);
  free(out.data);
}

void BM_Jpeg2000Pack(benchmark::State& st, bool four) {
  const std::vector<uint8_t>& p = pack();
  for (auto _ : st) {
    if (four) decode_pack_4(p);
    else decode_pack_1(p);
  }
}

BENCHMARK_CAPTURE(BM_PngDecode, ours_libpng_rgb, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, libpng_libpng_rgb, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, ours_libpng_rgba, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, libpng_libpng_rgba, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, ours_ours_rgba, 2, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, libpng_ours_rgba, 2, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jpeg2000Pack, one_thread, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Jpeg2000Pack, four_threads, true)->Unit(benchmark::kMillisecond)->Iterations(3);

double now_ms(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Best of n runs in milliseconds: CPU time of this thread for the
// single-threaded PNG decoders (steady on a loaded machine), wall time for
// the threaded pack.
double best_ms(const std::function<void()>& f, int n, clockid_t clock) {
  double best = 1e30;
  for (int i = 0; i < n; i++) {
    double t0 = now_ms(clock);
    f();
    best = std::min(best, now_ms(clock) - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::vector<uint8_t> out;
  printf("\nratios (best of runs; below 1 means ours is faster):\n");
  for (const PngCase& c : png_cases()) {
    double ours = best_ms([&] { ours_decode(c.file); }, 15, CLOCK_THREAD_CPUTIME_ID);
    double lib = best_ms([&] { libpng_decode(c.file, out); }, 15, CLOCK_THREAD_CPUTIME_ID);
    printf("  PNG decode %-14s ours %7.2f ms  libpng %7.2f ms  ours/libpng %.2f (CPU time)\n", c.name, ours, lib,
           ours / lib);
  }
  const std::vector<uint8_t>& p = pack();
  double one = best_ms([&] { decode_pack_1(p); }, 3, CLOCK_MONOTONIC);
  double four = best_ms([&] { decode_pack_4(p); }, 3, CLOCK_MONOTONIC);
  printf("  JPEG 2000 pack 7200 x 7200: 1 thread %.0f ms, 4 threads %.0f ms, speed-up %.2f\n", one, four, one / four);
  benchmark::Shutdown();
  return 0;
}
