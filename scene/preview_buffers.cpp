// The preview buffers of the primary scene. A buffer is built by borrowing
// each vertex's Calc2 and Mass (the builder's colour-from-Calc2 bit reads
// them): the transformed positions are computed, the two fields saved, the
// sun shade written into them, the buffer built, and the fields put back.
#include "scene/preview_buffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/release_steps.h"
#include "scene/scene_run.h"
#include "scene/splat_sort.h"

int32_t TOGGLE_SELECTION = 0, TOGGLE_GREEN = 0;
int32_t CALC_METABALLS = 0, METABALLS_PERCENT = 0, METABALLS_POTENTIEL = 0, METABALLS_ITER = 4;
uint8_t WorldObjectSelected[8192] = {};
int32_t DRAW_UPDATEFRAME_WORLDOBJECTS = 1, DRAW_UPDATEFRAME_POINTCLOUDS = 1;
int32_t DRAW_UPDATEFRAME_ADDITIONNALS = 1, DRAW_UPDATEFRAME_SPLATS = 1;
int32_t TAG_DONTDRAW = 0, TAG_DONTDRAW_TYP = 0, TAG_DONTDRAWIMP = 0;
float TAG_DONTDRAW_Y = 0.0f;

static_assert(sizeof WorldObjectSelected == QOR_MAX_OBJECTS);

namespace {

constexpr int kNameScan = 48;
constexpr float kFloorRefresh = 0.3f, kFloorAdded = 0.5f, kFacingFloor = 0.3f;
constexpr float kNavAlpha = 0.5f;

int lastWO = -1, lastsWO = -1, last_toggle = 0;
int toggle_world_nb = 0, toggle_added_nb = 0;

bool is_nav(const CObject3D* o) { return std::strncmp(o->Name, "NAV", 3) == 0; }

// What a vertex held in the two borrowed fields.
struct Borrowed {
  std::vector<CVector> calc2;
  std::vector<float> mass;
};

// Transforms the mesh and saves the borrowed fields.
Borrowed borrow(CObject3D* o) {
  o->Calculate();
  Borrowed b;
  b.calc2.resize(size_t(o->nVertices));
  b.mass.resize(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) {
    b.calc2[size_t(v)] = o->Vertices[v].Calc2;
    b.mass[size_t(v)] = o->Vertices[v].Mass;
  }
  return b;
}

void give_back(CObject3D* o, const Borrowed& b) {
  for (int v = 0; v < o->nVertices && size_t(v) < b.calc2.size(); v++) {
    o->Vertices[v].Calc2 = b.calc2[size_t(v)];
    o->Vertices[v].Mass = b.mass[size_t(v)];
  }
  o->Calculate();
}

// The sun shade into the borrowed fields: (l x s, l, l) with alpha 1, or
// the plain grey at half alpha for a navigation mesh when `nav_grey`.
void shade(QOR& scene, CObject3D* o, bool facing, float floor, float s, bool nav_grey) {
  const bool nav = is_nav(o);
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    const float d = x.NormCalc.x * scene.SunDirection.x + x.NormCalc.y * scene.SunDirection.y +
                    x.NormCalc.z * scene.SunDirection.z;
    const float l = PreviewShade(d, facing && !nav, floor);
    x.Calc2 = {nav && nav_grey ? l : l * s, l, l};
    x.Mass = nav ? kNavAlpha : 1.0f;
  }
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
}

float world_selection_shade(int i) {
  return TOGGLE_SELECTION && WorldObjectSelected[i] && TOGGLE_ADDED == 0 ? 0.0f : 1.0f;
}
float added_selection_shade(int j) {
  return TOGGLE_SELECTION && WorldObjectSelected[j] && TOGGLE_ADDED == 1 ? 0.0f : 1.0f;
}

void mark(CObject3D** table, int count, int i) {
  if (i >= 0 && i < count && i < QOR_MAX_OBJECTS && table[i]) table[i]->Modified = 1;
}

