// The virtual objects of a preview: each placeholder of the primary scene
// whose referent scene is open drawn with the referent's mesh, in the
// referent scene's own textures, at the placeholder's place and the
// virtual object's scale.
#include <cstdint>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "player/bone_tree.h"
#include "player/preview.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"

const char* const script_vo_added =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "\tVECTOR LightDir;\n\tVECTOR Color;\n\tVECTOR Ambient;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t\tN = iNorm *3 WORLD;\n"
    "\t[DIFFUSE]\n\t\td = LightDir;\n\t\td.w = 0.0;\n\t\tk = N | d;\n\t\tk.x = 0.0 - k.x;\n"
    "\t\tk.x = max(k.x, 0.0);\n\t\tr = Color * k.x;\n\t\tr = r + Ambient;\n\t\toDiffuse = r;\n"
    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tt.xy = frac(Tex0.xy);\n\t\tc = sample(0,t.xy);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
    "\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

// The same light on a mesh skinned by a palette of bone matrices (which
// hold the placement): position and normal blended over the vertex's four
// bone slots.
const char* const script_vo_tree =
    "[VERTEXFORMAT]\n\tXYZ NORMAL BLEND TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX VIEWPROJ;\n"
    "\tMATRIX PALETTE[192];\n\tVECTOR LightDir;\n\tVECTOR Color;\n\tVECTOR Ambient;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n\t[POSITION]\n\t\tP = WeightedCalculate(iPos,PALETTE);\n"
    "\t\toPos = P *4 VIEWPROJ;\n\t\tm = WeightedNormalCalculate(iNorm,PALETTE);\n\t\tm.w = 0.0;\n"
    "\t\tN = normalize(m);\n"
    "\t[DIFFUSE]\n\t\td = LightDir;\n\t\td.w = 0.0;\n\t\tk = N | d;\n\t\tk.x = 0.0 - k.x;\n"
    "\t\tk.x = max(k.x, 0.0);\n\t\tr = Color * k.x;\n\t\tr = r + Ambient;\n\t\toDiffuse = r;\n"
    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tt.xy = frac(Tex0.xy);\n\t\tc = sample(0,t.xy);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
    "\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tZBuffer True\n\t\tZBufferWrite True\n\t\tMin[0] Linear\n\t\tMag[0] Linear\n"
    "\t\tMip[0] Linear\n\t\tAlphaTest True\n\t\tAlphaRef 0x0F\n\t\tAlphaFunc Greater\n"
    "\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

namespace {

constexpr unsigned kReferentFormat = 0xa0008d;
constexpr int kPaletteBones = PREVIEW_TREE_PALETTE_BONES;
constexpr int kReferentOpen = 1;
constexpr float kSelectedShade = 0.7f, kColour = 0.6f, kAmbient = 0.4f;

CVertexBuffer* vo_effadded = nullptr;
CVertexBuffer* vo_efftree = nullptr;

struct Light {
  CVector sun;
  float colour, ambient;
};

// ambient + colour x max(-sun . n, 0), as the effects shade.
CVector referent_shade(const CVector& n, const void* context) {
  const Light& l = *static_cast<const Light*>(context);
  const float k = -(l.sun.x * n.x + l.sun.y * n.y + l.sun.z * n.z);
  const float s = l.ambient + l.colour * (k > 0 ? k : 0);
  return {s, s, s};
}

// A world referent without morph keys posed at its tree's first key and
// placed by m: skinned by the palette for trees of at most 192 bones,
// posed on the processor for larger ones. False when it has no tree the
// drawing can walk.
bool draw_tree_referent(QOR& r, int i, const CMatrix& m, const Light& light) {
  CObject3D* mesh = r.WorldObjects[i];
  CTree* t = r.WorldTrees[i];
  if (!t || !t->root) return false;
  t->InterpolateKeys(0, 0, 0);
  const int n = DrawableTreeEntries(t);
  if (n <= 0) return false;
  CVertexBuffer* vb = PreviewTreeBuffer(r, i, n);
  if (!vb) return false;
  CVertexBuffer* e = nullptr;
  if (n <= kPaletteBones) {
    e = EffectOnFirstUse(vo_efftree, script_vo_tree);
    if (!e || !(vb->Type & VB_SKINNING)) return false;
    t->CalcMatrix(m, t->root);
    for (int b = 0; b < n; b++) e->setMatrixArrayElement("PALETTE", b, t->matrices[b]);
    e->setVector4("LightDir", CVector4{light.sun.x, light.sun.y, light.sun.z, 0});
    e->setVector4("Color", CVector4{light.colour, light.colour, light.colour, light.colour});
    e->setVector4("Ambient", CVector4{light.ambient, light.ambient, light.ambient, light.ambient});
    e->setMatrixViewProj("VIEWPROJ");
  } else {
    PoseTreeMesh(mesh, t, m, n);
    UploadTreePose(vb, mesh, referent_shade, &light);
    Render.LoadWorldMatrixId();
  }
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, mesh->Status == 0 ? 5 : 4);
  Render.SetVertexBuffer(vb);
  Render.SetEffect(e);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
  return true;
}

