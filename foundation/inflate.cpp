#include "foundation/inflate.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/lzcompress.h"

namespace {

Inflate* new_record(uint32_t kind, uint32_t packed, uint32_t raw, uint8_t* data) {
  Inflate* r = (Inflate*)malloc(sizeof(Inflate));
  if (!r) {
    free(data);
    return nullptr;
  }
  *r = {kind, packed, raw, data};
  return r;
}

// Kind 0: zlib at the given level, the 2-byte header dropped. The output
// buffer is zlib's bound, so short and incompressible inputs fit.
Inflate* pack_zlib(const uint8_t* data, size_t n, int level) {
  if (n > 0xFFFFFFFFu || (n && !data)) return nullptr;
  uLongf len = compressBound((uLong)n);
  uint8_t* z = (uint8_t*)malloc(len);
  if (!z) return nullptr;
  if (compress2(z, &len, data ? data : z, (uLong)n, level) != Z_OK || len < 2) {
    free(z);
    return nullptr;
  }
  uint8_t* packed = (uint8_t*)malloc(len - 2);
  if (!packed) {
    free(z);
    return nullptr;
  }
  memcpy(packed, z + 2, len - 2);
  free(z);
  return new_record(0, (uint32_t)(len - 2), (uint32_t)n, packed);
}

// d[i] = s[i] - s[i - k]; the first k bytes stay.
void delta(const uint8_t* s, uint8_t* d, size_t n, size_t k) {
  for (size_t i = 0; i < n && i < k; i++) d[i] = s[i];
  for (size_t i = k; i < n; i++) d[i] = (uint8_t)(s[i] - s[i - k]);
}

void undo_delta(uint8_t* r, size_t n, size_t k) {
  for (size_t i = k; i < n; i++) r[i] = (uint8_t)(r[i] + r[i - k]);
}

// Even bytes to the first half, odd bytes to the second; an odd last byte
// stays last.
void split_planes(const uint8_t* d, uint8_t* out, size_t n) {
  size_t h = n / 2;
  for (size_t i = 0; i < h; i++) {
    out[i] = d[2 * i];
    out[h + i] = d[2 * i + 1];
  }
  if (n & 1) out[n - 1] = d[n - 1];
}

void join_planes(const uint8_t* planes, uint8_t* out, size_t n) {
  size_t h = n / 2;
  for (size_t i = 0; i < h; i++) {
    out[2 * i] = planes[i];
    out[2 * i + 1] = planes[h + i];
  }
  if (n & 1) out[n - 1] = planes[n - 1];
}

// Filters, then packs with the shared coder.
Inflate* pack_filtered(const uint8_t* data, size_t n, uint32_t kind) {
  if (n > 0xFFFFFFFFu || (n && !data)) return nullptr;
  uint8_t* f = (uint8_t*)malloc(n ? n : 1);
  if (!f) return nullptr;
  if (kind == 1) {
    uint8_t* d = (uint8_t*)malloc(n ? n : 1);
    if (!d) {
      free(f);
      return nullptr;
    }
    delta(data, d, n, 2);
    split_planes(d, f, n);
    free(d);
  } else {
    delta(data, f, n, kind == 2 ? 1 : kind == 3 ? 4 : 3);
  }
  // A coder of its own per call: packers run on loader threads too.
  std::unique_ptr<LZCOMPRESS> owned(new (std::nothrow) LZCOMPRESS);
  if (!owned) {
    free(f);
    return nullptr;
  }
  LZCOMPRESS& coder = *owned;
  uint8_t* packed = kind == 2 ? coder.QuickLZ77_Huffman(f, n) : coder.LZ77_Huffman(f, n);
  free(f);
  if (!packed) return nullptr;
  size_t len = coder.output_length;
  if (len > 0xFFFFFFFFu) {
    free(packed);
    return nullptr;
  }
  uint8_t* shrunk = (uint8_t*)realloc(packed, len);
  return new_record(kind, (uint32_t)len, (uint32_t)n, shrunk ? shrunk : packed);
}

// Undoes the filter of the record's kind on the decoded bytes. Returns the
// result (which may be decoded itself) or null.
uint8_t* unfilter(uint32_t kind, uint8_t* decoded, size_t n) {
  switch (kind) {
    case 0:
      return decoded;
    case 1: {
      uint8_t* r = (uint8_t*)malloc(n ? n : 1);
      if (r) {
        join_planes(decoded, r, n);
        undo_delta(r, n, 2);
      }
      free(decoded);
      return r;
    }
    case 2:
      undo_delta(decoded, n, 1);
      return decoded;
    case 3:
      undo_delta(decoded, n, 4);
      return decoded;
    case 4:
      undo_delta(decoded, n, 3);
      return decoded;
  }
  free(decoded);
  return nullptr;
}

// The own decoder over a bare stream into out; true when all n bytes came.
// Each thread keeps one decoder for all its calls: the scene loader unpacks
// thousands of blocks on its jobs, and a fresh decoder per block would cost
// an allocation of its tables each time.
bool own_decode(const uint8_t* packed, size_t packed_length, uint8_t* out, size_t n) {
  thread_local std::unique_ptr<LZCOMPRESS> coder;
  if (!coder) coder.reset(new (std::nothrow) LZCOMPRESS);
  if (!coder) return false;
  coder->expected_size = n;
  return coder->DEFLATE_block(packed, packed_length, out, 0) == (long)n;
}

// zlib's uncompress over the 2-byte header and the packed bytes; true when
// it ends the stream with exactly n bytes.
bool zlib_decode(const uint8_t* data, size_t packed_length, uint8_t* out, size_t n) {
  uLongf got = (uLongf)n;
  return uncompress(out, &got, data, (uLong)packed_length + 2) == Z_OK && got == n;
}

}  // namespace

