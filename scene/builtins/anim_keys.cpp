// Key-frame animation rows: editing and reading the played store `Anim`
// key by key, interpolating the camera and single objects with the scene's
// own store, the global offsets of the interpolations, and the morph of an
// added object between two of its morph keys (also what playback calls,
// through morph_added_hook).
//
// Key numbers must name a key the store's tracks hold (0 .. 8,191 and
// within the allocated keys) and object numbers lie in 0 .. 8,191: another
// number answers -1 and changes nothing, outputs included.
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using namespace bone_rows;

namespace {

// Whether key k lies within the store's allocated tracks.
bool KeyOk(const anim_class& a, int k) {
  return a.CAMERA && k >= 0 && k < ANIM_TAGS && k <= a.allocatedFrames;
}

// The store the scene's interpolations read.
anim_class& SceneStore() {
  QOR* s = builtins::ActingScene();
  return s && s->KeyFrames ? *s->KeyFrames : anim_container_by_default;
}

// Slot k of object n's track in the table, null when either names nothing.
template <class T>
T* TrackAt(const anim_class& a, const AnimTrackTable<T>& table, int n, int k) {
  if (!KeyOk(a, k)) return nullptr;
  T* track = table[n];
  return track ? track + k : nullptr;
}

CVector Floats3(const Variable* v) { return {v[0].value_float, v[1].value_float, v[2].value_float}; }

// setAnim...(key, nobj, x, y, z) into a per-object vector track of Anim.
int32_t set_track(Variable* v, const AnimTrackTable<CVector>& table) {
  CVector* at = TrackAt(Anim, table, v[1].value_int, v[0].value_int);
  if (!at) return FAILED;
  *at = Floats3(v + 2);
  Anim.TAG[v[0].value_int] = 1;
  return DONE;
}

// setAnim...Key(key, nobj, val): the key number stored as a float.
int32_t set_key_track(Variable* v, const AnimTrackTable<float>& table) {
  float* at = TrackAt(Anim, table, v[1].value_int, v[0].value_int);
  if (!at) return FAILED;
  *at = (float)v[2].value_int;
  Anim.TAG[v[0].value_int] = 1;
  return DONE;
}

// getAnim...(key, nobj, v) and the ...AnimWorldObject(obj, key, v) readers.
int32_t get_track(const anim_class& a, const AnimTrackTable<CVector>& table, int n, int k, Variable& out) {
  const CVector* at = TrackAt(a, table, n, k);
  float* p = builtins::VectorArg(out);
  if (!at || !p) return FAILED;
  Put(p, *at);
  return DONE;
}

// A camera track at key (x, y, z); the key's offset is reset.
int32_t set_camera_track(Variable* v, CVector* track, float* zoom) {
  const int k = v[0].value_int;
  if (!KeyOk(Anim, k)) return FAILED;
  if (track) track[k] = Floats3(v + 1);
  if (zoom) zoom[k] = v[1].value_float;
  Anim.DECAL[k] = {0, 0, 0};
  Anim.TAG[k] = 1;
  return DONE;
}

int32_t get_camera_track(Variable* v, const CVector* track) {
  const int k = v[0].value_int;
  float* p = builtins::VectorArg(v[1]);
  if (!KeyOk(Anim, k) || !p) return FAILED;
  Put(p, track[k]);
  return DONE;
}

int32_t get_nbframes(Variable*) { return Anim.NBFRAMES; }
int32_t set_positions(Variable* v) { return set_track(v, Anim.worldPosition); }
int32_t set_rotations(Variable* v) { return set_track(v, Anim.worldRotation); }
int32_t set_positions_added(Variable* v) { return set_track(v, Anim.addedPosition); }
int32_t set_rotations_added(Variable* v) { return set_track(v, Anim.addedRotation); }
int32_t set_keys(Variable* v) { return set_key_track(v, Anim.worldMorph); }
int32_t set_keys_added(Variable* v) { return set_key_track(v, Anim.addedMorph); }
int32_t set_camera(Variable* v) { return set_camera_track(v, Anim.CAMERA, nullptr); }
int32_t set_target(Variable* v) { return set_camera_track(v, Anim.TARGET, nullptr); }
int32_t set_zoom(Variable* v) { return set_camera_track(v, nullptr, Anim.ZOOM); }
int32_t get_positions(Variable* v) { return get_track(Anim, Anim.worldPosition, v[1].value_int, v[0].value_int, v[2]); }
int32_t get_rotations(Variable* v) { return get_track(Anim, Anim.worldRotation, v[1].value_int, v[0].value_int, v[2]); }
int32_t get_positions_added(Variable* v) {
  return get_track(Anim, Anim.addedPosition, v[1].value_int, v[0].value_int, v[2]);
}
int32_t get_rotations_added(Variable* v) {
  return get_track(Anim, Anim.addedRotation, v[1].value_int, v[0].value_int, v[2]);
}
int32_t get_anim_camera(Variable* v) { return get_camera_track(v, Anim.CAMERA); }
int32_t get_anim_target(Variable* v) { return get_camera_track(v, Anim.TARGET); }

// The interpolations play whole keys: t is cut toward zero. A NaN or a t
// past int's range plays nothing.
bool Whole(float t, float* out) {
  if (!std::isfinite(t) || std::fabs(t) > 1e9f) return false;
  *out = std::trunc(t);
  return true;
}

int32_t interpol_cam(Variable* v) {
  float t;
  if (!builtins::ActingScene() || !Whole(v[2].value_float, &t)) return FAILED;
  InterpolationAnimationCamera(*builtins::ActingScene(), SceneStore(), v[0].value_int, v[1].value_int, t);
  return DONE;
}

int32_t interpol_wo(Variable* v) {
  float t;
  if (!WorldObject(v[0].value_int) || !Whole(v[3].value_float, &t)) return FAILED;
  InterpolationAnimationWorldObject(*builtins::ActingScene(), SceneStore(), v[0].value_int, v[1].value_int,
                                    v[2].value_int, t);
  return DONE;
}

int32_t interpol_add(Variable* v) {
  float t;
  if (!AddedObject(v[0].value_int) || !Whole(v[3].value_float, &t)) return FAILED;
  InterpolationAnimationWorldObjectAdded(*builtins::ActingScene(), SceneStore(), v[0].value_int, v[1].value_int,
                                         v[2].value_int, t);
  return DONE;
}

int32_t pos_anim_wo(Variable* v) {
  const anim_class& a = SceneStore();
  return get_track(a, a.worldPosition, v[0].value_int, v[1].value_int, v[2]);
}
int32_t rot_anim_wo(Variable* v) {
  const anim_class& a = SceneStore();
  return get_track(a, a.worldRotation, v[0].value_int, v[1].value_int, v[2]);
}
int32_t pos_anim_add(Variable* v) {
  const anim_class& a = SceneStore();
  return get_track(a, a.addedPosition, v[0].value_int, v[1].value_int, v[2]);
}
int32_t rot_anim_add(Variable* v) {
  const anim_class& a = SceneStore();
  return get_track(a, a.addedRotation, v[0].value_int, v[1].value_int, v[2]);
}

// Euler angles of R(rotation at key) x Q(quaternion at key).
int32_t ori_anim_add(Variable* v) {
  const anim_class& a = SceneStore();
  const CVector* r = TrackAt(a, a.addedRotation, v[0].value_int, v[1].value_int);
  const CQuaternion* q = TrackAt(a, a.addedQuaternion, v[0].value_int, v[1].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!r || !q || !p) return FAILED;
  CMatrix R, Q;
  R.Id();
  R.RotationDegre(*r);
  Q.Id();
  Q.Mq(*q);
  float x, y, z;
  (R * Q).EulersDegrees(&x, &y, &z);
  Put(p, {x, y, z});
  return DONE;
}

// The translation or the Euler angles of the object's present M; the key
// argument is not read.
int32_t matrix_reader(CObject3D* o, Variable& out, bool orientation) {
  float* p = builtins::VectorArg(out);
  if (!o || !p) return FAILED;
  if (orientation) {
    float x, y, z;
    o->M.EulersDegrees(&x, &y, &z);
    Put(p, {x, y, z});
  } else {
    Put(p, o->M.getTranslation());
  }
  return DONE;
}

int32_t pos_m_wo(Variable* v) { return matrix_reader(WorldObject(v[0].value_int), v[2], false); }
int32_t pos_m_add(Variable* v) { return matrix_reader(AddedObject(v[0].value_int), v[2], false); }
int32_t or_m_wo(Variable* v) { return matrix_reader(WorldObject(v[0].value_int), v[2], true); }
int32_t or_m_add(Variable* v) { return matrix_reader(AddedObject(v[0].value_int), v[2], true); }

int32_t global_coo(Variable* v) {
  GlobalCoo = Floats3(v);
  return DONE;
}

int32_t global_rot(Variable* v) {
  GlobalRot = Floats3(v);
  return DONE;
}

int32_t set_added_morph(Variable* v) {
  if (!builtins::ActingScene() || !AddedObject(v[0].value_int)) return FAILED;
  DoMorphAdded(builtins::ActingScene(), v[0].value_int, v[1].value_int, v[2].value_int, v[3].value_float);
  return DONE;
}

// The reciprocal square root refined by one Newton step, as the morph's
// normals are normalised.
float RSqrt(float x) {
  if (!(x > 0)) return 0;
  const float r = 1.0f / std::sqrt(x);
  return r * -0.5f * (x * r * r - 3.0f);
}

CVector Blend(const CVector& a, const CVector& b, float t) { return a + (b - a) * t; }

int HoldKey(int k, int count) { return k < 0 ? 0 : (k >= count ? count - 1 : k); }

// Writes the morphed vertices (and normals, or grey levels) into the
// object's drawing buffer, within the buffer's vertex count.
void UploadMorph(CVertexBuffer* vb, const CObject3D& o) {
  if (!vb || !vb->Positions) return;
  const int n = vb->nVertices < o.nVertices ? vb->nVertices : o.nVertices;
  vb->LockVertices();
  for (int j = 0; j < n; j++) {
    const CVertex& x = o.Vertices[j];
    if (o.Env && vb->Normals) {
      vb->SetVertex(j, x.Stok);
      vb->SetNormal(j, x.Norm);
    } else {
      if (vb->Colors) vb->SetColor(j, x.Diffuse.r, x.Diffuse.g, x.Diffuse.b);
      vb->SetVertex(j, x.Stok);
    }
  }
  vb->UnlockVertices();
}

}  // namespace

