// The image rescale beside ImageMagick's triangle-filter resize (one thread
// each), and the world mapping of a 200,000-vertex world. Prints the
// rescale's time ratio and the mapping's time.
#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "formats/image_rescale.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/texture_tools.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 1024 to 341, a world of 101 x 101 vertices.
const int SRC = qor_bench::Size(4096, 1024), DST = qor_bench::Size(1365, 341), kWorld = qor_bench::Size(446, 100);

// The last rescale of each side, kept for the check.
std::vector<uint8_t> our_out, magick_out;

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> px((size_t)SRC * SRC * 4);
  uint32_t s = 1;
  for (int y = 0; y < SRC; y++)
    for (int x = 0; x < SRC; x++) {
      uint8_t* p = &px[((size_t)y * SRC + x) * 4];
      s = s * 1664525u + 1013904223u;
      p[0] = (uint8_t)(x / 16 + (s >> 29));
      p[1] = (uint8_t)(y / 16);
      p[2] = (uint8_t)((x + y) / 32);
      p[3] = 255;
    }
  return px;
}

const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> px = Picture();
  return px;
}

void BM_RescaleImageTo(benchmark::State& state) {
  IMAGE_DATAS im;
  im.data = const_cast<uint8_t*>(Source().data());
  im.width = im.height = SRC;
  im.alpha = 1;
  for (auto _ : state) {
    uint8_t* out = RescaleImageTo(DST, DST, &im);
    benchmark::DoNotOptimize(out);
    if (out) our_out.assign(out, out + size_t(DST) * DST * 4);
    free(out);
  }
}

void BM_MagickTriangleResize(benchmark::State& state) {
  MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
  Magick::Image src(SRC, SRC, "RGBA", Magick::CharPixel, Source().data());
  Magick::Geometry g(DST, DST);
  g.aspect(true);
  std::vector<uint8_t> out((size_t)DST * DST * 4);
  for (auto _ : state) {
    Magick::Image im = src;
    im.filterType(Magick::TriangleFilter);
    im.resize(g);
    im.write(0, 0, DST, DST, "RGBA", Magick::CharPixel, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  magick_out = out;
}

// The rescale against ImageMagick's triangle-filter resize of the same
// picture: the mean difference of the colour channels under 2 levels, all
// but one in 1,000 within 8. The columns whose source red channel may wrap
// from 255 to 0 with its noise (x / 16 + 7 past 255: the last 128 columns
// of the full picture) are left out, where the filters' reach decides.
void CheckRescale() {
  if (our_out.empty() || our_out.size() != magick_out.size()) {
    qor_bench::Check(!our_out.empty() && !magick_out.empty(), "rescale: no picture to compare (%zu and %zu bytes)",
                     our_out.size(), magick_out.size());
    return;
  }
  double sum = 0;
  int worst = 0;
  size_t far = 0;
  size_t values = 0;
  const int columns = std::min(DST, (248 * 16 - 8) * DST / SRC);
  for (size_t p = 0; p < our_out.size(); p += 4)
    for (int c = 0; c < 3 && int((p / 4) % size_t(DST)) < columns; c++) {
      values++;
      const int d = std::abs(int(our_out[p + c]) - int(magick_out[p + c]));
      sum += d;
      worst = std::max(worst, d);
      far += d > 8;
    }
  const double mean = sum / double(values);
  qor_bench::Check(mean < 2 && far * 1000 <= values,
                   "rescale: mean difference %.3f from ImageMagick's, %zu of %zu values more than 8 apart (largest %d)",
                   mean, far, values, worst);
}

// A bumpy grid of 447 x 447 vertices (199,809) in the primary scene's world.
void BM_WorldMapper(benchmark::State& state) {
  const int n = kWorld;
  CObject3D* o = new CObject3D;
  o->Init((n + 1) * (n + 1), 2 * n * n);
  uint32_t s = 3;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      s = s * 1664525u + 1013904223u;
      CVertex& v = o->Vertices[j * (n + 1) + i];
      v = CVertex{};
      v.Stok = CVector{(float)i, (float)(s >> 24) / 64.0f, (float)j};
    }
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f] = CFace{};
      o->Faces[f++].Init(a, c, d);
      o->Faces[f] = CFace{};
      o->Faces[f++].Init(a, d, b);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  Scene.WorldObjects[0] = o;
  Scene.nbWorldObjects = 1;
  for (auto _ : state) WorldMapper(0.5f);
  Scene.WorldObjects[0] = nullptr;
  Scene.nbWorldObjects = 0;
  o->Free();
  delete o;
}

BENCHMARK(BM_RescaleImageTo)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_MagickTriangleResize)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_WorldMapper)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(2, 1));

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(*argv);
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  CheckRescale();
  const double ours = reporter.seconds["BM_RescaleImageTo"], magick = reporter.seconds["BM_MagickTriangleResize"];
  if (ours > 0 && magick > 0)
    std::printf("rescale 4096x4096 to 1365x1365: ImageMagick / RescaleImageTo time = %.2f (aim >= 2)\n", magick / ours);
  const double world = reporter.seconds["BM_WorldMapper"];
  if (world > 0) std::printf("world mapping, 199,809 vertices, 2,048 directions: %.0f ms\n", world);
  return qor_bench::Exit();
}
