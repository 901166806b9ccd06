// The editing overlays of the frame: a sprite at every light of the render
// API (with its range circles while an unlit scene is edited), the move
// gizmo of the selected object or vegetation item with its selection box, and the wireframe of the
// metaballs that world objects of the metaball kinds describe.
#include <cmath>
#include <cstring>
#include <vector>

#include "editor/selection_boxes.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/procedural/vegetal.h"
#include "player/builtin_meshes.h"
#include "player/overlays.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

namespace {

constexpr int kGizmoLightA = 666, kGizmoLightB = 667;
constexpr int kMetaballKind = 666, kMetaballSubtractKind = 667;
constexpr float kSpriteLift = 0.4f;

// A point of view space through the projection and the viewport.
CVector4 to_screen(const CVector4& view) {
  CVector4 v = view * Render.ProjMatrix;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  v = v * Render.ViewportMatrix;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  return v;
}

// Four copies one pixel off each way in `shadow`, then the segment itself.
void outlined_segment(float x1, float y1, float x2, float y2, float z, const float (&shadow)[3],
                      const float (&colour)[3]) {
  static const float kOff[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& o : kOff)
    Render.Line(x1 + o[0], y1 + o[1], z, 1, x2 + o[0], y2 + o[1], z, 1, shadow[0], shadow[1], shadow[2]);
  Render.Line(x1, y1, z, 1, x2, y2, z, 1, colour[0], colour[1], colour[2]);
}

void range_circle(float x, float y, float z, float R, int segments, const float (&shadow)[3],
                  const float (&colour)[3]) {
  for (int k = 0; k < segments; k++) {
    const float a = TWO_PI * float(k) / float(segments), b = TWO_PI * float(k + 1) / float(segments);
    outlined_segment(x + R * std::cos(a), y + R * std::sin(a), x + R * std::cos(b), y + R * std::sin(b), z, shadow,
                     colour);
  }
}

// The selected vegetation item's detailed model, null when the selection
// names none.
const CVegetal* selected_vegetal(int s) {
  if (s < 0 || s >= Scene.nbVegetals || s >= QOR_MAX_OBJECTS) return nullptr;
  return Scene.Vegetals[s][0];
}

bool has_metaball_objects() {
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (Scene.WorldObjects[i] && Scene.WorldObjects[i]->Status >= kMetaballKind) return true;
  return false;
}

CObject3D* world_object(int i) {
  return i >= 0 && i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS ? Scene.WorldObjects[i] : nullptr;
}

// Linked world objects become tubes (adding or subtracting by the sign of
// the link kind); the other objects of the two kinds become balls.
void rebuild_metaballs() {
  CALC_METABALLS = 0;
  CMetaballs& m = METABALLS;
  m.nBalls = m.nTubes = 0;
  m.mesh.nVertices = m.mesh.nFaces = 0;
  std::vector<uint8_t> linked(size_t(Scene.nbWorldObjects > 0 ? Scene.nbWorldObjects : 0), 0);
  for (int l = 0; l < Scene.nbLinks && l < QOR_MAX_LINKS; l++) {
    const QORLink& k = Scene.Links[l];
    if (k.value == 0 || k.count <= 0) continue;
    CObject3D* owner = world_object(k.owner);
    for (int j = 0; j < k.count && j < QOR_LINKS_PER_RECORD; j++) {
      CObject3D* other = world_object(k.linked[j]);
      if (!owner || !other) continue;
      linked[size_t(k.owner)] = linked[size_t(k.linked[j])] = 1;
      const float ra = owner->CalculateRadius(), rb = other->CalculateRadius();
      if (k.value > 0) m.AddMetaballTube(owner->Coo, other->Coo, ra, rb);
      else m.SubMetaballTube(owner->Coo, other->Coo, ra, rb);
    }
  }
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = Scene.WorldObjects[i];
    if (!o || linked[size_t(i)]) continue;
    if (o->Status == kMetaballKind) m.AddMetaball(o->Coo, o->CalculateRadius());
    if (o->Status == kMetaballSubtractKind) m.SubMetaball(o->Coo, o->CalculateRadius());
  }
  m.SetEquipotentielle(float(METABALLS_POTENTIEL) / 70.0f, 0.0001f);
  m.step = float(METABALLS_PERCENT) * 0.0995f + 0.5f;
  m.vertices.clear();
  m.triangles.clear();
  m.K = METABALLS_ITER;
  m.Calculate();
}

}  // namespace

int LightCircleSegments(float R, float w) {
  if (!std::isfinite(R) || w <= 0) return 0;
  const float f = 64.0f * std::sqrt(R / w);
  if (!std::isfinite(f)) return 0;
  int n = int(f);
  if (n > 84) n = 84;
  return n + 16;
}

void DrawLightSprites(bool normalView) {
  if (!normalView || !(ANIM == 0 || TAG_ANIM_LIGHTS == 1) || Render.LightCount <= 0) return;
  DrawLightMarkers(0.5f * (Render.IsPrimarySurface() ? Render.FocalDistance : 3.0f));
}

