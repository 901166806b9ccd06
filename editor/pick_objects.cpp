// The object under the mouse. One walk over the world table, then the added
// table, serves the full pick and its four lighter relatives; the rules of
// each are a row of `WalkRules`.
#include <algorithm>
#include <cmath>

#include "editor/outline.h"
#include "editor/picking.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/tree_pose.h"

int32_t FILTER_VOID = 1, FILTER_FULL = 1;
int32_t TOGGLE_POZGREEN = 0, TOGGLE_POZADDED = 0, ADD_PET_ON_FACE = 0, ADD_REP_SEGMENT = 0;
int32_t TEXTURE_FACE_POINTER = -1, TEXTURE_FACE_POINTER2 = -1, FACE_NT = -1, FACE_NT2 = -1;
CVector PointerDecalage{0, 0, 0}, PointerDecalageWorld{0, 0, 0};
uint8_t PointerDecalageWorldActive = 0;
int32_t TOGGLE_TEMPNOADDED = 0;
int32_t ADDED = 0;

namespace {

constexpr int kGroups = 4;
constexpr int kLayers = 32;
constexpr int kHoverFaceLimit = 524287;
constexpr int kPropertyPlain = 0, kPropertyVoid = 2, kPropertyMeta1 = 666, kPropertyMeta2 = 667;

enum class Pretest { None, Half, FullOrTree };
enum class PointerRule { Facing, Flat, Always };  // see PointerTaken
enum class FaceWrite { EveryObject, OnWin };
enum class Textures { None, Full, Placing };
enum class Report { None, Added, State };
enum class AddedPass { Never, Any, UnderSelection, NoPlacing, Full };

struct WalkRules {
  bool full;            // faceless spheres, virtual referents, offsets, TOGGLE_ADDED
  bool nearestFace;     // nearest face of an object, else the first crossed
  bool precalcs;
  bool resetTextures;
  bool drawTags;
  bool hideImpostors;   // TAG_DONTDRAWIMP 1 hides added objects showing another mesh
  bool worldUnderSelection;
  Pretest pretest;
  bool faceLimit;
  bool groups;
  float skinnedRadius;  // multiple of Radius allowed to skinned objects
  bool deformSkinned;   // AltDOFrame before the faces
  bool placeBeforeDistance;
  AddedPass added;
  bool addedSignFromProperty;
  PointerRule worldPointer, addedPointer;
  FaceWrite face;
  Textures textures;
  Report report;
};

using P = PointerRule;
const WalkRules kFull{true, true, true, true, true, false, true, Pretest::FullOrTree, false, true, 3, true,
                      true, AddedPass::Full, false, P::Facing, P::Flat, FaceWrite::EveryObject, Textures::Full,
                      Report::None};
const WalkRules kQuick{false, false, true, false, false, false, false, Pretest::None, false, false, 1, false,
                       true, AddedPass::Any, true, P::Flat, P::Flat, FaceWrite::OnWin, Textures::None,
                       Report::None};
const WalkRules kPoz{false, false, true, true, true, true, true, Pretest::Half, false, true, 1, false,
                     false, AddedPass::UnderSelection, false, P::Always, P::Always, FaceWrite::EveryObject,
                     Textures::Placing, Report::Added};
const WalkRules kPozNoAdd = [] {
  WalkRules r = kPoz;
  r.added = AddedPass::Never;
  return r;
}();
const WalkRules kTemp{false, false, false, false, true, true, false, Pretest::FullOrTree, true, true, 3, true,
                      false, AddedPass::NoPlacing, false, P::Facing, P::Flat, FaceWrite::EveryObject,
                      Textures::Placing, Report::State};

struct ObjectHit {
  int face = -1;
  CVector hit{0, 0, 0};
  float e = 0;
};

// The nearest face (strictly nearer than the ones before it), or the first
// face crossed in index order.
bool MeshHit(QOR& scene, const CObject3D* m, const PickLine& L, float sign, bool nearest, ObjectHit& h) {
  float best = PICK_OBJECT_BEST_START;
  bool any = false;
  for (int f = 0; f < m->nFaces; f++) {
    const CFace& face = m->Faces[f];
    if (!PickCandidate(face.NormCalc, L.D, sign)) continue;
    CVector p;
    if (!PickFace(scene, L, face, p)) continue;
    const float e = (p - Camera).Norme();
    if (!nearest) {
      h = {f, p, e};
      return true;
    }
    if (e < best) {
      best = e;
      h = {f, p, e};
      any = true;
    }
  }
  return any;
}

bool PointerTaken(PointerRule rule, int property, float ny) {
  const float a = std::fabs(ny);
  switch (rule) {
    case P::Always: return true;
    case P::Flat: return a < 0.1f;
    case P::Facing: return property == kPropertyPlain ? a < 0.1f : a > 0.1f;
  }
  return false;
}

bool FilterAdmits(int property) {
  return (FILTER_VOID != 0 || property == kPropertyVoid) && (property != kPropertyVoid || FILTER_FULL != 0);
}

bool PlacingMode() { return TOGGLE_POZGREEN || TOGGLE_POZADDED || ADD_PET_ON_FACE || ADD_REP_SEGMENT; }

void SetDrawTags(QOR& scene, bool hideImpostors) {
  const int nw = std::min(scene.nbWorldObjects, QOR_MAX_OBJECTS);
  const int na = std::min(scene.nbAddedObjects, QOR_MAX_OBJECTS);
  for (int i = 0; i < nw; i++)
    if (scene.WorldObjects[i]) scene.WorldDrawTag[i] = 1;
  for (int j = 0; j < na; j++)
    if (scene.AddedObjects[j]) scene.AddedDrawTag[j] = 1;
  Tag2SetDownDrawArtefact(&scene);
  if (hideImpostors && TAG_DONTDRAWIMP == 1)
    for (int j = 0; j < na; j++)
      if (scene.AddedObjects[j] && scene.AddedObjects[j]->Impostor >= 0) scene.AddedDrawTag[j] = 0;
}

CMatrix Placing(const CVector& rot, const CVector& coo, float scale, CMatrix* rotation) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot);
  if (rotation) *rotation = M;
  if (scale != 1.0f) M.Scaling(scale, scale, scale);
  M.Translation(coo);
  return M;
}

