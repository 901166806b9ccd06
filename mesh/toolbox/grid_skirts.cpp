// Connecting skirts of a height-field tile, and the side-list routines.
#include "mesh/toolbox/grid_skirts.h"

#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/flatten_edges.h"
#include "mesh/toolbox/small.h"

void (*ToolboxMessage)(const char* text) = [](const char*) {};

namespace {

constexpr const char* kNotGrid = "Cannot make raccordable other sort of grid mesh.";

float Coord(const CVector& p, bool z) { return z ? p.z : p.x; }

int Closest(const CVector* list, int count, const CVector& p, bool z, float limit) {
  int best = -1;
  float bestD = limit;
  for (int i = 0; i < count; i++) {
    const float d = std::fabs(Coord(list[i], z) - Coord(p, z));
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

void ExchangeSort(CVector* list, int count, bool z) {
  for (int i = 0; i < count; i++)
    for (int k = i + 1; k < count; k++)
      if (Coord(list[k], z) < Coord(list[i], z)) std::swap(list[i], list[k]);
}

// Side bits of a border vertex.
enum : int { LowZ = 1, HighZ = 2, HighX = 4, LowX = 8 };

// The skirt triangles, three new vertices each.
struct SkirtMesh {
  std::vector<CVector> points;  // three per face, in storage order
  std::vector<int> order;       // the corners of each face, as indices into points
  void Face(const CVector& a, const CVector& b, const CVector& c, int i0, int i1, int i2) {
    const int base = int(points.size());
    points.push_back(a), points.push_back(b), points.push_back(c);
    order.push_back(base + i0), order.push_back(base + i1), order.push_back(base + i2);
  }
};

// One skirt: along z (`alongX` false: points ordered by x, outer level in
// z) or along x. `flip` gives the winding of the table: main (Pk, O, Pk+1)
// and fans (Pk, O[j], O[j+1]) when false, the reverse when true.
struct Skirt {
  bool built = false;
  bool highSide = false;
  std::vector<CVector> outer;
};

Skirt BuildSkirt(SkirtMesh& mesh, const std::vector<CVector>& low, const std::vector<CVector>& high, bool sideZ,
                 float lowOuter, float highOuter, bool lowFirstFlipped) {
  Skirt s;
  const bool useLow = low.size() >= high.size();
  const std::vector<CVector>& driver = useLow ? low : high;
  const std::vector<CVector>& other = useLow ? high : low;
  s.highSide = !useLow;
  if (driver.size() < 2 || other.empty()) return s;
  const float level = useLow ? lowOuter : highOuter;
  // The list runs along x for the z skirt and along z for the x skirt.
  const bool byZ = !sideZ;
  for (const CVector& e : other) s.outer.push_back(sideZ ? CVector{e.x, e.y, level} : CVector{level, e.y, e.z});
  const std::vector<CVector>& O = s.outer;
  const bool flipped = useLow ? lowFirstFlipped : !lowFirstFlipped;
  const auto main = [&](const CVector& p, const CVector& q, const CVector& o) {
    if (flipped) mesh.Face(p, q, o, 0, 1, 2);
    else mesh.Face(p, q, o, 0, 2, 1);
  };
  const auto fan = [&](const CVector& p, int j) {
    if (flipped) mesh.Face(p, O[size_t(j)], O[size_t(j) + 1], 0, 2, 1);
    else mesh.Face(p, O[size_t(j)], O[size_t(j) + 1], 0, 1, 2);
  };
  int prev = 0;
  for (size_t k = 0; k + 1 < driver.size(); k++) {
    int m = 0;
    if (k > 0) {
      const int c = byZ ? FER_closestZ(O.data(), int(O.size()), driver[k + 1])
                        : FER_closestX(O.data(), int(O.size()), driver[k + 1]);
      // No entry within reach: the step keeps the previous match.
      m = c < 0 ? prev : c;
    }
    main(driver[k], driver[k + 1], O[size_t(m)]);
    for (int j = prev; j < m; j++) fan(driver[k], j);
    prev = m;
  }
  for (int j = prev; j + 1 < int(O.size()); j++) fan(driver.back(), j);
  s.built = true;
  return s;
}

// The first entry with the largest (or smallest) coordinate.
const CVector& Extreme(const std::vector<CVector>& list, bool z, bool largest) {
  size_t best = 0;
  for (size_t i = 1; i < list.size(); i++) {
    const float c = Coord(list[i], z), b = Coord(list[best], z);
    if (largest ? c > b : c < b) best = i;
  }
  return list[best];
}

float Mean(float sum, int n) { return n > 0 ? sum / float(n) : 0.0f; }

}  // namespace

int FER_closestX(const CVector* list, int count, const CVector& p) { return Closest(list, count, p, false, 10000.0f); }
int FER_closestZ(const CVector* list, int count, const CVector& p) { return Closest(list, count, p, true, 10000.0f); }
int indexTabSupX(const CVector& p, const CVector* list, int count) { return Closest(list, count, p, false, 1000.0f); }
int indexTabSupZ(const CVector& p, const CVector* list, int count) { return Closest(list, count, p, true, 1000.0f); }
void sortVX(CVector* list, int count) { ExchangeSort(list, count, false); }
void sortVZ(CVector* list, int count) { ExchangeSort(list, count, true); }

bool IntersectObjectApprox(CObject3D* o, const CVector& a, const CVector& b) {
  if (!o || !o->Faces) return false;
  for (int i = 0; i < o->nFaces; i++)
    if (o->IntersectFaceApprox(a, b, &o->Faces[i])) return true;
  return false;
}

void FlattenEdgesRaccordable(CObject3D* o, int invert, int check) {
  if (!o || !MeshFacesSound(o)) return;
  CVector mn, mx;
  Box(o, mn, mx);
  CVertex* V = o->Vertices;
  for (int v = 0; v < o->nVertices; v++) V[v].Calc = V[v].Stok, V[v].NormCalc = V[v].Norm;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].NormCalc = o->Faces[i].Norm;

  const float dx = mx.x - mn.x, dz = mx.z - mn.z;
  const float y0 = mn.y - 2, y1 = mx.y + 2;
  if (o->nFaces <= 0) return ToolboxMessage(kNotGrid);
  for (int i = 1; i <= 11; i++) {
    const float f = float(i) * 0.083333336f;
    const float probes[4][2] = {{mn.x + f * dx, mn.z + dz * 0.16666667f},
                                {mn.x + f * dx, mn.z + dz * 0.8333334f},
                                {mn.x + dx * 0.16666667f, mn.z + f * dz},
                                {mn.x + dx * 0.8333334f, mn.z + f * dz}};
    for (const auto& p : probes)
      if (!IntersectObjectApprox(o, CVector{p[0], y0, p[1]}, CVector{p[0], y1, p[1]})) return ToolboxMessage(kNotGrid);
  }

  o->SetF012Near();
  const auto openEdges = [&](auto&& use) {
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      const int c[3] = {f.n0, f.n1, f.n2};
      const int nb[3] = {f.nf01, f.nf12, f.nf20};
      for (int e = 0; e < 3; e++)
        if (nb[e] < 0) use(i, c[e], c[(e + 1) % 3]);
    }
  };
  for (int v = 0; v < o->nVertices; v++) V[v].tag = 0;
  openEdges([&](int face, int a, int b) {
    if (!check || CheckFaceEdge(o, V[a].Stok, V[b].Stok, face)) V[a].tag = V[b].tag = 1;
  });
  int n = 0;
  float gx = 0, gz = 0;
  for (int v = 0; v < o->nVertices; v++)
    if (V[v].tag) n++, gx += V[v].Stok.x, gz += V[v].Stok.z;
  if (n == 0) return ToolboxMessage("nb==0");
  gx /= float(n), gz /= float(n);

