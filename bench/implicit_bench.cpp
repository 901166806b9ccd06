// The implicit sphere x*x + y*y + z*z at level 24.5, step 0.5 over the box
// -16 .. 16 (64 cells per axis): CSurfaces::Calculate with the field
// compiled from its expression, against numpy sampling of the same grid
// plus skimage's marching_cubes (bench/implicit_skimage.py). Prints the
// time ratio. The field compiles with the back end the player runs
// formulas on: the bytecode, which its scene script's compile installs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/mesh_dump.h"
#include "bench/time_reporter.h"
#include "mesh/procedural/surfaces.h"
#include "scene/procedural_table.h"
#include "script/codegen/bytecode.h"
#include "bench/smoke.h"

namespace {

void BM_CSurfaces(benchmark::State& st) {
  ProceduralTableInstall();
  ScriptCodegenInstall();
  CSurfaces s;
  if (!s.Init("x*x+y*y+z*z", "")) {
    st.SkipWithError("the field does not compile");
    return;
  }
  s.step = 0.5f;
  s.SetEquipotentielle(24.5f, 0.0001f);
  s.useVB = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(s.Calculate());
    st.counters["triangles"] = s.mesh.nFaces;
    BenchDumpMesh(s.mesh, "implicit");
    s.Free();
  }
}

BENCHMARK(BM_CSurfaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/implicit_skimage.py 2>/dev/null", "r");
  double reference = 0;
  if (py) {
    if (fscanf(py, "%lf", &reference) != 1) reference = 0;
    pclose(py);
  }
  const double ours = rep.seconds["BM_CSurfaces"] / 1e3;
  if (ours > 0 && reference > 0)
    printf("\nImplicit sphere at step 0.5: %.2fx numpy + marching_cubes (below 1 is faster)\n", ours / reference);
  return qor_bench::Exit();
}
