// The face group fills, the level numbering, the vertex rings and the depth
// sort against scipy's csgraph and numpy's argsort on the same adjacency
// and keys (the peers' own call timed alone, processor time). Prints each
// ratio (peer time / ours) at the end.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/face_sorts.h"
#include "mesh/toolbox/rings.h"
#include "bench/smoke.h"

namespace {

// A grid of w by h quads, two triangles each, links computed.
CObject3D* grid(int w, int h) {
  auto* o = new CObject3D();
  o->Init((w + 1) * (h + 1), 2 * w * h);
  for (int j = 0; j <= h; j++)
    for (int i = 0; i <= w; i++) o->Vertices[j * (w + 1) + i].Stok = {float(i), 0, float(j)};
  int f = 0;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const int a = j * (w + 1) + i;
      o->Faces[f++].Init(a, a + w + 1, a + 1);
      o->Faces[f++].Init(a + 1, a + w + 1, a + w + 2);
    }
  o->SetFaces();
  o->SetF012();
  return o;
}

// A smoke run: 100 x 100 quads for the fills, 49 x 49 for the rings, 50 x
// 100 for the sort.
const int kRing = qor_bench::Size(99, 49);
const int kBig = qor_bench::Size(1000, 100), kSortW = qor_bench::Size(500, 50), kSortH = qor_bench::Size(1000, 100);

CObject3D* big() {
  static CObject3D* o = grid(kBig, kBig);  // 2,000,000 faces (20,000 in a smoke run)
  return o;
}
CObject3D* rings() {
  static CObject3D* o = grid(kRing, kRing);  // 10,000 vertices (2,500 in a smoke run)
  return o;
}

void fill_a(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  TagCloseToCloseFacesA(o, 0, 1);
}
void depth(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->Faces[0].tag = 1;
  DepthLinearTag(o);
}
void ring_levels(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  o->Vertices[0].tag = 1;
  for (int t = 1; SelectCloseTag(o, t) > 0; t++) {
  }
}
const int kSelected = qor_bench::Size(12345, 1234);
CObject3D* sorted_mesh() {
  static CObject3D* o = grid(kSortW, kSortH);  // 1,000,000 faces (10,000 in a smoke run)
  return o;
}
void depth_sort(CObject3D* o) {
  o->Faces[kSelected].tag2 = 1;
  SortByDepth(o);
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 0;
}

void BM_TagCloseToCloseFacesA(benchmark::State& s) {
  for (auto _ : s) fill_a(big());
}
void BM_DepthLinearTag(benchmark::State& s) {
  for (auto _ : s) depth(big());
}
void BM_SelectCloseTagRings(benchmark::State& s) {
  for (auto _ : s) ring_levels(rings());
}
void BM_SortByDepth(benchmark::State& s) {
  for (auto _ : s) depth_sort(sorted_mesh());
}
BENCHMARK(BM_TagCloseToCloseFacesA)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_DepthLinearTag)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_SelectCloseTagRings)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(2, 1));
BENCHMARK(BM_SortByDepth)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1));

template <class F>
double cpu_seconds(F&& f, int runs) {
  const std::clock_t start = std::clock();
  for (int r = 0; r < runs; r++) f();
  return double(std::clock() - start) / CLOCKS_PER_SEC / runs;
}

// Face links as scipy's csr graph, written once to a file the peer reads.
std::string write_links(const CObject3D* o, const char* name) {
  const std::string path = std::string("/tmp/") + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    for (int i = 0; i < o->nFaces; i++) {
      const int l[3] = {o->Faces[i].nf01, o->Faces[i].nf12, o->Faces[i].nf20};
      std::fwrite(l, sizeof(int), 3, f);
    }
    std::fclose(f);
  }
  return path;
}

// Seconds of the peer's timed call (-1 when python3 or its modules fail).
double peer(const std::string& program) {
  const std::string cmd = "/usr/bin/python3 -c \"" + program + "\" 2>/dev/null";
  double s = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
  }
  return s;
}

const char* kGraph =
    "import time,numpy as np\n"
    "from scipy.sparse import csr_matrix\n"
    "from scipy.sparse.csgraph import connected_components, breadth_first_order\n"
    "l=np.fromfile('%s',dtype=np.int32).reshape(-1,3); n=len(l)\n"
    "r=np.repeat(np.arange(n),3); c=l.ravel(); k=c>=0\n"
    "g=csr_matrix((np.ones(k.sum(),np.int8),(r[k],c[k])),shape=(n,n))\n"
    "t0=time.process_time(); %s; print(time.process_time()-t0)";

std::string graph_program(const std::string& path, const char* call) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, kGraph, path.c_str(), call);
  return buf;
}

