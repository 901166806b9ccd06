#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>

#include "formats/jpeg2000.h"
#include "formats/jpeg2000_internal.h"
#include "foundation/threadbudget.h"
#include "peer.h"
#include "tests/support/support.h"

namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& px, int w, int h, int alpha, int grey, int q = 100) {
  IMAGE_DATAS im = peer::record(px, w, h, alpha, grey);
  unsigned char* out = nullptr;
  int n = SAVETOMEM_JPEG2000(&im, q, &out);
  peer::free_record(im);
  EXPECT_GT(n, 0) << IMAGE_Error();
  std::vector<uint8_t> v(out, out + (n > 0 ? n : 0));
  free(out);
  return v;
}

std::vector<uint8_t> grey_of(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> g(rgba.size() / 4);
  for (size_t i = 0; i < g.size(); i++) g[i] = rgba[4 * i];
  return g;
}

std::vector<uint8_t> alpha_set(std::vector<uint8_t> px, uint8_t a) {
  for (size_t i = 3; i < px.size(); i += 4) px[i] = a;
  return px;
}

// Lossless at q = 100: RGBA, RGB (A by mode), grey; small sizes too.
TEST(Jpeg2000, RoundTripsThroughMemory) {
  struct Case {
    int w, h, alpha, grey;
  } cases[] = {{33, 21, 1, 0}, {33, 21, 0, 0}, {33, 21, 0, 1}, {1, 1, 0, 0}, {3, 70, 1, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> px = peer::pattern(c.w, c.h, 4);
    if (c.grey) px = grey_of(px);
    std::vector<uint8_t> s = encode(px, c.w, c.h, c.alpha, c.grey);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(memcmp(&s[4], "jP  ", 4), 0);
    IMAGE_DATAS im;
    ASSERT_EQ(READ_JPEG2000(s.data(), s.size(), &im, 0), 0) << IMAGE_Error();
    EXPECT_EQ(im.width, c.w);
    EXPECT_EQ(im.alpha, c.alpha);
    EXPECT_EQ(im.grayscale, c.grey);
    EXPECT_EQ(peer::pixels(im), c.alpha || c.grey ? px : alpha_set(px, 255)) << c.w << "x" << c.h;
    peer::free_record(im);
  }
  // Lossy stays close.
  std::vector<uint8_t> px = peer::pattern(64, 64, 2);
  std::vector<uint8_t> s10 = encode(px, 64, 64, 1, 0, 10);
  EXPECT_LT(s10.size(), encode(px, 64, 64, 1, 0, 100).size());
}

// A large stream decodes on the library's threads to the same pixels as on
// one thread; a picture large enough is copied out in bands on those threads
// (an odd pixel count, so the last band ends inside a step).
TEST(Jpeg2000, LibraryThreadsGiveTheSamePixels) {
  const struct {
    int w, h, alpha, grey, q;
  } cases[] = {{384, 320, 1, 0, 100}, {1023, 769, 0, 0, 20}, {1023, 769, 0, 1, 20}};
  for (const auto& c : cases) {
    std::vector<uint8_t> px = peer::pattern(c.w, c.h, 4);
    if (c.grey) px = grey_of(px);
    std::vector<uint8_t> s = encode(px, c.w, c.h, c.alpha, c.grey, c.q);
    ASSERT_GT(s.size(), 64u * 1024) << "large enough to decode on threads";
    // Many threads first: the buffer of a decode made before could hold the
    // same pixels and hide bytes that the bands left unwritten.
    std::vector<uint8_t> got[2];
    const int threads[2] = {4, 1};
    for (int i = 0; i < 2; i++) {
      JPEG2000_Threads = threads[i];
      IMAGE_DATAS im;
      ASSERT_EQ(READ_JPEG2000(s.data(), s.size(), &im, 0), 0) << IMAGE_Error();
      got[i] = peer::pixels(im);
      peer::free_record(im);
    }
    JPEG2000_Threads = 0;
    EXPECT_EQ(got[0], got[1]) << c.w << " x " << c.h;
    if (c.q == 100) {
      EXPECT_EQ(got[1], px);
    }
  }
}

TEST(Jpeg2000, AlphaModesAndValues) {
  const std::vector<uint8_t> px = {3, 3, 3, 0, 4, 3, 3, 0, 200, 200, 200, 0, 0, 0, 0, 0};
  std::vector<uint8_t> s = encode(px, 4, 1, 0, 0);
  struct Case {
    int mode, alpha;
    std::vector<uint8_t> want;
  } cases[] = {{1, -1, {0, 255, 255, 0}}, {7, -1, {255, 255, 255, 0}}, {6, -1, {255, 255, 255, 255}},
               {3, -1, {128, 128, 128, 128}}, {0, 77, {77, 77, 77, 77}}};
  for (const Case& c : cases) {
    IMAGE_DATAS im;
    ASSERT_EQ(READ_JPEG2000(s.data(), s.size(), &im, c.mode, c.alpha), 0);
    std::vector<uint8_t> a;
    for (int i = 0; i < 4; i++) a.push_back(im.data[4 * i + 3]);
    EXPECT_EQ(a, c.want) << c.mode;
    peer::free_record(im);
  }
  std::vector<uint8_t> s4 = encode(px, 4, 1, 1, 0);
  IMAGE_DATAS im;
  ASSERT_EQ(READ_JPEG2000(s4.data(), s4.size(), &im, 3, 20), 0);
  EXPECT_EQ(im.alpha, 1);
  EXPECT_EQ(peer::pixels(im), px);
  peer::free_record(im);
}

// Files and length-prefixed streams; opj_decompress reads what we write.
TEST(Jpeg2000, FilesStreamsAndTheReferenceDecoder) {
  std::string d = peer::dir("jp2_files");
  const int w = 64, h = 40;
  std::vector<uint8_t> px = peer::pattern(w, h, 6);
  IMAGE_DATAS im = peer::record(px, w, h, 0, 0);
  ASSERT_EQ(SAVE_JPEG2000((d + "/a.jp2").c_str(), &im, 100), 0);
  EXPECT_EQ(SAVE_JPEG2000((d + "/no/such/dir.jp2").c_str(), &im, 100), 1);
  if (peer::have("opj_decompress") && peer::have("convert")) {
    ASSERT_TRUE(peer::sh("opj_decompress -i " + d + "/a.jp2 -o " + d + "/a.ppm"));
    EXPECT_EQ(peer::magick_pixels(d + "/a.ppm"), alpha_set(px, 255));
    std::string comment = peer::sh_out("opj_dump -i " + d + "/a.jp2 2>/dev/null");
    EXPECT_NE(comment.find("numresolutions=6"), std::string::npos);
    EXPECT_NE(comment.find("numlayers=1"), std::string::npos);
  }
  IMAGE_DATAS back;
  ASSERT_EQ(READ_JPEG2000((d + "/a.jp2").c_str(), &back, 0), 0);
  EXPECT_EQ(peer::pixels(back), alpha_set(px, 255));
  peer::free_record(back);

  FILE* f = fopen((d + "/s.bin").c_str(), "wb+");
  ASSERT_EQ(aWRITE_JPEG2000(f, &im, 100), 0);
  ASSERT_EQ(WRITE_JPEG2000(f, &im, 100), 0);
  fputc('Z', f);
  fseek(f, 0, SEEK_SET);
  ASSERT_EQ(aREAD_JPEG2000(f, &back, 0), 0);
  peer::free_record(back);
  ASSERT_EQ(READ_JPEG2000(f, &back, 0), 0);
  EXPECT_EQ(fgetc(f), 'Z');
  peer::free_record(back);
  fclose(f);

  std::vector<uint8_t> block = peer::load(d + "/s.bin");
  ASSERT_EQ(READ_JPEG2000_FROM_MEM(block.data(), block.size(), &back, 0), 0);
  EXPECT_EQ(peer::pixels(back), alpha_set(px, 255));
  peer::free_record(back);
  // A length beyond the block is refused.
  EXPECT_EQ(READ_JPEG2000_FROM_MEM(block.data(), 200, &back, 0), -1);
  EXPECT_EQ(back.data, nullptr);
  peer::free_record(im);

  IMAGE_DATAS kept;
  kept.width = 3;
  EXPECT_EQ(READ_JPEG2000((d + "/none.jp2").c_str(), &kept, 0), -1);
  EXPECT_EQ(kept.width, 3);
}

// Inputs from opj_compress: a codestream behind junk bytes, subsampled
// chroma (-s), 16-bit samples.
TEST(Jpeg2000, ReferenceEncoderInputs) {
  if (!peer::have("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  std::string d = peer::dir("jp2_opj");
  const int w = 24, h = 16;
  std::vector<uint16_t> rgb, grey16;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      rgb.insert(rgb.end(), {uint16_t(x * 10), uint16_t(y * 15), uint16_t((x + y) * 5)});
      grey16.push_back(uint16_t(x * 2700 + y * 97));
    }
  peer::write_pnm(d + "/rgb.ppm", rgb, w, h, 3, 255);
  peer::write_pnm(d + "/g16.pgm", grey16, w, h, 1, 65535);
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/rgb.ppm -n 4 -o " + d + "/rgb.j2k"));
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/rgb.ppm -n 3 -o " + d + "/sub.j2k -s 2,2"));
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/g16.pgm -n 4 -o " + d + "/g16.jp2"));

  std::vector<uint8_t> cs = peer::load(d + "/rgb.j2k");
  cs.insert(cs.begin(), {1, 2, 3, 4, 5, 6, 7});
  IMAGE_DATAS im;
  ASSERT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), 0) << IMAGE_Error();
  for (int i = 0; i < w * h; i++)
    ASSERT_EQ(std::vector<uint8_t>(im.data + 4 * i, im.data + 4 * i + 4),
              (std::vector<uint8_t>{uint8_t(rgb[3 * i]), uint8_t(rgb[3 * i + 1]), uint8_t(rgb[3 * i + 2]), 255}));
  peer::free_record(im);

  // Subsampled (dx = dy = 2: the image grid is 2w - 1 x 2h - 1): every
  // component is spread back over the full grid, as the reference decoder's
  // -upsample does.
  std::vector<uint8_t> sub = peer::load(d + "/sub.j2k");
  ASSERT_EQ(aREAD_JPEG2000(sub.data(), sub.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(im.width, 2 * w - 1);
  EXPECT_EQ(im.height, 2 * h - 1);
  EXPECT_EQ(im.data[4 * (2 * (2 * w - 1) + 3)], rgb[3 * (w + 1)]);  // grid (3, 2) is sample (1, 1)
  if (peer::have("opj_decompress") && peer::have("convert") &&
      peer::sh("opj_decompress -upsample -i " + d + "/sub.j2k -o " + d + "/sub.ppm")) {
    EXPECT_EQ(peer::pixels(im), peer::magick_pixels(d + "/sub.ppm"));
  }
  peer::free_record(im);

  std::vector<uint8_t> g = peer::load(d + "/g16.jp2");
  ASSERT_EQ(aREAD_JPEG2000(g.data(), g.size(), &im, 0), 0) << IMAGE_Error();
  ASSERT_EQ(im.grayscale, 1);
  for (int i = 0; i < w * h; i++) ASSERT_EQ(im.data[i], (grey16[size_t(i)] * 255 + 32767) / 65535) << i;
  peer::free_record(im);
}

// A tiled stream from opj_compress decodes; the same header claiming a
// 65,536-row image (24,576 tiles in a few hundred bytes) is refused before
// the decoder walks its empty tiles.
TEST(Jpeg2000, TileCountMustFitTheStream) {
  if (!peer::have("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  std::string d = peer::dir("jp2_tiles");
  std::vector<uint16_t> rgb;
  for (int i = 0; i < 24 * 16; i++) rgb.insert(rgb.end(), {uint16_t(i % 251), uint16_t(i % 13 * 19), 40});
  peer::write_pnm(d + "/t.ppm", rgb, 24, 16, 3, 255);
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/t.ppm -n 1 -t 8,8 -o " + d + "/t.j2k"));
  std::vector<uint8_t> cs = peer::load(d + "/t.j2k");
  IMAGE_DATAS im;
  ASSERT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(im.data[4 * (24 * 15 + 23)], uint8_t(383 % 251));
  peer::free_record(im);
  ASSERT_EQ(cs[2], 0xFF);
  ASSERT_EQ(cs[3], 0x51);  // SIZ: Ysiz is bytes 12 to 15, big-endian
  cs[12] = 0, cs[13] = 1, cs[14] = 0, cs[15] = 0;
  EXPECT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), -1);
  EXPECT_NE(std::string(IMAGE_Error()).find("tiles"), std::string::npos) << IMAGE_Error();
}

// A flat 2048 x 2048 picture from opj_compress is a few hundred bytes and
// decodes; the same header declaring 16384 x 16384 (2^28 samples, a
// gigabyte of decoder planes) in those bytes is refused before decoding.
TEST(Jpeg2000, DeclaredSamplesMustFitTheStream) {
  if (!peer::have("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  std::string d = peer::dir("jp2_work");
  peer::write_pnm(d + "/flat.pgm", std::vector<uint16_t>(2048 * 2048, 90), 2048, 2048, 1, 255);
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/flat.pgm -o " + d + "/flat.j2k"));
  std::vector<uint8_t> cs = peer::load(d + "/flat.j2k");
  ASSERT_LT(cs.size(), 4096u);
  IMAGE_DATAS im;
  ASSERT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(im.width, 2048);
  EXPECT_EQ(im.data[(im.grayscale ? 1 : 4) * (2048 * 2047 + 2047)], 90);
  peer::free_record(im);
  ASSERT_EQ(cs[2], 0xFF);
  ASSERT_EQ(cs[3], 0x51);  // SIZ: Xsiz, Ysiz at bytes 8 and 12, XTsiz, YTsiz at 24 and 28
  for (int at : {8, 12, 24, 28}) cs[at] = 0, cs[at + 1] = 0, cs[at + 2] = 0x40, cs[at + 3] = 0;
  EXPECT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), -1);
  EXPECT_NE(std::string(IMAGE_Error()).find("samples"), std::string::npos) << IMAGE_Error();
  EXPECT_EQ(im.data, nullptr);
}

// Grey and alpha from opj_compress (planar raw input, two components): the
// pixels are made over the grey plane itself, in bands on threads and in
// one pass, and match the samples (an odd count: the last pixels go one by
// one, each read before it is written over).
TEST(Jpeg2000, GreyAndAlphaComponentsFromTheReferenceEncoder) {
  if (!peer::have("opj_compress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  std::string d = peer::dir("jp2_grey_alpha");
  const int w = 1023, h = 769;
  const size_t n = size_t(w) * h;
  std::vector<uint8_t> planes(2 * n);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    planes[i] = uint8_t((i % size_t(w)) / 4 + (seed >> 29));
    planes[n + i] = uint8_t(seed >> 24);
  }
  {
    FILE* f = fopen((d + "/ga.raw").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(planes.data(), 1, planes.size(), f), planes.size());
    fclose(f);
  }
  ASSERT_TRUE(peer::sh("opj_compress -i " + d + "/ga.raw -F " + std::to_string(w) + "," + std::to_string(h) +
                       ",2,8,u -o " + d + "/ga.j2k"));
  std::vector<uint8_t> cs = peer::load(d + "/ga.j2k");
  ASSERT_GT(cs.size(), 64u * 1024) << "large enough to decode on threads";
  std::vector<uint8_t> want(4 * n);
  for (size_t i = 0; i < n; i++) {
    want[4 * i] = want[4 * i + 1] = want[4 * i + 2] = planes[i];
    want[4 * i + 3] = planes[n + i];
  }
  for (int threads : {4, 1}) {
    JPEG2000_Threads = threads;
    IMAGE_DATAS im;
    ASSERT_EQ(aREAD_JPEG2000(cs.data(), cs.size(), &im, 0), 0) << IMAGE_Error();
    EXPECT_EQ(im.alpha, 1);
    EXPECT_EQ(im.grayscale, 0);
    EXPECT_TRUE(peer::pixels(im) == want) << threads << " threads";
    peer::free_record(im);
  }
  JPEG2000_Threads = 0;
}

TEST(Jpeg2000, RefusesDamagedStreams) {
  std::vector<uint8_t> s = encode(peer::pattern(16, 16), 16, 16, 0, 0);
  std::vector<uint8_t> cut(s.begin(), s.begin() + long(s.size() / 2));
  std::vector<uint8_t> junk(300, 0x11);
  for (const auto* bytes : {&cut, &junk}) {
    IMAGE_DATAS im;
    im.width = 9;
    EXPECT_EQ(READ_JPEG2000(bytes->data(), bytes->size(), &im, 0), -1);
    EXPECT_EQ(im.data, nullptr);
    EXPECT_EQ(im.width, 0);
    EXPECT_NE(IMAGE_Error()[0], 0);
  }
}

TEST(Jpeg2000Tiles, SplitAndJoin) {
  std::vector<uint8_t> px = peer::pattern(5, 3, 8);
  IMAGE_DATAS src = peer::record(px, 5, 3, 1, 0), t[4];
  ASSERT_EQ(CreateTilesIMAGEDATAS(&src, &t[0], &t[1], &t[2], &t[3]), 0);
  const int sizes[4][2] = {{3, 2}, {3, 1}, {2, 2}, {2, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t[i].width, sizes[i][0]);
    EXPECT_EQ(t[i].height, sizes[i][1]);
  }
  EXPECT_EQ(memcmp(t[3].data, &px[(5 + 1) * 4], 4), 0);  // (1, 1)
  IMAGE_DATAS out;
  ASSERT_EQ(CreateFromTiles(&out, &t[0], &t[1], &t[2], &t[3]), 0);
  EXPECT_EQ(peer::pixels(out), px);
  peer::free_record(out);
  // Tiles that do not belong together are refused.
  t[1].width = 2;
  EXPECT_EQ(CreateFromTiles(&out, &t[0], &t[1], &t[2], &t[3]), -1);
  EXPECT_EQ(out.data, nullptr);
  for (auto& tile : t) peer::free_record(tile);
  peer::free_record(src);

  IMAGE_DATAS big;
  big.width = 7168;
  big.height = 7168;
  EXPECT_FALSE(NeedTiles(&big));
  big.height = 7169;
  EXPECT_TRUE(NeedTiles(&big));
}

// Packs of small images, assembled here from the split and the encoder,
// decode on the worker threads to the source (grey stays grey).
// A pack of the four phase tiles of px, each encoded at quality q.
std::vector<uint8_t> make_pack(const std::vector<uint8_t>& px, int w, int h, int alpha, int grey, int q) {
  IMAGE_DATAS src = peer::record(px, w, h, alpha, grey), t[4];
  EXPECT_EQ(CreateTilesIMAGEDATAS(&src, &t[0], &t[1], &t[2], &t[3]), 0);
  std::vector<uint8_t> pack(signsavejpeg2000, signsavejpeg2000 + 9);
  for (auto& tile : t) {
    unsigned char* s = nullptr;
    int n = aSAVETOMEM_JPEG2000(&tile, q, &s);
    EXPECT_GT(n, 0);
    uint32_t len = uint32_t(n > 0 ? n : 0);
    pack.insert(pack.end(), reinterpret_cast<uint8_t*>(&len), reinterpret_cast<uint8_t*>(&len) + 4);
    pack.insert(pack.end(), s, s + len);
    free(s);
    peer::free_record(tile);
  }
  peer::free_record(src);
  return pack;
}

TEST(Jpeg2000Tiles, SmallPacksDecodeOnThreads) {
  for (int grey : {0, 1}) {
    std::vector<uint8_t> px = peer::pattern(37, 29, 3);
    if (grey) px = grey_of(px);
    std::vector<uint8_t> pack = make_pack(px, 37, 29, grey ? 0 : 1, grey, 100);
    for (int alpha : {-1, 60}) {
      IMAGE_DATAS back;
      ASSERT_EQ(READ_JPEG2000(pack.data(), pack.size(), &back, 0, alpha), 0) << IMAGE_Error();
      EXPECT_EQ(back.grayscale, grey);
      EXPECT_EQ(peer::pixels(back), px);
      peer::free_record(back);
    }
  }
}

// A pack whose lengths run past the data, or whose tiles cannot decode.
TEST(Jpeg2000Tiles, RefusesBadPacks) {
  std::vector<uint8_t> one = encode(peer::pattern(8, 8), 8, 8, 0, 0);
  std::vector<uint8_t> five = encode(peer::pattern(5, 5), 5, 5, 0, 0);
  auto pack = [&](const std::vector<std::vector<uint8_t>>& tiles, uint32_t lie) {
    std::vector<uint8_t> p(signsavejpeg2000, signsavejpeg2000 + 9);
    for (const auto& t : tiles) {
      uint32_t n = uint32_t(t.size()) + lie;
      p.insert(p.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
      p.insert(p.end(), t.begin(), t.end());
    }
    return p;
  };
  std::vector<std::vector<uint8_t>> cases = {
      pack({one, one, five, one}, 0),       // not the phases of one image
      pack({one, one, one, one}, 1000000),  // lengths past the end
      pack({one, one, one}, 0),             // only three tiles
      pack({one, one, std::vector<uint8_t>(40, 1), one}, 0),
  };
  for (const auto& c : cases) {
    IMAGE_DATAS im;
    EXPECT_EQ(READ_JPEG2000(c.data(), c.size(), &im, 0), -1);
    EXPECT_EQ(im.data, nullptr);
  }
}

// A pack above 7168 x 7168 round-trips (grey and mostly flat to stay quick).
TEST(Jpeg2000Tiles, LargePackRoundTrips) {
  const int w = 7168, h = 7169;
  IMAGE_DATAS im;
  im.data = static_cast<unsigned char*>(malloc(size_t(w) * h));
  memset(im.data, 90, size_t(w) * h);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      im.data[size_t(y) * w + x] = uint8_t(x * 4 + y);
      im.data[size_t(h - 1 - y) * w + (w - 1 - x)] = uint8_t(255 - x - y);
    }
  im.width = w;
  im.height = h;
  im.grayscale = 1;
  unsigned char* out = nullptr;
  int n = SAVETOMEM_JPEG2000(&im, 100, &out);
  ASSERT_GT(n, 25) << IMAGE_Error();
  EXPECT_TRUE(isTiled2000(out, size_t(n)));
  // Four length-prefixed JP2 streams, each of one phase tile's size as its
  // image header box declares it (height, then width, big-endian); the
  // pack's decode below decodes all four and must give the source back.
  const int sizes[4][2] = {{3584, 3585}, {3584, 3584}, {3584, 3585}, {3584, 3584}};
  uint32_t at = 9;
  for (int i = 0; i < 4; i++) {
    uint32_t len;
    memcpy(&len, out + at, 4);
    ASSERT_LE(size_t(at) + 4 + len, size_t(n));
    const unsigned char* s = out + at + 4;
    ASSERT_GT(len, 64u);
    EXPECT_EQ(memcmp(s + 4, "jP  ", 4), 0) << "tile " << i;
    static constexpr char kIhdr[] = "ihdr";
    const unsigned char* box = std::search(s, s + 64, kIhdr, kIhdr + 4);
    ASSERT_NE(box, s + 64) << "tile " << i;
    const auto be32 = [](const unsigned char* b) { return int(uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]); };
    EXPECT_EQ(be32(box + 8), sizes[i][0]) << "tile " << i;
    EXPECT_EQ(be32(box + 4), sizes[i][1]) << "tile " << i;
    at += 4 + len;
  }
  EXPECT_EQ(at, uint32_t(n));
  IMAGE_DATAS back;
  ASSERT_EQ(READ_JPEG2000(out, size_t(n), &back, 0), 0) << IMAGE_Error();
  EXPECT_EQ(back.width, w);
  EXPECT_EQ(back.height, h);
  EXPECT_EQ(back.grayscale, 1);
  EXPECT_EQ(memcmp(back.data, im.data, size_t(w) * h), 0);
  peer::free_record(back);
  free(out);
  peer::free_record(im);
}

TEST(Jpeg2000Threads, StarterRecordsServeOneJobEach) {
  std::vector<uint8_t> s = encode(peer::pattern(8, 8), 8, 8, 0, 0);
  IMAGE_DATAS a, b;
  auto copy = [&] {
    unsigned char* p = static_cast<unsigned char*>(malloc(s.size()));
    memcpy(p, s.data(), s.size());
    return p;
  };
  ASSERT_EQ(THREAD_JPEG2000A(copy(), uint32_t(s.size()), &a, 0, -1), 0);
  ASSERT_EQ(THREAD_JPEG2000B(copy(), uint32_t(s.size()), &b, 0, 40), 0);
  // The records keep their threads: joining hands the images back.
  JOIN_JPEG2000(&thjp2A);
  JOIN_JPEG2000(&thjp2B);
  EXPECT_EQ(thjp2A.done.load(), 1);
  EXPECT_FALSE(thjp2B.busy.load());
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.data[3], 255);
  EXPECT_EQ(b.data[3], 40);
  peer::free_record(a);
  // A record that has ended takes its next job.
  ASSERT_EQ(THREAD_JPEG2000A(copy(), uint32_t(s.size()), &a, 0, -1), 0);
  JOIN_JPEG2000(&thjp2A);
  EXPECT_EQ(a.width, 8);
  peer::free_record(a);
  peer::free_record(b);
}

int threads_in_process() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n++;
  return n;
}