// The four objects of the edited kind whose selection state changed get
// their buffers again.
void mark_selection_change(QOR& s) {
  if (TOGGLE_GREEN) return;
  const bool changed = lastWO != s.LastSelectedObject || lastsWO != s.SelectedObject;
  CObject3D** table = nullptr;
  int count = 0;
  if (TOGGLE_ADDED == 0 && (changed || last_toggle != 0)) {
    table = s.WorldObjects;
    count = s.nbWorldObjects;
  } else if (TOGGLE_ADDED == 1 && (changed || last_toggle != 1)) {
    table = s.AddedObjects;
    count = s.nbAddedObjects;
  }
  if (!table) return;
  for (int i : {lastWO, lastsWO, s.LastSelectedObject, s.SelectedObject}) mark(table, count, i);
}

}  // namespace

CVertexBuffer* BuildPreviewTreeBuffer(QOR& s, int i) {
  CObject3D* o = s.WorldObjects[i];
  CTree* tree = s.WorldTrees[i];
  if (!o || !tree) return nullptr;
  int entries = 0;
  if (tree->root) tree->GetNbEntries(tree->root, &entries);
  if (entries > PREVIEW_TREE_PALETTE_BONES) return Render.CreateMultiGroupFrom(o, PREVIEW_TREE_LARGE_MASK);
  // The palette path blends the same two bones as the pose on the
  // processor: the buffer takes (first, second, 0, 0) with the weights
  // (w, 1 - w, 0, 0), and bones outside the tree read bone 0.
  std::vector<CVector2> map2(size_t(o->nVertices));
  std::vector<CRGBA> diffuse(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    map2[size_t(v)] = x.Map2;
    diffuse[size_t(v)] = x.Diffuse;
    uint16_t bones[4];
    UnpackBones(x.Map2, bones);
    const uint16_t two[4] = {uint16_t(bones[0] < entries ? bones[0] : 0), uint16_t(bones[1] < entries ? bones[1] : 0),
                             0, 0};
    PackBones(x.Map2, two);
    const float w = x.Diffuse.r;
    x.Diffuse = {w, 1.0f - w, 0.0f, 0.0f};
  }
  CVertexBuffer* vb = Render.CreateMultiGroupFrom(o, PREVIEW_TREE_MASK);
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Map2 = map2[size_t(v)];
    o->Vertices[v].Diffuse = diffuse[size_t(v)];
  }
  return vb;
}

void ReleaseWorldTreeBuffer(QOR& s, int i) {
  if (i >= 0 && i < QOR_MAX_OBJECTS) ReleaseWorldPair(s.WorldTreeVB[i], s.WorldTreeShadowVB[i]);
}

void ReleasePreviewTreeBuffers(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.WorldTrees[i]) ReleaseWorldTreeBuffer(s, i);
}