void DrawLightMarkers(float size) {
  const float S = 2.0f * size;
  const int count = Render.LightCount < API_LIGHTS ? Render.LightCount : API_LIGHTS;
  const bool circles = ANIM == 0 && Scene.ComputeLighting == 0;
  Render.LoadWorldMatrixId();
  for (int i = 0; i < count; i++) {
    const LightRecord& l = Render.Lights[i];
    const CVector4 view = CVector4{l.Position.x, l.Position.y, l.Position.z, 1} * Render.ViewMatrix;
    const float z = view.w != 0 ? view.z / view.w : view.z;
    if (!(z > 0)) continue;
    const CVector4 at = to_screen(view);
    const CVector4 lifted = to_screen({view.x, view.y, view.z - kSpriteLift * view.w, view.w});
    const float depth = lifted.z;
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetParams(PARAM_BLEND, 18);
    Render.SetParams(PARAM_DEPTH, 17);
    Render.SetTexture(TEXTURE_LIGHT);
    const float h = 0.5f * S / z;
    Render.QuadZ(depth, 1.0f, at.x - h, at.y - h, 2 * h, 2 * h, 0, 0, 1, 1, 1, 1, 1);
    Render.SetParams(PARAM_BLEND, 0);
    if (!circles) continue;
    const float R = S / (l.Attenuation * z);
    const int segments = LightCircleSegments(R, float(Render.GetWidth()));
    if (segments == 0) continue;
    range_circle(at.x, at.y, depth, R, segments, {0, 0.5f, 0.5f}, {0, 1, 1});
    range_circle(at.x, at.y, depth, 0.9f * R, segments, {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f});
  }
  Render.Flush();
  Render.UpdateLines();
}

bool GizmoWithoutCube(const char* name) {
  if (std::strcmp(name, "TAG") == 0) return true;
  for (const char* w : {"BOT", "CAMERA"}) {
    const size_t n = std::strlen(w);
    if (std::strncmp(name, w, n) == 0 && (name[n] == 0 || name[n] == ' ')) return true;
  }
  return false;
}

void DrawMoveGizmo(bool normalView) {
  if (!normalView || !(ANIM == 0 || TAG_ANIM_OBJINFOS == 1)) return;
  const int s = Scene.SelectedObject;
  CObject3D* o = nullptr;
  const CVegetal* vegetal = nullptr;
  bool added = false;
  if (TOGGLE_GREEN) {
    vegetal = selected_vegetal(s);
  } else if (TOGGLE_ADDED) {
    if (s >= 0 && s < Scene.nbAddedObjects && s < QOR_MAX_OBJECTS) o = Scene.AddedObjects[s];
    added = true;
  } else if (s >= 0 && s < Scene.nbWorldObjects && s < QOR_MAX_OBJECTS) {
    o = Scene.WorldObjects[s];
  }
  if (!o && !vegetal) return;
  CVector l1{1, 1, 1}, l2{-1, 1, -1};
  l1.Normalise();
  l2.Normalise();
  Render.SetLightDirectionnal(kGizmoLightA, l1, 1, 1, 1);
  Render.EnableLight(kGizmoLightA);
  Render.SetLightDirectionnal(kGizmoLightB, l2, 1, 1, 1);
  Render.EnableLight(kGizmoLightB);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetParams(PARAM_SPECULAR, 1);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 5);
  static const struct {
    float x, y, z;
    int texture;
  } kAxes[3] = {{0, 90, 0, TEXTURE_RED}, {90, 0, 0, TEXTURE_GREEN}, {0, 180, 0, TEXTURE_BLUE}};
  for (const auto& axis : kAxes) {
    CMatrix m;
    m.Id();
    m.RotationDegre(axis.x, axis.y, axis.z);
    if (o) m.RotationDegre(o->Rot);
    m.Translation(o ? o->Coo : vegetal->position);
    Render.LoadWorldMatrix(m);
    Render.SetTexture(axis.texture);
    Render.SetVertexBuffer(&vbArrow);
    Render.DrawVertexBuffer();
  }
  Render.DisableLight(kGizmoLightA);
  Render.DisableLight(kGizmoLightB);
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.LoadWorldMatrixId();
  Render.SetTexture(TEXTURE_WHITE);
  ANIM_SELECTION();
  if (vegetal) {
    CubeEng(vegetal);
    return;
  }
  if (added && GizmoWithoutCube(o->Name)) return;
  CubeEng(o);
  Render.UpdateLines();
}

void DrawMetaballPreview() {
  if (!has_metaball_objects()) {
    CALC_METABALLS = 0;
    return;
  }
  if (CALC_METABALLS) rebuild_metaballs();
  const CObject3D& mesh = METABALLS.mesh;
  if (mesh.nFaces <= 0 || !mesh.Faces || !mesh.Vertices) return;
  CMatrix m;
  m.Id();
  m.Translation(METABALLS.centre);
  Render.LoadWorldMatrix(m);
  Render.SetTexture(TEXTURE_WHITE);
  for (int f = 0; f < mesh.nFaces; f++) {
    const CFace& face = mesh.Faces[f];
    const CVector &a = mesh.Vertices[face.n0].Stok, &b = mesh.Vertices[face.n1].Stok, &c = mesh.Vertices[face.n2].Stok;
    Render.Line(a, b, 0, 0, 1);
    Render.Line(b, c, 0, 0, 1);
    Render.Line(c, a, 0, 0, 1);
  }
  Render.UpdateLines();
  Render.LoadWorldMatrixId();
}
