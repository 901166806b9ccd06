// World objects with a bone tree: their pose, their preview drawing and the
// display of their bones.
#include "player/bone_tree.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "player/preview.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/builtin_effects.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/tree_pose.h"

int32_t SHOW_DETAILS = 0;
CVertexBuffer* shader_tree = nullptr;

const char* const script_tree =
    "[VERTEXFORMAT]\n\tXYZ NORMAL BLEND TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX VIEWPROJ;\n"
    "\tMATRIX PALETTE[192];\n\tVECTOR Light;\n\tVECTOR Color;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n\t[POSITION]\n\t\tq = WeightedCalculate(iPos,PALETTE);\n"
    "\t\toPos = q *4 VIEWPROJ;\n\t\tm = WeightedNormalCalculate(iNorm,PALETTE);\n\t\tm.w = 0.0;\n"
    "\t\tN = normalize(m);\n"
    "\t[DIFFUSE]\n\t\td = Light;\n\t\td.w = 0.0;\n\t\tk = N | d;\n\t\tk.x = max(k.x, 0.2);\n"
    "\t\tk.x = min(k.x, 1.0);\n\t\tr = Color * k.x;\n\t\tr.w = 1.0;\n\t\toDiffuse = r;\n"
    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tBlend False\n\t\tZBuffer True\n\t\tZBufferWrite True\n"
    "\t\tMin[0] Linear\n\t\tMag[0] Linear\n\t\tMip[0] Linear\n"
    "\t\tAlphaTest True\n\t\tAlphaRef 0x0F\n\t\tAlphaFunc Greater\n"
    "\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

namespace {

constexpr int kPaletteBones = PREVIEW_TREE_PALETTE_BONES;
constexpr int kCullClockwise = 4;
constexpr int kAlphaTestOn = 264, kAlphaTestOff = 265, kAlphaReference = 16;
constexpr int kActive = 1;  // the tree deforms and draws its object's mesh
constexpr float kMinShade = 0.2f;
constexpr float kLineAlpha = 0.3f;

CMatrix placement(const CVector& rotation, const CVector& position) {
  CMatrix m;
  m.Id();
  m.RotationDegre(rotation);
  m.Translation(position.x, position.y, position.z);
  return m;
}

// A tree the drawing can walk: ids within the visited flags and the
// matrices, at most 128 children per node. Each node is checked once.
bool check_node(const CTree* t, const CNode* node, std::vector<uint8_t>& seen) {
  if (node->id < 0 || node->id >= TREE_MAX_IDS || node->id >= t->nbMatrices) return false;
  if (node->nbChildren < 0 || node->nbChildren > TREE_MAX_CHILDREN) return false;
  if (seen[size_t(node->id)]) return true;
  seen[size_t(node->id)] = 1;
  for (int c = 0; c < node->nbChildren; c++)
    if (const CNode* child = node->children[c])
      if (child != t->root && !check_node(t, child, seen)) return false;
  return true;
}

bool drawable(const CTree* t) {
  if (!t || !t->root || !t->matrices) return false;
  std::vector<uint8_t> seen(TREE_MAX_IDS, 0);
  return check_node(t, t->root, seen);
}

CVertexBuffer* tree_effect() { return EffectOnFirstUse(shader_tree, script_tree); }

CVertexBuffer* tree_buffer(int i, int n) { return PreviewTreeBuffer(Scene, i, n); }

struct Shades {
  CVector sun;
  bool tinted;
};

// (s, s, s), or (0.3 s, 0.8 s, s) when tinted, s = max(0.2, sun . n).
CVector sun_shade(const CVector& n, const void* context) {
  const Shades& k = *static_cast<const Shades*>(context);
  const float s = std::fmax(kMinShade, k.sun.x * n.x + k.sun.y * n.y + k.sun.z * n.z);
  return k.tinted ? CVector{0.3f * s, 0.8f * s, s} : CVector{s, s, s};
}

// Draws the posed object i from its tree buffer with n bones: the palette
// on the graphics processor, or the processor's pose uploaded, shaded
// (s, s, s), or (0.3 s, 0.8 s, s) when `tinted`. Leaves the world matrix at
// identity on the processor path.
void draw_posed(int i, CVertexBuffer* vb, int n, const CVector& colour, bool tinted) {
  const CTree* t = Scene.WorldTrees[i];
  const CObject3D* o = Scene.WorldObjects[i];
  const CVector& sun = Scene.SunDirection;
  CVertexBuffer* e = nullptr;
  if (n <= kPaletteBones) {
    e = tree_effect();
    if (!e || !(vb->Type & VB_SKINNING)) return;
    for (int b = 0; b < n; b++) e->setMatrixArrayElement("PALETTE", b, t->matrices[b]);
    e->setMatrixViewProj("VIEWPROJ");
    e->setVector4("Light", CVector4{sun.x, sun.y, sun.z, 0});
    e->setVector4("Color", CVector4{colour.x, colour.y, colour.z, 1});
  } else {
    if (!vb->VertexSource) return;
    const Shades shades{sun, tinted};
    UploadTreePose(vb, o, sun_shade, &shades);
    Render.LoadWorldMatrixId();
  }
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOn);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaReference);
  Render.SetVertexBuffer(vb);
  Render.SetEffect(e);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
  Render.SetParams(PARAM_ALPHA_TEST, kAlphaTestOff);
}