  for (int v = 0; v < o->nVertices; v++) V[v].tag = 0;
  float length = 0;
  int edges = 0;
  openEdges([&](int face, int a, int b) {
    const CVector P = V[a].Stok, Q = V[b].Stok;
    if (!CheckFaceEdge(o, P, Q, face)) return;
    const CVector D = Q - P;
    length += D.Norme(), edges++;
    int bits = 0;
    if (std::fabs(D.x) > std::fabs(D.z)) bits |= P.z < gz ? LowZ : (P.z > gz ? HighZ : 0);
    if (std::fabs(D.x) < std::fabs(D.z)) bits |= P.x < gx ? LowX : (P.x > gx ? HighX : 0);
    V[a].tag |= bits, V[b].tag |= bits;
  });
  if (edges == 0) return ToolboxMessage("nd==0");

  float sums[4] = {0, 0, 0, 0};
  int counts[4] = {0, 0, 0, 0};
  const int bit[4] = {LowZ, HighZ, HighX, LowX};
  for (int v = 0; v < o->nVertices; v++)
    for (int s = 0; s < 4; s++)
      if (V[v].tag & bit[s]) sums[s] += s < 2 ? V[v].Stok.z : V[v].Stok.x, counts[s]++;
  float level[4];
  for (int s = 0; s < 4; s++) level[s] = Mean(sums[s], counts[s]);
  std::vector<CVector> list[4];
  for (int v = 0; v < o->nVertices; v++)
    for (int s = 0; s < 4; s++)
      if (V[v].tag & bit[s]) {
        (s < 2 ? V[v].Stok.z : V[v].Stok.x) = level[s];
        list[s].push_back(V[v].Stok);
      }
  sortVX(list[0].data(), int(list[0].size()));
  sortVX(list[1].data(), int(list[1].size()));
  sortVZ(list[2].data(), int(list[2].size()));
  sortVZ(list[3].data(), int(list[3].size()));
  const float L = length / float(edges);
  const float z1 = level[0] - L, z2 = level[1] + L, x4 = level[2] + L, x8 = level[3] - L;