struct Walk {
  QOR& scene;
  const WalkRules& r;
  int switchTable;
  PickLine L;
  float best = PICK_BEST_START;
  int result = -1;

  bool Pretested(CObject3D* o, float radiusRef, bool tree) {
    switch (r.pretest) {
      case Pretest::None: return true;
      case Pretest::Half: {
        CVector a = L.A, b = L.A + 500.0f * L.D;
        return ObjTest(a, b, o, radiusRef);
      }
      case Pretest::FullOrTree: return tree || ObjTest(L.A, L.B, o, radiusRef);
    }
    return false;
  }

  void Offsets(const CVector& hit, const CVector& coo) {
    PointerDecalage = hit - coo;
    PointerDecalageWorld = hit;
    PointerDecalageWorldActive = 1;
  }

  void TextureNumbers(const CObject3D* mesh, const CFace& f) {
    if (r.textures == Textures::Full) {
      TEXTURE_FACE_POINTER = FACE_NT = f.nT;
      FACE_NT2 = f.nT2;
      if (mesh->Env) TEXTURE_FACE_POINTER2 = f.nT2;
    } else if (r.textures == Textures::Placing) {
      TEXTURE_FACE_POINTER = FACE_NT = f.nT;
      if (mesh->Env) TEXTURE_FACE_POINTER2 = FACE_NT2 = f.nT2;
    }
  }