namespace {

void rebuild_world(QOR& s, int i) {
  CObject3D* o = s.WorldObjects[i];
  o->Radius = o->CalculateRadius();
  o->Modified = 0;
  Borrowed b = borrow(o);
  const bool facing = s.WorldTrees[i] || s.WorldNoding[i] > 0 || o->Status != 0;
  shade(s, o, facing, kFloorRefresh, world_selection_shade(i), true);
  if (s.WorldTrees[i]) {
    ReleaseWorldPair(s.WorldTreeVB[i], s.WorldTreeShadowVB[i]);
    s.WorldTreeVB[i] = BuildPreviewTreeBuffer(s, i);
  } else {
    s.WorldPreviewVB[i] = Render.CreateMultiGroupFrom(o, PREVIEW_WORLD_MASK);
  }
  give_back(o, b);
}

void rebuild_added(QOR& s, int j) {
  CObject3D* o = s.AddedObjects[j];
  o->Radius = o->CalculateRadius();
  o->Modified = 0;
  if (o->Status == STATUS_SPRITE_TRIANGLES) {
    o->Calculate();
    CorrectionGaussianSplats(o);
    static const CVector2 kCorners[3] = {{0, -2}, {1.7320509f, 1}, {-1.7320509f, 1}};
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map2 = kCorners[v % 3];
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = 0;
    s.AddedPreviewVB[j] = Render.CreateMultiGroupFrom(o, PREVIEW_SPLAT_MASK);
    CMatrix m;
    m.Id();
    m.RotationDegre(o->Rot);
    m.Translation(o->Coo);
    if (s.AddedPreviewVB[j]) SortGaussianSplatsNow(s.AddedPreviewVB[j], Camera, Target - Camera, m);
    return;
  }
  if (o->Status > STATUS_SPRITE_TRIANGLES) {
    o->Calculate();
    static const CVector2 kCorners[5] = {{0, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    if (o->nVertices >= 5)
      for (int g = 0; g < o->nVertices / 5; g++)
        for (int k = 0; k < 5; k++) o->Vertices[5 * g + k].Map2 = kCorners[k];
    s.AddedPreviewVB[j] = Render.CreateMultiGroupFrom(o, PREVIEW_DISC_MASK);
    return;
  }
  Borrowed b = borrow(o);
  shade(s, o, false, kFloorRefresh, added_selection_shade(j), true);
  s.AddedPreviewVB[j] = Render.CreateMultiGroupFrom(o, o->Env ? PREVIEW_ADDED_ENV_MASK : PREVIEW_ADDED_MASK);
  give_back(o, b);
}

void remember_selection(const QOR& s) {
  lastWO = s.LastSelectedObject;
  lastsWO = s.SelectedObject;
  last_toggle = TOGGLE_ADDED;
}

}  // namespace

float PreviewShade(float d, bool facing, float floor) {
  const float l = facing ? std::max(d, kFacingFloor) : std::max(-d, floor);
  return std::min(l, 1.0f);
}

bool PreviewNameValid(const char* name) {
  for (int i = 0; i < kNameScan; i++) {
    const char c = name[i];
    if (c == 0) return true;
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return false;
}

void ForgetPreviewPicks() { lastWO = lastsWO = -1; }

void ResetPreviewRefresh() {
  ForgetPreviewPicks();
  last_toggle = toggle_world_nb = toggle_added_nb = 0;
}

namespace {

// A lit scene draws its added objects from their own buffers: those whose
// mesh changed get them again. Morphing objects carry their keys in the
// buffer and are left alone; their interpolation marks them every frame.
void rebuild_lit_added(QOR& s) {
  const int na = std::min<int>(s.nbAddedObjects, QOR_MAX_OBJECTS);
  for (int j = 0; j < na; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (!o || !o->Modified || o->nKeys > 0) continue;
    o->Modified = 0;
    if (o->nFaces <= 0 || o->nVertices <= 0) continue;
    o->Radius = o->CalculateRadius();
    s.CreateVertexBufferAdded(j, 0);
  }
}

}  // namespace

int32_t SCALINGSPOS = 0;

void UpdateAddedSuperRendu(QOR& s) {
  if (s.SuperRendu == 0) return;
  for (int i = 0; i < std::min<int>(s.nbAddedObjects, QOR_MAX_OBJECTS); i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || !o->Modified) continue;
    o->Modified = 0;
    if (o->Impostor >= 0) continue;  // drawn with its source's geometry
    if (s.AddedInstanceOf[i] >= 0) {
      // It shared another object's buffers until now: they are not its own.
      s.AddedVB[i] = s.AddedEdgeVB[i] = nullptr;
      s.AddedInstanceOf[i] = -1;
    }
    const CVertexBuffer* oldVB = s.AddedVB[i];
    const CVertexBuffer* oldEdge = s.AddedEdgeVB[i];
    s.SRCleanWOAdded(i);
    s.CreateVertexBufferAdded(i);
    const int n = std::min<int>(s.nbAddedObjects, QOR_MAX_OBJECTS);
    for (int j = 0; j < n; j++) {
      CObject3D* other = s.AddedObjects[j];
      if (j == i || !other || other->Impostor != i) continue;
      // Buffers of its own that it had go before it takes the shared ones.
      const bool borrowed = (s.AddedVB[j] && s.AddedVB[j] == oldVB) || (s.AddedEdgeVB[j] && s.AddedEdgeVB[j] == oldEdge);
      if (borrowed) s.AddedVB[j] = s.AddedEdgeVB[j] = nullptr;
      else if (s.AddedInstanceOf[j] < 0) s.SRCleanWOAdded(j);
      s.AddedVB[j] = s.AddedVB[i];
      s.AddedEdgeVB[j] = s.AddedEdgeVB[i];
      s.AddedInstanceOf[j] = i;
    }
  }
}

void UpdateVertexBuffers() {
  QOR& s = Scene;
  if (s.SuperRendu != 0 && SCALINGSPOS) {
    UpdateAddedSuperRendu(s);
    SCALINGSPOS = 0;
    return;
  }
  if (s.ComputeLighting != 0) {
    rebuild_lit_added(s);
    return;
  }
  const int nw = std::min<int>(s.nbWorldObjects, QOR_MAX_OBJECTS);
  const int na = std::min<int>(s.nbAddedObjects, QOR_MAX_OBJECTS);
  for (int i = 0; i < nw; i++) NameCorrect(s.WorldObjects[i]);
  for (int j = 0; j < na; j++) aNameCorrect(s.AddedObjects[j]);
  mark_selection_change(s);
  if (s.nbAddedObjects != toggle_added_nb) s.CleanImpostors();
  toggle_added_nb = s.nbAddedObjects;
  toggle_world_nb = s.nbWorldObjects;

  for (int i = 0; i < nw; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || !o->Modified) continue;
    const bool had_cloud = s.WorldPointCloudVB[i] != nullptr;
    ReleaseSceneBuffer(s.WorldPreviewVB[i]);
    ReleaseSceneBuffer(s.WorldPointCloudVB[i]);
    if (o->nFaces == 0 && had_cloud) o->Modified = 0;
  }
  for (int j = 0; j < na; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (!o || !o->Modified) continue;
    if ((o->Attribut & OBJECT_FLAG_SMOOTHING_GROUPS) && o->SmoothingGroups == 0) {
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].nT;
      o->CalculateNormalsSmoothingGroups2();
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
      o->SmoothingGroups = 1;
    } else if (!(o->Attribut & OBJECT_FLAG_SMOOTHING_GROUPS) && o->SmoothingGroups == 1) {
      o->CalculateNormals(-1);
      o->SmoothingGroups = 0;
    }
    ForgetGaussianSort(s.AddedPreviewVB[j]);
    ReleaseSceneBuffer(s.AddedPreviewVB[j]);
  }