// The bone display's states: white texture, no blending, no lighting.
void bone_states() {
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_LIGHTING, 0);
}

// A point of the current world space on the screen; false when it lies
// behind the camera (or on its plane).
bool to_screen(const CVector& p, CVector4* out) {
  CVector4 view = CVector4{p.x, p.y, p.z, 1} * Render.WorldMatrix;
  view = view * Render.ViewMatrix;
  if (!(view.z > 0)) return false;
  *out = PreviewToScreen(view);
  return true;
}

// A segment of the current world space as a screen line (nothing when an
// end lies behind the camera).
void line_3d(const CVector& a, const CVector& b, float r, float g, float bl, float alpha) {
  CVector4 sa, sb;
  if (to_screen(a, &sa) && to_screen(b, &sb)) Render.Line(sa.x, sa.y, sb.x, sb.y, r, g, bl, alpha);
}

// The circles are drawn opaque at the joint's depth: blending is off for
// the bone display, and the scene's circle takes its last parameter as a
// depth shift, which would push them past the far plane.
void joint_circles(int id, const CVector& p, float s) {
  if (id == SELECTED_PIVOT) {
    for (float k : {0.0375f, 0.01875f, 0.1125f}) Scene.DrawCircle(p, k * s, 1, 0, 0);
  } else if (id == PREV_SELECTED_PIVOT) {
    Scene.DrawCircle(p, 0.0375f * s, 1, 0, 0);
  } else {
    Scene.DrawCircle(p, 0.01875f * s, 1, 1, 0);
  }
}

// A bone from the parent's screen point a to the child's b: blue outer
// lines, magenta (selected parent) or cyan inner ones, a white middle.
void bone_lines(const CVector4& a, const CVector4& b, bool selected) {
  const float ir = selected ? 1.0f : 0.0f, ig = selected ? 0.0f : 1.0f;
  for (float d : {-2.0f, 2.0f}) Render.Line(a.x + 2, a.y + d, b.x - 2, b.y + d, 0, 0, 1);
  for (float d : {-1.0f, 1.0f}) Render.Line(a.x + 1, a.y + d, b.x - 1, b.y + d, ir, ig, 1);
  Render.Line(a.x, a.y, b.x, b.y, 1, 1, 1);
}

}  // namespace

int DrawableTreeEntries(CTree* t) { return drawable(t) ? TreePoseEntries(t) : 0; }

CVertexBuffer* PreviewTreeBuffer(QOR& s, int i, int n) {
  if (i < 0 || i >= QOR_MAX_OBJECTS) return nullptr;
  CVertexBuffer*& vb = s.WorldTreeVB[i];
  if (vb && ((vb->Type & VB_SKINNING) != 0) != (n <= kPaletteBones)) ReleaseWorldTreeBuffer(s, i);
  if (!vb) vb = BuildPreviewTreeBuffer(s, i);
  return vb;
}

