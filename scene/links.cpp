// Links between objects: the world link table (which world objects touch or
// hold each other, the road lights spread along) and the hierarchical
// records that carry children with their parent. Both tables have fixed
// room: a link or child past it is refused, never written beyond the table.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"

namespace {

constexpr int kLinkedFaceLimit = 512;  // meshes this large skip the shared-geometry test
constexpr int kLinkOkSamples = 16;

bool strictly_inside(const CObject3D* o, const CVector& p) {
  return p.x > o->XMin && p.x < o->XMax && p.y > o->YMin && p.y < o->YMax && p.z > o->ZMin && p.z < o->ZMax;
}

CVector box_centre(const CObject3D* o) {
  return {(o->XMin + o->XMax) * 0.5f, (o->YMin + o->YMax) * 0.5f, (o->ZMin + o->ZMax) * 0.5f};
}

// An upward segment of length e from p meets the mesh.
bool hits_up(const CObject3D* o, const CVector& p, float e) {
  return FirstHit(o, p, p + CVector{0, e, 0}) <= e;
}

}  // namespace

bool QOR::AddWorldLink(int a, int b) {
  if (WorldLinkCounts[a] >= QOR_WORLD_LINKS || WorldLinkCounts[b] >= QOR_WORLD_LINKS) return false;
  WorldLinks[a][WorldLinkCounts[a]++] = int16_t(b);
  WorldLinks[b][WorldLinkCounts[b]++] = int16_t(a);
  return true;
}

int QOR::LinkOk(int a, int b) {
  const CObject3D* A = qor_world(this, a);
  const CObject3D* B = qor_world(this, b);
  if (!A || !B || A->Status != STATUS_VOID || B->Status != STATUS_VOID) return 1;
  const float e = std::max(A->YMax - A->YMin, B->YMax - B->YMin);
  if (!hits_up(A, A->Coo, e) || !hits_up(B, B->Coo, e)) return 1;
  for (int k = 0; k < kLinkOkSamples; k++) {
    const float t = float(k) / float(kLinkOkSamples);
    const CVector p = A->Coo + (B->Coo - A->Coo) * t;
    if (!hits_up(A, p, e) && !hits_up(B, p, e)) return 0;
  }
  return 1;
}

void QOR::CalcLinks() {
  const int n = std::min(nbWorldObjects, QOR_MAX_OBJECTS);
  if (n <= 0) return;
  for (int i = 0; i < n; i++) {
    WorldLinkCounts[i] = 0;
    CObject3D* o = WorldObjects[i];
    if (!o) continue;
    WorldBox(o);
    o->CalculateRadius();
  }
  for (int k = 0; k < n; k++) {
    const CObject3D* K = WorldObjects[k];
    if (!K) continue;
    for (int l = k + 1; l < n; l++) {
      const CObject3D* L = WorldObjects[l];
      if (!L) continue;
      if (K->nFaces < kLinkedFaceLimit && L->nFaces < kLinkedFaceLimit && K->Linked(L)) {
        if (LinkOk(k, l) == 1) AddWorldLink(k, l);
        continue;
      }
      const bool same_kind = (K->Status == STATUS_VOID) == (L->Status == STATUS_VOID);
      if (same_kind && strictly_inside(K, box_centre(L))) AddWorldLink(k, l);
    }
  }
  for (int j = 0; j < n; j++) {
    const CObject3D* J = WorldObjects[j];
    if (!J || WorldLinkCounts[j] > 0) continue;
    const CVector c = box_centre(J);
    for (int k = 0; k < n; k++) {
      const CObject3D* K = WorldObjects[k];
      if (K && K->Status != 1 && strictly_inside(K, c)) AddWorldLink(j, k);
    }
  }
}

// ---------------------------------------------------------------- hierarchical links

