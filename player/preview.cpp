// The preview of a scene without computed lighting: every world and added
// object drawn from its preview buffer (the sun shade baked into its
// colours), farthest first.
#include "player/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "player/bone_tree.h"
#include "player/cmdline.h"
#include "player/overlays.h"
#include "render/api/api.h"
#include "render/api/splat_effects.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/draw/clone_pose.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/splat_sort.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

int32_t ENABLEALPHATEST = 1;

namespace {

constexpr int kNoiseTexture = 999;  // the noise the splat effects cut their edges with
constexpr int kHiddenInPreview = 3;
constexpr int kTreeDrawsMesh = 1;  // a tree's mode when it deforms and draws its object's mesh
int prevsceneadded = -1;
constexpr float kSortDistance = 0.25f;

struct SortValue {
  float key;
  int index;
};

// Farthest first; a key that is not a number counts as 0. Equal keys keep
// their index order.
void far_to_near(std::vector<SortValue>& v) {
  for (SortValue& s : v)
    if (std::isnan(s.key)) s.key = 0;
  std::stable_sort(v.begin(), v.end(), [](const SortValue& a, const SortValue& b) { return a.key > b.key; });
}

CMatrix placement(const CObject3D* o) {
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot);
  m.Translation(o->Coo);
  return m;
}

void recount_added() {
  if (Scene.nbAddedObjects == prevsceneadded) return;
  prevsceneadded = Scene.nbAddedObjects;
  for (int j = 0; j < Scene.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    Scene.AddedVisible[j] = 1;
    CObject3D* o = Scene.AddedObjects[j];
    if (!o) continue;
    if (std::strcmp(o->Name, "TAG") == 0 || std::strstr(o->Name, "NAV")) {
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = o->Faces[f].nL = TEXTURE_WHITE;
      o->Modified = 1;
    }
    o->Placed = 0;
  }
}

void draw_tags() {
  if (ANIM) {
    for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
      const CObject3D* o = Scene.WorldObjects[i];
      Scene.WorldDrawTag[i] =
          o && Scene.WorldNoding[i] == 0 && !Scene.WorldTrees[i] && o->nKeys == 0 && Scene.WorldVisible[i];
    }
    for (int j = 0; j < Scene.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
      const CObject3D* o = Scene.AddedObjects[j];
      Scene.AddedDrawTag[j] = o && !(Scene.ShowImpostors == 0 && o->Impostor >= 0);
    }
  }
  Tag2SetDownDrawArtefact(&Scene);
}

std::vector<SortValue> order(CObject3D* const* table, int count) {
  std::vector<SortValue> v;
  for (int i = 0; i < count && i < QOR_MAX_OBJECTS; i++)
    if (const CObject3D* o = table[i]) v.push_back({(Camera - o->Coo).Norme() + o->Radius, i});
  if (v.size() >= 2) far_to_near(v);
  return v;
}

constexpr int kPointTexture = 1029;
constexpr uint32_t kSelectedFacesMask = 0x200003;  // positions and colours, one vertex per corner
constexpr float kPointSize = 0.082944f;

// A faceless world object as its point cloud, built on first use.
void draw_point_cloud(int i, CObject3D* o) {
  if (!Scene.WorldPointCloudVB[i]) {
    o->Calculate();
    Scene.WorldPointCloudVB[i] = Render.CreatePointCloudVertexBuffer(o, 0);
  }
  CVertexBuffer* vb = Scene.WorldPointCloudVB[i];
  if (!vb) return;
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 0);
  const float w = float(Render.GetWidth()), h = float(Render.GetHeight());
  Render.SetPointCloud(kPointTexture, {kPointSize * h / (w > 0 ? w : 1), kPointSize, 0});
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
  Render.SetParams(PARAM_CULL, 1);
}

}  // namespace

