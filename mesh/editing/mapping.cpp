// Whole-object map transforms, transfer between corner and vertex
// coordinates, and lightmap coordinates.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "mesh/edgelist.h"
#include "mesh/editing/repair.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

// The working set of the map transforms: every face tagged by its short
// selection (tag2) when any face has one, else by 1; the vertices of tagged
// faces marked (the vertex tag 1, the primitive builders' callers read
// it), the others 0. False for a mesh whose faces name
// missing vertices, which is left alone.
static bool MappingWorkingSet(CObject3D* o) {
  if (!MeshFacesSound(o)) return false;
  bool selected = false;
  for (int i = 0; i < o->nFaces; i++) selected |= o->Faces[i].tag2 != 0;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = selected ? o->Faces[i].tag2 : 1;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
  return true;
}

// Applies fn to the Map of every marked vertex.
template <class Fn>
static void ForMarked(CObject3D* o, Fn fn) {
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) fn(o->Vertices[i].Map);
}

namespace {
// The box of the marked vertices' mappings; a zero extent counts as 1 so
// that no transform divides by zero.
struct MapBox {
  float umin = 10000000, vmin = 10000000, umax = -10000000, vmax = -10000000;
  explicit MapBox(CObject3D* o) {
    ForMarked(o, [this](const CVector2& m) {
      if (m.x < umin) umin = m.x;
      if (m.y < vmin) vmin = m.y;
      if (m.x > umax) umax = m.x;
      if (m.y > vmax) vmax = m.y;
    });
  }
  float du() const { return NonZero(umax - umin); }
  float dv() const { return NonZero(vmax - vmin); }
  static float NonZero(float d) { return d != 0 ? d : 1.0f; }
};
}  // namespace

void CObject3D::InvertXMap() {
  if (MappingWorkingSet(this)) ForMarked(this, [](CVector2& m) { m.x = 1.0f - m.x; });
}

void CObject3D::InvertYMap() {
  if (MappingWorkingSet(this)) ForMarked(this, [](CVector2& m) { m.y = 1.0f - m.y; });
}

void CObject3D::RotateLeftMap() {
  if (MappingWorkingSet(this)) ForMarked(this, [](CVector2& m) { m = {m.y, 1.0f - m.x}; });
}

void CObject3D::RotateRightMap() {
  if (MappingWorkingSet(this)) ForMarked(this, [](CVector2& m) { m = {1.0f - m.y, m.x}; });
}

void CObject3D::InvertXMapL() {
  if (!MappingWorkingSet(this)) return;
  const float umax = MapBox(this).umax;
  ForMarked(this, [umax](CVector2& m) { m.x = umax - m.x; });
}

void CObject3D::InvertYMapL() {
  if (!MappingWorkingSet(this)) return;
  const float vmax = MapBox(this).vmax;
  ForMarked(this, [vmax](CVector2& m) { m.y = vmax - m.y; });
}

void CObject3D::RotateLeftMapL() {
  if (!MappingWorkingSet(this)) return;
  const MapBox b(this);
  const float du = b.du(), dv = b.dv();
  ForMarked(this, [&b, du, dv](CVector2& m) {
    m = {(m.y - b.vmin) * du / dv + b.umin, ((b.umin - m.x) / du + 1) * dv + b.vmin};
  });
}

void CObject3D::RotateRightMapL() {
  if (!MappingWorkingSet(this)) return;
  const MapBox b(this);
  const float du = b.du(), dv = b.dv();
  ForMarked(this, [&b, du, dv](CVector2& m) {
    m = {((b.vmin - m.y) / dv + 1) * du + b.umin, dv * (m.x - b.umin) / du + b.vmin};
  });
}

void CObject3D::RotateMapL(float degrees) {
  if (!MappingWorkingSet(this)) return;
  const MapBox b(this);
  const float a = degrees * 0.017453294f, c = cosf(a), s = sinf(a);
  const float cu = (b.umin + b.umax) / 2, cv = (b.vmin + b.vmax) / 2, du = b.du(), dv = b.dv();
  ForMarked(this, [=](CVector2& m) {
    const float nu = (m.x - cu) / du, nv = (m.y - cv) / dv;
    m = {cu + du * 0.70710677f * (nu * c + nv * s), cv + dv * 0.70710677f * (nv * c - nu * s)};
  });
}

