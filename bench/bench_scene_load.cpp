// The loader's worker pools against the decompression limit: thousands of
// compressed added-object records through the job pool, against zlib and
// libdeflate inflating the same blocks on all cores; hundreds of PNG and
// JPEG 2000 texture slots through the texture pool, against the same
// pictures decoded on all cores. Prints the ratios and the one-core to
// all-cores speed-up.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/on_cores.h"
#include "bench/time_reporter.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "foundation/inflate.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/loader_threads.h"
#include "scene/qor_jobs.h"
#include "scene/texture_pool.h"
#include "scene/texture_prep.h"
#include "bench/smoke.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A smoke run: 150 objects, 12 PNG and 2 JPEG 2000 textures.
const int OBJECTS = qor_bench::Size(3000, 150), PNGS = qor_bench::Size(240, 12), JPEGS = qor_bench::Size(40, 2);

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
void PutF(Bytes& b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(b, v);
}

// A full-float added-object record (no texts, no kind words): a grid of
// 20 x 20 vertices and its 722 faces.
Bytes GridRecord(int seed) {
  Bytes b(128, 0);
  const int n = 20, nv = n * n, nf = 2 * (n - 1) * (n - 1);
  Put32(b, nv);
  Put32(b, nf);
  for (int i = 0; i < 6; i++) PutF(b, (float)(seed % 7));
  Put32(b, 0);
  Put32(b, 0);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      PutF(b, (float)x);
      PutF(b, std::sin((float)(x * y + seed)));
      PutF(b, (float)y);
      PutF(b, x / 19.0f);
      PutF(b, y / 19.0f);
    }
  for (int y = 0; y + 1 < n; y++)
    for (int x = 0; x + 1 < n; x++) {
      const uint32_t a = y * n + x;
      const uint32_t faces[2][3] = {{a, a + 1, a + n + 1}, {a, a + n + 1, a + n}};
      for (const auto& f : faces) {
        for (uint32_t v : f) Put32(b, v);
        Put32(b, (uint32_t)(seed % 40));
      }
    }
  return b;
}

struct Block {
  Bytes zlib;  // whole stream, header included
  uint32_t raw;
};

const std::vector<Block>& Blocks() {
  static std::vector<Block> blocks = [] {
    std::vector<Block> out;
    for (int i = 0; i < OBJECTS; i++) {
      Bytes r = GridRecord(i);
      uint8_t* z = nullptr;
      long n = CompressData(r.data(), r.size(), &z);
      out.push_back({Bytes(z, z + n), (uint32_t)r.size()});
      free(z);
    }
    return out;
  }();
  return blocks;
}

Inflate* Packed(const Block& b) {
  Inflate* p = (Inflate*)malloc(sizeof(Inflate));
  uint8_t* data = (uint8_t*)malloc(b.zlib.size());
  memcpy(data, b.zlib.data(), b.zlib.size());
  *p = {0, (uint32_t)b.zlib.size() - 2, b.raw, data};
  return p;
}

QOR& BenchScene() {
  static QOR* s = new QOR();
  return *s;
}

int Cores() { return LoaderCores(); }

void BM_Jobs_AllCores(benchmark::State& st) {
  QOR& s = BenchScene();
  std::vector<CObject3D> meshes(OBJECTS);
  for (auto _ : st) {
    s.InitLZ();
    for (int i = 0; i < OBJECTS; i++) s.LZGetAdded(i, &meshes[i], LZ_FULL, Packed(Blocks()[i]), 0, 0, &s);
    s.WaitLZ();
    st.PauseTiming();
    for (CObject3D& m : meshes) m.Free();
    st.ResumeTiming();
  }
}

void BM_Jobs_OneCore(benchmark::State& st) {
  QOR& s = BenchScene();
  std::vector<CObject3D> meshes(OBJECTS);
  for (auto _ : st) {
    for (int i = 0; i < OBJECTS; i++)
      lz_thread(new LZJob{&meshes[i], Packed(Blocks()[i]), i, LZ_FULL, 0, 0, &s, QOR_LZ_SLOTS - 1, -1});
    st.PauseTiming();
    for (CObject3D& m : meshes) m.Free();
    st.ResumeTiming();
  }
}

