// The mesh rebuilding commands of the editing language: bevel, the
// degenerate-face cleaning, re-meshing, the Euler-frame rebuild, the
// welds, simplification, the level-of-detail meshes, extrusion, smooth
// normals, the baking of transforms and the close-border merge.
#include "scene/edit/edit_command_rebuild.h"

#include <algorithm>

#include "foundation/log.h"

#include "mesh/bsp/optimize.h"
#include "mesh/editing/patches.h"
#include "mesh/editing/repair.h"
#include "mesh/editing/simplify.h"
#include "mesh/editing/vertex_moves.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/border_merge.h"
#include "mesh/toolbox/randomize.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_stop.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/texture_tools.h"

namespace edit_ops {
CObject3D* (*Bevel)(CObject3D*, float) = [](CObject3D* o, float w) { return o->ApplyBevel2(w); };
CObject3D* (*ConvertLinearA)(CObject3D*, float, float) = ::ConvertLinearA;
CObject3D* (*OEF)(CObject3D*, float) = ::OEF_Function;
CObject3D* (*Optimize)(CObject3D*) = ::Optimize;
CObject3D* (*ReMeshByMapping)(CObject3D*) = [](CObject3D* o) { return o->ReMeshByMapping(); };
CObject3D* (*AlphaTess)(CObject3D*) = ::AlphaTess;
CObject3D* (*AlphaTess2)(CObject3D*) = ::AlphaTess2;
CObject3D* (*MappingCooTesselate)(CObject3D*) = ::mappingcoo_tesselate;
CObject3D* (*TextureBump)(int, float, CObject3D*, int) = ::TextureBump;
void (*Randomize)(CObject3D*, float) = ::Randomize;
void (*MergeClose)(CObject3D*) = ::MergeClose;
}  // namespace edit_ops

void ReleaseObject(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

void ClearFaceMarks(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0, o->Faces[f].tag2 = 0;
}

bool TagsFromSelection(CObject3D* o) {
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = o->Faces[f].tag2;
    any |= o->Faces[f].tag2 != 0;
  }
  return any;
}

void ReplaceEntry(CObject3D** entry, CObject3D* made, bool placement) {
  CObject3D* old = *entry;
  if (placement) {
    made->Coo = old->Coo;
    made->Rot = old->Rot;
    made->Status = old->Status;
  }
  *entry = made;
  ReleaseObject(old);
  resetobjecttags(made);
}

CObject3D** CurrentEntry(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  const int i = s.SelectedObject;
  return i >= 0 && i < n && table[i] ? &table[i] : nullptr;
}

void ForEachSelectedEntry(QOR& s, const std::function<void(CObject3D** entry)>& f) {
  for (int i = 0;; i++) {
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    if (i >= std::min(n, int(sizeof WorldObjectSelected))) return;
    if (!WorldObjectSelected[i] || !table[i]) continue;
    // A run asked to end stops between objects: each is done whole or
    // left as it was.
    if (EditStopRequested()) {
      qor::log("scene", qor::LogLevel::Warning,
               "edit command stopped: the run was asked to end; the selected objects from number %d on are left "
               "as they were",
               i);
      return;
    }
    f(&table[i]);
  }
}

namespace rebuild_cmds {

// The targets as entries: the selected objects under multiple selection,
// else the current object.
void for_each_target_entry(QOR& s, const std::function<void(CObject3D** entry)>& f) {
  if (TOGGLE_SELECTION) return ForEachSelectedEntry(s, f);
  if (CObject3D** e = CurrentEntry(s)) f(e);
}

void bevel(QOR& s) {
  CObject3D** entry = CurrentEntry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  if (!edit_ops::Bevel) return NotAvailable("BEVEL");
  CObject3D* o = *entry;
  o->InverseOrientation();
  CObject3D* b = edit_ops::Bevel(o, 0.4f);
  CObject3D* w = b ? ConvertLinear(b) : nullptr;
  ReleaseObject(b);
  CObject3D* r = w ? w->OptimizeMeshBoolean() : nullptr;
  ReleaseObject(w);
  if (!r) {
    o->InverseOrientation();  // the object as it was
    return;
  }
  naming(r->Name, o->Name);
  for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag2 = 0;
  r->InverseOrientation();
  ReplaceEntry(entry, r, true);
}

// A face that the cleaning drops: too short an edge, its corners on a
// line, no normal, folded against a neighbour, or two equal corners.
bool degenerate(CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  if (F.n0 == F.n1 || F.n1 == F.n2 || F.n2 == F.n0) return true;
  if (F.n0 < 0 || F.n1 < 0 || F.n2 < 0 || F.n0 >= o->nVertices || F.n1 >= o->nVertices || F.n2 >= o->nVertices)
    return true;
  const CVector &A = o->Vertices[F.n0].Stok, &B = o->Vertices[F.n1].Stok, &C = o->Vertices[F.n2].Stok;
  CVector e1 = B - A, e2 = C - A, e3 = C - B;
  if (e1.Norme() <= SMALLF || e2.Norme() <= SMALLF || e3.Norme() <= SMALLF) return true;
  e1.Normalise();
  e2.Normalise();
  e3.Normalise();
  if (dot(e1, e2) > 1 - SMALLF && dot(e2, e3) > 1 - SMALLF) return true;
  if (F.Norm.Norme() < 0.5f) return true;
  for (int n : {o->Face_01(f), o->Face_12(f), o->Face_20(f)})
    if (n >= 0 && dot(F.Norm, o->Faces[n].Norm) < 0) return true;
  return false;
}

void clear_work_words(CObject3D* o) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0, o->Vertices[v].tag = 0;
  ClearFaceMarks(o);
}