void CObject3D::MappingScale(float sx, float sy) {
  if (MappingWorkingSet(this)) ForMarked(this, [sx, sy](CVector2& m) { m = {m.x * sx, m.y * sy}; });
}

void CObject3D::ScaleMappingCoordinate(float sx, float sy) {
  for (int i = 0; i < nVertices; i++) Vertices[i].Map = {Vertices[i].Map.x * sx, Vertices[i].Map.y * sy};
}

void CObject3D::MappingBoundsFixed(int type) {
  if (!MappingWorkingSet(this)) return;
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
  for (int i = 0; i < nVertices; i++) {
    if (!Vertices[i].tag) continue;
    const CVector& p = Vertices[i].Stok;
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
  }
  const CVector d{MapBox::NonZero(hi.x - lo.x), MapBox::NonZero(hi.y - lo.y), MapBox::NonZero(hi.z - lo.z)};
  for (int i = 0; i < nVertices; i++) {
    CVertex& v = Vertices[i];
    if (!v.tag) continue;
    const float x = (v.Stok.x - lo.x) / d.x, y = (v.Stok.y - lo.y) / d.y, z = (v.Stok.z - lo.z) / d.z;
    switch (type) {
      case 0: v.Map = {x, z}; break;
      case 1: v.Map = {y, z}; break;
      case 2: v.Map = {x, y}; break;
      default: break;
    }
  }
}

void CObject3D::SetMappingFacesFromVertices() {
  if (!MeshFacesSound(this)) return;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.mp0 = Vertices[f.n0].Map;
    f.mp1 = Vertices[f.n1].Map;
    f.mp2 = Vertices[f.n2].Map;
  }
}

void CObject3D::SetMappingVerticesFromFaces() {
  if (!MeshFacesSound(this) || nFaces == 0) return;
  const float threshold = SMALLF * SMALLF;
  const int nv = nVertices, nf = nFaces;
  // Each corner adds at most one vertex.
  std::vector<CVertex> verts((size_t)nv + 3 * (size_t)nf, CVertex{});
  std::vector<int> from((size_t)nv + 3 * (size_t)nf);
  for (int i = 0; i < nv; i++) {
    CVertex& v = verts[(size_t)i];
    v.Stok = Vertices[i].Stok;
    v.Diffuse = Vertices[i].Diffuse;
    v.Map2 = Vertices[i].Map2;
    v.Fixed = Vertices[i].Fixed;  // the vertex selection value
    from[(size_t)i] = i;
  }
  int used = nv;
  std::vector<CFace> faces(Faces, Faces + nf);
  for (int i = 0; i < nf; i++) {
    CFace& f = faces[(size_t)i];
    int* n[3] = {&f.n0, &f.n1, &f.n2};
    const CVector2 mp[3] = {f.mp0, f.mp1, f.mp2};
    for (int c = 0; c < 3; c++) {
      const int src = *n[c];
      int at = src;
      const CVector2 d = {verts[(size_t)src].Map.x - mp[c].x, verts[(size_t)src].Map.y - mp[c].y};
      if (verts[(size_t)src].tag > 0 && d.x * d.x + d.y * d.y > threshold) {
        at = used++;
        CVertex& v = verts[(size_t)at];
        v.Stok = verts[(size_t)src].Stok;
        v.Diffuse = verts[(size_t)src].Diffuse;
        v.Map2 = verts[(size_t)src].Map2;
        v.Fixed = verts[(size_t)src].Fixed;
        from[(size_t)at] = src;
      }
      verts[(size_t)at].Map = mp[c];
      verts[(size_t)at].tag++;
      *n[c] = at;
    }
    f.Norm = f.NormCalc = CVector{0, 0, 0};
  }
  // The new arrays, exactly sized; the morph keys grow with the vertices,
  // each new vertex taking the records of the vertex it was split from.
  CObject3D tmp;
  tmp.Init(used, nf);
  for (int i = 0; i < used; i++) tmp.Vertices[i] = verts[(size_t)i];
  for (int i = 0; i < nf; i++) tmp.Faces[i] = faces[(size_t)i];
  const int keys = nKeys;
  tmp.AllocKeys(keys);
  for (int k = 0; k < keys; k++)
    for (int i = 0; i < used && Keys[k] && tmp.Keys[k]; i++) tmp.Keys[k][i] = Keys[k][from[(size_t)i]];
  std::swap(Vertices, tmp.Vertices);
  std::swap(Faces, tmp.Faces);
  std::swap(nVertices, tmp.nVertices);
  std::swap(nFaces, tmp.nFaces);
  for (int k = 0; k < keys; k++) std::swap(Keys[k], tmp.Keys[k]);
  tmp.Free();
  SetFaces();
  // The key normals run through tag work space: the corner counts are put
  // back afterwards.
  CalculateNormals(-1);
  for (int i = 0; i < used; i++) Vertices[i].tag = verts[(size_t)i].tag;
}