void BM_Inflate_Zlib_AllCores(benchmark::State& st) {
  for (auto _ : st)
    OnCores(OBJECTS, Cores(), [](int i) {
      const Block& b = Blocks()[i];
      Bytes out(b.raw);
      uLongf n = b.raw;
      uncompress(out.data(), &n, b.zlib.data(), b.zlib.size());
      benchmark::DoNotOptimize(out.data());
    });
}

void BM_Inflate_Libdeflate_AllCores(benchmark::State& st) {
  for (auto _ : st)
    OnCores(OBJECTS, Cores(), [](int i) {
      thread_local libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      const Block& b = Blocks()[i];
      Bytes out(b.raw);
      libdeflate_zlib_decompress(d, b.zlib.data(), b.zlib.size(), out.data(), b.raw, nullptr);
      benchmark::DoNotOptimize(out.data());
    });
}

// ---- textures ---------------------------------------------------------------

uint8_t Pixel(int picture, int p, int c) { return (uint8_t)(p * (c + 1) / 97 + picture + ((p * 7919) >> 11)); }

struct Picture {
  Bytes bytes;
  bool jpeg2000;
};

const std::vector<Picture>& Pictures() {
  static std::vector<Picture> pics = [] {
    std::vector<Picture> out;
    const int side = 256;
    for (int i = 0; i < PNGS + JPEGS; i++) {
      IMAGE_DATAS im;
      im.width = im.height = side;
      im.data = (uint8_t*)malloc(side * side * 4);
      for (int p = 0; p < side * side; p++)
        for (int c = 0; c < 4; c++) im.data[4 * p + c] = Pixel(i, p, c);
      im.alpha = 1;
      Picture pic;
      pic.jpeg2000 = i >= PNGS;
      if (pic.jpeg2000) {
        unsigned char* j = nullptr;
        int n = aSAVETOMEM_JPEG2000(&im, 50, &j);
        if (n > 0) pic.bytes.assign(j, j + n);
        free(j);
      } else {
        Bytes buf(PNG_EncodeBound(side, side, 4));
        int n = 0;
        COMPRESS_PNG_ALPHA(&im, 0, buf.data(), buf.size(), &n);
        buf.resize(n);
        pic.bytes = buf;
      }
      free(im.data);
      out.push_back(pic);
    }
    return out;
  }();
  return pics;
}

void FillSlots(QOR& s) {
  for (size_t i = 0; i < Pictures().size(); i++) {
    InfoTexture& t = s.Textures[i];
    free(t.pixels);
    t = InfoTexture();
    t.used = 1;
    t.opacity = 100;
    const Bytes& b = Pictures()[i].bytes;
    uint8_t* copy = (uint8_t*)malloc(b.size());
    memcpy(copy, b.data(), b.size());
    if (Pictures()[i].jpeg2000) {
      t.jp2 = copy;
      t.jp2Size = (uint32_t)b.size();
    } else {
      t.png = copy;
      t.pngSize = (uint32_t)b.size();
    }
  }
}

void BM_TexturePool(benchmark::State& st) {
  QOR& s = BenchScene();
  RawCacheOff();
  for (auto _ : st) {
    st.PauseTiming();
    FillSlots(s);
    st.ResumeTiming();
    LoadTextureRun(&s, LOAD_TEXTURES, LOAD_END_BEFORE_FILES, 0);
  }
}

void BM_Decode_AllCores(benchmark::State& st) {
  for (auto _ : st)
    OnCores((int)Pictures().size(), Cores(), [](int i) {
      const Picture& p = Pictures()[i];
      IMAGE_DATAS im;
      if (p.jpeg2000)
        READ_JPEG2000(p.bytes.data(), p.bytes.size(), &im, 6, 255);
      else
        _READ_PNG_FROM_MEM(p.bytes.data(), p.bytes.size(), &im, 6, 255);
      free(im.data);
    });
}

