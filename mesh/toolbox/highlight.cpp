// The silhouette highlight: an edge table of the taking-part faces, the
// silhouette test of each edge against the light, one extruded quad per
// silhouette edge, then the weld and merge of the strip.
#include "mesh/toolbox/highlight.h"

#include <cstdlib>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/bsp/optimize.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace highlight_detail {

void destroy(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// One undirected edge: its ends as first met, the face that added it and
// the last other face that met it (-1 while there is none).
struct Edge {
  int a, b;
  int first, other;
};

// The edges of the faces, in the order they are first met, looked up by
// their lower end: each vertex chains the edges that start from it.
class EdgeTable {
 public:
  explicit EdgeTable(int vertices) : head_(size_t(vertices), -1) {}

  void Meet(int a, int b, int face) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    for (int e = head_[size_t(lo)]; e >= 0; e = next_[size_t(e)]) {
      Edge& edge = edges_[size_t(e)];
      if ((edge.a == lo && edge.b == hi) || (edge.a == hi && edge.b == lo)) {
        edge.other = face;
        return;
      }
    }
    edges_.push_back({a, b, face, -1});
    next_.push_back(head_[size_t(lo)]);
    head_[size_t(lo)] = int(edges_.size()) - 1;
  }

  const std::vector<Edge>& edges() const { return edges_; }

 private:
  std::vector<int> head_, next_;
  std::vector<Edge> edges_;
};

// The quads' vertices and faces as they are made.
struct Strip {
  std::vector<CVector> positions;
  std::vector<CVector2> maps;

  void Quad(const CVector& f, const CVector& s, const CVector& lift) {
    positions.insert(positions.end(), {f, s, s + lift, f + lift});
    maps.insert(maps.end(), {CVector2{0, 0}, CVector2{1, 0}, CVector2{1, 1}, CVector2{0, 1}});
  }
  int quads() const { return int(positions.size() / 4); }
};

CObject3D* StripMesh(const Strip& strip) {
  const int quads = strip.quads();
  auto* out = new CObject3D();
  out->Init(4 * quads, 2 * quads);
  for (int v = 0; v < 4 * quads; v++) {
    out->Vertices[v].Stok = strip.positions[size_t(v)];
    out->Vertices[v].Map = strip.maps[size_t(v)];
  }
  for (int q = 0; q < quads; q++) {
    const int base = 4 * q;
    const int corners[2][3] = {{base, base + 1, base + 2}, {base, base + 2, base + 3}};
    for (int t = 0; t < 2; t++) {
      CFace& f = out->Faces[2 * q + t];
      f.Init(corners[t][0], corners[t][1], corners[t][2]);
      f.mp0 = out->Vertices[corners[t][0]].Map;
      f.mp1 = out->Vertices[corners[t][1]].Map;
      f.mp2 = out->Vertices[corners[t][2]].Map;
      f.nT = 0;
      f.mark = 1;
    }
  }
  out->SetFaces();
  out->CalculateNormals(-1);
  return out;
}

}  // namespace highlight_detail

CObject3D* GenHighlightObj(CObject3D* obj, const HighlightLight& light, float length) {
  using namespace highlight_detail;
  if (!MeshFacesSound(obj)) return nullptr;
  bool any = false;
  for (int f = 0; f < obj->nFaces && !any; f++) any = obj->Faces[f].tag2 == 1;
  if (!any)
    for (int f = 0; f < obj->nFaces; f++) obj->Faces[f].tag2 = 1;

  EdgeTable table(obj->nVertices);
  for (int f = 0; f < obj->nFaces; f++) {
    const CFace& face = obj->Faces[f];
    if (face.tag2 != 1) continue;
    table.Meet(face.n0, face.n1, f);
    table.Meet(face.n1, face.n2, f);
    table.Meet(face.n2, face.n0, f);
  }
  obj->Calculate();

  Strip strip;
  if (light.kind != HighlightLight::None)
    for (const Edge& e : table.edges()) {
      const CVector& P = obj->Vertices[e.a].Calc;
      const CVector& Q = obj->Vertices[e.b].Calc;
      const CVector N1 = obj->Faces[e.first].NormCalc;
      const CVector N2 = e.other >= 0 ? obj->Faces[e.other].NormCalc : N1 * -1.0f;
      CVector L = light.vector;
      if (light.kind == HighlightLight::Point) {
        L = (P + Q) * 0.5f - light.vector;
        L.Normalise();
      }
      const float d1 = dot(N1, L), d2 = dot(N2, L);
      // Not a silhouette edge: both faces on one side (or a product that
      // is not a number).
      if (!(d1 * d2 < 0)) continue;
      const bool forward = d1 >= 0;
      strip.Quad(forward ? P : Q, forward ? Q : P, L * length);
    }

  for (int f = 0; f < obj->nFaces; f++) obj->Faces[f].tag2 = 0;
  if (strip.quads() == 0) return nullptr;

  CObject3D* out = StripMesh(strip);
  CObject3D* merged = Optimize(out);
  CObject3D* r = merged ? ConvertLinear(merged, SMALLF, 0.001f, 1) : nullptr;
  destroy(merged);
  destroy(out);
  if (!r) return nullptr;
  r->Status = 0;
  r->Attribut = 2;
  r->Coo = CVector{0, 0, 0};
  r->Rot = CVector{0, 0, 0};
  free(r->AnimString);
  r->AnimString = nullptr;
  qor::str_copy(r->Name, "HIGHLIGHT");
  r->Modified = 1;
  return r;
}