// ---- lightmap coordinates ----

namespace {

CVector Unit(CVector v) {
  v.Normalise();
  return v;
}

// The boundary edge that starts the group's rectangle: an edge of the
// boundary's convex hull (no boundary vertex lies beyond it), the one with
// the longest two sides from its start. Ends P0 -> P1 and the next corner
// P2; false when no edge qualifies.
bool BaseEdge(const CObject3D* o, EdgeListD& edges, const CVector& N, int& P0, int& P1, int& P2) {
  float best = 0;
  bool found = false;
  for (int i = 0; i < edges.nItems; i++) {
    const int a = edges.Items[i].a, b = edges.Items[i].b;
    edges.Items[i].used = 1;
    const int next = edges.Suivant(b);
    if (next >= 0) {
      edges.Items[next].used = 1;
      const int c = edges.Items[next].b;
      const CVector &A = o->Vertices[a].Stok, &B = o->Vertices[b].Stok, &C = o->Vertices[c].Stok;
      const CVector Pn = Unit(cross(N, B - A));
      const float limit = dot(Pn, A) + SMALLF;
      bool hull = true;
      for (int k = 0; k < edges.nItems && hull; k++)
        for (int v : {edges.Items[k].a, edges.Items[k].b})
          if (v != a && v != b && v != c && dot(Pn, o->Vertices[v].Stok) > limit) hull = false;
      const float score = (C - A).Norme() + (B - A).Norme();
      if (hull && score > best) {
        best = score;
        P0 = a, P1 = b, P2 = c;
        found = true;
      }
      edges.Items[next].used = 0;
    }
    edges.Items[i].used = 0;
  }
  return found;
}

CVector* LightmapFrames(CObject3D* o, int unit, bool curved) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->SetFaces();
  o->CalculateNormals(-1);
  if (curved) o->SetF012();
  // One adjacency table for every fill (the flat fill looks faces up by
  // their reversed edges, as TagCoplanarFaces does), so numbering the
  // groups costs the faces once, not once per group.
  const FaceEdges across(curved ? nullptr : o->Faces, curved ? 0 : o->nFaces, curved ? 0 : o->nVertices);
  auto flood = [o, curved, &across](int seed, int value) {
    if (curved) {
      o->TagCoplanarFacesCool2(seed, seed, value);
    } else {
      const CVector R = o->Faces[seed].Norm;
      FloodFaces(
          seed, seed, [o](int f) { return o->Faces[f].tag == 0; }, [o, value](int f) { o->Faces[f].tag = value; },
          [o, R](int f, int) {
            const CVector& N = o->Faces[f].Norm;
            return dot(N, R) > 1.0f - SMALLF2 || N.NormeCarree() < 0.01f;
          },
          [o, &across](int f, int e) {
            const int n = across.Across(o->Faces[f], f, e);
            return n >= 0 && n < o->nFaces ? n : -1;
          },
          [](int, int, int) { return true; });
    }
    o->Faces[seed].tag = value;
  };
  auto nextSeed = [o](int from) {
    for (int i = from; i < o->nFaces; i++)
      if (o->Faces[i].tag == 0) return i;
    return -1;
  };
  int G = 0;
  for (int seed = nextSeed(0); seed >= 0; seed = nextSeed(seed + 1)) flood(seed, ++G);
  const int k = unit ? 6 : 4;
  CVector* frames = new CVector[(size_t)(G + 2) * k]();
  // The faces of each group in face order (a counting sort on the tags the
  // fills left), and each group's seed: its first face.
  std::vector<int> start((size_t)G + 2, 0), order((size_t)o->nFaces);
  for (int i = 0; i < o->nFaces; i++) start[(size_t)o->Faces[i].tag + 1]++;
  for (int g = 1; g <= G + 1; g++) start[(size_t)g] += start[(size_t)g - 1];
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < o->nFaces; i++) order[(size_t)fill[(size_t)o->Faces[i].tag]++] = i;
  }
  const float S = (float)SIZE_LIGHTMAPS;
  std::vector<int> marked;  // vertices marked by the last group placed
  bool marksCleared = false;
  for (int A = 1; A <= G; A++) {
    const int* faces = order.data() + start[(size_t)A];
    const int m = start[(size_t)A + 1] - start[(size_t)A];
    const int seed = faces[0];
    CVector N = curved ? CVector{0, 0, 0} : o->Faces[seed].Norm;
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      if (f.Norm.Norme() > 0.5f) N = curved ? N + f.Norm : f.Norm;
    }
    if (curved) N.Normalise();
    EdgeListD edges;
    edges.Init(3 * m + 3);
    bool full = false;
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      full |= edges.AddEdge(f.n0, f.n1) < 0 || edges.AddEdge(f.n1, f.n2) < 0 || edges.AddEdge(f.n2, f.n0) < 0;
    }
    int P0 = 0, P1 = 0, P2 = 0;
    if (full || edges.nItems < 3 || !BaseEdge(o, edges, N, P0, P1, P2)) continue;
    const CVector& B1 = o->Vertices[P1].Stok;
    CVector X = Unit(o->Vertices[P0].Stok - B1);
    if (curved) X.Base(N, 0);
    const CVector Y = Unit(cross(N, X));
    float minX = 0, minY = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        const CVector d = o->Vertices[v].Stok - B1;
        minX = std::fmin(minX, dot(d, X));
        minY = std::fmin(minY, dot(d, Y));
      }
    const CVector O = B1 + minX * X + minY * Y;
    float extX = 0, extY = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        const CVector d = o->Vertices[v].Stok - O;
        extX = std::fmax(extX, std::fabs(dot(d, X)));
        extY = std::fmax(extY, std::fabs(dot(d, Y)));
      }
    // A rectangle without area (every boundary vertex on one line) cannot
    // place its vertices: the group gets none, as groups without a base edge.
    if (!(extX > 0 && extY > 0)) continue;
    // Only this group's vertices are marked: the first placed group clears
    // every mark, the later ones those of the group before.
    if (!marksCleared) {
      for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0;
      marksCleared = true;
    }
    for (int v : marked) o->Vertices[v].mark = 0;
    marked.clear();
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      for (int c : {f.n0, f.n1, f.n2}) {
        if (o->Vertices[c].mark) continue;
        o->Vertices[c].mark = 1;
        marked.push_back(c);
      }
    }
    CVector* F = frames + (size_t)A * k;
    F[0] = O;
    F[1] = O + extX * X;
    F[2] = O + extY * Y;
    F[3] = N;
    if (unit) {
      const CVector2 &m0 = o->Vertices[P0].Map, &m1 = o->Vertices[P1].Map, &m2 = o->Vertices[P2].Map;
      F[4] = {m0.x - m1.x, m0.y - m1.y, 0};
      F[5] = {m2.x - m1.x, m2.y - m1.y, 0};
    }
    for (int v : marked) {
      CVertex& V = o->Vertices[v];
      const CVector d = V.Stok - O;
      const float s = dot(d, X) / extX, t = dot(d, Y) / extY;
      if (unit) V.Map2 = {s, t};
      else V.Map2 = {s * (S - 1) / S + 0.5f / S, t * (S - 1) / S + 0.5f / S};
    }
  }
  return frames;
}

}  // namespace

CVector* CObject3D::CalculateLightmapCoordinates() { return LightmapFrames(this, 0, false); }

CVector* CObject3D::CalculateLightmapCoordinates(int unit) { return LightmapFrames(this, unit, false); }

CVector* CObject3D::CalculateLightmapCoordinatesAvg(int unit) { return LightmapFrames(this, unit, true); }
