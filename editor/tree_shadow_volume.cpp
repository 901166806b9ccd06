#include "editor/tree_shadow_volume.h"

#include <cstdlib>
#include <cstring>

#include "animation/tree.h"
#include "foundation/log.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr float kBeyondNear = 0.5f;
constexpr int kDrawingPass = 20;  // stencil counting off, colour on

CVertexBuffer* tree_shadow_effect = nullptr;

}  // namespace

CPlane TreeShadowCappingPlane(const CVector& light) {
  const float Z = Render.ZNear + kBeyondNear;
  CMatrix inv;
  inv.Inverse4x4(Render.ViewMatrix);
  const CVector eye{inv.m[12], inv.m[13], inv.m[14]};
  CVector forward{inv.m[8], inv.m[9], inv.m[10]};
  forward.Normalise();
  const CVector at = eye + forward * Z;
  CPlane plane;
  plane.Init(forward.x, forward.y, forward.z, -(forward.x * at.x + forward.y * at.y + forward.z * at.z));
  if (plane.Distance(light) < 0) plane.Init(-plane.a, -plane.b, -plane.c, -plane.d);
  return plane;
}

int TreeShadowPaletteCount(CTree* tree) {
  if (!tree || !tree->root || !tree->matrices) return 0;
  int count = 0;
  tree->GetNbEntries(tree->root, &count);
  // The effect's palette holds 192 matrices and the tree nbMatrices: a tree
  // with more ids would write past the one or read past the other.
  if (count <= 0 || count > SHADOW_TREEOBJ_PALETTE || count > tree->nbMatrices) return 0;
  return count;
}

CVertexBuffer* TreeShadowEffect() {
  if (tree_shadow_effect) return tree_shadow_effect->Program ? tree_shadow_effect : nullptr;
  tree_shadow_effect = new CVertexBuffer();
  tree_shadow_effect->BasicEffect();
  const char* failure = tree_shadow_effect->SetVertexProgram(script_shadow_treeobj);
  if (failure) {
    qor::log("editor", qor::LogLevel::Error, "skinned shadow-volume effect: %s", failure);
    if (std::strcmp(failure, "ERROR SHADER") != 0) std::free(const_cast<char*>(failure));
    return nullptr;
  }
  return tree_shadow_effect->Program ? tree_shadow_effect : nullptr;
}

bool DrawObjTreeShadowVolume(QOR& scene, int n, CVector light, float length) {
  if (n < 0 || n >= QOR_MAX_OBJECTS || n >= scene.nbWorldObjects) return false;
  CVertexBuffer* vb = scene.WorldShadowVB[n];
  CTree* tree = scene.WorldTrees[n];
  if (!vb || !tree) return false;
  const int count = TreeShadowPaletteCount(tree);
  if (count == 0) return false;
  const float Z = Render.ZNear + kBeyondNear;
  const CPlane plane = TreeShadowCappingPlane(light);
  CMatrix project;
  project.Id();
  project.ShadowProjection(CVector4{light.x, light.y, light.z, 1}, plane);
  vb->setVector4("VAR", CVector4{length, 0, Z, 0});
  vb->setVector4("Light", CVector4{light.x, light.y, light.z, 1});
  vb->setMatrixViewProj("VIEWPROJ");
  vb->setMatrix("PROJNEARPLANE", project);
  // The near-plane test reads VIEW: set it here so it never reads the
  // matrix of an earlier frame.
  vb->setMatrix("VIEW", Render.ViewMatrix);
  for (int i = 0; i < count; i++) vb->setMatrixArrayElement("PALETTE", i, tree->matrices[i] * Render.WorldMatrixCopy);
  // Counted into the stencil as the render API counts its own volumes (the
  // drawing mode alone would draw the volume in colour and count nothing),
  // then back to the drawing mode.
  ShadowVolumeCounting(&Render);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_TARGET, kDrawingPass);
  return true;
}
