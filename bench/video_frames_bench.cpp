// 300 video frames of 512 x 512 JPEG 2000 decoded into a texture slot's
// buffer the way the video rows do it (each frame a job of the pool,
// decoded and resampled to the slot, then copied in), against OpenJPEG's
// own tool `opj_decompress -threads 4` on the same frames as files (it
// writes each frame as a PPM beside its file). Both
// sides use four threads. Prints the ratio (opj_decompress time / ours;
// above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/time_reporter.h"
#include "formats/frame_resample.h"
#include "formats/jpeg2000.h"
#include "formats/video.h"
#include "foundation/jobs.h"

namespace {

// A smoke run: 20 frames of 128 x 128.
const int kFrames = qor_bench::Size(300, 20), kSide = qor_bench::Size(512, 128), kRuns = qor_bench::Size(3, 1);
constexpr int kDistinct = 10, kThreads = 4;

// A binary PPM's RGB samples (maxval 255, comment lines in the header
// skipped); empty when it does not read.
std::vector<uint8_t> ReadPpm(const std::string& path, int* w, int* h) {
  std::vector<uint8_t> rgb;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return rgb;
  auto number = [f] {
    int c = std::fgetc(f);
    while (c == '#' || std::isspace(c)) {
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(f);
      c = std::fgetc(f);
    }
    int n = 0;
    for (; std::isdigit(c); c = std::fgetc(f)) n = n * 10 + (c - '0');
    return n;
  };
  if (std::fgetc(f) == 'P' && std::fgetc(f) == '6') {
    *w = number(), *h = number();
    if (number() == 255 && *w > 0 && *h > 0 && *w <= 8192 && *h <= 8192) {
      rgb.resize(size_t(*w) * size_t(*h) * 3);
      if (std::fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) rgb.clear();
    }
  }
  std::fclose(f);
  return rgb;
}

// One frame of the movie as our decoder gives it against OpenJPEG's
// decoder reading the same code stream: the same pixels.
void CheckFrameAgainstOpenJpeg(const std::string& dir, const std::vector<uint8_t>& file, const VideoIndex& index, int k) {
  char name[64];
  std::snprintf(name, sizeof name, "/in/f%03d", k);
  const std::string jp2 = dir + name + ".jp2", ppm = dir + "/check.ppm";
  int w = 0, h = 0;
  std::vector<uint8_t> peer;
  if (std::system(("opj_decompress -i '" + jp2 + "' -o '" + ppm + "' >/dev/null 2>&1").c_str()) == 0)
    peer = ReadPpm(ppm, &w, &h);
  std::remove(ppm.c_str());
  if (!qor_bench::Check(!peer.empty(), "opj_decompress did not decode frame %d", k)) return;
  IMAGE_DATAS im;
  if (!qor_bench::Check(VideoDecodeFrame(file.data(), index, k, &im) == 0, "frame %d did not decode", k)) return;
  long differ = (im.width == w && im.height == h) ? 0 : -1;
  for (int i = 0; differ >= 0 && i < w * h; i++)
    for (int c = 0; c < 3; c++) differ += im.data[size_t(i) * 4 + size_t(c)] != peer[size_t(i) * 3 + size_t(c)];
  std::free(im.data);
  qor_bench::Check(differ == 0, "frame %d: %ld samples differ from OpenJPEG's (-1: another size)", k, differ);
}

struct Movie {
  std::vector<uint8_t> file;
  std::unique_ptr<VideoIndex> index = std::make_unique<VideoIndex>();
  std::string dir;
};

// Ten distinct frames (JPEG 2000 at a 10:1 ratio), cycled to 300 records,
// and the same 300 frames as .jp2 files for the tool.
const Movie& movie() {
  static Movie m = [] {
    Movie v;
    v.dir = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
            "/qor_bench_video_" + std::to_string(getpid());
    std::filesystem::create_directories(v.dir + "/in");
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < kDistinct; k++) {
      std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
      for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
          uint8_t* p = &px[(size_t(y) * kSide + x) * 4];
          p[0] = uint8_t(x + k * 20), p[1] = uint8_t((x ^ y) + k), p[2] = uint8_t(y * 3 - x), p[3] = 255;
        }
      IMAGE_DATAS im;
      im.data = px.data(), im.width = kSide, im.height = kSide;
      unsigned char* out = nullptr;
      const int n = aSAVETOMEM_JPEG2000(&im, 10, &out);
      if (n <= 0) std::abort();
      frames.emplace_back(out, out + n);
      std::free(out);
    }
    v.file = {'Q', 'V', 'I', 'D', 0, 0, 0, 0, 0};
    for (int k = 0; k < kFrames; k++) {
      const std::vector<uint8_t>& f = frames[k % kDistinct];
      const int32_t L = int32_t(f.size());
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&L);
      v.file.insert(v.file.end(), b, b + 4);
      v.file.insert(v.file.end(), f.begin(), f.end());
      char name[64];
      std::snprintf(name, sizeof name, "/in/f%03d.jp2", k);
      FILE* out = std::fopen((v.dir + name).c_str(), "wb");
      std::fwrite(f.data(), 1, f.size(), out);
      std::fclose(out);
    }
    if (VideoIndexFrames(v.file.data(), v.file.size(), v.index.get()) != kFrames) std::abort();
    return v;
  }();
  return m;
}

void BM_EngineFramesIntoSlot(benchmark::State& st) {
  const Movie& m = movie();
  FillPrecalcMuls();
  JPEG2000_Threads = 1;
  std::vector<uint8_t> slot(size_t(kSide) * kSide * 4);
  std::mutex slot_mutex;
  for (auto _ : st) {
    qor::JobGroup group(kThreads);
    for (int k = 0; k < kFrames; k++)
      group.run([&, k] {
        IMAGE_DATAS im;
        if (VideoDecodeFrame(m.file.data(), *m.index, k, &im) != 0) return 1;
        std::vector<uint8_t> frame(slot.size());
        ResampleFrame(im.data, im.width, im.height, frame.data(), kSide, kSide, 4);
        std::free(im.data);
        std::lock_guard<std::mutex> lock(slot_mutex);
        std::memcpy(slot.data(), frame.data(), frame.size());
        return 0;
      });
    group.wait();
    if (group.error()) st.SkipWithError("a frame did not decode");
    benchmark::DoNotOptimize(slot.data());
  }
}

void BM_OpjDecompressThreads4(benchmark::State& st) {
  const Movie& m = movie();
  const std::string cmd = "opj_decompress -threads 4 -ImgDir " + m.dir + "/in -OutFor PPM >/dev/null 2>&1";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("opj_decompress failed");
  CheckFrameAgainstOpenJpeg(m.dir, m.file, *m.index, 3);
}

BENCHMARK(BM_EngineFramesIntoSlot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_OpjDecompressThreads4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  // Both run in milliseconds, so their best times compare as they are.
  const double ours = rep.Of("BM_EngineFramesIntoSlot"), peer = rep.Of("BM_OpjDecompressThreads4");
  std::printf("\n300 frames of 512 x 512 JPEG 2000, four threads each: ours %.1f ms, opj_decompress -threads 4 %.1f ms, "
              "ratio %.2f (opj_decompress / ours, at or above 1.0 means at or ahead of it)\n",
              ours, peer, peer / ours);
  std::filesystem::remove_all(movie().dir);
  return qor_bench::Exit();
}