void UploadTreePose(CVertexBuffer* vb, const CObject3D* o, CVector (*shade)(const CVector&, const void*),
                    const void* context) {
  if (!vb || !o || !vb->VertexSource) return;
  for (int j = 0; j < vb->nVertices; j++) {
    const int k = vb->VertexSource[j];
    if (k < 0 || k >= o->nVertices) continue;
    const CVertex& v = o->Vertices[k];
    const CVector c = shade(v.NormCalc, context);
    vb->SetVertex(j, v.Calc);
    vb->SetColor(j, c.x, c.y, c.z);
  }
  vb->UnlockVertices();
}

float DrawNode(CTree* tree, CNode* node, float s) {
  if (!tree || !node || TOGGLE_SHOWBONESANDJOINTS == 0) return 0;
  if (node->id < 0 || node->id >= TREE_MAX_IDS || node->id >= tree->nbMatrices || !tree->matrices) return 0;
  if (node == tree->root) tree->ResetFlags();
  if (tree->visited[node->id]) return 0;
  tree->visited[node->id] = 1;
  const CVector p = node->pivot * tree->matrices[node->id];
  joint_circles(node->id, p, s);
  CVector4 at;
  const bool front = to_screen(p, &at);
  const int children = node->nbChildren < TREE_MAX_CHILDREN ? node->nbChildren : TREE_MAX_CHILDREN;
  if (front && node->id == SELECTED_PIVOT) {
    const float h = 0.0375f * s;
    line_3d(p - CVector{h, 0, 0}, p + CVector{h, 0, 0}, 1, 0, 0, kLineAlpha);
    line_3d(p - CVector{0, h, 0}, p + CVector{0, h, 0}, 1, 0, 0, kLineAlpha);
    line_3d(p - CVector{0, 0, h}, p + CVector{0, 0, h}, 1, 0, 0, kLineAlpha);
  }
  for (int c = 0; front && c < children; c++) {
    const CNode* child = node->children[c];
    if (!child || child->id < 0 || child->id >= tree->nbMatrices) continue;
    CVector4 end;
    if (to_screen(child->pivot * tree->matrices[child->id], &end)) bone_lines(at, end, node->id == SELECTED_PIVOT);
  }
  for (int c = 0; c < children; c++)
    if (node->children[c] && node->children[c] != tree->root) DrawNode(tree, node->children[c], s);
  return 0;
}

void do_aff_objtree(int i) {
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.WorldObjects[i];
  CTree* t = Scene.WorldTrees[i];
  if (!o || !Scene.WorldVisible[i] || !drawable(t)) return;
  tree_effect();
  const bool selection = TOGGLE_ADDED == 0 && TOGGLE_SELECTION != 0;
  const bool plain = !selection || WorldObjectSelected[i] == 0;
  Render.SetParams(PARAM_CULL, kCullClockwise);
  if (SUPERRENDU != Scene.ComputeLighting) {
    ReleasePreviewTreeBuffers(Scene);
    SUPERRENDU = Scene.ComputeLighting;
  }
  if (SUPERRENDU != 0) return;
  const CMatrix world = placement(o->Rot, o->Coo);
  if (t->active == kActive) {
    const int n = TreePoseEntries(t);
    // The bones' boxes are fitted once, when the buffer is made.
    if (!Scene.WorldTreeVB[i]) Scene.CalcApproxCubes(t, placement(t->rotation, t->position), o, 1.0f);
    CVertexBuffer* vb = tree_buffer(i, n);
    if (vb && PoseWorldObjectTree(i, world)) {
      const CVector colour = plain ? CVector{1, 1, 1} : CVector{0.1f, 0.7f, 1.0f};
      draw_posed(i, vb, n, colour, !plain);
      if (n > kPaletteBones) Render.LoadWorldMatrix(world);
    }
    if (TMPSELWO == i && STATE_TOGGLE_ADDED == 0 && plain) DrawCircleTree(o, 0);
  }
  if (ANIM == 0 && (i == Scene.SelectedObject || i == Scene.LastSelectedObject)) {
    bone_states();
    Render.SetParams(PARAM_DEPTH, 0);
    t->MatrixPalette();
    if (plain && i == Scene.SelectedObject) DrawNode(t, t->root, o->Radius);
    else if (plain) DrawNodeOld(Scene, t, t->root, o->Radius);
    Render.SetParams(PARAM_DEPTH, 1);
  }
  if (Scene.VertexEditMode && TOGGLE_ADDED == 0) PreviewVertexMarks(o, 0, 0, 1);
}

