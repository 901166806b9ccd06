// A preview picture of one mesh in SECONDARY1: lit by a fixed light and
// turning about the vertical axis with the frame's angle.
#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"

namespace {

constexpr int kReplicateSurface = 50038;  // SECONDARY1
constexpr unsigned kReplicateFormat = 141;
constexpr int kSquareSecondary = 37;
constexpr int kAlphaOn = 264, kAlphaOff = 265, kAlphaReference = 16;
constexpr float kBoundStart = 1000.0f;
constexpr float kLeastWidth = 2.0f;

struct ReplicateFraming {
  float maxY, w, h;
};

// The extents start at +-1000, so positions beyond clamp to them and an
// object without vertices has x and z extents of -2000.
ReplicateFraming replicate_framing(const CObject3D* o) {
  CVector lo{kBoundStart, kBoundStart, kBoundStart}, hi{-kBoundStart, -kBoundStart, -kBoundStart};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const float dx = hi.x - lo.x, dz = hi.z - lo.z;
  return {hi.y, std::max(kLeastWidth, std::sqrt(dx * dx + dz * dz)), (hi.y - lo.y) * 0.5f};
}

// Each group of the buffer is drawn with its own texture.
bool group_texture(CVertexBuffer* vb, int nt, int, int) {
  vb->setTexture("Tex", nt);
  return true;
}

}  // namespace

float angle = 0.0f;

CVector ReplicateEye(CObject3D* object) {
  const ReplicateFraming f = replicate_framing(object);
  return {0, f.maxY - 0.5f - f.h, (0.8333333f * object->Radius + f.h + f.w) * 0.5f};
}

void ReplicateDrawSecondary(CObject3D* object) {
  if (!object) return;
  CVertexBuffer* vb = Render.CreateMultiGroupFrom(object, kReplicateFormat);
  CVector light{1, -1, 0};
  light.Normalise();
  object->Radius = object->CalculateRadius();
  Render.SetParams(PARAM_TARGET, kReplicateSurface);
  Render.SetParams(PARAM_SECONDARY, kSquareSecondary);
  Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  Render.ClearVideoAndZBuffer();
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  const CVector eye = ReplicateEye(object);
  const CVector target{0, eye.y + 0.5f, 0};
  CMatrix view;
  view.Id();
  view.View(eye, target - eye, 0.0f);
  Render.SetProjection();
  Render.LoadViewMatrix(view);
  CVertexBuffer* effect = SceneEffect(&Scene, EFFECT_SCRIPT_BUMPWO_D_AMB);
  if (effect) {
    CMatrix id, world;
    id.Id();
    world.Id();
    world.RotationDegre(0, angle, 0);
    effect->setMatrix("REFLEC", id);
    effect->setMatrixViewProj("VIEWPROJ");
    effect->setMatrix("WORLD", world);
    effect->setVector4("LightDir", CVector4{light.x, light.y, light.z, 0.0f});
    effect->setRGB("Color", 1, 1, 1);
    effect->setRGB("Ambient", 0.5f, 0.5f, 0.5f);
  }
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaOn);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaReference);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_DEPTH, 1);
  CContextEffectParameters groups;
  groups.reset();
  groups.setContextFunction(group_texture);
  if (vb) {
    Render.SetEffect(effect);
    Render.SetEffectContext(effect ? &groups : nullptr);
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
    Render.Flush();  // the batched draw lands in SECONDARY1 before the target changes
  }
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaOff);
  Render.SetEffect(nullptr);
  Render.SetEffectContext(nullptr);
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  if (vb) {
    vb->Release();
    delete vb;
  }
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
}