namespace {

// The last record of the table whose parent is `parent` and whose kind is
// world (nonzero) or added (0); any kind when `any`. -1 when none.
int last_record(const QOR& s, int parent, bool world, bool any) {
  for (int r = s.nbLinks - 1; r >= 0; r--) {
    const QORLink& l = s.Links[r];
    if (l.owner == parent && (any || (l.value != 0) == world)) return r;
  }
  return -1;
}

void remove_record_by_last(QOR& s, int r) {
  s.Links[r] = s.Links[s.nbLinks - 1];
  s.Links[s.nbLinks - 1] = QORLink();
  s.nbLinks--;
}

void remove_record_shifting(QOR& s, int r) {
  for (int k = r; k + 1 < s.nbLinks; k++) s.Links[k] = s.Links[k + 1];
  s.Links[s.nbLinks - 1] = QORLink();
  s.nbLinks--;
}

// Removes child c of record l; the children after it move down one place,
// each with its offset.
void remove_child_shifting(QORLink& l, int c) {
  for (int k = c; k + 1 < l.count; k++) {
    l.linked[k] = l.linked[k + 1];
    l.offsets[k] = l.offsets[k + 1];
  }
  l.count--;
  l.linked[l.count] = 0;
  l.offsets[l.count] = CVector{0, 0, 0};
}

int child_count(const QORLink& l) { return std::max(0, std::min<int>(l.count, QOR_LINKS_PER_RECORD)); }

}  // namespace

int QOR::setlink(int parent, int child, const CVector& offset, int kind) {
  int r = last_record(*this, parent, false, true);
  if (r < 0) {
    if (nbLinks >= QOR_MAX_LINKS) return -1;
    r = nbLinks++;
    Links[r] = QORLink();
    Links[r].owner = int16_t(parent);
    Links[r].value = kind;
  }
  QORLink& l = Links[r];
  for (int c = 0; c < child_count(l); c++)
    if (l.linked[c] == child) return 0;
  if (l.count >= QOR_LINKS_PER_RECORD) return -1;
  l.linked[l.count] = int16_t(child);
  l.offsets[l.count] = offset;
  l.count++;
  return 0;
}

int QOR::setlink(int parent, int child, const CVector& offset) { return setlink(parent, child, offset, 0); }

int QOR::setlink(int parent, int child, const CVector& offset, float weight) {
  return setlink(parent, child, offset, int(weight));
}

int QOR::UnlinkKind(int parent, int child, bool world) {
  if (nbLinks <= 0) return 0;
  const int r = last_record(*this, parent, world, false);
  if (r < 0) return 0;
  if (child < 0) {
    remove_record_by_last(*this, r);
    return 666;
  }
  QORLink& l = Links[r];
  int at = -1;
  for (int c = 0; c < child_count(l); c++)
    if (l.linked[c] == child) at = c;
  if (at >= 0) {
    // The last child takes the removed one's place, with its offset.
    const int last = l.count - 1;
    l.linked[at] = l.linked[last];
    l.offsets[at] = l.offsets[last];
    l.linked[last] = 0;
    l.offsets[last] = CVector{0, 0, 0};
    l.count--;
    if (l.count == 0) {
      remove_record_by_last(*this, r);
      return 666;
    }
  }
  return 1;
}

int QOR::unlink(int parent, int child) { return UnlinkKind(parent, child, false); }

int QOR::unlinkWorld(int parent, int child) { return UnlinkKind(parent, child, true); }

int QOR::SingleUpdateLinksKind(int object, bool world) {
  for (int r = 0; r < nbLinks; r++) {
    const QORLink& l = Links[r];
    if ((l.value != 0) != world || child_count(l) == 0) continue;
    if (l.owner == object) {
      remove_record_by_last(*this, last_record(*this, object, world, false));
      return 666;
    }
    for (int c = 0; c < child_count(l); c++)
      if (l.linked[c] == object) return UnlinkKind(l.owner, object, world);
  }
  return 0;
}

int QOR::SingleUpdateLinks(int object) { return SingleUpdateLinksKind(object, false); }

