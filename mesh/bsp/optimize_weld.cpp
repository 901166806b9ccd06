// The weld-and-merge rebuilds of the editing toolbox.
#include "mesh/bsp/optimize.h"

#include <cmath>

#include "foundation/maths.h"
#include "foundation/work_stop.h"
#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

namespace {

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

void clear_work_words(CObject3D* o) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0, o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0, o->Faces[f].tag2 = 0;
}

// A length that is not longer than SMALLF (NaN included) makes an edge
// degenerate.
bool short_edge(float length) { return !(length > SMALLF); }

// An edge no other face holds reversed: the mesh's open outline.
bool on_open_edge(const FaceEdges& edges, const CFace& face, int f) {
  for (int k = 0; k < 3; k++)
    if (edges.Across(face, f, k) < 0) return true;
  return false;
}

// A face with a corner it lacks or repeats, or an edge within SMALLF.
bool collapsed(const CObject3D* m, int f) {
  const CFace& face = m->Faces[f];
  const int n = m->nVertices;
  const int c[3] = {face.n0, face.n1, face.n2};
  for (int k : c)
    if (k < 0 || k >= n) return true;
  if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return true;
  const CVector &p0 = m->Vertices[c[0]].Stok, &p1 = m->Vertices[c[1]].Stok, &p2 = m->Vertices[c[2]].Stok;
  return short_edge((p1 - p0).Norme()) || short_edge((p2 - p0).Norme()) || short_edge((p2 - p1).Norme());
}

bool degenerate(const CObject3D* m, const FaceEdges& edges, int f) {
  if (collapsed(m, f)) return true;
  const CFace& face = m->Faces[f];
  const CVector &p0 = m->Vertices[face.n0].Stok, &p1 = m->Vertices[face.n1].Stok, &p2 = m->Vertices[face.n2].Stok;
  CVector a = p1 - p0, b = p2 - p0, e = p2 - p1;
  const float la = a.Norme(), lb = b.Norme(), le = e.Norme();
  a = a * (1.0f / la), b = b * (1.0f / lb), e = e * (1.0f / le);
  if (dot(a, b) > 1 - SMALLF && dot(e, b) > 1 - SMALLF) return true;  // corners on one line
  const float normal = face.Norm.Norme();
  if (!(normal >= 0.5f)) return true;
  for (int k = 0; k < 3; k++) {
    const int g = edges.Across(face, f, k);
    if (g >= 0 && dot(face.Norm, m->Faces[g].Norm) < 0) return true;  // folded onto its neighbour
  }
  return false;
}

}  // namespace

// Between their passes both rebuilds below read the thread's stop request
// (foundation/work_stop.h): asked, they give what they have, a sound mesh
// that the caller, asked too, throws away.

CObject3D* Optimize(CObject3D* o) {
  CObject3D* w = ConvertLinear(o);
  if (!w || qor::WorkStopRequested()) return w;
  for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag2 = 0, w->Faces[f].tag = 0;
  CObject3D* r = w->OptimizeMeshBooleanTag(1, false);
  if (!r) r = w->Duplicate2();
  w->Free();
  delete w;
  r->nGroup = o->nGroup;
  return r;
}

