#pragma once
// Shared fixtures of the coder tests: zlib as the reference peer, a bit
// writer for hand-made streams and a small corpus of real and generated data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/lzcompress_internal.h"

namespace lzfix {

using Bytes = std::vector<uint8_t>;

// A decoder test that runs on the fast loop the processor picks and on the
// portable one: instantiate it with testing::Values(false, true) and
// fast_loop_name.
class FastLoopTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { lz::use_portable_fast_loop(GetParam()); }
  void TearDown() override { lz::use_portable_fast_loop(false); }
};

inline std::string fast_loop_name(const testing::TestParamInfo<bool>& p) { return p.param ? "Portable" : "Picked"; }

// zlib raw deflate (window bits -15) of the whole input.
inline Bytes zlib_raw_deflate(const Bytes& in, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZlibResult {
  int status = Z_OK;  // last inflate() result
  Bytes out;
};

// zlib raw inflate in streaming mode until n bytes are out, the input is
// used up or zlib stops with an error.
inline ZlibResult zlib_raw_inflate(const uint8_t* in, size_t len, size_t n) {
  ZlibResult r;
  r.out.resize(n + 1);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = (uInt)len;
  z.next_out = r.out.data();
  z.avail_out = (uInt)n;
  r.status = n ? inflate(&z, Z_SYNC_FLUSH) : Z_OK;
  r.out.resize(z.total_out);
  inflateEnd(&z);
  return r;
}

// LSB-first bit writer for hand-made DEFLATE streams.
struct Bits {
  Bytes bytes;
  uint64_t pos = 0;
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; i++, pos++) {
      if ((pos >> 3) >= bytes.size()) bytes.push_back(0);
      if ((v >> i) & 1) bytes[pos >> 3] |= (uint8_t)(1u << (pos & 7));
    }
  }
  // A Huffman code: most significant bit first.
  void code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; i--) put((c >> i) & 1, 1);
  }
};

// Deterministic pseudo-random bytes.
inline uint32_t next_rand(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

inline Bytes random_bytes(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& c : b) c = (uint8_t)next_rand(seed);
  return b;
}

// Text-like data: words drawn from a small vocabulary with skewed use.
inline Bytes wordy_text(size_t n, uint32_t seed) {
  static const char* words[] = {"the ", "engine ", "scene ", "packs ", "light", "map ", "of ",
                                "vertex ", "buffer\n", "a ", "texture ", "zlib ", "block ", "123 "};
  Bytes b;
  while (b.size() < n) {
    uint32_t r = next_rand(seed);
    const char* w = words[((r % 14) * (r % 14)) / 14];  // skewed towards the first words
    for (const char* c = w; *c && b.size() < n; c++) b.push_back((uint8_t)*c);
  }
  return b;
}

// An RGBA (or RGB) gradient with noise: the data kinds 3 and 4 are for.
inline Bytes pixels(int w, int h, int channels, uint32_t seed) {
  Bytes b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t r = next_rand(seed) & 7;
      b.push_back((uint8_t)(x * 2 + r));
      b.push_back((uint8_t)(y * 3));
      b.push_back((uint8_t)((x + y) ^ r));
      if (channels == 4) b.push_back(255);
    }
  return b;
}

// 16-bit little-endian samples of a sine with a little noise: kind 1's data.
inline Bytes samples16(size_t count, uint32_t seed) {
  Bytes b;
  for (size_t i = 0; i < count; i++) {
    int v = (int)(12000 * std::sin(i * 0.031)) + (int)(next_rand(seed) % 64) - 32;
    b.push_back((uint8_t)(v & 0xFF));
    b.push_back((uint8_t)((v >> 8) & 0xFF));
  }
  return b;
}

struct Sample {
  std::string name;
  Bytes data;
};

// Real files from the system (the first cap bytes of each that exists) and
// generated data of the shapes the engine packs.
inline std::vector<Sample> corpus(size_t cap = 96 * 1024) {
  std::vector<Sample> out;
  const char* files[] = {"/usr/share/common-licenses/GPL-3", "/bin/dash",
                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                         "/usr/share/doc/libogg-dev/html/pages.png"};
  for (const char* f : files) {
    Bytes b;
    if (!qor::read_whole_file(f, b, 64u << 20)) continue;
    if (b.size() > cap) b.resize(cap);
    out.push_back({f, b});
  }
  out.push_back({"text", wordy_text(40000, 7)});
  out.push_back({"rgba", pixels(96, 64, 4, 3)});
  out.push_back({"rgb", pixels(80, 50, 3, 4)});
  out.push_back({"samples", samples16(12000, 5)});
  out.push_back({"random", random_bytes(5000, 9)});
  out.push_back({"zeros", Bytes(70000, 0)});
  return out;
}

// Real files: the repo's coder sources and data folder, and system text and
// binaries where the machine has them (the first cap bytes of each).
inline std::vector<Sample> real_files(size_t cap = 256 * 1024) {
  std::vector<Sample> out;
  const std::string repo = QOR_SOURCE_DIR;
  const std::string files[] = {repo + "/foundation/lz_match.cpp",  repo + "/foundation/lz_decode.cpp",
                               repo + "/foundation/lzcompress.h",  repo + "/README.md",
                               repo + "/data/scene.qor",           repo + "/data/Splash.png",
                               repo + "/data/player.conf",         "/usr/share/dict/words",
                               "/usr/bin/cmake",                   "/usr/bin/python3",
                               "/usr/lib/x86_64-linux-gnu/libz.so.1"};
  for (const std::string& f : files) {
    Bytes b;
    if (!qor::read_whole_file(f.c_str(), b, 256u << 20)) continue;
    if (b.size() > cap) b.resize(cap);
    out.push_back({f, b});
  }
  return out;
}

// Edge inputs: a single byte, runs of one value across the 64 KiB mark,
// noise long enough for several blocks, and noise next to a run.
inline std::vector<Sample> edge_inputs() {
  std::vector<Sample> out;
  out.push_back({"one byte", Bytes(1, 0x5A)});
  out.push_back({"run 64K+1", Bytes(65537, 0xAA)});
  out.push_back({"run 200000", Bytes(200000, 0)});
  out.push_back({"random 3 blocks", random_bytes(3 * 4096 + 17, 21)});
  Bytes mixed = random_bytes(9000, 22);
  mixed.insert(mixed.end(), 65537, 'r');
  Bytes tail = random_bytes(5000, 23);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  out.push_back({"noise, run, noise", mixed});
  return out;
}

}  // namespace lzfix