// The referent's mesh and the preview buffer it is drawn from (made and
// kept in the referent scene when missing); null for a world object
// without morph keys, which is drawn by its tree when it has one.
CVertexBuffer* referent_buffer(QOR& r, const VirtualObject& v) {
  const bool added = v.referentKind == 1;
  const int n = added ? r.nbAddedObjects : r.nbWorldObjects;
  if (v.referentIndex < 0 || v.referentIndex >= n || v.referentIndex >= QOR_MAX_OBJECTS) return nullptr;
  CObject3D* mesh = added ? r.AddedObjects[v.referentIndex] : r.WorldObjects[v.referentIndex];
  if (!mesh || (!added && mesh->nKeys == 0)) return nullptr;
  CVertexBuffer*& vb = added ? r.AddedPreviewVB[v.referentIndex] : r.WorldPreviewVB[v.referentIndex];
  if (!vb) vb = Render.CreateMultiGroupFrom(mesh, kReferentFormat);
  return vb;
}

void draw_referent(int added, CObject3D* holder, VirtualObject& v) {
  SecondaryScene* slot = v.slot >= 0 ? SecondarySlot(v.slot) : nullptr;
  if (!slot || !slot->scene || slot->referentState != kReferentOpen) return;
  QOR& r = *slot->scene;
  if (v.referentIndex < 0 || v.referentKind < 0) AffectReferent(&r, holder->Referent);
  const CMatrix m = VirtualObjectPlacement(holder, v.scale);
  SelectSecondaryContainers(slot);
  // The selected placeholder is lit brighter: an added referent while
  // added objects are edited, a world one while world objects are.
  const bool editing = v.referentKind == 1 ? TOGGLE_ADDED != 0 : TOGGLE_ADDED == 0;
  const bool selected = Scene.SelectedObject == added && editing;
  const float c = selected ? kSelectedShade : kColour, a = selected ? kSelectedShade : kAmbient;
  CVertexBuffer* e = EffectOnFirstUse(vo_effadded, script_vo_added);
  CVertexBuffer* vb = e ? referent_buffer(r, v) : nullptr;
  const bool world = v.referentKind == 0 && v.referentIndex >= 0 && v.referentIndex < r.nbWorldObjects &&
                     v.referentIndex < QOR_MAX_OBJECTS && r.WorldObjects[v.referentIndex];
  if (!vb && world && r.WorldObjects[v.referentIndex]->nKeys == 0) {
    draw_tree_referent(r, v.referentIndex, m, Light{Scene.SunDirection, c, a});
  } else if (vb) {
    e->setVector4("LightDir", CVector4{Scene.SunDirection.x, Scene.SunDirection.y, Scene.SunDirection.z, 0});
    e->setVector4("Color", CVector4{c, c, c, c});
    e->setVector4("Ambient", CVector4{a, a, a, a});
    e->setMatrixViewProj("VIEWPROJ");
    e->setMatrix("WORLD", m);
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetVertexBuffer(vb);
    Render.SetEffect(e);
    Render.DrawVertexBuffer();
    Render.SetEffect(nullptr);
  }
  SelectPrimaryContainers();
}

}  // namespace

CMatrix VirtualObjectPlacement(const CObject3D* holder, float scale) {
  CMatrix m;
  m.Id();
  m.RotationDegre(holder->Rot);
  m.Scaling(scale, scale, scale);
  m.Translation(holder->Coo);
  return m;
}

void DrawVirtualObjects() {
  const int n = Scene.nbAddedObjects < QOR_MAX_OBJECTS ? Scene.nbAddedObjects : QOR_MAX_OBJECTS;
  for (int j = 0; j < n; j++) {
    CObject3D* o = Scene.AddedObjects[j];
    if (!o || o->Referent < 0 || o->Referent >= nbOnTheFlyObjects) continue;
    VirtualObject& v = OnTheFlyObjects[o->Referent];
    if (v.ownerScene != &Scene || v.addedIndex != j) continue;
    draw_referent(j, o, v);
  }
}
