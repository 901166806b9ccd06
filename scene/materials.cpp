// Material objects that stand in for a texture's faces when drawing, the
// radii that culling reads, the polar-mapping tetrahedron that duplicated
// scenes borrow, the memory estimates of the scene's objects and textures,
// and the small helpers of the polar mapping and the key-frame stores.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/anim_store.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr double MESH_VERTEX_BYTES = 108, MESH_FACE_BYTES = 120, MORPH_VERTEX_BYTES = 24;
constexpr double BUFFER_FACE_BYTES = 12, BUFFER_VERTEX_BYTES = 44, SHADOW_BUFFER_VERTEX_BYTES = 32;
constexpr double TEXEL_BYTES = 4, GLOW_TEXEL_BYTES = 8, BUMP_WORLD_TEXEL_BYTES = 8;

// Below this a coordinate of the polar mapping counts as zero, and a height
// beyond 1 minus it as a pole.
constexpr float POLAR_EPSILON = 0.000001f;

// The material slot of a group lives in its first reserved word.
int32_t& material_slot(CIndicesSE* g) { return g->reserved[0]; }

// The buffer drawn: its level-of-detail substitute while the render API
// draws those and the scene asks for the same effects on them.
CVertexBuffer* drawn(const QOR& s, CVertexBuffer* vb) {
  if (vb && s.SameShaderForLOD && Render.LodEnabled && vb->LodReplacement)
    return vb->LodReplacement;
  return vb;
}

double mesh_bytes(const CObject3D* o) {
  return MESH_VERTEX_BYTES * o->nVertices + MESH_FACE_BYTES * o->nFaces +
         MORPH_VERTEX_BYTES * o->nVertices * o->nKeys;
}

void release_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// Texels of one texture: its top level (mode 1), else all of its mipmap levels.
double texels(int mode, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  if (mode == 1) return (double)w * h;
  int64_t sum = 0;
  mipmapmem(w, h, &sum);
  return (double)sum;
}

template <class T>
void copy_track(T* dst, const T* src, int keys) {
  memcpy(dst, src, size_t(keys > 0 ? keys : 1) * sizeof(T));
}

}  // namespace

CMatrix MATRIXROTATIONLIGHTFOURTY = [] {
  CMatrix m;
  m.Id();
  return m;
}();

int mipmapmem(int w, int h, int64_t* sum) {
  int64_t total = 0;
  int m = w < h ? w : h;
  while (m > 1) {
    m /= 2;
    total += (int64_t)w * h;
    w /= 2;
    h /= 2;
  }
  if (sum) *sum = total;
  return m;
}

int ConvertCoo(CVector v, float offset, CVector2* uv) {
  if (v.NormeCarree() > 0) v.Normalise();
  int flag = 0;
  float phi, lambda;
  if (v.y > 1 - POLAR_EPSILON) phi = PI / 2;
  else if (v.y < -1 + POLAR_EPSILON) phi = -PI / 2;
  else phi = asinf(v.y);
  if (fabsf(v.z) >= POLAR_EPSILON) {
    if (fabsf(v.x) < POLAR_EPSILON) {
      lambda = v.z <= 0 ? 3 * PI / 2 : PI / 2;
      flag = v.z > 0 ? 1 : 0;
    } else {
      // Rounding may carry the cosine ratio just past 1.
      float c = v.x / cosf(phi);
      c = c > 1 ? 1 : (c < -1 ? -1 : c);
      lambda = acosf(c);
      if (v.z < 0) lambda = TWO_PI - lambda;
    }
  } else {
    lambda = v.x > 0 ? 0.0f : PI;
  }
  lambda = fmodf(lambda + offset, TWO_PI);
  if (lambda < 0) lambda += TWO_PI;
  if (uv) *uv = {lambda / TWO_PI, phi / PI + 0.5f};
  return flag;
}

CVector2 rotate(CVector2 p, float angle) {
  const float c = cosf(angle), s = sinf(angle);
  return {c * p.x + s * p.y, c * p.y - s * p.x};
}

bool copyAnim(anim_class* dst, const anim_class* src) {
  if (!dst || !src || dst == src) return false;
  if (src->NBFRAMES < ANIM_MIN_FRAMES || src->NBFRAMES > ANIM_MAX_FRAMES) return false;
  dst->FreeTracks();
  dst->KEY = src->KEY;
  dst->FRAME = src->FRAME;
  dst->hasKeys = src->hasKeys;
  dst->STARTZOOM = src->STARTZOOM;
  dst->STARTCAMERA = src->STARTCAMERA;
  dst->STARTTARGET = src->STARTTARGET;
  dst->STARTDECAL = src->STARTDECAL;
  dst->NBFRAMES = src->NBFRAMES;
  dst->SPEED = src->SPEED;
  memcpy(dst->worldStartPosition, src->worldStartPosition, sizeof dst->worldStartPosition);
  memcpy(dst->worldStartRotation, src->worldStartRotation, sizeof dst->worldStartRotation);
  memcpy(dst->addedStartPosition, src->addedStartPosition, sizeof dst->addedStartPosition);
  memcpy(dst->addedStartRotation, src->addedStartRotation, sizeof dst->addedStartRotation);
  memcpy(dst->TAG, src->TAG, sizeof dst->TAG);
  // Each store frees its own tracks, so the copy gets tracks of its own,
  // made like every set of tracks (all or none) by the store.
  // The tracks hold the keys they were made for: a script may have raised
  // NBFRAMES past them since, and playback keeps within allocatedFrames.
  if (!src->CAMERA) return true;
  const int k = src->allocatedFrames + 1;
  if (!dst->tracks.Alloc(k)) return false;
  dst->allocatedFrames = src->allocatedFrames;
  copy_track(dst->CAMERA, src->CAMERA, k);
  copy_track(dst->TARGET, src->TARGET, k);
  copy_track(dst->DECAL, src->DECAL, k);
  copy_track(dst->ZOOM, src->ZOOM, k);
  for (int i = 0; i < ANIM_OBJECTS; i++) {
    copy_track(dst->worldPosition[i], src->worldPosition[i], k);
    copy_track(dst->worldRotation[i], src->worldRotation[i], k);
    copy_track(dst->worldMorph[i], src->worldMorph[i], k);
    copy_track(dst->addedPosition[i], src->addedPosition[i], k);
    copy_track(dst->addedRotation[i], src->addedRotation[i], k);
    copy_track(dst->addedQuaternion[i], src->addedQuaternion[i], k);
    copy_track(dst->addedMorph[i], src->addedMorph[i], k);
  }
  return true;
}