  SkirtMesh mesh;
  // Low-z and high-x sides wind (Pk, O, Pk+1); high-z and low-x (Pk, Pk+1, O).
  const Skirt sz = BuildSkirt(mesh, list[0], list[1], true, z1, z2, false);
  const Skirt sx = BuildSkirt(mesh, list[3], list[2], false, x8, x4, true);
  if (sz.built && sx.built) {
    const bool xHigh = sx.highSide, zHigh = sz.highSide;
    const std::vector<CVector>& zDriver = zHigh ? list[1] : list[0];
    const std::vector<CVector>& xOther = xHigh ? list[3] : list[2];
    const CVector K1 = Extreme(zDriver, false, xHigh);
    const CVector K2 = Extreme(sz.outer, false, xHigh);
    const CVector K3 = Extreme(sx.outer, true, zHigh);
    const CVector& far = zHigh ? xOther.front() : xOther.back();
    const CVector K4{xHigh ? x4 : x8, far.y, zHigh ? z2 : z1};
    // Low-x low-z and high-x high-z: (K1, K3, K2), (K2, K3, K4).
    if (xHigh == zHigh) mesh.Face(K1, K2, K3, 0, 2, 1), mesh.Face(K2, K4, K3, 0, 2, 1);
    else mesh.Face(K1, K2, K3, 0, 1, 2), mesh.Face(K2, K4, K3, 0, 1, 2);
  }
  if (mesh.order.empty()) {
    o->Modified = 1;
    return;
  }

  CObject3D* S = new CObject3D;
  S->Init(int(mesh.points.size()), int(mesh.order.size() / 3));
  for (int v = 0; v < S->nVertices; v++) S->Vertices[v].Stok = mesh.points[size_t(v)];
  const short texture = o->Faces[0].nT;
  for (int f = 0; f < S->nFaces; f++) {
    CFace& F = S->Faces[f];
    F.Init(mesh.order[size_t(f) * 3], mesh.order[size_t(f) * 3 + 1], mesh.order[size_t(f) * 3 + 2]);
    F.nT = texture, F.flag = 0, F.mark = 0, F.tag2 = 0;
  }
  S->SetFaces();
  S->CalculateNormals(-1);
  if (invert) S->InverseOrientation();
  o->Add(S);
  DisposeObject(S);
  o->Modified = 1;
}
