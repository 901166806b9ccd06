// PNG decoding against libpng on the same files (512, 2048 and 4096 square,
// RGB and RGBA), one JPEG 2000 texture decoded on 1, 2, 4 and 8 threads
// against OpenJPEG itself, and (with QOR_BENCH_PACK set) the tiled JPEG 2000
// pack on the thread budget against its tiles one after another on one
// thread. Prints the ratios after the benchmark table.
#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <png.h>

#include <algorithm>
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
#include "foundation/threadbudget.h"
#include "bench/in_turns.h"
#include "bench/smoke.h"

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
  std::string name;
  int side;
  std::vector<uint8_t> file;
};

std::vector<PngCase>& png_cases() {
  static std::vector<PngCase> cases = [] {
    std::vector<PngCase> c;
    for (int side : {qor_bench::Size(512, 64), qor_bench::Size(2048, 128), qor_bench::Size(4096, 256)})
      for (int channels : {3, 4}) {
        std::vector<uint8_t> px = picture(side, side, channels);
        std::string name = std::to_string(side) + (channels == 4 ? " RGBA" : " RGB");
        c.push_back({name, side, libpng_encode(px, side, side, channels)});
      }
    return c;
  }();
  return cases;
}

// Ours and libpng give the same RGBA pixels before anything is timed.
bool png_outputs_agree(const PngCase& c) {
  IMAGE_DATAS im;
  if (READ_PNG_FROM_MEM(c.file.data(), c.file.size(), &im, 0) != 0) return false;
  std::vector<uint8_t> lib;
  libpng_decode(c.file, lib);
  bool same = lib.size() == size_t(im.width) * im.height * 4 && memcmp(lib.data(), im.data, lib.size()) == 0;
  free(im.data);
  return same;
}

void BM_PngDecode(benchmark::State& st, int which, bool libpng) {
  const PngCase& c = png_cases()[size_t(which)];
  std::vector<uint8_t> out;
  for (auto _ : st) {
    if (libpng) libpng_decode(c.file, out);
    else ours_decode(c.file);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * c.side * c.side * 4);
}

// One 2048 x 2048 RGB texture at a 10:1 ratio (256 x 256 in a smoke run).
const int kTextureSide = qor_bench::Size(2048, 256);
const std::vector<uint8_t>& texture() {
  static std::vector<uint8_t> bytes = [] {
    const int side = kTextureSide;
    std::vector<uint8_t> px = picture(side, side, 4);
    IMAGE_DATAS im;
    im.data = px.data();
    im.width = side;
    im.height = side;
    unsigned char* out = nullptr;
    int n = SAVETOMEM_JPEG2000(&im, 10, &out);
    std::vector<uint8_t> b;
    if (n > 0) b.assign(out, out + n);
    free(out);
    return b;
  }();
  return bytes;
}

struct OpjMem {
  const uint8_t* data;
  size_t size, pos;
};
OPJ_SIZE_T opj_mem_read(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<OpjMem*>(user);
  if (m->pos >= m->size) return OPJ_SIZE_T(-1);
  n = std::min(n, OPJ_SIZE_T(m->size - m->pos));
  memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return n;
}
OPJ_OFF_T opj_mem_skip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<OpjMem*>(user);
  m->pos = size_t(std::min<OPJ_OFF_T>(OPJ_OFF_T(m->size), OPJ_OFF_T(m->pos) + n));
  return n;
}
OPJ_BOOL opj_mem_seek(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<OpjMem*>(user);
  if (n < 0 || size_t(n) > m->size) return OPJ_FALSE;
  m->pos = size_t(n);
  return OPJ_TRUE;
}

// OpenJPEG's own decode of the same stream into its image, on n threads
// (one thread: the calling thread, as ours runs it, not a pool of one).
bool openjpeg_decode(const std::vector<uint8_t>& s, int threads, std::vector<uint8_t>* rgb = nullptr) {
  OpjMem m{s.data(), s.size(), 0};
  opj_stream_t* st = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_stream_set_user_data(st, &m, nullptr);
  opj_stream_set_user_data_length(st, s.size());
  opj_stream_set_read_function(st, opj_mem_read);
  opj_stream_set_skip_function(st, opj_mem_skip);
  opj_stream_set_seek_function(st, opj_mem_seek);
  opj_codec_t* c = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_setup_decoder(c, &p);
  opj_codec_set_threads(c, threads > 1 ? threads : 0);
  opj_image_t* im = nullptr;
  bool ok = opj_read_header(st, c, &im) && opj_decode(c, st, im) && opj_end_decompress(c, st);
  if (ok && rgb && im->numcomps >= 3) {
    const size_t n = size_t(im->comps[0].w) * im->comps[0].h;
    rgb->resize(n * 3);
    for (size_t i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) (*rgb)[i * 3 + size_t(k)] = uint8_t(std::clamp(im->comps[k].data[i], 0, 255));
  }
  if (im) opj_image_destroy(im);
  opj_destroy_codec(c);
  opj_stream_destroy(st);
  return ok;
}