  for (int i = 0; i < nw; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) {
      ReleaseSceneBuffer(s.WorldPreviewVB[i]);
    } else if (o->nFaces == 0) {
      o->Modified = 0;
    } else if (o->Modified) {
      rebuild_world(s, i);
    }
  }
  bool rebuilt = false;
  for (int j = 0; j < na; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (!o) {
      ForgetGaussianSort(s.AddedPreviewVB[j]);
      ReleaseSceneBuffer(s.AddedPreviewVB[j]);
    } else if (o->Modified) {
      rebuild_added(s, j);
      rebuilt = true;
    }
  }
  // A rebuilt object takes its attribute text's switches again.
  if (rebuilt)
    for (int j = 0; j < na; j++) FSM_Execute(&s, j, 0);
  remember_selection(s);
}

void UpdateVertexBufferAdded(int n) {
  QOR& s = Scene;
  // Scripts pass the number: one outside the scene's added objects changes nothing.
  if (n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS) return;
  CObject3D* o = s.AddedObjects[n];
  if (!o) {
    ForgetGaussianSort(s.AddedPreviewVB[n]);
    ReleaseSceneBuffer(s.AddedPreviewVB[n]);
  } else if (o->Modified) {
    const float shade_s = added_selection_shade(n);
    o->Radius = o->CalculateRadius();
    o->Modified = 0;
    ForgetGaussianSort(s.AddedPreviewVB[n]);
    ReleaseSceneBuffer(s.AddedPreviewVB[n]);
    Borrowed b = borrow(o);
    shade(s, o, false, kFloorAdded, shade_s, false);
    s.AddedPreviewVB[n] =
        Render.CreateMultiGroupFrom(o, o->Env ? PREVIEW_ADDED_ONE_ENV_MASK : PREVIEW_ADDED_ONE_MASK);
    give_back(o, b);
  }
  remember_selection(s);
}