namespace {

CObject3D* degen_with_rule(CObject3D* o, bool keepOpen) {
  if (!MeshFacesSound(o)) return nullptr;
  CObject3D* w = ConvertLinear(o, SMALLF, SMALLF2, 1);
  if (!w) return o->Duplicate2();
  if (qor::WorkStopRequested()) return w;
  if (keepOpen) {
    // A mesh with no open outline is rebuilt as Degen rebuilds it.
    const FaceEdges edges(w->Faces, w->nFaces, w->nVertices);
    bool open = false;
    for (int f = 0; f < w->nFaces && !open; f++) open = on_open_edge(edges, w->Faces[f], f);
    keepOpen = open;
  }
  // The merges of a mesh with an outline skip their own weld (positions
  // within the square root of SMALLF, far wider than the stitch's reach):
  // it would move or join the outline's corners differently from the mesh
  // meeting them.
  CObject3D* m = keepOpen ? w->OptimizeMeshBoolean_simple() : w->OptimizeMeshBoolean();
  if (m) release(w);
  else m = w;
  clear_work_words(m);
  if (qor::WorkStopRequested()) return m;
  {
    // On a mesh that meets another along its outline (a boolean's half),
    // a face goes only when the weld that follows closes the gap it
    // leaves: a corner repeated or an edge within SMALLF. A thin face with
    // longer edges (a sliver where the surfaces cross at a small angle) is
    // kept: dropped, it would leave a hole that neither the weld nor the
    // stitch of the seam can close.
    const FaceEdges edges(m->Faces, m->nFaces, m->nVertices);
    for (int f = 0; f < m->nFaces; f++) m->Faces[f].tag = (keepOpen ? collapsed(m, f) : degenerate(m, edges, f)) ? 1 : 0;
  }
  CObject3D* good = m->DuplicateSelected2(0);
  if (good && good->nFaces == 0) {
    // Every face is bad: the merged mesh goes on as it is.
    release(good);
    good = nullptr;
  }
  if (good) {
    // The sound faces welded again; when that weld leaves nothing, the
    // sound faces as they are.
    CObject3D* welded = ConvertLinear(good, SMALLF, SMALLF2, 1);
    release(m);
    if (welded) {
      release(good);
      m = welded;
    } else {
      m = good;
    }
  }
  if (qor::WorkStopRequested()) return m;
  CObject3D* r = keepOpen ? m->OptimizeMeshBoolean_simple() : m->OptimizeMeshBoolean();
  if (r) release(m);
  else r = m;
  clear_work_words(r);
  return r;
}

}  // namespace

CObject3D* Degen(CObject3D* o) { return degen_with_rule(o, false); }

CObject3D* DegenKeepOutline(CObject3D* o) { return degen_with_rule(o, true); }

CObject3D* OptimizeBooleanKeepOutline(CObject3D* o) {
  if (!MeshFacesSound(o) || o->nFaces == 0) return o ? o->OptimizeMeshBoolean() : nullptr;
  // The weld reorders and tags the mesh it works on: a copy.
  CObject3D* copy = o->Duplicate2();
  CObject3D* welded = copy->ConvertLinearMap2(SMALLF);
  release(copy);
  if (!welded) return o->OptimizeMeshBoolean();
  bool open = false;
  {
    const FaceEdges edges(welded->Faces, welded->nFaces, welded->nVertices);
    for (int f = 0; f < welded->nFaces && !open; f++) open = on_open_edge(edges, welded->Faces[f], f);
  }
  if (!open) {
    release(welded);
    return o->OptimizeMeshBoolean();
  }
  CObject3D* r = welded->OptimizeMeshBoolean_simple();
  release(welded);
  return r;
}

CObject3D* OEF_Function(CObject3D* o, float f) {
  if (!o) return nullptr;
  // The shrink divides by the factor: a zero one would leave every
  // position not a number.
  if (!(f != 0) || !std::isfinite(f) || !std::isfinite(1.0f / f)) return o->Duplicate2();
  char name[MESH_NAME_SIZE];
  qor::str_copy(name, o->Name);
  CMatrix id;
  id.Id();
  const auto scaled = [&id](CObject3D* m, float s) {
    CMatrix scale;
    scale.Id();
    scale.Scaling(s, s, s);
    m->Apply(scale, id);
  };
  CObject3D* copy = o->Duplicate2();
  scaled(copy, 1.0f / f);
  CObject3D* welded = ConvertLinear(copy, SMALLF, SMALLF2 * 0.1f, 1);
  release(copy);
  CObject3D* simple = welded ? welded->OptimizeMeshBoolean_simple() : nullptr;
  release(welded);
  if (!simple) return o->Duplicate2();
  scaled(simple, f);
  CObject3D* r = ConvertLinear(simple, SMALLF, SMALLF2 * 0.1f, 1);
  release(simple);
  if (!r) return o->Duplicate2();
  ResetWO(r);
  r->nGroup = o->nGroup;
  qor::str_copy(r->Name, name);
  return r;
}
