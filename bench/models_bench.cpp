// The OBJ conversion of a 1,000,000-triangle file (two materials, texture
// coordinates, quads) against assimp reading it, triangulated, and writing
// it again as OBJ: the same read-and-write job. Then the 3DS writer
// against assimp's 3DS export of the same meshes. Prints the time ratios.
#include <assimp/cexport.h>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/time_reporter.h"
#include "formats/models/model.h"
#include "formats/models/obj.h"

namespace {

// 707 x 707 quads: 999,698 triangles (a smoke run: 59 x 59 quads).
const int kSide = qor_bench::Size(708, 60);
const int kMeshes3DS = qor_bench::Size(16, 2);  // 3DS meshes of 128 x 128 quads each
const int kSide3DS = qor_bench::Size(128, 16);
const int kRepeats = qor_bench::Size(3, 1);

// The triangles each side wrote: ours in its converted file, assimp's
// in the scene it read.
long ours_triangles = -1, assimp_triangles = -1;
long CountFaces(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return -1;
  long n = 0;
  char line[256];
  while (fgets(line, sizeof line, f)) n += line[0] == 'f' && line[1] == ' ';
  fclose(f);
  return n;
}

std::string Scratch(const char* name) { return std::string("/tmp/qor_bench_models_") + name; }

// A grid of quads, the first half of the rows in one material.
const std::string& GridObj() {
  static const std::string path = [] {
    const std::string p = Scratch("grid.obj");
    FILE* f = fopen(p.c_str(), "w");
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) fprintf(f, "v %d %d %.3f\nvt %.6f %.6f\n", x, y, std::sin(x * 0.1) * std::cos(y * 0.1),
                                              x / (double)kSide, y / (double)kSide);
    for (int y = 0; y + 1 < kSide; y++) {
      if (y == 0) fputs("usemtl stone\n", f);
      if (y == kSide / 2) fputs("usemtl wood\n", f);
      for (int x = 0; x + 1 < kSide; x++) {
        const int a = y * kSide + x + 1, b = a + 1, c = a + kSide + 1, d = a + kSide;
        fprintf(f, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
      }
    }
    fclose(f);
    return p;
  }();
  return path;
}

void BM_ObjConvert_Engine(benchmark::State& state) {
  const std::string& in = GridObj();
  std::string out;
  for (auto _ : state) benchmark::DoNotOptimize(out = OBJ_Convert(in.c_str()));
  ours_triangles = CountFaces(out);
}

void BM_ObjConvert_Assimp(benchmark::State& state) {
  const std::string& in = GridObj();
  const std::string out = Scratch("grid_assimp.obj");
  for (auto _ : state) {
    const aiScene* s = aiImportFile(in.c_str(), aiProcess_Triangulate);
    if (!s || aiExportScene(s, "obj", out.c_str(), 0) != aiReturn_SUCCESS) state.SkipWithError("assimp failed");
    if (s) {
      assimp_triangles = 0;
      for (unsigned m = 0; m < s->mNumMeshes; m++) assimp_triangles += s->mMeshes[m]->mNumFaces;
    }
    aiReleaseImport(s);
  }
}

// Meshes of a grid each, written by our 3DS writer once; assimp reads that
// file and its export is timed against ours.
BASIC3D& Model3DS() {
  static BASIC3D m;
  if (!m.meshes.empty()) return m;
  for (int k = 0; k < kMeshes3DS; k++) {
    BASIC3D_Mesh& M = m.Mesh(k + 1);
    M.name = "grid" + std::to_string(k);
    M.hasName = true;
    M.position = {0, 0, (float)k};
    M.object = new CObject3D();
    CObject3D* o = M.object;
    o->Init((kSide3DS + 1) * (kSide3DS + 1), 2 * kSide3DS * kSide3DS);
    for (int y = 0; y <= kSide3DS; y++)
      for (int x = 0; x <= kSide3DS; x++) {
        CVertex& v = o->Vertices[y * (kSide3DS + 1) + x];
        v.Stok = {(float)x, (float)y, std::sin(x * 0.1f)};
        v.Map = {x / (float)kSide3DS, y / (float)kSide3DS};
      }
    int f = 0;
    for (int y = 0; y < kSide3DS; y++)
      for (int x = 0; x < kSide3DS; x++) {
        const int a = y * (kSide3DS + 1) + x, b = a + 1, c = a + kSide3DS + 2, d = a + kSide3DS + 1;
        o->Faces[f++].Init(a, b, c);
        o->Faces[f++].Init(a, c, d);
      }
  }
  return m;
}

void BM_Save3DS_Engine(benchmark::State& state) {
  BASIC3D& m = Model3DS();
  const std::string out = Scratch("grid.3ds");
  for (auto _ : state)
    if (!m.Save3DS(out.c_str())) state.SkipWithError(m.error.c_str());
}

void BM_Save3DS_Assimp(benchmark::State& state) {
  BASIC3D& m = Model3DS();
  const std::string in = Scratch("grid_in.3ds"), out = Scratch("grid_assimp.3ds");
  m.Save3DS(in.c_str());
  const aiScene* s = aiImportFile(in.c_str(), 0);
  if (!s) {
    state.SkipWithError("assimp did not read the 3DS file");
    return;
  }
  // assimp reads back every mesh and triangle our writer wrote.
  long faces = 0;
  for (unsigned k = 0; k < s->mNumMeshes; k++) faces += s->mMeshes[k]->mNumFaces;
  qor_bench::Check(faces == 2L * kSide3DS * kSide3DS * kMeshes3DS,
                   "assimp reads %ld triangles from our 3DS file, %ld written", faces,
                   2L * kSide3DS * kSide3DS * kMeshes3DS);
  for (auto _ : state)
    if (aiExportScene(s, "3ds", out.c_str(), 0) != aiReturn_SUCCESS) state.SkipWithError("assimp failed");
  aiReleaseImport(s);
}

BENCHMARK(BM_ObjConvert_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_ObjConvert_Assimp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Save3DS_Engine)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->Repetitions(kRepeats);
BENCHMARK(BM_Save3DS_Assimp)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->Repetitions(kRepeats);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (ours_triangles >= 0 && assimp_triangles >= 0)
    qor_bench::Check(ours_triangles == assimp_triangles && ours_triangles == 2L * (kSide - 1) * (kSide - 1),
                     "OBJ triangles: ours %ld, assimp's %ld, the grid's %ld", ours_triangles, assimp_triangles,
                     2L * (kSide - 1) * (kSide - 1));
  std::printf("OBJ conversion of 1,000,000 triangles, assimp / ours: %.2f (aim: at least 1)\n",
              rep.Of("BM_ObjConvert_Assimp") / rep.Of("BM_ObjConvert_Engine"));
  std::printf("3DS export of %d meshes, assimp / ours: %.2f (aim: at least 1)\n", kMeshes3DS,
              rep.Of("BM_Save3DS_Assimp") / rep.Of("BM_Save3DS_Engine"));
  for (const char* n : {"grid.obj", "grid.obj.txt", "grid_assimp.obj", "grid.3ds", "grid_in.3ds", "grid_assimp.3ds"})
    remove(Scratch(n).c_str());
  return qor_bench::Exit();
}