  // An object's hit against the overall best; true when it wins.
  bool Offer(const CObject3D* mesh, const ObjectHit& h, int index, int table, PointerRule pointer, int property,
             const CVector& coo, bool textures = true) {
    RecordHit(h.hit);
    if (r.face == FaceWrite::EveryObject) FACE = h.face;
    if (!(h.e < best)) return false;
    const CFace& f = mesh->Faces[h.face];
    if (r.face == FaceWrite::OnWin) FACE = h.face;
    best = h.e;
    result = index;
    if (r.full) {
      if (switchTable) TOGGLE_ADDED = table;
      if (table == 1) TOGGLE_TEMPNOADDED = 0;
      Offsets(h.hit, coo);
    }
    if (r.report == Report::Added) ADDED = table;
    if (r.report == Report::State) STATE_TOGGLE_ADDED = table;
    if (textures) TextureNumbers(mesh, f);
    if (PointerTaken(pointer, property, f.NormCalc.y)) Pointer = h.hit;
    return true;
  }

  // A world object without faces: a sphere of half its reference radius.
  void FacelessWorld(CObject3D* o, int i) {
    const float radius = 0.5f * scene.WorldRadiusCalc[i];
    if (!LineMeetsSphere(L.A, L.B, o->Coo, radius)) return;
    if (!FilterAdmits(o->Status) || !GroupAdmits(o, true)) return;
    best = (o->Coo - Camera).Norme();
    result = i;
    PointerDecalage = PointerDecalageWorld = o->Coo;
    PointerDecalageWorldActive = 1;
  }

  bool GroupAdmits(const CObject3D* o, bool world) {
    if (!r.groups) return true;
    if (world && (o->Status == kPropertyMeta1 || o->Status == kPropertyMeta2)) return true;
    return PickGroupVisible(scene, o->Group);
  }

  void WorldPass() {
    const int n = std::min(scene.nbWorldObjects, QOR_MAX_OBJECTS);
    for (int i = 0; i < n; i++) {
      CObject3D* o = scene.WorldObjects[i];
      if (!o) continue;
      if (r.drawTags && !scene.WorldDrawTag[i]) continue;
      if (r.faceLimit && o->nFaces > kHoverFaceLimit) continue;
      if (o->nFaces <= 0) {
        if (r.full) FacelessWorld(o, i);
        continue;
      }
      const bool tree = scene.WorldTrees[i] != nullptr;
      if (!Pretested(o, scene.WorldRadiusCalc[i], tree)) continue;
      if (!FilterAdmits(o->Status) || !GroupAdmits(o, true)) continue;
      const float d = PickLineDistance(L, o->Coo);
      float sign;
      if (tree) {
        if (!(d < r.skinnedRadius * o->Radius)) continue;
        if (r.deformSkinned) AltDOFrame(i);
        sign = -1;
      } else {
        if (r.placeBeforeDistance) o->Calculate();
        if (!(d < o->Radius)) continue;
        if (!r.placeBeforeDistance) o->Calculate();
        sign = o->Status == kPropertyPlain ? 1.0f : -1.0f;
      }
      ObjectHit h;
      if (MeshHit(scene, o, L, sign, r.nearestFace, h)) Offer(o, h, i, 0, r.worldPointer, o->Status, o->Coo);
    }
  }

  bool AddedPassRuns() const {
    if (scene.nbAddedObjects <= 0) return false;
    switch (r.added) {
      case AddedPass::Never: return false;
      case AddedPass::Any: return true;
      case AddedPass::UnderSelection: return TOGGLE_SELECTION == 0 || TOGGLE_ADDED == 1;
      case AddedPass::NoPlacing: return !PlacingMode();
      case AddedPass::Full: return !PlacingMode() && !(TOGGLE_SELECTION && TOGGLE_ADDED == 0);
    }
    return false;
  }

  // The object a virtual placeholder stands for, placed at the placeholder;
  // returns the facing sign used (0: no referent tested).
  float Referent(CObject3D* o, int j) {
    int referentAdded = 0;
    float scale = 1;
    CObject3D* ref = PickReferent(o, &referentAdded, &scale);
    if (!ref) return 0;
    const float sign = referentAdded || ref->Status == kPropertyPlain ? 1.0f : -1.0f;
    CMatrix R;
    const CMatrix M = Placing(o->Rot, o->Coo, scale, &R);
    for (int v = 0; v < ref->nVertices; v++) {
      ref->Vertices[v].Calc = ref->Vertices[v].Stok * M;
      ref->Vertices[v].NormCalc = ref->Vertices[v].Norm * R;
    }
    for (int f = 0; f < ref->nFaces; f++) ref->Faces[f].NormCalc = ref->Faces[f].Norm * R;
    ObjectHit h;
    if (MeshHit(scene, ref, L, sign, true, h)) {
      // A referent's face numbers belong to another scene's textures.
      if (Offer(ref, h, j, 1, P::Flat, 0, o->Coo, false)) FACE_NT = FACE_NT2 = TEXTURE_FACE_POINTER2 = -1;
    }
    return sign;
  }