void PreviewVertexMarks(const CObject3D* o, float r, float g, float b) {
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_CULL, 5);
  const float h = float(Render.GetHeight());
  for (int v = 0; v < o->nVertices; v++) {
    if (!o->Vertices[v].mark) continue;
    const CVector& c = o->Vertices[v].Calc;
    CVector4 view = CVector4{c.x, c.y, c.z, 1} * Render.ViewMatrix;
    if (view.w != 0) view = {view.x / view.w, view.y / view.w, view.z / view.w, 1};
    if (!(view.z > 0)) continue;
    const CVector4 at = PreviewToScreen(view);
    const CVector4 nearer = PreviewToScreen({view.x, view.y, view.z - 0.1f, 1});
    Render.QuadZ(nearer.z, 1.0f, at.x - h / 360, at.y - h / 360, h / 180, h / 180, 0, 0, 1, 1, r, g, b, 1);
  }
  Render.Flush();
}

namespace {

constexpr int kMarkerKind = 55;
constexpr float kMarkerSide = 30.0f;

// A kind-55 object's screen marker: a red light sprite at the object's
// position plus the mean of its faces' back directions.
void kind_marker(const CObject3D* o) {
  CVector d{0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) d = d - o->Faces[f].Norm;
  const float n = d.Norme();
  if (n > 0) d = d * (1.0f / n);
  CMatrix m = placement(o);
  const CVector4 w = CVector4{d.x, d.y, d.z, 1} * m;
  CVector4 view = w * Render.ViewMatrix;
  if (view.w != 0) view = {view.x / view.w, view.y / view.w, view.z / view.w, 1};
  const CVector4 at = PreviewToScreen(view);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_LIGHT);
  Render.Quad(at.x - kMarkerSide / 2, at.y - kMarkerSide / 2, kMarkerSide, kMarkerSide, 0, 0, 1, 1, 1, 0, 0, 1);
  Render.Flush();
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
}

bool is_selected_world(int i) { return Scene.SelectedObject == i && TOGGLE_ADDED == 0; }
bool is_selected_added(int j) { return Scene.SelectedObject == j && TOGGLE_ADDED == 1; }

void draw_buffer(CVertexBuffer* vb, const CObject3D* o) {
  Render.SetParams(PARAM_ALPHA_TEST, ENABLEALPHATEST && o->BumpInAlpha == 0 ? 264 : 265);
  Render.SetParams(PARAM_ALPHA_TEST, 16);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  vb->ReferencePoint = Camera;
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_ALPHA_TEST, 265);
}

}  // namespace


void do_aff_wo(int i, float, float, float, float) {
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.WorldObjects[i];
  if (!o || !Scene.WorldVisible[i]) return;
  Render.SetParams(PARAM_GROUP_LAYERS, 65);
  Render.LoadWorldMatrix(placement(o));
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  if (o->nFaces > 0) {
    // The selected object posed by its bones, for the picking tools.
    const int sel = Scene.SelectedObject;
    const bool posed = sel >= 0 && sel < Scene.nbWorldObjects && sel < QOR_MAX_OBJECTS && Scene.WorldTrees[sel];
    if (posed) AltDOFrame(sel);
    if (!posed || sel != i) o->Calculate();
  } else {
    draw_point_cloud(i, o);
  }
  if (Scene.VertexEditMode && is_selected_world(i)) PreviewVertexMarks(o, 0, 0, 1);
  if (Scene.VertexEditMode && Scene.LastSelectedObject == i && Scene.SelectedObject != i && TOGGLE_ADDED == 0)
    PreviewVertexMarks(o, 1, 0, 1);
  if (o->Status == kMarkerKind) kind_marker(o);
  if (o->nFaces > 0)
    if (CVertexBuffer* vb = Scene.WorldPreviewVB[i]) draw_buffer(vb, o);
  if (TMPSELWO == i && STATE_TOGGLE_ADDED == 0) DrawCircle(o);
  if (is_selected_world(i) && Scene.WorldNoding[i] > 0) {
    Render.SetParams(PARAM_DEPTH, 0);
    DrawObjectNodes(Scene, i);
  }
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 1);
}