void degen(QOR& s) {
  if (!edit_ops::ConvertLinearA) return NotAvailable("DEGEN");
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    CObject3D*& entry = s.WorldObjects[i];
    if (!entry || !MeshFacesSound(entry)) continue;
    CObject3D* w = edit_ops::ConvertLinearA(entry, SMALLF, SMALLF2);
    CObject3D* o = w ? w->OptimizeMeshBoolean() : nullptr;
    ReleaseObject(w);
    if (!o) continue;  // nothing to rebuild from: the object stays
    ReleaseObject(entry);
    entry = o;
    clear_work_words(o);
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = degenerate(o, f) ? 1 : 0;
    if (CObject3D* d = o->DuplicateSelected2(0)) {
      CObject3D* welded = edit_ops::ConvertLinearA(d, SMALLF, SMALLF2);
      ReleaseObject(d);
      if (welded) {
        ReleaseObject(o);
        o = entry = welded;
      }
    }
    if (CObject3D* r = o->OptimizeMeshBoolean()) {
      ReleaseObject(o);
      o = entry = r;
    }
    clear_work_words(o);
  }
  // Objects left without faces go; the last one takes the number.
  for (int i = 0; i < std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || o->nFaces > 0) {
      i++;
      continue;
    }
    const int last = --s.nbWorldObjects;
    ReleaseObject(o);
    s.WorldObjects[i] = s.WorldObjects[last];
    s.WorldObjects[last] = nullptr;
  }
}

void remesh(QOR& s) {
  CObject3D** entry = CurrentEntry(s);
  if (!entry || !MeshFacesSound(*entry)) return;
  if (!edit_ops::ReMeshByMapping) return NotAvailable("REMESH");
  CObject3D* w = ConvertLinear(*entry);
  CObject3D* m = w ? edit_ops::ReMeshByMapping(w) : nullptr;
  ReleaseObject(w);
  CObject3D* r = m ? m->OptimizeMeshBoolean_simple() : nullptr;
  ReleaseObject(m);
  if (!r) return;
  naming(r->Name, (*entry)->Name);
  ReplaceEntry(entry, r, false);
}

void oef(QOR& s, int n) {
  if (!edit_ops::OEF) return NotAvailable("OEF");
  for_each_target_entry(s, [n](CObject3D** e) {
    if (!MeshFacesSound(*e)) return;
    if (CObject3D* r = edit_ops::OEF(*e, float(n))) ReplaceEntry(e, r, false);
  });
}

void merge_vertices(QOR& s) {
  CObject3D** entry = CurrentEntry(s);
  if (!entry) return;
  // Each merge takes at least two vertices away: the vertex count bounds
  // the calls.
  for (int k = std::max((*entry)->nVertices, 1); k > 0; k--)
    if (MergeSingle(*entry, SCALING_FACTOR) < 0) break;
}

void linear(QOR& s, const char* what, float b) {
  if (!edit_ops::ConvertLinearA) return NotAvailable(what);
  for_each_target_entry(s, [b](CObject3D** e) {
    if (!MeshFacesSound(*e)) return;
    if (CObject3D* r = edit_ops::ConvertLinearA(*e, SMALLF, b)) ReplaceEntry(e, r, false);
  });
}

void reduce(QOR& s, const EditWords& w) {
  CObject3D** entry = CurrentEntry(s);
  // A mesh whose faces name missing vertices is left as it is.
  if (!entry || !MeshFacesSound(*entry)) return;
  CObject3D* (*op)(CObject3D*, int, bool) = ReduceSimplyfier;
  int percent = 85;
  if ((w.is(2, "MORE") && w.is(3, "EDGES")) || (w.is(2, "EDGES") && w.is(3, "MORE"))) {
    op = ReduceSimplyfierEdges, percent = 50;
  } else if (w.is(2, "MORE")) {
    percent = 50;
  } else if (w.is(2, "AGGRESSIVE")) {
    op = ReduceSimplyfierAgressive, percent = 50;
  } else if (w.is(2, "EDGES")) {
    op = ReduceSimplyfierEdges;
  }
  CObject3D* welded = ConvertLinear(*entry);
  CObject3D* r = welded ? op(welded, percent, false) : nullptr;
  ReleaseObject(welded);
  if (r) ReplaceEntry(entry, r, false);
}

