// The mesh refinement commands of the editing language: the plain,
// length-bounded and rounded subdivisions, relief, transparency cuts,
// random displacement, the reversal of faces, curved patches, mapping
// subdivision, the edge split around tagged vertices and the smooth
// subdivisions.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mesh/editing/repair.h"
#include "mesh/editing/smooth.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/runtime/runtime.h"

namespace refine_cmds {

// A float word as "%f" reads it; an absent or unreadable word, or one
// that is not a finite number, gives the fallback.
float read_float(const char* word, float fallback) {
  float v = fallback;
  ReadFloat(word, v);
  return v;
}

bool sound_entry(CObject3D** e) { return e && MeshFacesSound(*e); }

// The single-object form shared by the subdivisions: face tags from the
// selection, op(object, some face selected), placement copied, tags of the
// result cleared.
template <class Op>
void refine_current(QOR& s, Op op) {
  CObject3D** entry = CurrentEntry(s);
  if (!sound_entry(entry)) return;
  const bool selected = TagsFromSelection(*entry) && (*entry)->nFaces > 0;
  if (CObject3D* made = op(*entry, selected)) ReplaceEntry(entry, made, true);
}

template <class Op>
void refine_selected(QOR& s, Op op) {
  ForEachSelectedEntry(s, [&op](CObject3D** e) {
    if (!MeshFacesSound(*e)) return;
    if (CObject3D* made = op(*e)) ReplaceEntry(e, made, false);
  });
}

// TESSELATE and TESSELATEROUND: the status is 0 in the added table, the
// old object's in the world table; position and rotation are not copied.
template <class Op>
void refine_status(QOR& s, Op op) {
  CObject3D** entry = CurrentEntry(s);
  if (!sound_entry(entry)) return;
  const bool selected = TagsFromSelection(*entry) && (*entry)->nFaces > 0;
  CObject3D* made = op(*entry, selected);
  if (!made) return;
  made->Status = TOGGLE_ADDED ? 0 : (*entry)->Status;
  ReplaceEntry(entry, made, false);
}

void tesselate_bump(QOR& s, int levels, int depth) {
  if (!edit_ops::TextureBump) return NotAvailable("TESSELATEBUMP");
  const float factor = float(depth) * 0.01f;
  const auto signed_factor = [factor](const CObject3D* o) {
    return TOGGLE_ADDED ? -factor : (o->Status ? factor : -factor);
  };
  if (TOGGLE_SELECTION == 1) {
    ForEachSelectedEntry(s, [&](CObject3D** e) {
      if (!MeshFacesSound(*e)) return;
      for (int f = 0; f < (*e)->nFaces; f++) (*e)->Faces[f].tag = 1;
      if (CObject3D* made = edit_ops::TextureBump(levels, signed_factor(*e), *e, depth)) ReplaceEntry(e, made, false);
    });
    return;
  }
  CObject3D** entry = CurrentEntry(s);
  if (!sound_entry(entry)) return;
  if (!TagsFromSelection(*entry))
    for (int f = 0; f < (*entry)->nFaces; f++) (*entry)->Faces[f].tag = 1;
  if (CObject3D* made = edit_ops::TextureBump(levels, signed_factor(*entry), *entry, depth))
    ReplaceEntry(entry, made, true);
}

void alpha_tess(QOR& s, CObject3D* (*op)(CObject3D*), const char* what) {
  CObject3D** entry = CurrentEntry(s);
  if (!sound_entry(entry)) return;
  if (!op) return NotAvailable(what);
  TagsFromSelection(*entry);
  CObject3D* made = op(*entry);
  if (!made) return;
  made->Attribut = (*entry)->Attribut;  // the property bits
  ReplaceEntry(entry, made, true);
}

void randomize(QOR& s, float amplitude) {
  if (!edit_ops::Randomize) return NotAvailable("RANDOMIZE");
  initrandom();  // the same line on the same mesh gives the same result
  ForEachTarget(s, [amplitude](CObject3D* o) {
    if (!MeshFacesSound(o)) return;
    edit_ops::Randomize(o, amplitude);
    o->Modified = 1;
  });
}

void inverse_normals(QOR& s) {
  ForEachTarget(s, [](CObject3D* o) {
    o->InverseOrientation();
    o->Modified = 1;
  });
}

void rt_patch(QOR& s) {
  if (TOGGLE_SELECTION == 1) return refine_selected(s, [](CObject3D* o) { return o->RTPatch2(-1.0f); });
  refine_current(s, [](CObject3D* o, bool sel) { return sel ? o->RTPatchSelected2(1, -1.0f) : o->RTPatch2(-1.0f); });
}

void mapping_tesselate(QOR& s) {
  CObject3D* (*op)(CObject3D*) = edit_ops::MappingCooTesselate;
  if (!op) return NotAvailable("TESSELATECOOMAP");
  if (TOGGLE_SELECTION == 1) return refine_selected(s, op);
  refine_current(s, [op](CObject3D* o, bool) { return op(o); });
}

void smooth_subdivision(QOR& s, CObject3D* (*op)(CObject3D*)) {
  if (TOGGLE_SELECTION == 1) {
    ForEachSelectedEntry(s, [op](CObject3D** e) {
      resetobjecttags(*e);
      if (CObject3D* made = op(*e)) ReplaceEntry(e, made, false);
    });
    return;
  }
  CObject3D** entry = CurrentEntry(s);
  if (!entry) return;
  resetobjecttags(*entry);
  if (CObject3D* made = op(*entry)) ReplaceEntry(entry, made, true);
}


void vertices_split(QOR& s) {
  CObject3D** entry = CurrentEntry(s);
  if (!sound_entry(entry)) return;
  CObject3D* o = *entry;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = short(o->Vertices[v].tag ? 1 : 0);
  if (CObject3D* made = o->SplitEdges2()) ReplaceEntry(entry, made, false);
}

bool Dispatch(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "TESSELATELENGTH")) {
    const float length = read_float(w[2], 0.0f);
    if (TOGGLE_SELECTION == 1) return refine_selected(s, [length](CObject3D* o) { return o->TesselateLength2(length); }), true;
    refine_current(s, [length](CObject3D* o, bool sel) {
      return sel ? o->TesselateLengthSelected2(1, length) : o->TesselateLength2(length);
    });
    return true;
  }
  if (w.is(1, "TESSELATEROUND")) {
    const float amount = read_float(w[2], 0.0f);
    refine_status(s, [amount](CObject3D* o, bool sel) {
      return sel ? o->TesselateInfSelected2(-amount) : o->TesselateInf2(-amount);
    });
    return true;
  }
  if (w.is(1, "TESSELATE")) {
    refine_status(s, [](CObject3D* o, bool sel) { return sel ? o->TesselateSelected2(1) : o->Tesselate2(); });
    return true;
  }
  if (w.is(1, "TESSELATEBUMP")) {
    int levels = 1, depth = 0;
    ReadInt(w[2], levels);
    ReadInt(w[3], depth);
    // Each level multiplies the faces by four: six levels at most.
    levels = std::clamp(levels, 1, 6);
    depth = std::clamp(depth, -100000, 100000);
    return tesselate_bump(s, levels, depth), true;
  }
  if (w.is(1, "ALPHATESSHIGH")) return alpha_tess(s, edit_ops::AlphaTess, "ALPHATESSHIGH"), true;
  if (w.is(1, "ALPHATESS")) return alpha_tess(s, edit_ops::AlphaTess2, "ALPHATESS"), true;
  if (w.is(1, "RANDOMIZE")) return randomize(s, 1.0f), true;
  if (w.is(1, "RANDOMIZE2")) return randomize(s, 2.0f), true;
  if (w.is(1, "RANDOMIZE4")) return randomize(s, 4.0f), true;
  if (w.is(1, "RANDOMIZE05")) return randomize(s, 0.5f), true;
  if (w.is(1, "INVNORMALS")) return inverse_normals(s), true;
  if (w.is(1, "RTPATCH")) return rt_patch(s), true;
  if (w.is(1, "TESSELATECOOMAP")) return mapping_tesselate(s), true;
  if (w.is(1, "NURBS")) return smooth_subdivision(s, nurbs), true;
  if (w.is(1, "NURBSLOW")) return smooth_subdivision(s, nurbslow), true;
  return false;
}

}  // namespace refine_cmds

bool RefineCommands(EditCall& c) { return refine_cmds::Dispatch(c); }

void VerticesSplit(QOR& s) { refine_cmds::vertices_split(s); }