int MorphAdded(QOR* scene, int n, int key1, int key2, float t) {
  if (!scene || !qor::in_range(n, scene->nbAddedObjects) || !qor::in_range(n, QOR_MAX_OBJECTS)) return 0;
  CObject3D* o = scene->AddedObjects[n];
  if (!o || !std::isfinite(t)) return 0;
  AddedMorphApplied[n] = 1;
  key1 = key1 < 0 ? 0 : key1;
  key2 = key2 < 0 ? 0 : key2;
  if (scene->SuperRendu) {
    // The effect blends the keys: only the keys and t are kept, held to
    // the keys of the mesh the object draws.
    const int imp = o->Impostor;
    const CObject3D* m = imp >= 0 && imp < scene->nbAddedObjects && imp < QOR_MAX_OBJECTS && scene->AddedObjects[imp]
                             ? scene->AddedObjects[imp]
                             : o;
    if (m->nKeys > 0) {
      o->Key1 = HoldKey(key1, m->nKeys);
      o->Key2 = HoldKey(key2, m->nKeys);
      o->Interpolant = t;
    }
    return 0;
  }
  if (o->nKeys <= 0) return 0;
  const CShortVertex* a = o->Keys[HoldKey(key1, o->nKeys)];
  const CShortVertex* b = o->Keys[HoldKey(key2, o->nKeys)];
  if (!a || !b) return 0;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& x = o->Vertices[i];
    x.Stok = Blend(a[i].Stok, b[i].Stok, t);
    CVector nr = Blend(a[i].Norm, b[i].Norm, t);
    x.Norm = nr * RSqrt(nr.x * nr.x + nr.y * nr.y + nr.z * nr.z);
    float g = x.NormCalc.x + 0.3f * x.NormCalc.y + 0.5f * x.NormCalc.z;
    g = g < 0.3f ? 0.3f : (g > 0.8f ? 0.8f : g);
    x.SetDiffuse(g, g, g, 1);
  }
  o->Modified = 1;
  UploadMorph(scene->AddedVB[n], *o);
  return 0;
}

