// Edge relaxation of a mesh's faces toward a target or rest length.
#include <cmath>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"

namespace {

// Moves the ends of edge A-B; L is the target length. The edge keeps
// length L right after its step.
void Shorten(CVector& A, CVector& B, float L, int mode, float len) {
  const CVector d = A - B;
  const float n = d.Norme();
  if (!(n > L) || !(n > 0.0f) || !std::isfinite(n)) return;
  const CVector u = d * (1.0f / n);
  const CVector M = (A + B) * 0.5f;
  if (mode == 0) {
    A = (M + A + u * len) * 0.5f;
    B = A - u * L;
  } else if (mode == 1) {
    A = (M + A + u * (L * 0.5f)) * 0.5f;
    B = A - u * L;
  } else {
    A = M + u * (L * 0.5f);
    B = M - u * (L * 0.5f);
  }
}

float Rest(const CFace& f, int e) { return e == 0 ? f.mp0.x : e == 1 ? f.mp1.x : f.mp2.x; }

void Passes(CObject3D& o, int passes, int mode, float len) {
  if (passes <= 0 || o.nFaces <= 0 || !o.Faces || !o.Vertices) return;
  for (int k = 0; k < passes; k++)
    for (int i = 0; i < o.nFaces; i++) {
      const CFace& f = o.Faces[i];
      if (!FaceCornersValid(o, f)) continue;
      const int c[3] = {f.n0, f.n1, f.n2};
      for (int e = 0; e < 3; e++) {
        const float L = mode == 0 ? 2.0f * len : Rest(f, e);
        if (mode != 0 && !(L > 0.0f)) continue;
        Shorten(o.Vertices[c[e]].Stok, o.Vertices[c[(e + 1) % 3]].Stok, L, mode, len);
      }
    }
}

}  // namespace

bool FaceCornersValid(const CObject3D& o, const CFace& f) {
  auto in = [&](int v) { return v >= 0 && v < o.nVertices; };
  return in(f.n0) && in(f.n1) && in(f.n2);
}

void RelaxEdges(CObject3D& o, int passes, float len) { Passes(o, passes, 0, len); }

void RelaxToRest(CObject3D& o, int passes, bool melt) { Passes(o, passes, melt ? 2 : 1, 0.0f); }

void RecordRestLengths(CObject3D& o) {
  if (!o.Faces || !o.Vertices) return;
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    if (!FaceCornersValid(o, f)) continue;
    const CVector& p = o.Vertices[f.n0].Stok;
    const CVector& q = o.Vertices[f.n1].Stok;
    const CVector& r = o.Vertices[f.n2].Stok;
    f.mp0.x = (p - q).Norme();
    f.mp1.x = (q - r).Norme();
    f.mp2.x = (r - p).Norme();
  }
}