// Ours and OpenJPEG give the texture the same RGB samples.
void check_texture_against_openjpeg() {
  std::vector<uint8_t> lib;
  IMAGE_DATAS im;
  const bool decoded = READ_JPEG2000(texture().data(), texture().size(), &im, 0) == 0;
  long differ = -1;
  if (decoded && openjpeg_decode(texture(), 1, &lib) && lib.size() == size_t(im.width) * im.height * 3) {
    differ = 0;
    for (size_t i = 0; i < size_t(im.width) * im.height; i++)
      for (size_t k = 0; k < 3; k++) differ += im.data[i * 4 + k] != lib[i * 3 + k];
  }
  if (decoded) free(im.data);
  qor_bench::Check(differ == 0, "JPEG 2000 texture: %ld samples differ from OpenJPEG's (-1: a decoder failed)", differ);
}

bool ours_decode_texture(int threads) {
  JPEG2000_Threads = threads;
  IMAGE_DATAS im;
  int r = READ_JPEG2000(texture().data(), texture().size(), &im, 0);
  free(im.data);
  JPEG2000_Threads = 0;
  return r == 0;
}

void BM_Jpeg2000Texture(benchmark::State& st, bool ours) {
  int threads = int(st.range(0));
  for (auto _ : st) {
    bool ok = ours ? ours_decode_texture(threads) : openjpeg_decode(texture(), threads);
    if (!ok) st.SkipWithError("decode failed");
  }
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

// The four tiles one after another, each on one thread.
void decode_pack_1(const std::vector<uint8_t>& p) {
  JPEG2000_Threads = 1;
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
  JPEG2000_Threads = 0;
}

BENCHMARK_CAPTURE(BM_PngDecode, ours_2048_rgb, 2, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, libpng_2048_rgb, 2, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, ours_2048_rgba, 3, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngDecode, libpng_2048_rgba, 3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jpeg2000Texture, ours, true)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Jpeg2000Texture, openjpeg, false)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  std::vector<uint8_t> out;
  printf("\nours / reference, speed (reference time / ours: above 1 means ours is faster)\n");
  for (const PngCase& c : png_cases()) {
    if (!qor_bench::Check(png_outputs_agree(c), "PNG %s: ours and libpng disagree", c.name.c_str())) continue;
    int runs = qor_bench::Size(c.side >= 4096 ? 5 : 15, 1);
    double ours = best_ms([&] { ours_decode(c.file); }, runs, CLOCK_THREAD_CPUTIME_ID);
    double lib = best_ms([&] { libpng_decode(c.file, out); }, runs, CLOCK_THREAD_CPUTIME_ID);
    printf("  PNG decode %-10s ours %8.2f ms  libpng %8.2f ms  speed %.2fx (CPU time, best of %d)\n", c.name.c_str(),
           ours, lib, lib / ours, runs);
  }
  // The two decoders run in turns (bench/in_turns.h: the order swapped each
  // round), so that a change of load on the machine meets both alike; the
  // speed is the median of the rounds' ratios. On a loaded machine one
  // round's pair can differ by a fifth either way: QOR_BENCH_TURNS asks for
  // more rounds.
  const char* turns_env = getenv("QOR_BENCH_TURNS");
  const int turns = std::clamp(turns_env ? atoi(turns_env) : 7, 1, 1000);
  double ours1 = 0, lib1 = 0;
  texture();  // encoded once, outside the timed turns
  check_texture_against_openjpeg();
  for (int threads : {1, 2, 4, 8}) {
    double ours_cpu = 0, lib_cpu = 0;
    // Wall time in seconds, and the CPU time of all the process's threads
    // (the work a decode costs, which a loaded machine shares out).
    auto timed = [](const std::function<void()>& f, double& cpu) {
      const double w0 = now_ms(CLOCK_MONOTONIC), c0 = now_ms(CLOCK_PROCESS_CPUTIME_ID);
      f();
      cpu += now_ms(CLOCK_PROCESS_CPUTIME_ID) - c0;
      return (now_ms(CLOCK_MONOTONIC) - w0) * 1e-3;
    };
    const qor_bench::Turns t = qor_bench::InTurns(
        turns, [&] { return timed([&] { ours_decode_texture(threads); }, ours_cpu); },
        [&] { return timed([&] { openjpeg_decode(texture(), threads); }, lib_cpu); });
    const double ours = t.ours * 1e3, lib = t.peer * 1e3;
    if (threads == 1) ours1 = ours, lib1 = lib;
    printf("  JPEG 2000 %d x %d, %d thread%s ours %7.1f ms  OpenJPEG %7.1f ms  speed %.2fx  vs 1 thread: ours %.2fx, "
           "OpenJPEG %.2fx  (in turns, medians of %d rounds), CPU a decode: ours %.1f ms, OpenJPEG %.1f ms\n",
           kTextureSide, kTextureSide, threads, threads > 1 ? "s:" : ": ", ours, lib, t.ratio > 0 ? 1 / t.ratio : 0.0,
           ours1 / ours, lib1 / lib, t.rounds, ours_cpu / t.rounds, lib_cpu / t.rounds);
  }
  if (getenv("QOR_BENCH_PACK")) {
    const std::vector<uint8_t>& p = pack();
    double one = best_ms([&] { decode_pack_1(p); }, 3, CLOCK_MONOTONIC);
    double four = best_ms([&] { decode_pack_4(p); }, 3, CLOCK_MONOTONIC);
    printf("  JPEG 2000 pack 7200 x 7200: tiles one after another on 1 thread %.0f ms, the pack on %d threads %.0f ms, "
           "speed-up %.2fx\n",
           one, qor::thread_budget(), four, one / four);
  }
  benchmark::Shutdown();
  return qor_bench::Exit();
}
