// JPEG 2000 through OpenJPEG 2: memory streams in both directions, the
// record conversions (component subsampling undone, any precision scaled to
// 8 bits) and the stream forms of the engine.
#include "formats/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bytereader.h"
#include "foundation/hugepages.h"
#include "foundation/jobs.h"
#include "foundation/threadbudget.h"
#include "formats/image_internal.h"
#include "formats/jpeg2000_internal.h"

int JPEG2000_Opacity = 255;
int JPEG2000_Threads = 0;
int JPEG2000_r = 0, JPEG2000_g = 0, JPEG2000_b = 0;

namespace {

constexpr size_t kMaxStream = size_t(1) << 31;
constexpr size_t kSmallStream = 64 * 1024;

struct MemIn {
  const uint8_t* data;
  size_t size, pos;
};

OPJ_SIZE_T mem_read(void* buf, OPJ_SIZE_T n, void* user) {
  MemIn* m = static_cast<MemIn*>(user);
  size_t left = m->size - m->pos;
  if (left == 0) return OPJ_SIZE_T(-1);
  if (n > left) n = left;
  memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T mem_skip(OPJ_OFF_T n, void* user) {
  MemIn* m = static_cast<MemIn*>(user);
  if (n < 0) {
    if (size_t(-n) > m->pos) return -1;
    m->pos -= size_t(-n);
    return n;
  }
  size_t step = std::min(size_t(n), m->size - m->pos);
  m->pos += step;
  return OPJ_OFF_T(step);
}

OPJ_BOOL mem_seek(OPJ_OFF_T n, void* user) {
  MemIn* m = static_cast<MemIn*>(user);
  if (n < 0 || size_t(n) > m->size) return OPJ_FALSE;
  m->pos = size_t(n);
  return OPJ_TRUE;
}

struct MemOut {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

OPJ_SIZE_T mem_write(void* buf, OPJ_SIZE_T n, void* user) {
  MemOut* m = static_cast<MemOut*>(user);
  if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
  memcpy(m->bytes.data() + m->pos, buf, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T out_skip(OPJ_OFF_T n, void* user) {
  MemOut* m = static_cast<MemOut*>(user);
  if (n < 0 && size_t(-n) > m->pos) return -1;
  m->pos = size_t(OPJ_OFF_T(m->pos) + n);
  if (m->pos > m->bytes.size()) m->bytes.resize(m->pos);
  return n;
}

OPJ_BOOL out_seek(OPJ_OFF_T n, void* user) {
  MemOut* m = static_cast<MemOut*>(user);
  if (n < 0) return OPJ_FALSE;
  m->pos = size_t(n);
  if (m->pos > m->bytes.size()) m->bytes.resize(m->pos);
  return OPJ_TRUE;
}

// The library's error text becomes the reason of the failure.
void on_error(const char* msg, void*) {
  char text[200];
  snprintf(text, sizeof text, "%s", msg ? msg : "");
  size_t n = strlen(text);
  while (n && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
  qor_img::fail("JPEG 2000: %s", text);
}

void quiet(const char*, void*) {}

void set_handlers(opj_codec_t* c) {
  opj_set_error_handler(c, on_error, nullptr);
  opj_set_warning_handler(c, quiet, nullptr);
  opj_set_info_handler(c, quiet, nullptr);
}

struct Decoded {
  opj_image_t* image = nullptr;
  ~Decoded() {
    if (image) opj_image_destroy(image);
  }
};

// Every tile the header declares needs at least its start-of-tile and
// start-of-data markers (14 bytes) in the stream. A header that declares
// more tiles than the bytes could hold makes the decoder walk thousands of
// empty tiles for a few hundred bytes: it is refused before decoding.
bool tiles_fit(opj_codec_t* c, size_t bytes) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(c);
  if (!info) return qor_img::fail("JPEG 2000 header without tile information"), false;
  const uint64_t tiles = uint64_t(info->tw) * info->th;
  opj_destroy_cstr_info(&info);
  if (tiles > bytes / 14) return qor_img::fail("JPEG 2000 header declares %llu tiles in %zu bytes", (unsigned long long)tiles, bytes), false;
  return true;
}

// The decoder allocates, clears and transforms every declared sample of
// every component, whatever the stream holds: a few hundred bytes can declare
// 2^28 pixels, gigabytes and seconds of work. Pictures up to
// kFreeSamples samples decode from any stream (a flat 4096 x 4096 picture
// takes under 300 bytes); past that, a stream must bring at least one byte
// for every kSamplesPerByte samples it declares, or it is refused unread.
constexpr uint64_t kFreeSamples = uint64_t(1) << 26;
constexpr uint64_t kSamplesPerByte = uint64_t(1) << 16;

bool work_fits(const opj_image_t* im, size_t bytes) {
  const uint64_t samples = (uint64_t(im->x1) - im->x0) * (uint64_t(im->y1) - im->y0) * std::max(im->numcomps, 1u);
  if (samples <= kFreeSamples || samples / kSamplesPerByte <= bytes) return true;
  qor_img::fail("JPEG 2000 header declares %llu samples in %zu bytes", (unsigned long long)samples, bytes);
  return false;
}

// Decodes now running and the threads they run on, with the most seen at
// once since the last reset.
std::atomic<int> g_live{0}, g_peak{0};

struct LiveDecode {
  int threads;
  explicit LiveDecode(int n) : threads(n) {
    int now = g_live.fetch_add(n) + n;
    int peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
  }
  ~LiveDecode() { g_live.fetch_sub(threads); }
};

bool decode_stream(const uint8_t* data, size_t size, Decoded& out, int threads) {
  if (!data || size < 8) return qor_img::fail("JPEG 2000 data too short"), false;
  const bool jp2 = memcmp(data + 4, "jP  ", 4) == 0;
  size_t start = 0;
  if (!jp2) {
    static const uint8_t soc_siz[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const uint8_t* hit = std::search(data, data + size, soc_siz, soc_siz + 4);
    if (hit == data + size) return qor_img::fail("no JPEG 2000 signature or codestream"), false;
    start = size_t(hit - data);
  }
  MemIn in{data + start, size - start, 0};
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* c = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  bool ok = s && c;
  if (ok) {
    opj_stream_set_user_data(s, &in, nullptr);
    opj_stream_set_user_data_length(s, in.size);
    opj_stream_set_read_function(s, mem_read);
    opj_stream_set_skip_function(s, mem_skip);
    opj_stream_set_seek_function(s, mem_seek);
    set_handlers(c);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    ok = opj_setup_decoder(c, &p);
  }
  // One thread is the calling thread: the library would start a pool of
  // one and wait for it.
  if (ok) opj_codec_set_threads(c, threads > 1 ? threads : 0);
  ok = ok && opj_read_header(s, c, &out.image);
  if (ok) {
    const opj_image_t* im = out.image;
    ok = im->x1 > im->x0 && im->y1 > im->y0 && qor_img::size_ok(int64_t(im->x1) - im->x0, int64_t(im->y1) - im->y0);
  }
  ok = ok && tiles_fit(c, in.size) && work_fits(out.image, in.size);
  if (ok) ok = opj_decode(c, s, out.image) && opj_end_decompress(c, s);
  if (c) opj_destroy_codec(c);
  if (s) opj_stream_destroy(s);
  if (!ok && IMAGE_Error()[0] == 0) qor_img::fail("JPEG 2000 stream cannot be decoded");
  return ok;
}

// One component resampled onto the image grid and scaled to 8 bits, written
// every `step` bytes of out.
bool take_component(const opj_image_t* im, int k, uint8_t* out, size_t step) {
  const opj_image_comp_t& c = im->comps[k];
  if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec < 1 || c.prec > 31)
    return qor_img::fail("JPEG 2000 component %d is unusable", k), false;
  const uint32_t W = im->x1 - im->x0, H = im->y1 - im->y0;
  const int64_t maxv = (int64_t(1) << c.prec) - 1, bias = c.sgnd ? int64_t(1) << (c.prec - 1) : 0;
  std::vector<uint32_t> col(W);
  for (uint32_t x = 0; x < W; x++)
    col[x] = uint32_t(std::clamp<int64_t>(int64_t((im->x0 + x) / c.dx) - c.x0, 0, int64_t(c.w) - 1));
  for (uint32_t y = 0; y < H; y++) {
    const int64_t cy = std::clamp<int64_t>(int64_t((im->y0 + y) / c.dy) - c.y0, 0, int64_t(c.h) - 1);
    const OPJ_INT32* row = c.data + size_t(cy) * c.w;
    uint8_t* o = out + size_t(y) * W * step;
    if (c.prec == 8 && !c.sgnd) {
      for (uint32_t x = 0; x < W; x++) o[x * step] = uint8_t(std::clamp(row[col[x]], 0, 255));
    } else {
      for (uint32_t x = 0; x < W; x++) {
        int64_t v = std::clamp<int64_t>(int64_t(row[col[x]]) + bias, 0, maxv);
        o[x * step] = uint8_t((v * 255 + maxv / 2) / maxv);
      }
    }
  }
  return true;
}

uint8_t mode_alpha(int mode, const uint8_t* px) {
  switch (mode) {
    case 1: return px[0] + px[1] + px[2] > 9 ? 255 : 0;
    case 3: return 128;
    case 4: return 70;
    case 5: return 150;
    case 6: return uint8_t(JPEG2000_Opacity);
    case 7: return px[0] == JPEG2000_r && px[1] == JPEG2000_g && px[2] == JPEG2000_b ? 0 : 255;
    default: return 255;
  }
}

// A component that covers the image sample for sample with 8-bit unsigned
// values, as the engine's own encoder writes them.
bool plain_component(const opj_image_t* im, int k) {
  const opj_image_comp_t& c = im->comps[k];
  return c.data && c.dx == 1 && c.dy == 1 && c.x0 == im->x0 && c.y0 == im->y0 && c.w == im->x1 - im->x0 &&
         c.h == im->y1 - im->y0 && c.prec == 8 && !c.sgnd;
}

inline uint8_t clamp8(OPJ_INT32 v) { return uint8_t(std::clamp(v, 0, 255)); }

// Samples [from, to) of plain components interleaved into RGBA: r, g, b, a
// are component planes (a null: every A byte is alpha), values clamped to
// 0..255. SSE2 turns four samples of each plane into four pixels a step.
void interleave_rgba(const OPJ_INT32* r, const OPJ_INT32* g, const OPJ_INT32* b, const OPJ_INT32* a, uint8_t alpha,
                     uint8_t* out, size_t from, size_t to) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i fill = _mm_set1_epi32(alpha);
  auto load = [](const OPJ_INT32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 4 <= to; i += 4) {
    __m128i R = load(r + i), G = load(g + i), B = load(b + i), A = a ? load(a + i) : fill;
    __m128i rg01 = _mm_unpacklo_epi32(R, G), ba01 = _mm_unpacklo_epi32(B, A);
    __m128i rg23 = _mm_unpackhi_epi32(R, G), ba23 = _mm_unpackhi_epi32(B, A);
    __m128i p01 = _mm_packs_epi32(_mm_unpacklo_epi64(rg01, ba01), _mm_unpackhi_epi64(rg01, ba01));
    __m128i p23 = _mm_packs_epi32(_mm_unpacklo_epi64(rg23, ba23), _mm_unpackhi_epi64(rg23, ba23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(p01, p23));
  }
#endif
  for (; i < to; i++) {
    out[4 * i] = clamp8(r[i]);
    out[4 * i + 1] = clamp8(g[i]);
    out[4 * i + 2] = clamp8(b[i]);
    out[4 * i + 3] = a ? clamp8(a[i]) : alpha;
  }
}

void copy_grey(const OPJ_INT32* v, uint8_t* out, size_t from, size_t to) {
  size_t i = from;
#if defined(__SSE2__)
  auto load = [](const OPJ_INT32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 16 <= to; i += 16) {
    __m128i lo = _mm_packs_epi32(load(v + i), load(v + i + 4));
    __m128i hi = _mm_packs_epi32(load(v + i + 8), load(v + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < to; i++) out[i] = clamp8(v[i]);
}

// Runs f(from, to) over [0, count) in bands, as many as `threads` (the
// caller's lease): the first on the calling thread, the others as jobs of
// one group on the process's job pool, which the caller waits for.
void in_bands(size_t count, int threads, const std::function<void(size_t, size_t)>& f) {
  constexpr size_t kMinBand = size_t(1) << 18;
  int bands = int(std::min<size_t>(size_t(std::max(threads, 1)), std::max<size_t>(1, count / kMinBand)));
  const size_t step = (count + size_t(bands) - 1) / size_t(bands);
  qor::JobGroup helpers;
  for (int k = 1; k < bands; k++) {
    size_t from = std::min(count, step * size_t(k)), to = std::min(count, from + step);
    helpers.run([&f, from, to] {
      f(from, to);
      return 0;
    });
  }
  f(0, std::min(count, step));
  helpers.wait();
}

// The fixed A byte of three-component pixels, or -1 when the mode makes it
// from each pixel's colour.
int fixed_alpha(int mode, int alphaValue) {
  if (alphaValue >= 0) return alphaValue;
  if (mode == 1 || mode == 7) return -1;
  const uint8_t black[3] = {0, 0, 0};
  return mode_alpha(mode, black);
}

// Plain components (every one the engine writes) are copied in one pass on
// the decode's threads; any other layout is resampled per component.
bool plain_record(const opj_image_t* im, uint8_t* out, int alpha, int threads) {
  const int n = int(im->numcomps);
  for (int k = 0; k < n; k++)
    if (!plain_component(im, k)) return false;
  const size_t pixels = size_t(im->x1 - im->x0) * (im->y1 - im->y0);
  const OPJ_INT32* c[4] = {};
  for (int k = 0; k < n; k++) c[k] = im->comps[k].data;
  if (n == 1) {
    in_bands(pixels, threads, [&](size_t from, size_t to) { copy_grey(c[0], out, from, to); });
    return true;
  }
  const OPJ_INT32 *r = c[0], *g = n == 2 ? c[0] : c[1], *b = n == 2 ? c[0] : c[2];
  const OPJ_INT32* a = n == 2 ? c[1] : n == 4 ? c[3] : nullptr;
  in_bands(pixels, threads, [&](size_t from, size_t to) { interleave_rgba(r, g, b, a, uint8_t(alpha), out, from, to); });
  return true;
}

bool to_record(const opj_image_t* im, IMAGE_DATAS* rec, int mode, int alphaValue, int threads) {
  const int n = int(im->numcomps);
  if (n < 1 || n > 4) return qor_img::fail("JPEG 2000 image of %d components is not supported", n), false;
  const uint32_t W = im->x1 - im->x0, H = im->y1 - im->y0;
  const bool grey = n == 1;
  const size_t pixels = size_t(W) * H, bytes = pixels * (grey ? 1 : 4);
  uint8_t* out = static_cast<uint8_t*>(malloc(bytes));
  if (!out) return qor_img::fail("out of memory for a JPEG 2000 image"), false;
  AdviseHugePages(out, bytes);
  const int alpha = n == 3 ? fixed_alpha(mode, alphaValue) : 255;
  bool ok = true;
  if (alpha >= 0 && plain_record(im, out, alpha, threads)) {
    // done in one pass
  } else if (grey) {
    ok = take_component(im, 0, out, 1);
  } else if (n == 2) {  // grey and alpha
    ok = take_component(im, 0, out, 4) && take_component(im, 1, out + 3, 4);
    for (size_t i = 0; ok && i < pixels; i++) out[4 * i + 1] = out[4 * i + 2] = out[4 * i];
  } else {
    for (int k = 0; k < n && ok; k++) ok = take_component(im, k, out + k, 4);
    if (ok && n == 3) {
      for (size_t i = 0; i < pixels; i++)
        out[4 * i + 3] = alphaValue >= 0 ? uint8_t(alphaValue) : mode_alpha(mode, out + 4 * i);
    }
  }
  if (!ok) return free(out), false;
  qor_img::set_record(rec, out, int(W), int(H), (n == 2 || n == 4) ? 1 : 0, grey ? 1 : 0);
  return true;
}

void empty_record(IMAGE_DATAS* rec) { qor_img::set_record(rec, nullptr, 0, 0, 0, 0); }

}  // namespace

namespace qor_jp2 {

int decode(const unsigned char* data, size_t size, IMAGE_DATAS* rec, int mode, int alphaValue, int threads) {
  if (!rec) return qor_img::fail("no image record");
  qor_img::clear_error();
  // The library's threads: the count given, or a lease of as many as asked
  // for from the process's budget, held until the pixels are copied out.
  // The calling thread waits while the library's threads work, so it is one
  // of them. A small stream is not worth starting threads for.
  std::optional<qor::ThreadLease> lease;
  if (threads <= 0) {
    const int wanted = size < kSmallStream ? 1 : JPEG2000_Threads > 0 ? JPEG2000_Threads : qor::thread_budget();
    lease.emplace(wanted, qor::LeaseWait::wait_for_one);
    threads = lease->threads();
  }
  if (size < kSmallStream) threads = 1;
  LiveDecode live(threads);
  Decoded d;
  if (!decode_stream(data, size, d, threads) || !to_record(d.image, rec, mode, alphaValue, threads)) {
    empty_record(rec);
    return -1;
  }
  return 0;
}

int live_decode_threads() { return g_live.load(); }
int peak_decode_threads() { return g_peak.load(); }
void reset_peak_decode_threads() { g_peak.store(g_live.load()); }

int encode(const IMAGE_DATAS* rec, int q, std::vector<uint8_t>& out) {
  qor_img::clear_error();
  out.clear();
  if (!qor_img::record_ok(rec)) return -1;
  q = std::clamp(q, 1, 100);
  const int n = rec->grayscale ? 1 : rec->alpha ? 4 : 3;
  const uint32_t W = uint32_t(rec->width), H = uint32_t(rec->height);
  opj_image_cmptparm_t parms[4];
  memset(parms, 0, sizeof parms);
  for (int k = 0; k < n; k++) {
    parms[k].dx = parms[k].dy = 1;
    parms[k].w = W;
    parms[k].h = H;
    parms[k].prec = 8;
    parms[k].sgnd = 0;
  }
  opj_image_t* im = opj_image_create(OPJ_UINT32(n), parms, n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!im) return qor_img::fail("out of memory encoding JPEG 2000");
  im->x0 = im->y0 = 0;
  im->x1 = W;
  im->y1 = H;
  const size_t pixels = size_t(W) * H, step = n == 1 ? 1 : 4;
  for (int k = 0; k < n; k++) {
    OPJ_INT32* dst = im->comps[k].data;
    const uint8_t* src = rec->data + k;
    for (size_t i = 0; i < pixels; i++) dst[i] = src[i * step];
  }
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  char comment[128];
  snprintf(comment, sizeof comment, "%s%s", "OpenJPEG version ", opj_version());
  p.cp_comment = comment;
  p.tcp_mct = n >= 3 ? 1 : 0;
  p.cp_disto_alloc = 1;
  p.tcp_numlayers = 1;
  p.tcp_rates[0] = 100.0f / float(q);
  // The library refuses a side below 2^(levels - 1).
  p.numresolution = 6;
  while (p.numresolution > 1 && std::min(W, H) < (1u << (p.numresolution - 1))) p.numresolution--;
  MemOut mo;
  opj_codec_t* c = opj_create_compress(OPJ_CODEC_JP2);
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  bool ok = c && s;
  if (ok) {
    set_handlers(c);
    opj_stream_set_user_data(s, &mo, nullptr);
    opj_stream_set_write_function(s, mem_write);
    opj_stream_set_skip_function(s, out_skip);
    opj_stream_set_seek_function(s, out_seek);
    ok = opj_setup_encoder(c, &p, im);
    if (ok) opj_codec_set_threads(c, 1);
    ok = ok && opj_start_compress(c, im, s) && opj_encode(c, s) && opj_end_compress(c, s);
  }
  if (s) opj_stream_destroy(s);  // flushes what is left
  if (c) opj_destroy_codec(c);
  opj_image_destroy(im);
  if (!s) return qor_img::fail("cannot open a JPEG 2000 output stream"), -666;
  if (!ok || mo.bytes.empty()) {
    if (IMAGE_Error()[0] == 0) qor_img::fail("JPEG 2000 encoder produced nothing");
    out.clear();
    return -1;
  }
  out.swap(mo.bytes);
  return 0;
}

}  // namespace qor_jp2

namespace {

unsigned char* to_malloc(const std::vector<uint8_t>& v) {
  unsigned char* p = static_cast<unsigned char*>(malloc(v.size()));
  if (p) memcpy(p, v.data(), v.size());
  return p;
}

bool write_prefixed(FILE* f, const std::vector<uint8_t>& v) {
  uint32_t n = uint32_t(v.size());
  return fwrite(&n, 4, 1, f) == 1 && fwrite(v.data(), 1, v.size(), f) == v.size();
}

// u32 n then n bytes from the stream; read in pieces so that a false n
// cannot make a large allocation.
bool read_prefixed(FILE* f, std::vector<uint8_t>& v) {
  uint32_t n = 0;
  if (!f || fread(&n, 4, 1, f) != 1) return qor_img::fail("JPEG 2000 stream length missing"), false;
  v.clear();
  while (v.size() < n) {
    size_t piece = std::min<size_t>(n - v.size(), size_t(1) << 20), at = v.size();
    v.resize(at + piece);
    if (fread(v.data() + at, 1, piece, f) != piece) return qor_img::fail("JPEG 2000 stream truncated"), false;
  }
  return true;
}

}  // namespace

int SAVE_JPEG2000(const char* path, const IMAGE_DATAS* image, int q) {
  std::vector<uint8_t> bytes;
  if (!path || qor_jp2::encode(image, q, bytes) != 0) return 1;
  FILE* f = fopen(path, "wb");
  if (!f) return qor_img::fail("cannot create %s", path), 1;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : (qor_img::fail("cannot write %s", path), 1);
}

int aWRITE_JPEG2000(FILE* f, const IMAGE_DATAS* image, int q) {
  std::vector<uint8_t> bytes;
  if (!f || qor_jp2::encode(image, q, bytes) != 0) return 1;
  return write_prefixed(f, bytes) ? 0 : (qor_img::fail("cannot write a JPEG 2000 stream"), 1);
}

int WRITE_JPEG2000(FILE* f, const IMAGE_DATAS* image, int q) {
  aWRITE_JPEG2000(f, image, q);
  return 0;
}

int aSAVETOMEM_JPEG2000(const IMAGE_DATAS* image, int q, unsigned char** out) {
  std::vector<uint8_t> bytes;
  int r = qor_jp2::encode(image, q, bytes);
  if (r == -666) return -666;
  if (out) *out = nullptr;
  if (r != 0 || !out) return -1;
  if (bytes.size() > 0x7FFFFFFFu) return qor_img::fail("JPEG 2000 stream larger than 2 GiB"), -1;
  *out = to_malloc(bytes);
  return *out ? int(bytes.size()) : (qor_img::fail("out of memory"), -1);
}

int READ_JPEG2000(const char* path, IMAGE_DATAS* image, int mode) {
  std::vector<uint8_t> bytes;
  if (!image) return qor_img::fail("no image record");
  if (!qor::read_whole_file(path, bytes, kMaxStream)) return qor_img::fail("cannot read %s", path ? path : "(null)");
  return qor_jp2::decode(bytes.data(), bytes.size(), image, mode, -1);
}

int aREAD_JPEG2000(FILE* f, IMAGE_DATAS* image, int mode) {
  std::vector<uint8_t> bytes;
  if (!image) return qor_img::fail("no image record");
  if (!read_prefixed(f, bytes)) {
    empty_record(image);
    return -1;
  }
  return qor_jp2::decode(bytes.data(), bytes.size(), image, mode, -1);
}

int READ_JPEG2000(FILE* f, IMAGE_DATAS* image, int mode) { return aREAD_JPEG2000(f, image, mode); }

int aREAD_JPEG2000_FROM_MEM(const unsigned char* block, size_t blockSize, IMAGE_DATAS* image, int mode) {
  qor::ByteReader in(block, block ? blockSize : 0);
  uint32_t n = in.get_u32();
  const uint8_t* body = in.take(n);
  if (!image) return qor_img::fail("no image record");
  if (!body) {
    empty_record(image);
    return qor_img::fail("JPEG 2000 block shorter than its length");
  }
  return qor_jp2::decode(body, n, image, mode, -1);
}

int READ_JPEG2000_FROM_MEM(const unsigned char* block, size_t blockSize, IMAGE_DATAS* image, int mode) {
  return aREAD_JPEG2000_FROM_MEM(block, blockSize, image, mode);
}

int aREAD_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int mode) {
  return qor_jp2::decode(data, size, image, mode, -1);
}

int aREAD_JPEG2000(const unsigned char* data, size_t size, IMAGE_DATAS* image, int, int alpha) {
  return qor_jp2::decode(data, size, image, 0, std::clamp(alpha, 0, 255));
}