CVertexBuffer* EffectOnFirstUse(CVertexBuffer*& holder, const char* text) {
  if (holder) return holder->Program ? holder : nullptr;
  holder = new CVertexBuffer();
  holder->BasicEffect();
  const char* failure = holder->SetVertexProgram(text);
  if (failure) {
    fprintf(stderr, ">> ERROR: effect: %s\n", failure);
    if (strcmp(failure, "ERROR SHADER") != 0) free(const_cast<char*>(failure));
    return nullptr;
  }
  holder->resetAssignation();
  holder->setTextureAssociation("Tex", 1);
  return holder->Program ? holder : nullptr;
}

namespace {

constexpr int kSplatMarkTexture = 1027;

// A dark yellow square of side h / 22.5 pixels at the first corner of each
// selected splat, 0.1 units nearer than it.
void splat_marks(CObject3D* o) {
  Render.SetParams(PARAM_BLEND, 18);
  Render.SetParams(PARAM_DEPTH_BIAS, 16);
  o->Calculate();
  Render.SetTexture(kSplatMarkTexture);
  const float h = float(Render.GetHeight());
  for (int k = 0; k < o->nFaces && 3 * k < o->nVertices; k++) {
    if (!o->Faces[k].flag2) continue;
    const CVector& c = o->Vertices[3 * k].Calc;
    CVector4 view = CVector4{c.x, c.y, c.z, 1} * Render.ViewMatrix;
    if (view.w != 0) view = {view.x / view.w, view.y / view.w, view.z / view.w, 1};
    if (!(view.z > 0)) continue;
    const CVector4 at = PreviewToScreen(view);
    const CVector4 nearer = PreviewToScreen({view.x, view.y, view.z - 0.1f, 1});
    Render.QuadZ(nearer.z, 1.0f, at.x - h / 45, at.y - h / 45, h / 22.5f, h / 22.5f, 0, 0, 1, 1, 0.05f, 0.05f, 0,
                 0.6f);
  }
  Render.Flush();
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_BLEND, 1);
}

CVertexBuffer* eff_gaussiansplats = nullptr;
CVertexBuffer* eff_splats = nullptr;

void draw_gaussian_splats(int j, CObject3D* o) {
  CVertexBuffer* vb = Scene.AddedPreviewVB[j];
  CVertexBuffer* e = EffectOnFirstUse(eff_gaussiansplats, shader_gaussiansplats);
  if (vb && e) {
    Render.SetParams(PARAM_DEPTH, 1);
    Render.SetParams(PARAM_DEPTH, 258);
    Render.SetVertexBuffer(vb);
    e->setTexture("Noise", kNoiseTexture);
    e->setMatrixViewProj("VIEWPROJ");
    e->setMatrix("WORLD", placement(o));
    e->setMatrix("VIEW", Render.ViewMatrix);
    e->setVector4("Color", Scene.DaylightColor);
    e->setVector4("Ambient", Scene.AmbientColor);
    Render.SetParams(PARAM_CULL, 0);
    Render.SetEffect(e);
    Render.DrawVertexBuffer();
    Render.SetEffect(nullptr);
    Render.SetParams(PARAM_DEPTH, 259);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, 1);
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
  }
  if (TOGGLE_ADDED != 0 && Scene.FaceEditMode && Scene.SelectedObject == j) splat_marks(o);
  Render.SetParams(PARAM_DEPTH, 1);
  if (TOGGLE_ADDED != 0 && Scene.VertexEditMode && Scene.SelectedObject == j) {
    o->Calculate();
    PreviewVertexMarks(o, 0, 0, 1);
  }
}

