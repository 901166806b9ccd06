#include "foundation/inflate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "lz_fixtures.h"

using lzfix::Bytes;

namespace {

using Packer = Inflate* (*)(const uint8_t*, size_t);

struct Kind {
  uint32_t kind;
  Packer pack;
};

const Kind KINDS[] = {{0, InflateNormal}, {0, InflateQuick}, {1, InflateWav},
                      {2, InflateSub},    {3, InflateSub4},  {4, InflateSub3}};

Bytes take(uint8_t* p, size_t n) {
  Bytes b(p, p + n);
  free(p);
  return b;
}

// The record as the block reader hands it over: 0x78 0xDA, then the packed
// bytes.
Inflate with_zlib_header(const Inflate* r, Bytes& storage) {
  storage = {0x78, 0xDA};
  storage.insert(storage.end(), r->data, r->data + r->packed_length);
  return Inflate{r->kind, r->packed_length, r->raw_length, storage.data()};
}

// The packed bytes of a filtered record decoded without undoing the filter.
Bytes filtered_form(const Inflate* r) {
  Inflate plain = *r;
  plain.kind = 0;
  return take(DeflateDatas(&plain), r->raw_length);
}

}  // namespace

TEST(Inflate, EveryKindRoundTripsTheCorpus) {
  for (const lzfix::Sample& s : lzfix::corpus()) {
    for (const Kind& k : KINDS) {
      Inflate* r = k.pack(s.data.data(), s.data.size());
      ASSERT_NE(r, nullptr) << s.name;
      EXPECT_EQ(r->kind, k.kind);
      EXPECT_EQ(r->raw_length, s.data.size());
      if (k.kind == 0) {
        Bytes storage;
        Inflate z = with_zlib_header(r, storage);
        uint8_t* out = DeflateDatasZLIB(&z);
        ASSERT_NE(out, nullptr) << s.name;
        EXPECT_EQ(take(out, s.data.size()), s.data) << s.name;
      }
      uint8_t* out = DeflateDatas(r);
      ASSERT_NE(out, nullptr) << s.name << " kind " << k.kind;
      EXPECT_EQ(take(out, s.data.size()), s.data) << s.name << " kind " << k.kind;
      FreeInflate(r);
    }
  }
}

TEST(Inflate, KindZeroIsZlibWithoutItsHeader) {
  // Short and incompressible inputs included: the whole stream must fit.
  for (const Bytes& in : {Bytes{}, Bytes{42}, lzfix::random_bytes(3000, 8), lzfix::wordy_text(30000, 1)}) {
    for (int level : {Z_DEFAULT_COMPRESSION, 1}) {
      uLongf len = compressBound(in.size());
      Bytes z(len);
      ASSERT_EQ(compress2(z.data(), &len, in.data(), in.size(), level), Z_OK);
      z.resize(len);
      Inflate* r = level == 1 ? InflateQuick(in.data(), in.size()) : InflateNormal(in.data(), in.size());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(Bytes(r->data, r->data + r->packed_length), Bytes(z.begin() + 2, z.end()));
      FreeInflate(r);
    }
  }
}

TEST(Inflate, DatasPacksOnlyKindsZeroAndOne) {
  Bytes in = lzfix::wordy_text(1000, 2);
  for (int kind : {2, 3, 4, 5, -1}) EXPECT_EQ(InflateDatas(in.data(), in.size(), kind), nullptr) << kind;
  for (int kind : {0, 1}) {
    Inflate* r = InflateDatas(in.data(), in.size(), kind);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, (uint32_t)kind);
    FreeInflate(r);
  }
}

TEST(Inflate, WavFilterSplitsDeltasIntoPlanes) {
  const Bytes five = {10, 20, 30, 40, 50};
  Inflate* r = InflateWav(five.data(), five.size());
  EXPECT_EQ(filtered_form(r), (Bytes{10, 20, 20, 20, 20}));
  EXPECT_EQ(take(DeflateDatas(r), 5), five);
  FreeInflate(r);

  const Bytes two = {0xAB, 0xCD};
  r = InflateWav(two.data(), two.size());
  EXPECT_EQ(filtered_form(r), two);
  FreeInflate(r);

  // 16-bit samples: low bytes first, high bytes second.
  const Bytes samples = {0x01, 0x10, 0x03, 0x10, 0x06, 0x11};
  r = InflateWav(samples.data(), samples.size());
  EXPECT_EQ(filtered_form(r), (Bytes{0x01, 0x02, 0x03, 0x10, 0x00, 0x01}));
  FreeInflate(r);
}

