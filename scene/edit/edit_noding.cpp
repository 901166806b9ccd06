// The node tools and the moves of objects to another table number.
#include "scene/edit/edit_noding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"

namespace {

// The node row and count of the current world object (no row: count 0).
CNode* const* current_row(QOR& s, int& count) {
  count = 0;
  const int i = s.SelectedObject;
  if (!s.WorldNodes || i < 0 || i >= std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS)) return nullptr;
  count = std::clamp<int>(s.WorldNoding[i], 0, QOR_NODES_PER_OBJECT);
  return s.WorldNodes[i];
}

template <class F>
void for_each_node(QOR& s, F f) {
  int count = 0;
  CNode* const* row = current_row(s, count);
  for (int k = 0; k < count; k++)
    if (row[k]) f(row[k]);
}

// Moves element `from` of the range [0, n) of any indexed record to
// `target`, the elements between shifting by one toward `from`.
template <class Get, class Set>
void shift_records(int from, int target, Get get, Set set) {
  const auto kept = get(from);
  if (target < from)
    for (int n = from; n > target; n--) set(n, get(n - 1));
  else
    for (int n = from; n < target; n++) set(n, get(n + 1));
  set(target, kept);
}

// The same for a plain array.
template <class T>
void shift_array(T* a, int from, int target) {
  shift_records(from, target, [a](int i) { return a[i]; }, [a](int i, const T& v) { a[i] = v; });
}

// The same for one key track of the store: each object's keys copied
// element by element (the tracks themselves stay with their numbers).
template <class T, class Table>
void shift_track(const Table& track, int keys, int from, int target) {
  if (!track[from]) return;
  const auto get = [&](int i) {
    std::vector<T> v(static_cast<size_t>(keys));
    if (const T* p = track[i]) std::copy(p, p + keys, v.begin());
    return v;
  };
  const auto set = [&](int i, const std::vector<T>& v) {
    if (T* p = track[i]) std::copy(v.begin(), v.end(), p);
  };
  shift_records(from, target, get, set);
}

// The number an object moves to, or -1 when nothing moves.
int move_target(int count, int from, int to) {
  if (from < 0 || from >= count || to < 0) return -1;
  const int target = std::min(to, count - 1);
  return target == from ? -1 : target;
}

bool keys_in_use(const anim_class& a) { return a.hasKeys && a.NBFRAMES > 0 && a.Keys() <= a.allocatedFrames + 1; }

}  // namespace

int NodingSelected(QOR& s, const EditModifiers& keys) {
  if (TOGGLE_ADDED != 0 || !keys.halfStep) return 0;
  int count = 0;
  current_row(s, count);
  return count > 0 ? 1 : 0;
}

void MoveNoding(QOR& s, float dx, float dy, float dz) {
  CMatrix m;
  m.Id();
  m.Translation(dx, dy, dz);
  for_each_node(s, [&m](CNode* n) { n->pivot = n->pivot * m; });
}

void RotateNoding(QOR& s, float a, float b, float c) {
  CVector axis{a, b, c};
  const float angle = axis.Norme();
  if (!(angle > 0)) return;  // no turn
  axis = axis * (1.0f / angle);
  CMatrix m;
  m.Id();
  m.RotationAngleVecteurDegre(axis, -angle);
  for_each_node(s, [&m](CNode* n) { n->pivot = n->pivot * m; });
}

void ScaleNoding(QOR& s, float dx, float dy, float dz) {
  CVector lo{1e7f, 1e7f, 1e7f}, hi{-1e7f, -1e7f, -1e7f};
  bool any = false;
  for_each_node(s, [&](CNode* n) {
    const CVector& p = n->pivot;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    any = true;
  });
  if (!any) return;
  // An axis on which every pivot has the same coordinate has no extent to
  // grow against: it keeps the factor 1.
  const auto factor = [](float d, float e) { return e > 0 ? (d + e) / e : 1.0f; };
  CMatrix m;
  m.Id();
  m.Scaling(factor(dx, hi.x - lo.x), factor(dy, hi.y - lo.y), factor(dz, hi.z - lo.z));
  for_each_node(s, [&m](CNode* n) {
    n->pivot = n->pivot * m;
    for (CVector& k : n->keyTranslate) k = k * m;
  });
}

void MoveWorldTo(QOR& s, anim_class& a, int from, int to) {
  const int count = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  const int target = move_target(count, from, to);
  if (target < 0) return;
  shift_array(s.WorldObjects, from, target);
  shift_array(s.WorldTrees, from, target);
  shift_array(s.WorldNoding, from, target);
  shift_array(s.WorldNodesOwned, from, target);
  if (s.WorldNodes)
    shift_records(
        from, target, [&s](int i) { return std::vector<CNode*>(s.WorldNodes[i], s.WorldNodes[i] + QOR_NODES_PER_OBJECT); },
        [&s](int i, const std::vector<CNode*>& v) { std::copy(v.begin(), v.end(), s.WorldNodes[i]); });
  if (keys_in_use(a) && count <= ANIM_OBJECTS) {
    shift_array(a.worldStartPosition, from, target);
    shift_array(a.worldStartRotation, from, target);
    shift_track<CVector>(a.worldPosition, a.Keys(), from, target);
    shift_track<CVector>(a.worldRotation, a.Keys(), from, target);
    shift_track<float>(a.worldMorph, a.Keys(), from, target);
  }
  s.SelectedObject = target;
  for (int i = 0; i < count; i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->Modified = 1;
}

void MoveAddedTo(QOR& s, anim_class& a, int from, int to) {
  const int count = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  const int target = move_target(count, from, to);
  if (target < 0) return;
  shift_array(s.AddedObjects, from, target);
  shift_array(s.AddedTagBytes, from, target);
  shift_records(
      from, target,
      [&s](int i) {
        std::vector<QORPointLight*> v(s.AddedPointLights[i], s.AddedPointLights[i] + QOR_POINT_LIGHTS);
        return v;
      },
      [&s](int i, const std::vector<QORPointLight*>& v) { std::copy(v.begin(), v.end(), s.AddedPointLights[i]); });
  if (keys_in_use(a) && count <= ANIM_OBJECTS) {
    shift_array(a.addedStartPosition, from, target);
    shift_array(a.addedStartRotation, from, target);
    shift_track<CVector>(a.addedPosition, a.Keys(), from, target);
    shift_track<CVector>(a.addedRotation, a.Keys(), from, target);
    shift_track<CQuaternion>(a.addedQuaternion, a.Keys(), from, target);
    shift_track<float>(a.addedMorph, a.Keys(), from, target);
  }
  s.SelectedObject = target;
  for (int i = 0; i < count; i++)
    if (s.AddedObjects[i]) s.AddedObjects[i]->Modified = 1;
}
