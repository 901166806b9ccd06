// The junction of the current and the previous object of the active table.
#include "scene/edit/junction_close.h"

#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"

namespace {

void dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

CObject3D* slot(CObject3D** table, int n, int i) { return i >= 0 && i < n ? table[i] : nullptr; }

}  // namespace

CObject3D* JunctionEdgesClose(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  CObject3D* first = slot(table, n, s.SelectedObject);
  CObject3D* second = slot(table, n, s.PreviousSelectedObject);
  if (!first || !second) return nullptr;
  CObject3D* a = ConvertLinearTag2(first);
  CObject3D* b = ConvertLinearTag2(second);
  CObject3D* r = nullptr;
  if (a && b) {
    UnselectNonEdges(a);
    UnselectNonEdges(b);
    r = JUNK.Do(a, b, CurrentSceneGroup);
    if (!r) r = JUNK.Do(b, a, CurrentSceneGroup);
  }
  dispose(a);
  dispose(b);
  return r;
}