// Packs decoded on three threads at once, with jobs on two starter records
// beside them: with a thread budget of 1 and of 2 the decodes never run on
// more threads than the budget (the library's threads counted), and the
// process never holds more threads started for decoding than the budget,
// none at all for a budget of 1.
TEST(Jpeg2000Threads, DecodesStayWithinTheThreadBudget) {
  const int w = 512, h = 384;
  std::vector<uint8_t> px = peer::pattern(w, h, 5);
  std::vector<uint8_t> pack = make_pack(px, w, h, 1, 0, 50);
  std::vector<uint8_t> single = encode(px, w, h, 0, 0, 50);
  ASSERT_GT(single.size(), size_t(64 * 1024)) << "large enough for the library's threads";
  auto copy = [&] {
    unsigned char* p = static_cast<unsigned char*>(malloc(single.size()));
    memcpy(p, single.data(), single.size());
    return p;
  };
  for (int budget : {1, 2}) {
    qor::set_thread_budget(budget);
    qor_jp2::reset_peak_decode_threads();
    // Threads of the test itself: three callers, the sampler and the two
    // starter records' threads.
    const int own = threads_in_process() + 3 + 1 + 2;
    std::atomic<bool> stop{false};
    std::atomic<int> most{0}, failures{0};
    std::thread sampler([&] {
      while (!stop.load()) {
        int n = threads_in_process();
        if (n > most.load()) most.store(n);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; c++)
      callers.emplace_back([&] {
        for (int k = 0; k < 2; k++) {
          IMAGE_DATAS back;
          if (READ_JPEG2000(pack.data(), pack.size(), &back, 0) != 0 || back.width != w || back.height != h) failures++;
          peer::free_record(back);
        }
      });
    IMAGE_DATAS a, b;
    ASSERT_EQ(THREAD_JPEG2000A(copy(), uint32_t(single.size()), &a, 0, -1), 0);
    ASSERT_EQ(THREAD_JPEG2000B(copy(), uint32_t(single.size()), &b, 0, 40), 0);
    for (auto& c : callers) c.join();
    JOIN_JPEG2000(&thjp2A);
    JOIN_JPEG2000(&thjp2B);
    stop.store(true);
    sampler.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(a.width, w);
    EXPECT_EQ(b.data[3], 40);
    peer::free_record(a);
    peer::free_record(b);
    EXPECT_GE(qor_jp2::peak_decode_threads(), 1);
    EXPECT_LE(qor_jp2::peak_decode_threads(), budget) << "budget " << budget;
    const int started = most.load() - own;
    EXPECT_LE(started, budget == 1 ? 0 : budget) << "budget " << budget;
    EXPECT_EQ(qor::threads_free(), budget);
  }
  qor::set_thread_budget(0);
}

}  // namespace