namespace {

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"getAnimNb", as_int<get_nbframes>},
    {"setAnimPositions", as_int<set_positions>},
    {"setAnimRotations", as_int<set_rotations>},
    {"setAnimPositionsAdded", as_int<set_positions_added>},
    {"setAnimRotationsAdded", as_int<set_rotations_added>},
    {"setAnimBonesKey", as_int<set_keys>},
    {"setAnimMorphKey", as_int<set_keys_added>},
    {"setAnimCamera", as_int<set_camera>},
    {"setAnimTarget", as_int<set_target>},
    {"setAnimZoom", as_int<set_zoom>},
    {"getAnimPositions", as_int<get_positions>},
    {"getAnimRotations", as_int<get_rotations>},
    {"getAnimPositionsAdded", as_int<get_positions_added>},
    {"getAnimRotationsAdded", as_int<get_rotations_added>},
    {"getAnimCamera", as_int<get_anim_camera>},
    {"getAnimTarget", as_int<get_anim_target>},
    {"interpolationAnimCamera", as_int<interpol_cam>},
    {"interpolationAnimWorldObject", as_int<interpol_wo>},
    {"interpolationAnimWorldObjectAdded", as_int<interpol_add>},
    {"positionAnimWorldObject", as_int<pos_anim_wo>},
    {"rotationAnimWorldObject", as_int<rot_anim_wo>},
    {"positionAnimWorldObjectAdded", as_int<pos_anim_add>},
    {"rotationAnimWorldObjectAdded", as_int<rot_anim_add>},
    {"orientationAnimWorldObjectAdded", as_int<ori_anim_add>},
    {"positionMatrixAnimWorldObject", as_int<pos_m_wo>},
    {"positionMatrixAnimWorldObjectAdded", as_int<pos_m_add>},
    {"orientationMatrixAnimWorldObject", as_int<or_m_wo>},
    {"orientationMatrixAnimWorldObjectAdded", as_int<or_m_add>},
    {"globalAnimationCoo", as_int<global_coo>},
    {"globalAnimationRot", as_int<global_rot>},
    {"setAddedMorph", as_int<set_added_morph>},
};

}  // namespace

void AnimKeyRowsInstall() {
  qor::registry::bind_builtins(kRows);
  morph_added_hook = MorphAdded;
}