void drop_lod(CObject3D* o) {
  if (!o || !o->ObjSecond) return;
  ReleaseObject(o->ObjSecond);
  o->ObjSecond = nullptr;
}

void lod_delete_all(QOR& s) {
  if (TOGGLE_SELECTION != 1) {
    const int n = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
    for (int i = 0; i < n; i++) drop_lod(s.AddedObjects[i]);
  } else if (TOGGLE_ADDED) {
    const int n = std::clamp(s.nbAddedObjects, 0, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) drop_lod(s.AddedObjects[i]);
  }
}

void lod_build(QOR& s, int percent) {
  CObject3D* o = CurrentObject(s);
  if (!o || o->BaseObject >= 0 || !MeshFacesSound(o)) return;
  if (!edit_ops::ConvertLinearA) return NotAvailable("LOD");
  bool selection = false;
  for (int f = 0; f < o->nFaces && !selection; f++) selection = o->Faces[f].tag2 != 0;
  CObject3D* simplified = ReduceSimplyfierAgressiveEdgesSelect(o, percent, selection);
  CObject3D* w = simplified ? edit_ops::ConvertLinearA(simplified, SMALLF, SMALLF2) : nullptr;
  CObject3D* lod = w ? edit_ops::ConvertLinearA(w, SMALLF, SMALLF2) : nullptr;
  ReleaseObject(w);
  ReleaseObject(simplified);
  drop_lod(o);
  o->ObjSecond = lod;
}

void extrusion(QOR& s) {
  CObject3D** entry = CurrentEntry(s);
  if (!entry) return;
  CObject3D* r = Extrude(*entry);
  if (!r) return;
  ReplaceEntry(entry, r, false);
  s.FaceSelectionMode = 0;
  s.VertexSelectionMode = 1;
}

void smooth_normals(QOR& s) {
  if (!TOGGLE_SELECTION) {
    if (CObject3D* o = CurrentObject(s)) o->CalculateNormals2(-1);
    return;
  }
  const int n = std::clamp(s.nbWorldObjects, 0, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && s.WorldObjects[i]) {
      s.WorldObjects[i]->CalculateNormals2(-1);
      s.WorldObjects[i]->Modified = 1;
    }
}

void bake(CObject3D* o) {
  o->Calculate();
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Stok = o->Vertices[v].Calc;
    o->Vertices[v].Norm = o->Vertices[v].NormCalc;
  }
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Norm = o->Faces[f].NormCalc;
  o->Coo = CVector{0, 0, 0};
  o->Rot = CVector{0, 0, 0};
  o->Modified = 1;
}

// The merge-close ending: MergeClose on the current object.
void merge_close(QOR& s) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  if (!edit_ops::MergeClose) return NotAvailable("CLOSE MERGE");
  edit_ops::MergeClose(o);
}


bool Dispatch(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "BEVEL")) return bevel(s), true;
  if (w.is(1, "DEGEN")) return degen(s), true;
  if (w.is(1, "REMESH")) return remesh(s), true;
  if (w.is(1, "OEF")) {
    int n = 0;
    // Without a number the rebuild would divide by zero: the line is
    // refused.
    if (!ReadInt(w[2], n) || n == 0) {
      c.continued = true;
      return false;
    }
    return oef(s, n), true;
  }
  if (w.is(1, "MERGEVERTICES")) return merge_vertices(s), true;
  if (w.is(1, "LINEARMESH")) return linear(s, "LINEARMESH", 100.0f), true;
  if (w.is(1, "LINEARAPPROX")) return linear(s, "LINEARAPPROX", SMALLF2), true;
  if (w.is(1, "LINEAR")) return linear(s, "LINEAR", SMALLF2 * 0.1f), true;
  if (w.is(1, "REDUCE")) return reduce(s, w), true;
  if (w.is(1, "LOD")) {
    if (w.is(2, "DELETEALL")) {
      lod_delete_all(s);
      c.continued = true;
      return false;
    }
    if (w.is(2, "DELETE")) return drop_lod(CurrentObject(s)), true;
    if (!TOGGLE_SELECTION) {
      if (w.is(2, "HALF")) return lod_build(s, 50), true;
      if (w.is(2, "QUARTER")) return lod_build(s, 20), true;
      if (w.is(2, "SIXTH")) return lod_build(s, 10), true;
    }
    return false;
  }
  if (w.is(1, "EXTRUSION")) return extrusion(s), true;
  if (w.is(1, "SMOOTHNORMALS")) return smooth_normals(s), true;
  if (w.is(1, "SET") && w.is(2, "TO") && w.is(3, "CALC")) {
    if (TOGGLE_SELECTION)
      ForEachSelectedEntry(s, [](CObject3D** e) { bake(*e); });
    else
      merge_close(s);
    return true;
  }
  if (w.is(1, "CLOSE") && w.is(2, "MERGE")) {
    if (!TOGGLE_SELECTION) merge_close(s);
    return true;
  }
  return false;
}

}  // namespace rebuild_cmds

bool RebuildCommands(EditCall& c) { return rebuild_cmds::Dispatch(c); }