void draw_disc_splats(int j, CObject3D* o) {
  CVertexBuffer* vb = Scene.AddedPreviewVB[j];
  CVertexBuffer* e = EffectOnFirstUse(eff_splats, shader_splats);
  if (vb && e) {
    Render.SetVertexBuffer(vb);
    Render.SetParams(PARAM_DEPTH, 1);
    e->setTexture("Noise", kNoiseTexture);
    e->setMatrixViewProj("VIEWPROJ");
    e->setMatrix("WORLD", placement(o));
    Render.SetEffect(e);
    Render.DrawVertexBuffer();
    Render.SetParams(PARAM_CULL, 4);
    Render.DrawVertexBuffer();
    Render.SetParams(PARAM_CULL, 5);
    Render.SetEffect(nullptr);
  }
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 1);
  if (TOGGLE_ADDED != 0 && Scene.VertexEditMode && Scene.SelectedObject == j) PreviewVertexMarks(o, 0, 0, 1);
}

}  // namespace

namespace {

// The hovered added object's outline; one drawn with another object's
// geometry is outlined through a placed copy of that mesh.
void outline_added(CObject3D* o) {
  const int src = o->Impostor;
  CObject3D* shown = src >= 0 && src < Scene.nbAddedObjects && src < QOR_MAX_OBJECTS ? Scene.AddedObjects[src] : nullptr;
  if (!shown || shown == o) {
    DrawCircle(o);
    return;
  }
  CObject3D* copy = shown->Duplicate2();
  if (!copy) return;
  copy->Coo = o->Coo;
  copy->Rot = o->Rot;
  DrawCircle(copy);
  copy->Free();
  delete copy;
}

}  // namespace

void do_aff_woadded(int j, float, float, float, float) {
  if (j < 0 || j >= Scene.nbAddedObjects || j >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.AddedObjects[j];
  if (!o) return;
  if (Scene.ComputeLighting == 1 && !Scene.AddedVisible[j]) return;
  Render.SetParams(PARAM_GROUP_LAYERS, 65);
  Render.LoadWorldMatrix(ANIM && o->Placed == MATRIX_MODE_STORED ? o->M : placement(o));
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_CULL, 5);
  if (o->Status == STATUS_SPRITE_TRIANGLES) {
    draw_gaussian_splats(j, o);
    return;
  }
  if (o->Status == STATUS_SPRITE_QUADS) {
    draw_disc_splats(j, o);
    return;
  }
  if (Scene.VertexEditMode && (is_selected_added(j) || (Scene.LastSelectedObject == j && TOGGLE_ADDED == 1))) {
    o->Calculate();
    PreviewVertexMarks(o, is_selected_added(j) ? 0.0f : 1.0f, 0, 1);
  }
  if (CVertexBuffer* vb = Scene.AddedPreviewVB[j]) draw_buffer(vb, o);
  if (TMPSELWO == j && STATE_TOGGLE_ADDED == 1) outline_added(o);
}

CVector4 PreviewToScreen(const CVector4& view) {
  CVector4 v = view * Render.ProjMatrix;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  v = v * Render.ViewportMatrix;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  return v;
}

int SelectedFaceCount(const CObject3D* o) {
  int n = 0;
  for (int f = 0; o && f < o->nFaces; f++) n += o->Faces[f].flag2 != 0;
  return n;
}

namespace {

// The selected faces' fill at the corners' model positions, or at their
// posed positions (Calc) with an identity world matrix.
void selected_faces(CObject3D* o, bool posed) {
  const int n = SelectedFaceCount(o);
  if (n == 0) return;
  CVertexBuffer vb;
  vb.Type = kSelectedFacesMask;
  vb.Init(3 * n, 3 * n);
  int k = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (!face.flag2) continue;
    const int corners[3] = {face.n0, face.n1, face.n2};
    for (int c = 0; c < 3; c++) {
      const int v = corners[c] >= 0 && corners[c] < o->nVertices ? corners[c] : 0;
      vb.SetVertex(3 * k + c, posed ? o->Vertices[v].Calc : o->Vertices[v].Stok);
      vb.SetColor(3 * k + c, 1, 1, 0, 0.6f);
    }
    vb.SetIndices(k, 3 * k, 3 * k + 1, 3 * k + 2);
    k++;
  }
  vb.UnlockVertices();
  vb.UnlockIndices();
  Render.SetParams(PARAM_BLEND, 18);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_DEPTH_BIAS, 8);
  if (posed) {
    Render.LoadWorldMatrixId();
    Render.SetParams(PARAM_CULL, 4);
  }
  Render.SetVertexBuffer(&vb);
  Render.DrawVertexBuffer();
  if (posed) Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetVertexBuffer(nullptr);
  vb.Release();
}

}  // namespace