// The fills against scipy's csgraph on the same face links: the group of
// face 0 as large as its connected component, each face's level one more
// than its breadth-first distance from face 0. The rings: on this grid
// (each quad's diagonal joins (i + 1, j) and (i, j + 1)) vertex (i, j) is
// i + j steps from vertex 0, so ring level i + j + 1. The sort: the faces'
// centroid distances to the selected face's centroid never fall.
void CheckResults(const std::string& links) {
  const std::string levels = "/tmp/qor_groups_levels.bin";
  const std::string program =
      "import numpy as np\n"
      "from scipy.sparse import csr_matrix\n"
      "from scipy.sparse.csgraph import connected_components, shortest_path\n"
      "l=np.fromfile('" + links + "',dtype=np.int32).reshape(-1,3); n=len(l)\n"
      "r=np.repeat(np.arange(n),3); c=l.ravel(); k=c>=0\n"
      "g=csr_matrix((np.ones(k.sum(),np.int8),(r[k],c[k])),shape=(n,n))\n"
      "nc,lab=connected_components(g,directed=False)\n"
      "d=shortest_path(g,unweighted=True,indices=0,directed=False)\n"
      "np.where(np.isinf(d),-1,d).astype(np.int32).tofile('" + levels + "')\n"
      "print(int((lab==lab[0]).sum()))";
  const double component = peer(program);
  if (component < 0) {
    std::printf("scipy not available: the fills unchecked\n");
  } else {
    CObject3D* o = big();
    fill_a(o);
    int tagged = 0;
    for (int i = 0; i < o->nFaces; i++) tagged += o->Faces[i].tag == 1;
    qor_bench::Check(tagged == int(component), "TagCloseToCloseFacesA: %d faces in face 0's group, scipy's component %d",
                     tagged, int(component));
    std::vector<int32_t> d(size_t(o->nFaces));
    size_t got = 0;
    if (FILE* f = std::fopen(levels.c_str(), "rb")) {
      got = std::fread(d.data(), sizeof(int32_t), d.size(), f);
      std::fclose(f);
    }
    depth(o);
    int wrong = got == d.size() ? 0 : -1;
    for (int i = 0; wrong >= 0 && i < o->nFaces; i++) wrong += o->Faces[i].tag != (d[size_t(i)] < 0 ? 0 : d[size_t(i)] + 1);
    qor_bench::Check(wrong == 0, "DepthLinearTag: %d of %d levels differ from scipy's breadth-first distances", wrong,
                     o->nFaces);
  }
  std::remove(levels.c_str());

  CObject3D* r = rings();
  ring_levels(r);
  int off = 0;
  for (int j = 0; j <= kRing; j++)
    for (int i = 0; i <= kRing; i++) off += r->Vertices[j * (kRing + 1) + i].tag != i + j + 1;
  qor_bench::Check(off == 0, "SelectCloseTag rings: %d of %d vertices off level i + j + 1", off, r->nVertices);

  CObject3D* m = sorted_mesh();
  const auto centre = [](const CFace& f) { return (f.v0->Stok + f.v1->Stok + f.v2->Stok) * (1.0f / 3); };
  for (int i = 0; i < m->nFaces; i++) m->Faces[i].tag2 = 0;
  m->Faces[kSelected].tag2 = 1;
  const CVector c = centre(m->Faces[kSelected]);
  SortByDepth(m);
  int unordered = 0, selected = 0;
  double last = -1;
  for (int i = 0; i < m->nFaces; i++) {
    const double dist = (centre(m->Faces[i]) - c).Norme();
    unordered += dist < last - 1e-4;
    last = dist;
    selected += m->Faces[i].tag2 == 1;
    m->Faces[i].tag2 = 0;
  }
  qor_bench::Check(unordered == 0 && selected == 1 && (centre(m->Faces[0]) - c).Norme() < 1e-4f,
                   "SortByDepth: %d of %d faces nearer than the one before, %d selected", unordered, m->nFaces, selected);
}

void report(const char* what, double ours, double theirs, const char* peer_name) {
  if (theirs > 0)
    std::printf("%s: %.1f ms; %s: %.1f ms; %s / ours = %.2f\n", what, ours * 1e3, peer_name, theirs * 1e3, peer_name,
                theirs / ours);
  else
    std::printf("%s: %.1f ms; %s not available\n", what, ours * 1e3, peer_name);
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  const std::string links = write_links(big(), "qor_groups_links.bin");
  const std::string ring_links = write_links(rings(), "qor_groups_ring_links.bin");
  CheckResults(links);
  const int runs = qor_bench::Size(3, 1);
  report("TagCloseToCloseFacesA, 2,000,000 faces", cpu_seconds([] { fill_a(big()); }, runs),
         peer(graph_program(links, "connected_components(g,directed=False)")), "scipy connected_components");
  report("DepthLinearTag, 2,000,000 faces", cpu_seconds([] { depth(big()); }, runs),
         peer(graph_program(links, "breadth_first_order(g,0,directed=False)")), "scipy breadth_first_order");
  // The rings run on positions: scipy's breadth-first distances on the
  // face graph of the same grid stand in for the vertex graph's.
  report("SelectCloseTag to exhaustion, 10,000 vertices", cpu_seconds([] { ring_levels(rings()); }, 2),
         peer(graph_program(ring_links, "breadth_first_order(g,0,directed=False)")), "scipy breadth_first_order");
  report("SortByDepth, 1,000,000 faces", cpu_seconds([] { depth_sort(sorted_mesh()); }, runs),
         peer("import time,numpy as np\nk=np.random.rand(" + std::to_string(sorted_mesh()->nFaces) + ").astype(np.float32)\n"
              "t0=time.process_time(); np.argsort(-k); print(time.process_time()-t0)"),
         "numpy argsort");
  std::remove(links.c_str());
  std::remove(ring_links.c_str());
  benchmark::Shutdown();
  return qor_bench::Exit();
}