TEST(Inflate, StrideFiltersOnSmallImages) {
  Bytes rgba = lzfix::pixels(4, 4, 4, 1);
  ASSERT_EQ(rgba.size(), 64u);
  Inflate* r = InflateSub4(rgba.data(), rgba.size());
  EXPECT_EQ(r->kind, 3u);
  Bytes f = filtered_form(r);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), Bytes(rgba.begin(), rgba.begin() + 4));
  EXPECT_EQ(f[7], 0) << "alpha deltas are zero";
  EXPECT_EQ(take(DeflateDatas(r), 64), rgba);
  FreeInflate(r);
  // Inputs shorter than the stride are kept as they are.
  const Bytes two = {7, 9};
  r = InflateSub3(two.data(), two.size());
  EXPECT_EQ(r->kind, 4u);
  EXPECT_EQ(filtered_form(r), two);
  EXPECT_EQ(take(DeflateDatas(r), 2), two);
  FreeInflate(r);
}

TEST(Inflate, ZlibRecordFallsBackToOwnDecoderAndFailsCleanly) {
  Bytes in = lzfix::wordy_text(8000, 3);
  Inflate* r = InflateNormal(in.data(), in.size());
  Bytes storage;
  Inflate z = with_zlib_header(r, storage);
  // A damaged Adler-32 still unpacks: the own decoder stops at the size.
  storage.back() ^= 0x55;
  EXPECT_EQ(take(DeflateDatasZLIB(&z), in.size()), in);
  // A damaged stream: failure, not a buffer of garbage.
  for (size_t i = 2; i < 12; i++) storage[i] = 0xFF;
  EXPECT_EQ(DeflateDatasZLIB(&z), nullptr);
  // A raw length beyond what the stream holds.
  storage = {0x78, 0xDA};
  storage.insert(storage.end(), r->data, r->data + r->packed_length);
  z.raw_length = r->raw_length + 1;
  EXPECT_EQ(DeflateDatasZLIB(&z), nullptr);
  FreeInflate(r);
}

TEST(Inflate, UnpackersRefuseBadRecords) {
  Bytes in = lzfix::wordy_text(4000, 4);
  Inflate* r = InflateSub4(in.data(), in.size());
  Inflate bad = *r;
  bad.kind = 5;
  EXPECT_EQ(DeflateDatas(&bad), nullptr);
  EXPECT_EQ(DeflateDatasZLIB(&bad), nullptr);
  bad = *r;
  bad.packed_length = r->packed_length / 2;  // truncated stream
  EXPECT_EQ(DeflateDatas(&bad), nullptr);
  bad = *r;
  bad.data = nullptr;
  EXPECT_EQ(DeflateDatas(&bad), nullptr);
  FreeInflate(r);
  // An empty record unpacks to an empty buffer.
  Inflate empty{0, 0, 0, nullptr};
  uint8_t* out = DeflateDatasZLIB(&empty);
  EXPECT_NE(out, nullptr);
  free(out);
}

// 16 MiB of zeros packs about 1029 times smaller and still unpacks; the same
// packed bytes declaring a length past DEFLATE's growth limit are refused.
TEST(Inflate, DeclaredLengthsBeyondDeflateGrowthAreRefused) {
  const Bytes zeros(16u << 20, 0);
  Inflate* r = InflateNormal(zeros.data(), zeros.size());
  ASSERT_NE(r, nullptr);
  EXPECT_GT(double(r->raw_length) / r->packed_length, 1000.0);
  uint8_t* out = DeflateDatas(r);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[zeros.size() - 1], 0);
  free(out);
  Inflate big = *r;
  big.raw_length = (r->packed_length + 3) * 1032;
  EXPECT_EQ(DeflateDatas(&big), nullptr);
  EXPECT_EQ(DeflateDatasZLIB(&big), nullptr);
  FreeInflate(r);
}

TEST(Inflate, CompressDataKeepsTheWholeZlibStream) {
  Bytes in = lzfix::wordy_text(5000, 6);
  uint8_t* z = nullptr;
  long len = CompressData(in.data(), in.size(), &z);
  ASSERT_GT(len, 2);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(take(DecompressData(z, len, in.size()), in.size()), in);
  EXPECT_EQ(DecompressData(z, len / 2, in.size()), nullptr);
  EXPECT_EQ(DecompressData(z, len, in.size() - 1), nullptr);
  free(z);
}