void do_aff_objtree2(int clone, CVector) {
  if (clone < 0 || clone >= Scene.nbClones || clone >= QOR_MAX_CLONES) return;
  QORClone& c = Scene.Clones[clone];
  const int i = c.object;
  if (i < 0 || i >= Scene.nbWorldObjects || i >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.WorldObjects[i];
  CTree* t = Scene.WorldTrees[i];
  if (!o || !drawable(t)) return;
  tree_effect();
  Render.SetParams(PARAM_CULL, kCullClockwise);
  if (Scene.ComputeLighting == 0 && t->active == kActive) {
    const int n = TreePoseEntries(t);
    CVertexBuffer* vb = tree_buffer(i, n);
    bool posed = false;
    if (vb && c.pivotsInUse && c.pivots.m && c.pivots.count >= n) {
      // A clone with its own pose is drawn with its saved bone matrices,
      // which hold its placement.
      for (int b = 0; b < n; b++) t->matrices[b] = c.pivots.m[b];
      TreeDeformMesh(o, t, n);
      posed = true;
    } else if (vb) {
      // The pose the caller set on the tree, placed where the clone stands.
      posed = PoseWorldObjectTree(i, placement(c.rotation, c.position));
    }
    if (posed) draw_posed(i, vb, n, CVector{1, 1, 1}, false);
  }
  if (ANIM == 0 && i == Scene.SelectedObject) {
    bone_states();
    Render.SetParams(PARAM_DEPTH, 1);
    DrawNode(t, t->root, o->Radius);
    // The joints of the skeleton's segments, when the object stands in
    // front of the camera.
    const CVector4 seen = CVector4{o->Coo.x, o->Coo.y, o->Coo.z, 1} * Render.ViewMatrix;
    if (TOGGLE_SHOWBONESANDJOINTS != 0 && seen.z > 0) {
      const bool own = c.pivotsInUse && c.pivots.m;
      CMatrix m;
      if (own) m.Id();
      else m = placement(t->rotation, t->position);
      Scene.AfficheTreeNodes(t, m);
    }
    Render.SetParams(PARAM_DEPTH, 1);
  }
}

void show_details() {
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* d = Scene.WorldRenderMeshes[i];
    if (!d || d->nFaces <= 0 || d->nVertices <= 0) continue;
    const CMatrix world = placement(d->Rot, d->Coo);
    Render.LoadWorldMatrix(world);
    CVertexBuffer vb;
    vb.Type = VB_POSITION | VB_COLOR;
    vb.Init(6 * d->nFaces, 3);
    int k = 0;
    for (int f = 0; f < d->nFaces; f++) {
      const CFace& face = d->Faces[f];
      const int c[3] = {face.n0, face.n1, face.n2};
      for (int e = 0; e < 3; e++) {
        const int a = c[e] >= 0 && c[e] < d->nVertices ? c[e] : 0;
        const int b = c[(e + 1) % 3] >= 0 && c[(e + 1) % 3] < d->nVertices ? c[(e + 1) % 3] : 0;
        vb.SetVertex(k, d->Vertices[a].Stok);
        vb.SetColor(k++, 1, 1, 1);
        vb.SetVertex(k, d->Vertices[b].Stok);
        vb.SetColor(k++, 1, 1, 1);
      }
    }
    vb.UnlockVertices();
    CVertexBuffer& e = effect_hll_diffuse_nomap;
    e.setMatrixWorldViewProj("MODEL");
    Render.DrawingLines = 1;
    DrawOwnBuffer(Render, &vb, &e);
    Render.DrawingLines = 0;
    vb.Release();
  }
  Render.LoadWorldMatrixId();
}
