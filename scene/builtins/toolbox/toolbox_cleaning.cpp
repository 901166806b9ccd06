// Coplanar separation, edge extrusion and element dissociation over the
// scene's tables.
#include "scene/builtins/toolbox/toolbox_cleaning.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/coplanar.h"
#include "mesh/toolbox/extrude.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace cleaning_detail {

constexpr int kCoplanarPasses = 5;

// The first coplanar face pair of a and b (steps of CoplanarConflictObjects)
// moves b back along a's face normal.
void SeparatePair(CObject3D* a, CObject3D* b) {
  if (!CoplanarConflictObjects(a, b)) return;
  const float d = CONST_REPLACEMENT_CONFLICT_COPLANAR;
  b->Coo.x -= d * NCCO.x;
  b->Coo.y -= d * NCCO.y;
  b->Coo.z -= d * NCCO.z;
  b->Calculate();
}

void DissociateCoplanars(QOR& s, bool added) {
  const auto count = [&] { return std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS); };
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  if (count() == 0) return;
  for (int i = 0; i < count(); i++)
    if (CObject3D* o = table[i]) {
      o->Calculate();
      o->Radius = o->CalculateRadius();
    }
  for (int pass = 0; pass < kCoplanarPasses; pass++)
    for (int j = 0; j + 1 < count(); j++) {
      if (!WorldObjectSelected[j]) continue;
      for (int l = j + 1; l < count(); l++)
        if (WorldObjectSelected[l] && table[j] && table[l]) SeparatePair(table[j], table[l]);
    }
}

// The objects the deletion of DeleteWorld or DeleteAdded removes.
int DeletedCount(int count) {
  if (!TOGGLE_SELECTION) return 1;
  int n = 0;
  for (int i = 0; i < count; i++) n += WorldObjectSelected[i] != 0;
  return n;
}

void ReleaseParts(std::vector<CObject3D*>& parts) {
  for (CObject3D* p : parts) DisposeObject(p);
  parts.clear();
}

}  // namespace cleaning_detail

void DissociateCoplanarsWorld(QOR& s) { cleaning_detail::DissociateCoplanars(s, false); }
void DissociateCoplanarsAdded(QOR& s) { cleaning_detail::DissociateCoplanars(s, true); }

void ExtrudeEdges(QOR& s) {
  if (CObject3D* o = CurrentObject(s)) ExtrudeEdgesMesh(o);
}

void DissociateElements(QOR& s) {
  using namespace cleaning_detail;
  CObject3D* src = CurrentObject(s);
  if (!src) return;
  CObject3D* copy = src->Duplicate2();
  if (!copy) return;
  const bool added = TOGGLE_ADDED != 0;
  const int count = std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  const int attribute = src->Attribut;

  // The elements are made from the copy before anything leaves the table,
  // so that a split without room leaves the scene as it was.
  copy->SetMappingFacesFromVertices();
  CObject3D* w = ConvertLinear(copy, SMALLF, 100.0f, 1);
  DisposeObject(copy);
  std::vector<CObject3D*> parts;
  if (w) {
    for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag2 = 0, w->Faces[f].tag = 0;
    const int groups = w->TagSelectingFacesCloseNear() - 1;
    for (int g = 1; g <= groups; g++) {
      CObject3D* p = w->DuplicateSelected2(g);
      if (p && p->nFaces > 0) parts.push_back(p);
      else DisposeObject(p);
    }
  }
  const int left = count - std::min(DeletedCount(count), count);
  if (size_t(left) + parts.size() > size_t(QOR_MAX_OBJECTS)) {
    ReleaseParts(parts);
    DisposeObject(w);
    return;
  }
  const int status = w ? w->Status : 0;
  DisposeObject(w);

  const int toggle = TOGGLE_ADDED;
  if (added) DeleteAdded(s);
  else DeleteWorld(s);
  // Emptying the added table leaves the added mode; the elements go back
  // into the table the source came from.
  TOGGLE_ADDED = toggle;
  int& n = added ? s.nbAddedObjects : s.nbWorldObjects;
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  std::memset(WorldObjectSelected, 0, size_t(std::clamp(n, 0, QOR_MAX_OBJECTS)));
  for (CObject3D* p : parts) {
    TOGGLE_SELECTION = 1;
    WorldObjectSelected[n] = 1;
    p->SetMappingVerticesFromFaces();
    table[n] = p;
    qor::str_copy(p->Name, "ELEMENTS");
    resetobjecttags(p);
    p->Attribut = attribute;
    p->Status = added ? 2 : status;
    p->CalculateNormals(-1);
    p->nGroup = CurrentSceneGroup;
    p->Modified = 1;
    n++;
  }
  if (added && parts.empty() && n == 0) TOGGLE_ADDED = 0;
}
