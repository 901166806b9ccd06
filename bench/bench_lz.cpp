// The own DEFLATE coder against zlib and libdeflate on the same data: a few
// MB of real files (text, binaries, a font) and generated pixels. Prints the
// measured times, then the ratios (the decode against libdeflate also timed
// in turns).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/lzcompress.h"
#include "bench/in_turns.h"
#include "bench/smoke.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes make_data(size_t target) {
  Bytes all;
  const char* files[] = {"/usr/share/common-licenses/GPL-3", "/bin/dash", "/usr/bin/cmake",
                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (const char* f : files) {
    Bytes b;
    if (!qor::read_whole_file(f, b, 64u << 20)) continue;
    if (b.size() > target / 4) b.resize(target / 4);
    all.insert(all.end(), b.begin(), b.end());
  }
  uint32_t s = 1;
  while (all.size() < target) {  // RGBA gradient with noise
    s = s * 1664525u + 1013904223u;
    size_t i = all.size() / 4;
    all.push_back((uint8_t)(i % 251 + ((s >> 24) & 3)));
    all.push_back((uint8_t)(i / 512));
    all.push_back((uint8_t)(i * 3));
    all.push_back(255);
  }
  all.resize(target);
  return all;
}

const Bytes& data() {
  static Bytes d = make_data(4 << 20);
  return d;
}

Bytes zlib_raw(const Bytes& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, in.size()));
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = (uInt)in.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const Bytes& zlib_stream() {
  static Bytes s = zlib_raw(data(), 6);
  return s;
}

const Bytes& zlib1_stream() {
  static Bytes s = zlib_raw(data(), 1);
  return s;
}

const Bytes& own_stream() {
  static Bytes s = [] {
    LZCOMPRESS c;
    uint8_t* p = c.LZ77_Huffman(data().data(), data().size());
    Bytes b(p, p + c.output_length);
    free(p);
    return b;
  }();
  return s;
}

// Whether zlib's and libdeflate's raw inflaters each give the input back
// from one of our streams.
struct PeersRead {
  bool zlib, libdeflate;
};
PeersRead peers_read(const Bytes& stream, const Bytes& in) {
  Bytes out(in.size());
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = (uInt)stream.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  const bool zlib_ok = inflate(&z, Z_FINISH) == Z_STREAM_END && out == in;
  inflateEnd(&z);
  std::fill(out.begin(), out.end(), 0);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const bool ld_ok = libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), nullptr) ==
                         LIBDEFLATE_SUCCESS &&
                     out == in;
  libdeflate_free_decompressor(d);
  return {zlib_ok, ld_ok};
}

bool peers_read_back(const Bytes& stream, const Bytes& in) {
  const PeersRead r = peers_read(stream, in);
  return r.zlib && r.libdeflate;
}

const char* peers_read_text(const Bytes& stream, const Bytes& in) {
  const PeersRead r = peers_read(stream, in);
  return r.zlib && r.libdeflate ? "zlib and libdeflate read it" : r.zlib ? "only zlib reads it" : "zlib refuses it";
}