bool DontDraw(const CObject3D* o) {
  if (TAG_DONTDRAW == 0) return false;
  return TAG_DONTDRAW > 0 ? TAG_DONTDRAW_Y < o->YMin : TAG_DONTDRAW_Y > o->YMax;
}

bool DontDrawAdd(const CObject3D* o) {
  if (TAG_DONTDRAW == 0) return false;
  return TAG_DONTDRAW > 0 ? o->Coo.y > TAG_DONTDRAW_Y : o->Coo.y < TAG_DONTDRAW_Y;
}

void Tag2SetDownDrawArtefact(QOR* scene) {
  QOR& p = Scene;
  for (int i = 0; i < p.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = p.WorldObjects[i];
    if (!o) continue;
    p.WorldDrawTag[i] = (o->nFaces != 0 ? DRAW_UPDATEFRAME_WORLDOBJECTS : DRAW_UPDATEFRAME_POINTCLOUDS) ? 1 : 0;
  }
  for (int j = 0; j < p.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    const CObject3D* o = p.AddedObjects[j];
    if (!o) continue;
    uint8_t tag;
    if (DRAW_UPDATEFRAME_ADDITIONNALS) {
      tag = DRAW_UPDATEFRAME_SPLATS || o->Status < STATUS_SPRITE_TRIANGLES ? 1 : 0;
      if (p.ShowImpostors == 0 && o->Impostor >= 0) tag = 0;
    } else {
      tag = o->Status >= STATUS_SPRITE_TRIANGLES && DRAW_UPDATEFRAME_SPLATS ? 1 : 0;
    }
    p.AddedDrawTag[j] = tag;
  }
  if (scene && TAG_DONTDRAW != 0 && (TAG_DONTDRAW_TYP == 0 || TAG_DONTDRAW_TYP == 1)) {
    const int e = (TAG_DONTDRAW < 0 ? -TAG_DONTDRAW : TAG_DONTDRAW) - 1;
    for (int i = 0; i < scene->nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
      const CObject3D* o = scene->WorldObjects[i];
      if (o && !(TAG_DONTDRAW_TYP == 0 && i == e) && DontDraw(o)) scene->WorldDrawTag[i] = 0;
    }
    for (int j = 0; j < scene->nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
      const CObject3D* o = scene->AddedObjects[j];
      if (o && !(TAG_DONTDRAW_TYP == 1 && j == e) && DontDrawAdd(o)) scene->AddedDrawTag[j] = 0;
    }
  }
  if (TAG_DONTDRAWIMP == 1)
    for (int j = 0; j < p.nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
      if (p.AddedObjects[j] && p.AddedObjects[j]->Impostor >= 0) p.AddedDrawTag[j] = 0;
}

uint8_t textures_tags[QOR_TEXTURE_SLOTS] = {};

void TagTextures(const CObject3D* o) {
  if (!o || !o->Faces) return;
  for (int i = 0; i < o->nFaces; i++) {
    const unsigned nt = uint16_t(o->Faces[i].nT);
    if (nt < unsigned(QOR_TEXTURE_SLOTS)) textures_tags[nt] = 1;
  }
}

void ResetDyn() {
  ForgetPreviewPicks();
  std::memset(Scene.TexDetailTables, 0, sizeof Scene.TexDetailTables);
}

void CorrectionGaussianSplats(CObject3D* o) {
  if (!o) return;
  const int n = o->nFaces > 0 ? o->nFaces : 0;
  CVertex* fresh = new CVertex[size_t(3) * size_t(n) + 1]();
  for (int k = 0; k < n; k++) {
    CFace& f = o->Faces[k];
    const int corners[3] = {f.n0, f.n1, f.n2};
    for (int c = 0; c < 3; c++) {
      const int v = corners[c];
      if (v >= 0 && v < o->nVertices) fresh[3 * k + c] = o->Vertices[v];
    }
    f.n0 = 3 * k;
    f.n1 = 3 * k + 1;
    f.n2 = 3 * k + 2;
  }
  delete[] o->Vertices;
  o->Vertices = fresh;
  o->nVertices = 3 * n;
  o->SetFaces();
}
