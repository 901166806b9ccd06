// Material objects that stand in for a texture's faces when drawing, the
// radii that culling reads, the polar-mapping tetrahedron that duplicated
// scenes borrow, and the memory estimates of the scene's objects.
#include <cstdint>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr double MESH_VERTEX_BYTES = 108, MESH_FACE_BYTES = 120, MORPH_VERTEX_BYTES = 24;
constexpr double BUFFER_FACE_BYTES = 12, BUFFER_VERTEX_BYTES = 44, SHADOW_BUFFER_VERTEX_BYTES = 32;

// The material slot of a group lives in its first reserved word.
int32_t& material_slot(CIndicesSE* g) { return g->reserved[0]; }

// The buffer drawn: its level-of-detail substitute while the render API
// draws those and the scene asks for the same effects on them.
CVertexBuffer* drawn(const QOR& s, CVertexBuffer* vb) {
  if (vb && s.SameShaderForLOD && s.RenderApi && s.RenderApi->LodEnabled && vb->LodReplacement)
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

}  // namespace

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
