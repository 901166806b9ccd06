// Skinned world objects: the drawing buffer of an object with a bone tree,
// and each frame's pose. Trees of at most SKIN_PALETTE_MAX bones send their
// bone matrices to the skinned effect; larger ones are deformed on the
// processor (SkinMesh) into a plain lit buffer.
#include <vector>

#include "animation/mapping.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "render/api/api.h"
#include "scene/buffers.h"
#include "scene/deformables.h"
#include "scene/effect_slots.h"
#include "scene/release_steps.h"
#include "scene/skeletons.h"

namespace {

// The skinned format without its blend attributes: the processor path.
constexpr uint32_t FORMAT_WORLD_SKINNED_CPU = uint32_t(FORMAT_WORLD_SKINNED) & ~uint32_t(VB_SKINNING);

// Stored bones and weights as drawing may use them against nbBones.
SkinWeights cleaned(const CVertex& v, int nbBones) {
  uint16_t bones[4];
  UnpackBones(v.Map2, bones);
  const float w[4] = {v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a};
  return CleanSkinWeights(bones, w, nbBones);
}

int bone_count(CTree* t) {
  const int n = t->NbEntries();
  return n > 0 ? n : 1;
}

CVertexBuffer* buffer_of(QOR& s, CObject3D* mesh, uint32_t format, int slot) {
  CVertexBuffer* vb = s.MakeBuffer(mesh, format);
  if (!vb) return nullptr;
  if (CVertexBuffer* e = SceneEffect(&s, slot)) vb->CloneVertexProgram(e);
  vb->resetAssignation();
  vb->setTextureAssociation("Tex", 1);
  return vb;
}

}  // namespace

bool (*ragdoll_bodies_hook)(QOR& scene, int worldObject, RagdollBodies* bodies) = DeformableBodies;

void PoseWorldTree(QOR& s, int i) {
  CTree* t = s.WorldTrees[i];
  if (!t) return;
  if (t->mappingState < 0) {
    t->MatrixPalette();
    return;
  }
  RagdollBodies bodies;
  if (t->mappingState != TREE_MAPPING_DELETED && ragdoll_bodies_hook && ragdoll_bodies_hook(s, i, &bodies))
    MappingWOTree(*t, bodies);
}

bool SkinnedOnGpu(CTree* t) { return t && bone_count(t) <= SKIN_PALETTE_MAX; }

void SkinPaletteTo(const CTree* t, CVertexBuffer* e) {
  if (!t || !e || !t->matrices) return;
  for (int b = 0; b < t->nbMatrices && b < SKIN_PALETTE_MAX; b++) e->setMatrixArrayElement("BONES", b, t->matrices[b]);
}

void QOR::BuildSkinnedWorldObject(int i) {
  CObject3D* o = WorldObjects[i];
  CTree* t = WorldTrees[i];
  if (WorldShadowVB[i] == WorldVB[i]) WorldShadowVB[i] = nullptr;
  ReleaseSceneBuffer(WorldVB[i]);
  if (!o || !t || o->nFaces <= 0 || o->nVertices <= 0) return;
  if (!SkinnedOnGpu(t)) {
    PoseSkinnedWorldObject(i);
    return;
  }
  // The buffer takes cleaned weights from a copy; the mesh keeps the
  // stored ones.
  CObject3D* c = SkinnedWeightedCopy(*this, i);
  if (!c) return;
  WorldVB[i] = buffer_of(*this, c, FORMAT_WORLD_SKINNED, EFFECT_SCRIPT_SKINNED);
  // Stencil shadows extrude the skinned silhouette from the same weights.
  if (ShadowMethod == 0) {
    ReleaseSceneBuffer(WorldShadowVB[i]);
    WorldShadowVB[i] = SkinnedEdgeBuffer(this, c);
    WorldReflectBuffer[i] = 0;
  }
  ReleaseSceneMesh(c);
}

CVertexBuffer* SkinnedEdgeBuffer(QOR* effects, CObject3D* weighted) {
  if (!weighted || weighted->nFaces <= 0) return nullptr;
  CVertexBuffer* vb = new CVertexBuffer;
  vb->CreateDegeneratedEdgesDynamicMerged(weighted, FORMAT_EDGES_SKINNED);
  if (CVertexBuffer* e = SceneEffect(effects, EFFECT_SCRIPT_SHADOWOBJTREE)) vb->CloneVertexProgram(e);
  return vb;
}

CObject3D* SkinnedWeightedCopy(QOR& s, int i) {
  CObject3D* o = s.WorldObjects[i];
  CTree* t = s.WorldTrees[i];
  if (!o || !t) return nullptr;
  CObject3D* c = o->Duplicate2();
  if (!c) return nullptr;
  const int n = bone_count(t);
  for (int v = 0; v < c->nVertices; v++) {
    const SkinWeights w = cleaned(o->Vertices[v], n);
    PackBones(c->Vertices[v].Map2, w.bone);
    c->Vertices[v].Diffuse = {w.weight[0], w.weight[1], w.weight[2], w.weight[3]};
  }
  return c;
}

void QOR::PoseSkinnedWorldObject(int i) {
  if (!WorldObjects[i] || !WorldTrees[i]) return;
  PoseWorldTree(*this, i);
  SkinPosedWorldObject(*this, i);
}

void SkinPosedWorldObject(QOR& s, int i) {
  CObject3D* o = s.WorldObjects[i];
  CTree* t = s.WorldTrees[i];
  if (!o || !t) return;
  const int n = bone_count(t);
  if (SkinnedOnGpu(t)) {
    CVertexBuffer* vb = s.WorldVB[i];
    if (vb && (vb->Type & VB_SKINNING)) SkinPaletteTo(t, vb);
    // The stencil edges extrude the same pose through their own effect.
    CVertexBuffer* edges = s.WorldShadowVB[i];
    if (edges && edges != vb && (edges->Type & VB_EDGES) && (edges->Type & VB_SKINNING)) SkinPaletteTo(t, edges);
    return;
  }
  std::vector<CVector> pos(o->nVertices), nor(o->nVertices);
  std::vector<SkinWeights> w(o->nVertices);
  for (int v = 0; v < o->nVertices; v++) {
    pos[v] = o->Vertices[v].Stok;
    nor[v] = o->Vertices[v].Norm;
    w[v] = cleaned(o->Vertices[v], t->nbMatrices < n ? t->nbMatrices : n);
  }
  CObject3D* c = o->Duplicate2();
  std::vector<CVector> outPos(o->nVertices), outNor(o->nVertices);
  SkinMesh({pos.data(), nor.data(), w.data(), o->nVertices}, t->matrices, t->nbMatrices, outPos.data(),
           outNor.data());
  for (int v = 0; v < c->nVertices; v++) {
    c->Vertices[v].Stok = outPos[v];
    outNor[v].Normalise();
    c->Vertices[v].Norm = outNor[v];
  }
  ReleaseSceneBuffer(s.WorldVB[i]);
  s.WorldVB[i] = buffer_of(s, c, FORMAT_WORLD_SKINNED_CPU, EFFECT_SCRIPT_BUMP);
  ReleaseSceneMesh(c);
}