  void AddedPassWalk() {
    const int n = std::min(scene.nbAddedObjects, QOR_MAX_OBJECTS);
    for (int j = 0; j < n; j++) {
      CObject3D* o = scene.AddedObjects[j];
      if (!o) continue;
      if (r.drawTags && !scene.AddedDrawTag[j]) continue;
      if (r.faceLimit && o->nFaces > kHoverFaceLimit) continue;
      if (!Pretested(o, scene.AddedRadiusCalc[j], false)) continue;
      if (!GroupAdmits(o, false)) continue;
      const float d = PickLineDistance(L, o->Coo);
      float sign = r.addedSignFromProperty && o->Status != kPropertyPlain ? -1.0f : 1.0f;
      if (r.full) {
        const float s = Referent(o, j);
        if (s != 0) sign = s;
      }
      CObject3D* mesh = o;
      CMatrix M, R;
      const bool impostor = o->Impostor >= 0;
      if (impostor) {
        mesh = o->Impostor < std::min(scene.nbAddedObjects, QOR_MAX_OBJECTS) ? scene.AddedObjects[o->Impostor]
                                                                               : nullptr;
        if (!mesh) continue;
        M = Placing(o->Rot, o->Coo, 1.0f, &R);
      }
      auto place = [&] {
        if (impostor) mesh->Calculate(&M, &R);
        else mesh->Calculate();
      };
      if (r.placeBeforeDistance) place();
      if (!(d < mesh->Radius)) continue;
      if (!r.placeBeforeDistance) place();
      ObjectHit h;
      if (MeshHit(scene, mesh, L, sign, r.nearestFace, h)) Offer(mesh, h, j, 1, r.addedPointer, 0, o->Coo);
    }
  }

  int Run() {
    if (r.full) {
      PointerDecalage = PointerDecalageWorld = CVector{0, 0, 0};
      PointerDecalageWorldActive = 0;
    }
    if (!r.full) StartPick(true);
    if (r.precalcs) Precalcs(scene);
    if (r.resetTextures) TEXTURE_FACE_POINTER = TEXTURE_FACE_POINTER2 = -1;
    if (r.drawTags) SetDrawTags(scene, r.hideImpostors);
    L = PickLineOfSight();
    StartPick(true);
    if (!r.worldUnderSelection || TOGGLE_SELECTION == 0 || TOGGLE_ADDED == 0) WorldPass();
    if (AddedPassRuns()) AddedPassWalk();
    return result;
  }
};

}  // namespace

bool PickGroupVisible(QOR& scene, int g) {
  if (g < 0 || g >= kGroups) return true;
  const int layer = scene.CurrentLayer;
  if (layer < 0 || layer >= kLayers) return false;
  return (scene.LayerVisibility[layer] & (1 << g)) != 0;
}

int GetObjectMouseCloser(QOR& scene, int switchTable) { return Walk{scene, kFull, switchTable, {}}.Run(); }
int GetObjectMouseCloser(QOR& scene) { return GetObjectMouseCloser(scene, 1); }
int QuickGetObjectMouseCloser(QOR& scene) { return Walk{scene, kQuick, 0, {}}.Run(); }
int GetObjectMouseCloserPOZ(QOR& scene) { return Walk{scene, kPoz, 0, {}}.Run(); }
int GetObjectMouseCloserPOZNOADD(QOR& scene) { return Walk{scene, kPozNoAdd, 0, {}}.Run(); }
int TempGetObjectMouseCloser(QOR& scene) { return Walk{scene, kTemp, 0, {}}.Run(); }