void decode_own(benchmark::State& st, const Bytes& stream) {
  Bytes out(data().size());
  auto c = std::make_unique<LZCOMPRESS>();
  for (auto _ : st) {
    c->expected_size = out.size();
    long r = c->DEFLATE_block(stream.data(), stream.size(), out.data(), 0);
    if (r != (long)out.size()) st.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  qor_bench::Check(out == data(), "our decoder: the bytes decoded differ from the input zlib coded");
  st.SetBytesProcessed(st.iterations() * out.size());
}

void BM_Decode_Own_ZlibStream(benchmark::State& st) { decode_own(st, zlib_stream()); }
void BM_Decode_Own_OwnStream(benchmark::State& st) { decode_own(st, own_stream()); }
void BM_Decode_Own_Zlib1Stream(benchmark::State& st) { decode_own(st, zlib1_stream()); }

void decode_zlib(benchmark::State& st, const Bytes& s) {
  Bytes out(data().size());
  for (auto _ : st) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(s.data());
    z.avail_in = (uInt)s.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) st.SkipWithError("zlib failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(st.iterations() * out.size());
}

void BM_Decode_Zlib(benchmark::State& st) { decode_zlib(st, zlib_stream()); }

void decode_libdeflate(benchmark::State& st, const Bytes& s) {
  Bytes out(data().size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : st) {
    if (libdeflate_deflate_decompress(d, s.data(), s.size(), out.data(), out.size(), nullptr) != LIBDEFLATE_SUCCESS)
      st.SkipWithError("libdeflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  st.SetBytesProcessed(st.iterations() * out.size());
}

void BM_Decode_Libdeflate(benchmark::State& st) { decode_libdeflate(st, zlib_stream()); }
void BM_Decode_Libdeflate_Zlib1Stream(benchmark::State& st) { decode_libdeflate(st, zlib1_stream()); }

Bytes own_encode(LZCOMPRESS& c, const Bytes& in, bool quick) {
  uint8_t* p = quick ? c.QuickLZ77_Huffman(in.data(), in.size()) : c.LZ77_Huffman(in.data(), in.size());
  Bytes b(p, p + c.output_length);
  free(p);
  return b;
}

void encode_own(benchmark::State& st, bool quick) {
  const Bytes& in = data();
  LZCOMPRESS c;
  size_t len = 0;
  Bytes last;
  for (auto _ : st) {
    uint8_t* p = quick ? c.QuickLZ77_Huffman(in.data(), in.size()) : c.LZ77_Huffman(in.data(), in.size());
    len = c.output_length;
    st.PauseTiming();
    last.assign(p, p + len);
    st.ResumeTiming();
    free(p);
  }
  qor_bench::Check(peers_read_back(last, in), "our %s encoder: zlib or libdeflate does not give the input back",
                   quick ? "fast" : "level-6");
  st.counters["ratio"] = (double)in.size() / len;
  st.SetBytesProcessed(st.iterations() * in.size());
}

void encode_zlib(benchmark::State& st, int level) {
  const Bytes& in = data();
  size_t len = 0;
  for (auto _ : st) len = zlib_raw(in, level).size();
  st.counters["ratio"] = (double)in.size() / len;
  st.SetBytesProcessed(st.iterations() * in.size());
}

void encode_libdeflate(benchmark::State& st, int level) {
  const Bytes& in = data();
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(c, in.size()));
  size_t len = 0;
  for (auto _ : st) len = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  st.counters["ratio"] = (double)in.size() / len;
  st.SetBytesProcessed(st.iterations() * in.size());
}

void BM_Encode_Own(benchmark::State& st) { encode_own(st, false); }
void BM_Encode_Zlib6(benchmark::State& st) { encode_zlib(st, 6); }
void BM_Encode_Libdeflate6(benchmark::State& st) { encode_libdeflate(st, 6); }
void BM_Encode_OwnQuick(benchmark::State& st) { encode_own(st, true); }
void BM_Encode_Zlib1(benchmark::State& st) { encode_zlib(st, 1); }
void BM_Encode_Libdeflate1(benchmark::State& st) { encode_libdeflate(st, 1); }

BENCHMARK(BM_Decode_Own_ZlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Libdeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Own_OwnStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Own_Zlib1Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Libdeflate_Zlib1Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Own)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Zlib6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Libdeflate6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_OwnQuick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Zlib1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Libdeflate1)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  std::map<std::string, double> ratio;
  void ReportRuns(const std::vector<Run>& runs) override {
    // One value per benchmark: the median when repetitions ran.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string& name = r.run_name.function_name;
      seconds[name] = r.GetAdjustedRealTime();
      auto it = r.counters.find("ratio");
      if (it != r.counters.end()) ratio[name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Our decoder and libdeflate on the zlib -6 stream in turns
// (bench/in_turns.h). Returns libdeflate's time over ours (0 when a decode
// fails).
double decode_speed_in_turns(int rounds) {
  const Bytes& s = zlib_stream();
  Bytes out(data().size());
  auto c = std::make_unique<LZCOMPRESS>();
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  bool ok = true;
  const qor_bench::Turns t = qor_bench::InTurns(
      rounds,
      [&] {
        return qor_bench::SecondsPerCall(4, [&] {
          c->expected_size = out.size();
          ok &= c->DEFLATE_block(s.data(), s.size(), out.data(), 0) == (long)out.size();
        });
      },
      [&] {
        return qor_bench::SecondsPerCall(4, [&] {
          ok &= libdeflate_deflate_decompress(d, s.data(), s.size(), out.data(), out.size(), nullptr) ==
                LIBDEFLATE_SUCCESS;
        });
      });
  libdeflate_free_decompressor(d);
  qor_bench::PrintTurns("decode", "libdeflate", t);
  return ok && t.ratio > 0 ? 1 / t.ratio : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  RatioReporter rep;
  qor_bench::RunSpecified(&rep);
  auto t = [&](const char* n) { return rep.seconds.count(n) ? rep.seconds[n] : NAN; };
  // Speed ratios are reference time / our time: above 1 means ours is faster.
  auto speed = [&](const char* ours, const char* ref) { return t(ref) / t(ours); };
  auto size = [&](const char* ours, const char* ref) { return rep.ratio[ours] / rep.ratio[ref]; };
  LZCOMPRESS c;
  printf("\ndata: %zu bytes, zlib level 6 stream %zu bytes, own stream %zu bytes\n", data().size(),
         zlib_stream().size(), own_stream().size());
  printf("own level-6 path stream: %s\n", peers_read_text(own_encode(c, data(), false), data()));
  printf("own fast path stream:    %s\n", peers_read_text(own_encode(c, data(), true), data()));
  printf("\nours / reference (speed: reference time / ours; ratio: our compression ratio / theirs)\n");
  printf("decode, zlib -6 stream   vs zlib inflate   speed %.2fx\n", speed("BM_Decode_Own_ZlibStream", "BM_Decode_Zlib"));
  const double in_turns = decode_speed_in_turns(11);
  printf("decode, zlib -6 stream   vs libdeflate     speed %.2fx (in turns; the table above gives %.2fx)\n", in_turns,
         speed("BM_Decode_Own_ZlibStream", "BM_Decode_Libdeflate"));
  printf("decode, zlib -1 stream   vs libdeflate     speed %.2fx\n",
         speed("BM_Decode_Own_Zlib1Stream", "BM_Decode_Libdeflate_Zlib1Stream"));
  printf("encode, level-6 path     vs zlib -6        speed %.2fx  ratio %.3fx\n",
         speed("BM_Encode_Own", "BM_Encode_Zlib6"), size("BM_Encode_Own", "BM_Encode_Zlib6"));
  printf("encode, level-6 path     vs libdeflate -6  speed %.2fx  ratio %.3fx\n",
         speed("BM_Encode_Own", "BM_Encode_Libdeflate6"), size("BM_Encode_Own", "BM_Encode_Libdeflate6"));
  printf("encode, fast path        vs zlib -1        speed %.2fx  ratio %.3fx\n",
         speed("BM_Encode_OwnQuick", "BM_Encode_Zlib1"), size("BM_Encode_OwnQuick", "BM_Encode_Zlib1"));
  printf("encode, fast path        vs libdeflate -1  speed %.2fx  ratio %.3fx\n",
         speed("BM_Encode_OwnQuick", "BM_Encode_Libdeflate1"), size("BM_Encode_OwnQuick", "BM_Encode_Libdeflate1"));
  return qor_bench::Exit();
}