// The meshes the job pool made: each block inflates with zlib to its
// record, and the mesh holds the record's grid (its vertices' positions
// and its faces' corners).
void CheckMeshes() {
  QOR& s = BenchScene();
  std::vector<CObject3D> meshes(OBJECTS);
  s.InitLZ();
  for (int i = 0; i < OBJECTS; i++) s.LZGetAdded(i, &meshes[i], LZ_FULL, Packed(Blocks()[i]), 0, 0, &s);
  s.WaitLZ();
  int wrong = 0, inflated = 0;
  const int n = 20;
  for (int i = 0; i < OBJECTS; i++) {
    const Block& b = Blocks()[i];
    Bytes out(b.raw);
    uLongf len = b.raw;
    inflated += uncompress(out.data(), &len, b.zlib.data(), b.zlib.size()) == Z_OK && out == GridRecord(i);
    const CObject3D& m = meshes[i];
    bool ok = m.nVertices == n * n && m.nFaces == 2 * (n - 1) * (n - 1);
    for (int v = 0; ok && v < m.nVertices; v++) {
      const int x = v % n, y = v / n;
      const CVector& p = m.Vertices[v].Stok;
      ok = p.x == float(x) && p.y == std::sin((float)(x * y + i)) && p.z == float(y);
    }
    for (int f = 0; ok && f < m.nFaces; f++) {
      const int a = (f / 2) / (n - 1) * n + (f / 2) % (n - 1);
      const CFace& face = m.Faces[f];
      ok = f % 2 == 0 ? face.n0 == a && face.n1 == a + 1 && face.n2 == a + n + 1
                      : face.n0 == a && face.n1 == a + n + 1 && face.n2 == a + n;
    }
    wrong += !ok;
  }
  for (CObject3D& m : meshes) m.Free();
  qor_bench::Check(inflated == OBJECTS && wrong == 0,
                   "added-object records: %d of %d blocks inflate with zlib to their record, %d meshes off their grid",
                   inflated, OBJECTS, wrong);
}

// The texture pool's slots: each PNG slot holds its picture's pixels as
// made, each JPEG 2000 slot a 256 x 256 picture within a lossy coder's
// distance of them.
void CheckTextures() {
  QOR& s = BenchScene();
  FillSlots(s);
  LoadTextureRun(&s, LOAD_TEXTURES, LOAD_END_BEFORE_FILES, 0);
  int wrong = 0;
  double worst_jp2 = 0;
  for (int i = 0; i < PNGS + JPEGS; i++) {
    const InfoTexture& t = s.Textures[i];
    if (!t.pixels || t.width != 256 || t.height != 256) {
      wrong++;
      continue;
    }
    double sum = 0;
    int differ = 0;
    for (int p = 0; p < 256 * 256; p++)
      for (int c = 0; c < 4; c++) {
        const int d = std::abs(int(t.pixels[4 * p + c]) - int(Pixel(i, p, c)));
        differ += d != 0;
        sum += d;
      }
    if (i < PNGS) wrong += differ != 0;
    else worst_jp2 = std::fmax(worst_jp2, sum / (256.0 * 256 * 4));
  }
  qor_bench::Check(wrong == 0 && worst_jp2 < 16,
                   "texture pool: %d of %d slots off their picture; JPEG 2000 mean difference %.2f (bound 16)", wrong,
                   PNGS + JPEGS, worst_jp2);
}

BENCHMARK(BM_Jobs_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Zlib_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Libdeflate_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturePool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  // Inputs and the scene are made before any timing.
  Blocks();
  Pictures();
  BenchScene();
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  CheckMeshes();
  CheckTextures();
  printf("\n%d cores; %d added objects of %u raw bytes; %d PNG and %d JPEG 2000 textures of 256 x 256\n", Cores(),
         OBJECTS, Blocks()[0].raw, PNGS, JPEGS);
  printf("jobs (inflate, parse, normals) / zlib inflate, all cores:  %.2f (aim: 1.5 or less)\n",
         rep.Of("BM_Jobs_AllCores") / rep.Of("BM_Inflate_Zlib_AllCores"));
  printf("jobs / libdeflate inflate, all cores:                      %.2f\n",
         rep.Of("BM_Jobs_AllCores") / rep.Of("BM_Inflate_Libdeflate_AllCores"));
  printf("jobs, one core / all cores (speed-up):                     %.2f\n",
         rep.Of("BM_Jobs_OneCore") / rep.Of("BM_Jobs_AllCores"));
  printf("texture pool (%d workers) / decoding on all cores:         %.2f\n", LoadTextureWorkers(Cores()),
         rep.Of("BM_TexturePool") / rep.Of("BM_Decode_AllCores"));
  return qor_bench::Exit();
}
