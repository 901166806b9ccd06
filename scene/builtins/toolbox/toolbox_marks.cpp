// Skeleton marks, selection boxes and attribute lines over the scene's
// tables.
#include "scene/builtins/toolbox/toolbox_marks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/medial_axis.h"
#include "mesh/toolbox/selection_boxes.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"

namespace {

// The attribute text buffer: joined texts longer than this less one are
// not made.
constexpr size_t kAttributeText = 4096;

int table_count(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

// o at the end of the added table, in the scene's group with its editing
// tags cleared; disposed when the table is full.
bool append_added(QOR& s, CObject3D* o) {
  const int slot = table_count(s.nbAddedObjects);
  if (slot >= QOR_MAX_OBJECTS) {
    DisposeObject(o);
    return false;
  }
  o->nGroup = CurrentSceneGroup;
  resetobjecttags(o);
  o->Status = 2;
  o->Modified = 1;
  s.AddedObjects[slot] = o;
  s.nbAddedObjects = slot + 1;
  return true;
}

}  // namespace

int ObjectMedialAxis(QOR& s, CObject3D* mesh, int inside, bool shift) {
  CVector Pw{0, 0, 0};
  const int n = MedialAxisFlips(mesh, inside, shift, Pw);
  if (n == 0) return 0;
  const float T = MedialFlipThreshold();
  for (int i = 0; i < nSegmentsMedialAxis; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    const float L = (g.B - g.A).Norme();
    if (!(L * 0.5f > T)) continue;
    if (!append_added(s, MedialPointer(g, 0.05f * L, 0.5f * L, Pw))) break;
  }
  return n;
}

int ObjectMedialAxis2(QOR& s, CObject3D* mesh, int inside, bool merge, bool shift) {
  CVector Pw{0, 0, 0};
  const int n = MedialAxisRemovals(mesh, inside, merge, Pw);
  if (n == 0) return 0;
  float lo = 10000.0f, hi = 0.0f;
  for (int i = 0; i < n; i++) {
    const float d = (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme();
    lo = std::min(lo, d), hi = std::max(hi, d);
  }
  const float t1 = hi * 0.14285715f, t2 = (4.0f * lo + hi) * 0.2f;
  for (int i = 0; i < n; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    const float d = (g.B - g.A).Norme();
    if (!((d > t1 && !shift) || (d > t2 && shift))) continue;
    if (!append_added(s, MedialPointer(g, 0.1f * d, d, Pw))) break;
    CObject3D* node = MedialNode(g, d, float(i) / float(n), Pw);
    if (!append_added(s, node)) break;
  }
  return n;
}

void PastaBox(QOR& s, CObject3D* o, SelectionBoxKind kind, bool shift) {
  if (!o) return;
  const int slot = table_count(s.nbWorldObjects);
  if (shift && slot >= QOR_MAX_OBJECTS) return;
  SelectionBoxCall call;
  call.faceMode = s.FaceSelectionMode != 0;
  call.keep = shift;
  call.seenFromInside = TOGGLE_ADDED == 0 && o->Status != 0;
  CObject3D* box = kind == SelectionBoxKind::Axis       ? PastaBox(o, call)
                   : kind == SelectionBoxKind::Oriented ? PastaBoxOriented(o, call)
                                                        : PastaBoxHorizontalOriented(o, call);
  if (!box) return;
  resetobjecttags(box);
  box->Modified = 1;
  s.WorldObjects[slot] = box;
  s.nbWorldObjects = slot + 1;
}

void PCPastaBox(QOR& s, CObject3D* o) {
  if (!o || table_count(s.nbAddedObjects) >= QOR_MAX_OBJECTS) return;
  CObject3D* box = PCPastaBox(o);
  if (!box) return;
  const int slot = table_count(s.nbAddedObjects);
  resetobjecttags(box);
  box->Modified = 1;
  s.AddedObjects[slot] = box;
  s.nbAddedObjects = slot + 1;
}

void AddStr2AnimScript(QOR& s, int texture, const char* line) {
  if (!line) return;
  int refused = 0;
  for (int i = 0; i < table_count(s.nbAddedObjects); i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || o->nFaces < 1 || !o->Faces || o->Faces[0].nT != texture) continue;
    if (!o->AnimString) {
      const size_t n = std::strlen(line);
      char* copy = static_cast<char*>(std::malloc(n + 1));
      if (!copy) continue;
      std::memcpy(copy, line, n + 1);
      o->AnimString = copy;
      continue;
    }
    if (str_match(o->AnimString, line)) continue;
    char joined[kAttributeText];
    if (!qor::str_format(joined, sizeof joined, "%s%c%c%s", o->AnimString, 13, 10, line)) {
      refused++;
      continue;
    }
    const size_t n = std::strlen(joined);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) continue;
    std::memcpy(copy, joined, n + 1);
    std::free(o->AnimString);
    o->AnimString = copy;
  }
  if (refused)
    qor::log("toolbox", qor::LogLevel::Warning, "attribute line not added to %d object(s): text over %zu bytes",
             refused, kAttributeText - 1);
}
