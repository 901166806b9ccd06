// The sculpt brush's stroke: vertices near the brush point pushed along
// their normals with a cone falloff, then faces grown past the split test
// refined by their marked edges.
#include <cmath>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"

namespace {

float Perimeter(const CObject3D& o, const CFace& f) {
  const CVector& a = o.Vertices[f.n0].Stok;
  const CVector& b = o.Vertices[f.n1].Stok;
  const CVector& c = o.Vertices[f.n2].Stok;
  return (a - b).Norme() + (b - c).Norme() + (c - a).Norme();
}

// The finish of every stroke that reached a vertex.
void Finish(CObject3D& o, BrushState& st) {
  o.CalculateNormals(-1);
  o.Modified = 1;
  const float r0 = st.objectRadius;
  const float r = o.CalculateRadius();
  st.objectRadius = o.Radius = r;
  if (r > 0.0f && std::isfinite(r)) st.scale = r0 * st.scale / r;
}

}  // namespace

void BrushPrepare(CObject3D& o) {
  for (int i = 0; i < o.nFaces && o.Faces; i++) {
    CFace& f = o.Faces[i];
    f.coef = -1.0f;
    f.mp0.x = -1.0f;
    f.tag = 0;
    f.tag2 = 0;
  }
  for (int i = 0; i < o.nVertices && o.Vertices; i++) {
    o.Vertices[i].mark = 0;
    o.Vertices[i].tag = 0;
  }
  o.Radius = o.CalculateRadius();
}

CObject3D* BrushStroke(CObject3D& o, int face, const CVector& P, BrushState& st, bool& stroked) {
  stroked = false;
  if (face < 0 || face >= o.nFaces || !o.Faces || !o.Vertices || !FaceCornersValid(o, o.Faces[face])) return nullptr;
  o.Calculate();
  double S = 0;
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    if (!FaceCornersValid(o, f)) continue;
    if (f.coef < 0.0f) f.coef = Perimeter(o, f);
    S += f.coef;
  }
  const int F = o.nFaces;
  st.objectRadius = o.Radius;
  const float R = o.Radius * st.scale;
  if (!(R > 0.0f) || !std::isfinite(R)) return nullptr;
  CVector T0, T1;
  T0.Base(o.Faces[face].Norm, 0);
  T1.Base(o.Faces[face].Norm, 1);
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    const CVector d = P - v.Calc;
    v.mark = d.NormeCarree() > R * R ? 1 : 0;
    v.Calc2 = {dot(T0, d) / R, dot(T1, d) / R, 0.0f};
  }
  bool inside = false;
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    const bool out = !FaceCornersValid(o, f) ||
                     (o.Vertices[f.n0].mark && o.Vertices[f.n1].mark && o.Vertices[f.n2].mark);
    f.tag = out ? 1 : 0;
    inside |= !out;
  }
  if (!inside) return nullptr;
  stroked = true;
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    if (v.mark) continue;
    const float r = std::sqrt(v.Calc2.x * v.Calc2.x + v.Calc2.y * v.Calc2.y);
    const float w = r <= 1.0f ? st.force * (1.0f - r) : 0.0f;
    v.Stok += v.Norm * w;
  }
  const float average = F > 0 ? float(S / F) : 0.0f;
  bool any = false;
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    f.tag = 0;
    if (!(f.coef > 0.0f) || !FaceCornersValid(o, f)) continue;
    const float p = Perimeter(o, f);
    const float limit = st.method == 0 ? st.splitFactor * average : f.coef * st.splitFactor;
    if (p > SMALLF3 && p > limit) {
      f.tag = 1;
      any = true;
    }
  }
  CObject3D* refined = nullptr;
  if (any) {
    for (int i = 0; i < o.nVertices; i++) o.Vertices[i].mark = 0;
    for (int i = 0; i < o.nFaces; i++) {
      const CFace& f = o.Faces[i];
      if (f.tag != 1) continue;
      o.Vertices[f.n0].mark = o.Vertices[f.n1].mark = o.Vertices[f.n2].mark = 1;
    }
    refined = o.SplitEdges2();
  }
  CObject3D& done = refined ? *refined : o;
  done.Radius = o.Radius;
  Finish(done, st);
  return refined;
}