Inflate* InflateNormal(const uint8_t* data, size_t n) { return pack_zlib(data, n, Z_DEFAULT_COMPRESSION); }
Inflate* InflateQuick(const uint8_t* data, size_t n) { return pack_zlib(data, n, 1); }

Inflate* InflateDatas(const uint8_t* data, size_t n, int kind) {
  if (kind == 0) return InflateNormal(data, n);
  if (kind == 1) return InflateWav(data, n);
  return nullptr;
}

Inflate* InflateWav(const uint8_t* data, size_t n) { return pack_filtered(data, n, 1); }
Inflate* InflateSub(const uint8_t* data, size_t n) { return pack_filtered(data, n, 2); }
Inflate* InflateSub4(const uint8_t* data, size_t n) { return pack_filtered(data, n, 3); }
Inflate* InflateSub3(const uint8_t* data, size_t n) { return pack_filtered(data, n, 4); }

// A DEFLATE stream grows at most 1032 times (a 258-byte match in two bits);
// a record declaring more than its packed bytes can give is refused before
// its buffer is allocated (a few bytes could otherwise ask for a gigabyte).
static bool length_possible(const Inflate* record) {
  return uint64_t(record->raw_length) <= (uint64_t(record->packed_length) + 2) * 1032;
}

uint8_t* DeflateDatas(const Inflate* record) {
  if (!record || record->kind > INFLATE_MAX_KIND || !length_possible(record)) return nullptr;
  size_t n = record->raw_length;
  if (n && !record->data) return nullptr;
  uint8_t* decoded = (uint8_t*)malloc(n ? n : 1);
  if (!decoded) return nullptr;
  if (n && !own_decode(record->data, record->packed_length, decoded, n)) {
    free(decoded);
    return nullptr;
  }
  return unfilter(record->kind, decoded, n);
}

uint8_t* DeflateDatasZLIB(const Inflate* record) {
  if (!record || record->kind > INFLATE_MAX_KIND || !length_possible(record)) return nullptr;
  size_t n = record->raw_length;
  if (n && !record->data) return nullptr;
  uint8_t* decoded = (uint8_t*)malloc(n ? n : 1);
  if (!decoded) return nullptr;
  // Both decoders give the same bytes for every stream that both read; the
  // own one reads these blocks in about 0.6 of zlib's time and skips the
  // Adler-32, so it goes first, and zlib reads what it refuses.
  if (n) {
    bool ok = own_decode(record->data + 2, record->packed_length, decoded, n) ||
              zlib_decode(record->data, record->packed_length, decoded, n);
    if (!ok) {
      free(decoded);
      return nullptr;
    }
  }
  return unfilter(record->kind, decoded, n);
}

long CompressData(const uint8_t* data, size_t n, uint8_t** result) {
  if (!result || (n && !data) || n > 0xFFFFFFFFu) return -1;
  *result = nullptr;
  uLongf len = compressBound((uLong)n);
  uint8_t* z = (uint8_t*)malloc(len);
  if (!z) return -1;
  if (compress2(z, &len, data ? data : z, (uLong)n, 1) != Z_OK) {
    free(z);
    return -1;
  }
  *result = z;
  return (long)len;
}

uint8_t* DecompressData(const uint8_t* data, size_t packed, size_t raw) {
  if (!data || packed > 0xFFFFFFFFu || raw > 0xFFFFFFFFu) return nullptr;
  uint8_t* out = (uint8_t*)calloc(raw ? raw : 1, 1);
  if (!out) return nullptr;
  uLongf got = (uLongf)raw;
  if (uncompress(out, &got, data, (uLong)packed) != Z_OK || got != raw) {
    free(out);
    return nullptr;
  }
  return out;
}

void FreeInflate(Inflate* record) {
  if (!record) return;
  free(record->data);
  free(record);
}