int QOR::GetMaterialRelatives(CVertexBuffer* vb, int32_t* out, int capacity) {
  if (!out || capacity < 1) return 0;
  out[0] = -1;
  vb = drawn(*this, vb);
  if (!vb || !vb->HasGroups) return 1;
  int counter = 1;
  for (CElement<CIndicesSE*>* e = vb->Groups.first; e; e = e->next) {
    CIndicesSE* g = e->data;
    if (!g) continue;
    const bool has = g->nt >= 0 && g->nt < QOR_MATERIAL_OBJECTS && MaterialObjects[g->nt];
    if (has && counter < capacity) {
      material_slot(g) = counter;
      out[counter++] = g->nt;
    } else {
      material_slot(g) = -1;
    }
  }
  return counter;
}

void QOR::Resetnfo(CVertexBuffer* vb) {
  vb = drawn(*this, vb);
  if (!vb) return;
  for (CElement<CIndicesSE*>* e = vb->Groups.first; e; e = e->next)
    if (e->data) material_slot(e->data) = -1;
}

CObject3D* QOR::GetMaterialObject(CObject3D* mesh, int index) {
  if (index < 0 || index >= QOR_MATERIAL_OBJECTS || !MaterialObjects[index]) return mesh;
  return MaterialObjects[index];
}

void QOR::SetRadiusCalc() {
  for (int i = 0; i < nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (WorldObjects[i]) WorldRadiusCalc[i] = WorldObjects[i]->Radius;
  for (int i = 0; i < nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = AddedObjects[i];
    if (!o) continue;
    const int k = o->Impostor;
    const bool source = k >= 0 && k < nbAddedObjects && k < QOR_MAX_OBJECTS && AddedObjects[k];
    AddedRadiusCalc[i] = source ? AddedObjects[k]->Radius : o->Radius;
  }
}

void QOR::DuplicatePolarMappingTetra(QOR* source) {
  if (!source || source == this) return;
  for (int i = 0; i < 4; i++) {
    TetraBuffers[i] = source->TetraBuffers[i];
    TetraMeshes[i] = source->TetraMeshes[i];
  }
  TetraEffectBuffer = source->TetraEffectBuffer;
  TetraBorrowed = 1;
}

void QOR::FreeTetra() {
  if (!TetraBorrowed) {
    for (int i = 0; i < 4; i++) {
      if (TetraBuffers[i] && MeshReleaseVertexBuffer) MeshReleaseVertexBuffer(TetraBuffers[i]);
      release_mesh(TetraMeshes[i]);
    }
    if (TetraEffectBuffer && MeshReleaseVertexBuffer) MeshReleaseVertexBuffer(TetraEffectBuffer);
  }
  for (int i = 0; i < 4; i++) {
    TetraBuffers[i] = nullptr;
    TetraMeshes[i] = nullptr;
  }
  TetraEffectBuffer = nullptr;
  TetraBorrowed = 0;
}

void QOR::GetObjectsUsage(double totals[6]) {
  for (int k = 0; k < 6; k++) totals[k] = 0;
  for (int i = 0; i < nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = WorldObjects[i];
    if (!o) continue;
    totals[0] += mesh_bytes(o);
    const double morph = MORPH_VERTEX_BYTES * o->nVertices * o->nKeys;
    totals[2] += WorldDynamic[i] ? SHADOW_BUFFER_VERTEX_BYTES * o->nVertices + morph
                                 : BUFFER_FACE_BYTES * o->nFaces + BUFFER_VERTEX_BYTES * o->nVertices;
  }
  for (int i = 0; i < nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = AddedObjects[i];
    if (!o) continue;
    const double morph = MORPH_VERTEX_BYTES * o->nVertices * o->nKeys;
    totals[1] += mesh_bytes(o);
    totals[3] += BUFFER_FACE_BYTES * o->nFaces + SHADOW_BUFFER_VERTEX_BYTES * o->nVertices + morph;
    if (o->ObjSecond) {
      totals[5] += mesh_bytes(o);
      totals[4] += mesh_bytes(o->ObjSecond);
    }
  }
}

int QOR::GetTexturesUsage(int mode, double* bytes) const {
  double sum = 0;
  for (const InfoTexture& t : Textures)
    if (t.used) sum += texels(mode, t.width, t.height) * (t.powerType ? GLOW_TEXEL_BYTES : TEXEL_BYTES);
  for (const InfoTexture& t : BumpTextures) {
    if (!t.used) continue;
    const double n = texels(mode, t.width, t.height);
    sum += n * TEXEL_BYTES + (BumpMode ? n * BUMP_WORLD_TEXEL_BYTES : 0);
  }
  // Lit copies of every texture slot for the vegetation.
  if (BumpLitTextures && nbVegetals > 0)
    for (const InfoTexture& t : Textures) sum += texels(mode, t.width, t.height) * TEXEL_BYTES;
  if (bytes) *bytes = sum;
  return BumpLitTextures;
}
