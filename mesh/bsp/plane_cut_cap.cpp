// The cap of a plane cut made straight from the mesh's cross-section: the
// faces the plane crosses give one segment each, the segments chain into
// loops, and the loops (outlines with their holes) are triangulated by ear
// clipping. The cutting triangle cut down the tree of the mesh's contact
// faces gives the same region, but splits its pieces again at every plane
// of a deep chain: a few hundred contact faces of a sphere made millions
// of pieces, past the volume's storage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/bsp/plane_cut.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/object3d.h"

namespace {

// A point's place, matched exactly, and its hash (on the bits).
struct Place {
  float x, y, z;
  bool operator==(const Place& q) const { return x == q.x && y == q.y && z == q.z; }
};
struct PlaceHash {
  size_t operator()(const Place& p) const {
    uint32_t a, b, c;
    std::memcpy(&a, &p.x, 4), std::memcpy(&b, &p.y, 4), std::memcpy(&c, &p.z, 4);
    return (size_t(a) * 73856093u) ^ (size_t(b) * 19349663u) ^ (size_t(c) * 83492791u);
  }
};

bool before(const CVector& a, const CVector& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// A point of the section: its model and transformed positions.
struct SectionPoint {
  CVector stok, calc;
};

struct Section {
  std::vector<SectionPoint> points;
  std::unordered_map<Place, int, PlaceHash> ids;
  // The segments leaving each point.
  std::vector<std::vector<int>> next;
  std::vector<int> in;  // segments reaching each point

  int id(const CVector& stok, const CVector& calc) {
    auto it = ids.emplace(Place{stok.x + 0.0f, stok.y + 0.0f, stok.z + 0.0f}, int(points.size()));
    if (it.second) {
      points.push_back({stok, calc});
      next.emplace_back();
      in.push_back(0);
    }
    return it.first->second;
  }
};

// The crossing of the edge (a, b) with the plane, computed from the edge's
// ends in one order (by place) so that both faces along the edge find the
// same point. Parameters within SMALLF of an end take that end, as the cut
// of the sides does.
int crossing(Section& s, const CObject3D* K, const std::vector<double>& d, int a, int b) {
  const CVertex &A = K->Vertices[a], &B = K->Vertices[b];
  if (before(B.Stok, A.Stok)) return crossing(s, K, d, b, a);
  const double t = d[size_t(a)] / (d[size_t(a)] - d[size_t(b)]);
  if (!(t > SMALLF)) return s.id(A.Stok, A.Calc);
  if (!(t < 1 - SMALLF)) return s.id(B.Stok, B.Calc);
  const float k = float(t);
  return s.id(A.Stok + k * (B.Stok - A.Stok), A.Calc + k * (B.Calc - A.Calc));
}

// The loops of the section's segments; a walk that comes back to a point
// it passed closes a loop of its own there. False when a point is left by
// more or fewer segments than reach it (the mesh is not closed along the
// plane).
bool loops(Section& s, std::vector<std::vector<int>>& out) {
  for (size_t p = 0; p < s.points.size(); p++)
    if (int(s.next[p].size()) != s.in[p]) return false;
  std::vector<int> at(s.points.size(), -1);
  for (size_t start = 0; start < s.points.size(); start++) {
    while (!s.next[start].empty()) {
      std::vector<int> walk{int(start)};
      at[start] = 0;
      int cur = int(start);
      while (!walk.empty()) {
        if (s.next[size_t(cur)].empty()) return false;
        const int to = s.next[size_t(cur)].back();
        s.next[size_t(cur)].pop_back();
        if (at[size_t(to)] < 0) {
          at[size_t(to)] = int(walk.size());
          walk.push_back(to);
          cur = to;
          continue;
        }
        const size_t from = size_t(at[size_t(to)]);
        out.emplace_back(walk.begin() + long(from), walk.end());
        for (size_t k = from + 1; k < walk.size(); k++) at[size_t(walk[k])] = -1;
        walk.resize(from + 1);
        if (from == 0) {
          at[size_t(to)] = -1;
          break;
        }
        cur = to;
      }
    }
  }
  return true;
}

double area(const std::vector<CVector2>& uv, const std::vector<int>& loop) {
  double a = 0;
  for (size_t i = 0; i < loop.size(); i++) {
    const CVector2 &p = uv[size_t(loop[i])], &q = uv[size_t(loop[(i + 1) % loop.size()])];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a * 0.5;
}

// Drops the points of a loop lying straight between their neighbours
// (within eps): where the plane crosses the diagonal of a flat side, the
// section gains a point in the middle of the cap's edge. The cap is
// flattened onto its plane and merged after the cut, and a triangle of
// three points in line there takes the wrong side's attributes. The
// sides keep the point; the cut's T-junction split joins them.
void drop_straight_points(const std::vector<CVector2>& uv, std::vector<int>& loop, double eps) {
  for (bool again = true; again && loop.size() > 3;) {
    again = false;
    for (size_t i = 0; i < loop.size() && loop.size() > 3; i++) {
      const CVector2 &a = uv[size_t(loop[(i + loop.size() - 1) % loop.size()])], &p = uv[size_t(loop[i])],
                     &b = uv[size_t(loop[(i + 1) % loop.size()])];
      const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, px = double(p.x) - a.x, py = double(p.y) - a.y;
      const double len2 = ex * ex + ey * ey;
      if (!(len2 > 0)) continue;
      const double along = (px * ex + py * ey) / len2, off = std::fabs(px * ey - py * ex) / std::sqrt(len2);
      if (along > 0 && along < 1 && off <= eps) {
        loop.erase(loop.begin() + long(i));
        again = true;
      }
    }
  }
}

bool inside(const std::vector<CVector2>& uv, const std::vector<int>& loop, const CVector2& p) {
  bool in = false;
  for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const CVector2 &a = uv[size_t(loop[i])], &b = uv[size_t(loop[j])];
    if ((a.y > p.y) != (b.y > p.y) &&
        p.x < (double(b.x) - a.x) * (double(p.y) - a.y) / (double(b.y) - a.y) + a.x)
      in = !in;
  }
  return in;
}

// Six times K's volume is negative for faces turning clockwise seen from
// outside (the engine's winding); false too when a face names a vertex K
// lacks.
bool ClosedTheEngineWay(const CObject3D* K) {
  double volume = 0;
  for (int f = 0; f < K->nFaces; f++) {
    const CFace& F = K->Faces[f];
    if (F.n0 < 0 || F.n1 < 0 || F.n2 < 0 || F.n0 >= K->nVertices || F.n1 >= K->nVertices || F.n2 >= K->nVertices)
      return false;
    volume += dot(K->Vertices[F.n0].Stok, cross(K->Vertices[F.n1].Stok, K->Vertices[F.n2].Stok));
  }
  return volume < 0;
}

// Each vertex's height over the plane through the origin of normal N;
// false where one is not finite.
bool Heights(const CObject3D* K, const CVector& N, std::vector<double>& d) {
  d.resize(size_t(K->nVertices));
  for (int v = 0; v < K->nVertices; v++) {
    const CVector& p = K->Vertices[v].Stok;
    d[size_t(v)] = double(N.x) * p.x + double(N.y) * p.y + double(N.z) * p.z;
    if (!std::isfinite(d[size_t(v)])) return false;
  }
  return true;
}

// A corner on the plane counts as above it: each crossed face has two
// edges whose ends lie on opposite sides, and its segment runs from the
// one leaving the upper side to the one coming back, so that the loops
// turn one way around solid and the other around holes.
void CollectSegments(const CObject3D* K, const std::vector<double>& d, Section& s) {
  for (int f = 0; f < K->nFaces; f++) {
    const CFace& F = K->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    int down = -1, up = -1;
    for (int e = 0; e < 3; e++) {
      const bool a = d[size_t(c[e])] < 0, b = d[size_t(c[(e + 1) % 3])] < 0;
      if (!a && b) down = e;
      if (a && !b) up = e;
    }
    if (down < 0 || up < 0) continue;
    const int from = crossing(s, K, d, c[down], c[(down + 1) % 3]);
    const int to = crossing(s, K, d, c[up], c[(up + 1) % 3]);
    if (from == to) continue;
    s.next[size_t(from)].push_back(to);
    s.in[size_t(to)]++;
  }
}

// The section's loops in plane coordinates, sorted into outlines and the
// holes each outline holds.
struct CapLoops {
  std::vector<std::vector<int>> rings;
  std::vector<CVector2> uv;   // per section point: u, v, N turning as x, y, z
  std::vector<size_t> kept;   // the rings with an area
  std::vector<double> areas;  // per kept ring, signed
  std::vector<int> owner;     // per kept hole: the kept outline around it
  bool solidTurn = false;     // the sign of the outlines' areas

  bool IsOutline(size_t k) const { return (areas[k] > 0) == solidTurn; }
};

void PlaneCoordinates(const Section& s, const CVector& N, CapLoops& L) {
  const CVector u0 = std::fabs(N.x) < 0.9f ? CVector{1, 0, 0} : CVector{0, 1, 0};
  CVector U = cross(N, u0);
  U = U * (1.0f / U.Norme());
  const CVector V = cross(N, U);
  for (const SectionPoint& p : s.points) L.uv.push_back(CVector2{dot(p.stok, U), dot(p.stok, V)});
}

// Keeps the rings of three points or more that still have an area once
// their straight points are dropped.
void KeepRings(CapLoops& L) {
  float lo = 0, hi = 0;
  for (const CVector2& p : L.uv) lo = std::min({lo, p.x, p.y}), hi = std::max({hi, p.x, p.y});
  const double straight = std::max(1e-6, 1e-5 * (double(hi) - lo));
  for (size_t r = 0; r < L.rings.size(); r++) {
    if (L.rings[r].size() < 3) continue;
    drop_straight_points(L.uv, L.rings[r], straight);
    const double a = area(L.uv, L.rings[r]);
    if (a == 0) continue;
    L.kept.push_back(r);
    L.areas.push_back(a);
  }
}

// The widest loop bounds solid: the loops turning its way are outlines,
// the others holes, each in the smallest outline around it. False when a
// hole lies in no outline.
bool FindOwners(CapLoops& L) {
  size_t widest = 0;
  for (size_t i = 1; i < L.kept.size(); i++)
    if (std::fabs(L.areas[i]) > std::fabs(L.areas[widest])) widest = i;
  L.solidTurn = L.areas[widest] > 0;
  L.owner.assign(L.kept.size(), -1);
  for (size_t h = 0; h < L.kept.size(); h++) {
    if (L.IsOutline(h)) continue;
    const CVector2 probe = L.uv[size_t(L.rings[L.kept[h]][0])];
    int& owner = L.owner[h];
    for (size_t o = 0; o < L.kept.size(); o++) {
      if (!L.IsOutline(o) || std::fabs(L.areas[o]) < std::fabs(L.areas[h])) continue;
      if (!inside(L.uv, L.rings[L.kept[o]], probe)) continue;
      if (owner < 0 || std::fabs(L.areas[o]) < std::fabs(L.areas[size_t(owner)])) owner = int(o);
    }
    if (owner < 0) return false;
  }
  return true;
}

// The triangles of every outline with its holes, as section point numbers
// three a triangle. The triangulator reads the points at (u, v, 0) about
// +z, the outline clockwise and its holes the other way; each point
// carries its number (in Fixed, which the triangulator's copies keep).
// False when the triangulator refuses a region or drops a hole.
bool TriangulateLoops(const CapLoops& L, std::vector<int>& tris) {
  const size_t points = L.uv.size();
  std::vector<CVertex> plane(points);
  for (size_t p = 0; p < points; p++) {
    std::memset(static_cast<void*>(&plane[p]), 0, sizeof(CVertex));
    plane[p].Stok = {L.uv[p].x, L.uv[p].y, 0};
    plane[p].Fixed = int(p);
  }
  const CVector up{0, 0, 1};
  for (size_t o = 0; o < L.kept.size(); o++) {
    if (!L.IsOutline(o)) continue;
    CList<CFigure> figures;
    size_t room = L.rings[L.kept[o]].size();
    auto add = [&](size_t i, bool outline) {
      std::vector<int> loop = L.rings[L.kept[i]];
      const bool clockwise = L.areas[i] < 0;
      if (clockwise != outline) std::reverse(loop.begin(), loop.end());
      figures.InsertLast()->SetPoints(loop);
    };
    add(o, true);
    for (size_t h = 0; h < L.kept.size(); h++)
      if (L.owner[h] == int(o)) {
        add(h, false);
        room += L.rings[L.kept[h]].size() + 2;
      }
    std::vector<CVertex> vs(3 * room + 16);
    std::vector<CShortFace> fs(3 * room + 16);
    TriOutput out;
    out.vertices = vs.data();
    out.vertexCapacity = int(vs.size());
    out.faces = fs.data();
    out.faceCapacity = int(fs.size());
    const bool done = Triangularisation0({plane.data(), int(plane.size())}, &figures, up, out, TriAttributes{});
    figures.Free();
    if (!done || out.refused || out.droppedHoles) return false;
    for (int t = 0; t < out.faceCount; t++) {
      const CShortFace& F = fs[size_t(t)];
      for (int c : {F.vertex0, F.vertex1, F.vertex2}) {
        if (c < 0 || c >= out.vertexCount) return false;
        const int point = vs[size_t(c)].Fixed;
        if (point < 0 || point >= int(points)) return false;
        tris.push_back(point);
      }
    }
  }
  return true;
}

// The cutting triangle: P's first face.
struct Cutter {
  const CVertex* pv;
  const CFace& face;
  CVector pa, pb, pc;

  explicit Cutter(const CObject3D* P)
      : pv(P->Vertices), face(P->Faces[0]), pa(pv[face.n0].Stok), pb(pv[face.n1].Stok), pc(pv[face.n2].Stok) {}
};

// The triangles face as the cutting triangle does; a triangulation that
// turns both ways is not used (false).
bool FaceAsCutter(const Section& s, const Cutter& C, std::vector<int>& tris) {
  const CVector pn = cross(C.pb - C.pa, C.pc - C.pa);
  int same = 0;
  const int nt = int(tris.size() / 3);
  for (int t = 0; t < nt; t++) {
    const CVector& a = s.points[size_t(tris[size_t(3 * t)])].stok;
    const CVector& b = s.points[size_t(tris[size_t(3 * t + 1)])].stok;
    const CVector& c = s.points[size_t(tris[size_t(3 * t + 2)])].stok;
    same += dot(cross(b - a, c - a), pn) > 0;
  }
  if (same != 0 && same != nt) return false;
  if (same == 0)
    for (int t = 0; t < nt; t++) std::swap(tris[size_t(3 * t + 1)], tris[size_t(3 * t + 2)]);
  return true;
}

// The cap's mesh: only the points the triangles use (not those dropped
// from straight runs), in their order, each taking the cutting triangle's
// vertex and its mapping at its place (the mapping is linear over the
// triangle). Null when the cutting triangle is edge-on to N.
CObject3D* CapMesh(const Section& s, const CObject3D* P, const Cutter& C, const CVector& N,
                   const std::vector<int>& tris) {
  const double twice = dot(cross(C.pb - C.pa, C.pc - C.pa), N);
  if (!(std::fabs(twice) > 0)) return nullptr;
  std::vector<int> number(s.points.size(), -1);
  for (int c : tris) number[size_t(c)] = 0;
  int used = 0;
  for (int& n : number)
    if (n == 0) n = used++;
  const int nt = int(tris.size() / 3);
  const CFace& PF = C.face;
  CObject3D* R = new CObject3D();
  R->Init(used, nt);
  for (size_t p = 0; p < s.points.size(); p++) {
    if (number[p] < 0) continue;
    CVertex& v = R->Vertices[number[p]];
    v = C.pv[PF.n0];
    v.Stok = s.points[p].stok;
    v.Calc = s.points[p].calc;
    const CVector q = s.points[p].stok;
    const float wa = float(dot(cross(C.pb - q, C.pc - q), N) / twice);
    const float wb = float(dot(cross(C.pc - q, C.pa - q), N) / twice);
    const float wc = 1 - wa - wb;
    const CVector2 ma = C.pv[PF.n0].Map, mb = C.pv[PF.n1].Map, mc = C.pv[PF.n2].Map;
    v.Map = {wa * ma.x + wb * mb.x + wc * mc.x, wa * ma.y + wb * mb.y + wc * mc.y};
  }
  for (int t = 0; t < nt; t++) {
    CFace& F = R->Faces[t];
    F.n0 = number[size_t(tris[size_t(3 * t)])], F.n1 = number[size_t(tris[size_t(3 * t + 1)])],
    F.n2 = number[size_t(tris[size_t(3 * t + 2)])];
    F.nT = PF.nT, F.nT2 = PF.nT2, F.nL = PF.nL, F.flag = PF.flag;
    F.tag = 0;
  }
  R->SetFaces();
  R->CalculateNormals(-1);
  R->InheritSettings(P);
  return R;
}

}  // namespace

bool CrossSectionCap(const CObject3D* mesh, const CObject3D* cutter, const CVector& normal, CObject3D** cap) {
  *cap = nullptr;
  if (!mesh || !cutter || cutter->nFaces < 1 || cutter->nVertices < 3 || mesh->nVertices <= 0) return false;
  std::vector<double> heights;
  if (!ClosedTheEngineWay(mesh) || !Heights(mesh, normal, heights)) return false;
  Section s;
  CollectSegments(mesh, heights, s);
  if (s.points.empty()) return true;  // the plane misses the mesh
  CapLoops L;
  if (!loops(s, L.rings)) return false;
  PlaneCoordinates(s, normal, L);
  KeepRings(L);
  if (L.kept.empty()) return true;
  std::vector<int> tris;
  if (!FindOwners(L) || !TriangulateLoops(L, tris)) return false;
  if (tris.empty()) return true;
  const Cutter C(cutter);
  if (!FaceAsCutter(s, C, tris)) return false;
  *cap = CapMesh(s, cutter, C, normal, tris);
  return *cap != nullptr;
}