void drawSelectedFaces(CObject3D* o) { selected_faces(o, false); }
void drawSelectedFacesTree(CObject3D* o) { selected_faces(o, true); }

namespace {

constexpr float kAnchorSide = 5.0f;

// A 5 x 5 blue square at the screen point of each joint's first anchor,
// placed by its first body, for every joint chain of every physics
// environment of the primary scene. A chain is walked for at most the
// joints an environment can hold, so a chain that loops ends.
void draw_joint_anchors() {
  Render.SetTexture(TEXTURE_WHITE);
  for (int e = 0; e < QOR_MAX_OBJECTS; e++) {
    const CPhysic* env = Scene.PhysicEnvironments[e];
    if (!env || env->bodyCount <= 0 || env->jointCount <= 0) continue;
    const int chains = env->jointCount < PHYSIC_MAX_JOINTS ? env->jointCount : PHYSIC_MAX_JOINTS;
    for (int k = 0; k < chains; k++) {
      int walked = 0;
      for (const CPhysicJoint* j = env->joints[k]; j && walked < PHYSIC_MAX_JOINTS; j = j->next, walked++) {
        if (!j->bodyA) continue;
        const CVector a = j->anchorA * j->bodyA->ActualMatrix();
        CVector4 view = CVector4{a.x, a.y, a.z, 1} * Render.ViewMatrix;
        const CVector4 at = PreviewToScreen(view);
        Render.Quad(at.x - kAnchorSide / 2, at.y - kAnchorSide / 2, kAnchorSide, kAnchorSide, 0, 0, 1, 1, 0, 0, 1, 1);
      }
    }
  }
  Render.Flush();
}

}  // namespace

void DrawPreview() {
  recount_added();
  draw_tags();
  const std::vector<SortValue> added = order(Scene.AddedObjects, Scene.nbAddedObjects);
  const std::vector<SortValue> world = order(Scene.WorldObjects, Scene.nbWorldObjects);
  for (const SortValue& s : world) {
    const CObject3D* o = Scene.WorldObjects[s.index];
    if (!Scene.WorldDrawTag[s.index]) continue;
    Render.LoadWorldMatrix(placement(o));
    if (o->Status == kHiddenInPreview) continue;
    Render.SetParams(PARAM_CULL, o->Status == 0 ? 5 : 4);
    if (CTree* t = Scene.WorldTrees[s.index]) {
      do_aff_objtree(s.index);
      if (TOGGLE_SELECTION == 0) drawSelectedFacesTree(Scene.WorldObjects[s.index]);
      if (t->active == kTreeDrawsMesh) continue;
    }
    do_aff_wo(s.index, 0, 0, 0, 0);
    if (TOGGLE_ADDED == 0 && TOGGLE_GREEN == 0 && s.index == Scene.SelectedObject)
      drawSelectedFaces(Scene.WorldObjects[s.index]);
  }
  Render.Flush();
  Render.SetParams(PARAM_CULL, 5);
  for (const SortValue& s : added) {
    if (!Scene.AddedDrawTag[s.index] || !Scene.AddedVisible[s.index]) continue;
    do_aff_woadded(s.index, 0, 0, 0, 0);
    if (TOGGLE_ADDED == 1 && TOGGLE_GREEN == 0 && s.index == Scene.SelectedObject)
      drawSelectedFaces(Scene.AddedObjects[s.index]);
  }
  Render.LoadWorldMatrixId();
  draw_joint_anchors();
  Render.SetParams(PARAM_BLEND, 0);
}