int QOR::SingleUpdateLinksWorld(int object) { return SingleUpdateLinksKind(object, true); }

void QOR::CleanLinksKind(int object, bool world) {
  for (int r = 0; r < nbLinks;) {
    QORLink& l = Links[r];
    if ((l.value != 0) != world) {
      r++;
      continue;
    }
    if (l.owner == object) {
      remove_record_shifting(*this, r);
      continue;  // the record that moved here is examined too
    }
    for (int c = 0; c < child_count(l);) {
      if (l.linked[c] == object) remove_child_shifting(l, c);
      else c++;
    }
    r++;
  }
}

void QOR::ReplaceLinksKind(int from, int to, bool world) {
  for (int r = 0; r < nbLinks; r++) {
    QORLink& l = Links[r];
    if ((l.value != 0) != world) continue;
    if (l.owner == from) l.owner = int16_t(to);
    for (int c = 0; c < child_count(l); c++)
      if (l.linked[c] == from) l.linked[c] = int16_t(to);
  }
}

void QOR::UpdateLinksKind(int deleted, bool world) {
  CleanLinksKind(deleted, world);
  const int count = world ? nbWorldObjects : nbAddedObjects;
  const int last = count - 1;
  if (count >= 2) ReplaceLinksKind(last, deleted, world);
  else if (last >= 0) CleanLinksKind(last, world);
}

void QOR::UpdateLinks(int deleted) { UpdateLinksKind(deleted, false); }
void QOR::UpdateLinksWorld(int deleted) { UpdateLinksKind(deleted, true); }
void QOR::CleanHierarchicalLinks(int object) { CleanLinksKind(object, true); }
void QOR::CleanHierarchicalLinksAdded(int object) { CleanLinksKind(object, false); }
void QOR::ReplaceHierarchicalLinks(int from, int to) { ReplaceLinksKind(from, to, true); }
void QOR::ReplaceHierarchicalLinksAdded(int from, int to) { ReplaceLinksKind(from, to, false); }

void QOR::TagAddedLink(int depth, int object) {
  // An explicit stack in the recursion's order: an object's descendants are
  // tagged before its next sibling.
  struct Item {
    int object, depth;
  };
  const int cap = QOR_MAX_LINKS * QOR_LINKS_PER_RECORD + 1;
  Item* stack = static_cast<Item*>(malloc(sizeof(Item) * size_t(cap)));
  if (!stack) return;
  int top = 0;
  stack[top++] = {object, depth};
  while (top > 0) {
    const Item it = stack[--top];
    if (it.object < 0 || it.object >= QOR_MAX_OBJECTS || AddedLinkMark[it.object] != 0) continue;
    AddedLinkMark[it.object] = it.depth;
    // Children pushed last-first, so that the first is taken first.
    for (int r = nbLinks - 1; r >= 0; r--) {
      const QORLink& l = Links[r];
      if (l.owner != it.object) continue;
      for (int c = child_count(l) - 1; c >= 0 && top < cap; c--) stack[top++] = {l.linked[c], it.depth + 1};
    }
  }
  free(stack);
}

int QOR::TagWorldObjects(int previous, int from, int to, int bit, int depth) {
  if (depth > QOR_LINK_PATH - 1) return 0;
  if (from == to) {
    if (depth == 0) return 1;
    for (int k = 0; k < depth; k++) {
      CObject3D* o = qor_world(this, LinkPath[k]);
      if (o && !(WorldTagWord[LinkPath[k]] & bit)) WorldTagWord[LinkPath[k]] += bit;
    }
    return 1;
  }
  if (from < 0 || from >= QOR_MAX_OBJECTS) return 0;
  LinkPath[depth] = from;
  for (int k = 0; k < WorldLinkCounts[from]; k++) {
    const int next = WorldLinks[from][k];
    if (next == previous) continue;
    if (TagWorldObjects(from, next, to, bit, depth + 1)) return 1;
  }
  return 0;
}
