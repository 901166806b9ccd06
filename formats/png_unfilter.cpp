// PNG row reconstruction. Sub, Average and Paeth depend on the pixel to the
// left, so they run one pixel per step; for 3 and 4 bytes per pixel the
// whole pixel is one SSE2 step (Paeth in 16-bit lanes). Up has no such
// chain and runs 16 bytes a step. Rows of other widths, and machines
// without SSE2, take the byte loops.
#include <cstdlib>
#include <cstring>

#include "formats/png_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_png {

namespace {

inline uint8_t paeth(int a, int b, int c) {
  int p = b - c, q = a - c;
  int pa = abs(p), pb = abs(q), pc = abs(p + q);
  return uint8_t((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

template <int BPP>
void unfilter_bytes(int type, const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
  switch (type) {
    case 0:
      if (dst != src) memcpy(dst, src, n);
      break;
    case 1:
      for (size_t i = 0; i < BPP && i < n; i++) dst[i] = src[i];
      for (size_t i = BPP; i < n; i++) dst[i] = uint8_t(src[i] + dst[i - BPP]);
      break;
    case 2:
      for (size_t i = 0; i < n; i++) dst[i] = uint8_t(src[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < BPP && i < n; i++) dst[i] = uint8_t(src[i] + (prev[i] >> 1));
      for (size_t i = BPP; i < n; i++) dst[i] = uint8_t(src[i] + ((dst[i - BPP] + prev[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < BPP && i < n; i++) dst[i] = uint8_t(src[i] + prev[i]);
      for (size_t i = BPP; i < n; i++) dst[i] = uint8_t(src[i] + paeth(dst[i - BPP], prev[i], prev[i - BPP]));
      break;
  }
}

#if defined(__SSE2__)

// One pixel of BPP bytes in the low lanes. A 3-byte pixel is moved as 4
// bytes wherever the row has a byte after it (a 3-byte move goes through
// memory in pieces and stalls the next load): the extra lane is never mixed
// into the others, and the byte stored there is the next pixel's, which is
// written again in the next step. Rows reconstructed in place take exact
// stores, so that the next pixel's filtered bytes are still there to read.
template <int BPP>
inline __m128i load_px(const uint8_t* p, bool wide) {
  int v = 0;
  if (BPP == 4 || wide) memcpy(&v, p, 4);
  else memcpy(&v, p, BPP);
  return _mm_cvtsi32_si128(v);
}

template <int BPP>
inline void store_px(uint8_t* p, __m128i x, bool wide) {
  int v = _mm_cvtsi128_si32(x);
  if (BPP == 4 || wide) memcpy(p, &v, 4);
  else memcpy(p, &v, BPP);
}

void up_sse2(const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(s, b));
  }
  for (; i < n; i++) dst[i] = uint8_t(src[i] + prev[i]);
}

template <int BPP>
void sub_sse2(const uint8_t* src, uint8_t* dst, size_t n) {
  const bool inPlace = dst == src;
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    const bool wide = i + 4 <= n;
    a = _mm_add_epi8(a, load_px<BPP>(src + i, wide));
    store_px<BPP>(dst + i, a, wide && !inPlace);
  }
}

// (a + b) >> 1 per byte: the rounded-up average less the carried low bit.
template <int BPP>
void average_sse2(const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  const bool inPlace = dst == src;
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i < n; i += BPP) {
    const bool wide = i + 4 <= n;
    __m128i b = load_px<BPP>(prev + i, wide);
    __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(load_px<BPP>(src + i, wide), avg);
    store_px<BPP>(dst + i, a, wide && !inPlace);
  }
}

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Paeth on the pixel in 16-bit lanes: a left, b above, c above-left; ties
// go to a, then b, as the byte form does.
template <int BPP>
void paeth_sse2(const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
  const bool inPlace = dst == src;
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (size_t i = 0; i < n; i += BPP) {
    const bool wide = i + 4 <= n;
    __m128i b = _mm_unpacklo_epi8(load_px<BPP>(prev + i, wide), zero);
    __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
    __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
    __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    __m128i pick = select(_mm_cmpeq_epi16(least, pb), b, c);
    pick = select(_mm_cmpeq_epi16(least, pa), a, pick);
    __m128i x = _mm_add_epi8(load_px<BPP>(src + i, wide), _mm_packus_epi16(pick, pick));
    store_px<BPP>(dst + i, x, wide && !inPlace);
    a = _mm_unpacklo_epi8(x, zero);
    c = b;
  }
}

template <int BPP>
void unfilter_sse2(int type, const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
  switch (type) {
    case 0:
      if (dst != src) memcpy(dst, src, n);
      break;
    case 1: sub_sse2<BPP>(src, dst, n); break;
    case 2: up_sse2(src, prev, dst, n); break;
    case 3: average_sse2<BPP>(src, prev, dst, n); break;
    default: paeth_sse2<BPP>(src, prev, dst, n); break;
  }
}

#endif

}  // namespace

void unfilter_row(int bpp, int type, const uint8_t* src, const uint8_t* prev, uint8_t* dst, size_t n) {
#if defined(__SSE2__)
  // The pixel steps need whole pixels.
  if (bpp == 4 && n % 4 == 0) return unfilter_sse2<4>(type, src, prev, dst, n);
  if (bpp == 3 && n % 3 == 0) return unfilter_sse2<3>(type, src, prev, dst, n);
  if (type == 2) return up_sse2(src, prev, dst, n);
#endif
  if (bpp == 4) unfilter_bytes<4>(type, src, prev, dst, n);
  else if (bpp == 3) unfilter_bytes<3>(type, src, prev, dst, n);
  else unfilter_bytes<1>(type, src, prev, dst, n);
}

}  // namespace qor_png