void ResetPreview() { prevsceneadded = -1; }

namespace {

enum CloneSource { kCloneWorld = 0, kCloneWorldMorph = 1, kCloneAdded = 2, kCloneAddedMorph = 3 };

void draw_clone(int k, QORClone& c, ClonePoseKeeper& keeper) {
  const int i = c.object;
  const bool world = i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS && Scene.WorldObjects[i];
  const bool added = i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS && Scene.AddedObjects[i];
  CMatrix m;
  m.Id();
  m.RotationDegre(c.rotation);
  m.Translation(c.position);
  Render.LoadWorldMatrix(m);
  Render.SetParams(PARAM_DEPTH, 1);
  switch (c.type) {
    case kCloneWorld:
      if (world && Scene.WorldTrees[i]) {
        // The clone poses the tree it shares with its world object, which
        // gets its own pose back once the clones are drawn.
        keeper.Keep(Scene.WorldTrees[i]);
        Scene.WorldTrees[i]->InterpolateKeys(c.key1, c.key2, c.interpolation);
        do_aff_objtree2(k, c.position);
      }
      break;
    case kCloneWorldMorph:
      if (world) DrawKeyMorphObject(i, c.position, c.key1, c.key2, c.interpolation);
      break;
    case kCloneAddedMorph:
      if (added) DrawKeyMorphObjectAdded(i, c.position, c.key1, c.key2, c.interpolation);
      break;
    case kCloneAdded:
      if (added && Scene.AddedPreviewVB[i]) {
        CVertexBuffer* vb = Scene.AddedPreviewVB[i];
        vb->ReferencePoint = Camera;
        Render.SetParams(PARAM_ALPHA_TEST, 264);
        Render.SetParams(PARAM_ALPHA_TEST, 16);
        Render.SetVertexBuffer(vb);
        Render.DrawVertexBuffer();
        Render.SetParams(PARAM_ALPHA_TEST, 265);
      }
      break;
    default: break;
  }
}

}  // namespace

void DrawPreviewClones() {
  const int32_t shadows = STENCILSHADOW_MANIA;
  STENCILSHADOW_MANIA = 0;
  if (ANIM) {
    ClonePoseKeeper keeper;
    const int n = Scene.nbClones < QOR_MAX_CLONES ? Scene.nbClones : QOR_MAX_CLONES;
    for (int k = 0; k < n; k++)
      if (Scene.Clones[k].object >= 0) draw_clone(k, Scene.Clones[k], keeper);
  }
  STENCILSHADOW_MANIA = shadows;
  Render.LoadWorldMatrixId();
}

CVector GaussianCamera{0, 0, 0};

void UpdateGaussianSplats() {
  QOR& s = Scene;
  auto buffer_of = [&](int i) { return s.ComputeLighting ? s.AddedVB[i] : s.AddedPreviewVB[i]; };
  if ((Camera - GaussianCamera).Norme() > kSortDistance) {
    for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
      CObject3D* o = s.AddedObjects[i];
      if (!o || o->Status != STATUS_SPRITE_TRIANGLES) continue;
      if (o->Modified && s.ComputeLighting == 0) continue;  // rebuilt and sorted before the next frame
      CVertexBuffer* vb = buffer_of(i);
      if (!vb || vb->SortState.load() != 0) continue;
      const CMatrix m = ANIM && o->Placed == MATRIX_MODE_STORED ? o->M : placement(o);
      if (SortingGaussianSplats(vb, i, Camera, Target - Camera, m)) GaussianCamera = Camera;
    }
  }
  // A headless frame is the same on every run: its sorts end with it.
  if (PlayerCommandLine.headless) WaitGaussianSortJobs();
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (o && o->Status == STATUS_SPRITE_TRIANGLES && buffer_of(i)) UpdateGaussianIndicesAfterSort(buffer_of(i), o);
  }
}
