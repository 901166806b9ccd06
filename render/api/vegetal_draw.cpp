// The tree effects are written in the engine's effect language. Leaves keep
// texels whose alpha is above 128 of 255 and discard the others; the blend
// forms place each vertex between WORLD (weight x, near the base) and
// DISTORT (weight y, toward the crown), so a changing DISTORT sways the tree.
#include "render/api/vegetal_draw.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/api/api.h"
#include "render/api/builtin_effects.h"

CVertexBuffer* _gen_vegetal_effect_tronc = nullptr;
CVertexBuffer* _gen_vegetal_effect_feuilles = nullptr;
CVertexBuffer* _gen_vegetal_effect_tronc_blend = nullptr;
CVertexBuffer* _gen_vegetal_effect_feuilles_blend = nullptr;

namespace {

constexpr int CULL_CCW = 5;               // SetParams(PARAM_CULL, ...): counter-clockwise
constexpr int ALPHA_TEST_OFF = 265;       // SetParams(PARAM_ALPHA_TEST, ...): off, reference 0
constexpr int FORMAT_TREE = 141;          // position, normal, one texture set
constexpr int FORMAT_TREE_BLEND = 32909;  // the same with the blend weights

#define TREE_DEFINES(extra)                                                                    \
  "[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n" extra                     \
  "\tVECTOR Light;\n\tVECTOR Camera;\n\tVECTOR Ambient;\n\tVECTOR Color;\n"

#define TREE_POSITION "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n\t\tN = iNorm *3 WORLD;\n"

// w.x (position x WORLD) + w.y (position x DISTORT), the normal likewise.
#define TREE_POSITION_BLEND                                                                    \
  "\t[POSITION]\n\t\tw = iWeights;\n"                                                           \
  "\t\tP = iPos *4 WORLD;\n\t\tP = P * w.x;\n\t\tQ = iPos *4 DISTORT;\n\t\tQ = Q * w.y;\n"      \
  "\t\tP = P + Q;\n\t\toPos = P *4 VIEWPROJ;\n"                                                 \
  "\t\tN = iNorm *3 WORLD;\n\t\tN = N * w.x;\n\t\tM = iNorm *3 DISTORT;\n\t\tM = M * w.y;\n"    \
  "\t\tN = N + M;\n"

// min(max(normalise(Light) . normalise(N) x Color, 0) + Ambient, 1).
#define TREE_DIFFUSE                                                                           \
  "\t[DIFFUSE]\n\t\tl = normalize(Light);\n\t\tn = normalize(N);\n\t\tk = l | n;\n"             \
  "\t\td = Color * k.x;\n\t\td = max(d, 0.0);\n\t\td = d + Ambient;\n\t\td = min(d, 1.0);\n"    \
  "\t\toDiffuse = d;\n"

#define TREE_DISCARD "\t\tif (c.w<0.503) discard;\n"

#define TREE_STATES(extra)                                                                     \
  "\t[RENDER_STATE]\n\t\tBlend False\n\t\tZBuffer True\n\t\tZBufferWrite True\n"               \
  "\t\tMin[0] Linear\n\t\tMag[0] Linear\n\t\tMip[0] Linear\n" extra          \
  "\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n"

#define TREE_EFFECT(format, defines, position, discard, states)                                \
  "[VERTEXFORMAT]\n\t" format "\n" defines "[TECHNIQUE] MODEL3\n[PASS0]\n" position TREE_DIFFUSE \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                                            \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n" discard             \
  "\t\tOut = c;\n" states "[END]\n"

}  // namespace

const char script_tronc[] = TREE_EFFECT("XYZ NORMAL TEX0", TREE_DEFINES(""), TREE_POSITION, "", TREE_STATES(""));
const char script_feuilles[] = TREE_EFFECT("XYZ NORMAL TEX0", TREE_DEFINES(""), TREE_POSITION, TREE_DISCARD,
                                           TREE_STATES("\t\tShadeMode Smooth\n"));
const char script_tronc_blend[] = TREE_EFFECT("XYZ NORMAL BLEND TEX0", TREE_DEFINES("\tMATRIX DISTORT;\n"),
                                              TREE_POSITION_BLEND, "", TREE_STATES(""));
const char script_feuilles_blend[] =
    TREE_EFFECT("XYZ NORMAL BLEND TEX0", TREE_DEFINES("\tMATRIX DISTORT;\n"), TREE_POSITION_BLEND, TREE_DISCARD,
                TREE_STATES("\t\tShadeMode Smooth\n\t\tAlphaArg2[0] Texture\n"));

namespace {

void make_effect(CVertexBuffer*& slot, const char* text, const char* name) {
  if (slot) return;
  if (LOGING) LIB3DLog(name);
  slot = new CVertexBuffer;
  slot->BasicEffect();
  const char* failed = slot->SetVertexProgram(text);
  if (failed) {
    if (LOGING) LIB3DLog(failed);
    if (strcmp(failed, "ERROR SHADER") != 0) free(const_cast<char*>(failed));
  }
}

void release_buffer(CVertexBuffer* vb) {
  vb->Release();
  delete vb;
}

}  // namespace

void VegetalCreateEffects() {
  make_effect(_gen_vegetal_effect_tronc, script_tronc, "_gen_vegetal_effect_tronc");
  make_effect(_gen_vegetal_effect_feuilles, script_feuilles, "_gen_vegetal_effect_feuilles");
  make_effect(_gen_vegetal_effect_tronc_blend, script_tronc_blend, "_gen_vegetal_effect_tronc_blend");
  make_effect(_gen_vegetal_effect_feuilles_blend, script_feuilles_blend, "_gen_vegetal_effect_feuilles_blend");
}

void VegetalUpload(CVegetal& tree) {
  VegetalCreateEffects();
  if (tree.cloneFlag) return;
  const int L = tree.levelCount();
  for (int j = 0; j <= L && j < VEGETAL_LEVELS; j++) {
    tree.bufferOwners[j].reset();
    tree.buffers[j] = nullptr;
    CObject3D* m = tree.meshes[j];
    if (!m || m->nFaces <= 0) continue;
    CVertexBuffer* vb = new CVertexBuffer;
    vb->CreateFrom2(m, tree.mode == 1 ? FORMAT_TREE_BLEND : FORMAT_TREE);
    tree.bufferOwners[j].reset(vb, release_buffer);
    tree.buffers[j] = vb;
  }
}

void VegetalDraw(CVegetal& tree, const CVector& camera, const CVector& light, const CVector& ambient,
                 const CVector& color) {
  VegetalCreateEffects();
  C3DAPIBASE* device = tree.device;
  if (!device) return;
  const bool sway = tree.mode == 1;
  CVertexBuffer* trunk = sway ? _gen_vegetal_effect_tronc_blend : _gen_vegetal_effect_tronc;
  CVertexBuffer* leaves = sway ? _gen_vegetal_effect_feuilles_blend : _gen_vegetal_effect_feuilles;
  device->SetParams(PARAM_CULL, CULL_CCW);
  CMatrix D;
  if (sway) {
    CMatrix R;
    R.Id();
    R.RotationDegre(tree.distort);
    D = R * device->WorldMatrix * device->ReflectionMatrix;
  }
  device->SetParams(PARAM_BLEND, 0);
  const int L = tree.levelCount();
  const CVector4 lightDir{-light.x, -light.y, -light.z, 0.0f};
  for (int j = tree.foliageOnly ? L : 0; j <= L && j < VEGETAL_LEVELS; j++) {
    CVertexBuffer* vb = tree.buffers[j];
    if (!vb) continue;
    CVertexBuffer* effect = tree.textures[j] == tree.textures[L] ? leaves : trunk;
    effect->setTexture("Tex", tree.textures[j]);
    effect->setVector4("Camera", CVector4{camera.x, camera.y, camera.z, 1.0f});
    effect->setVector4("Light", lightDir);
    effect->setVector4("Color", CVector4{color.x, color.y, color.z, 1.0f});
    effect->setVector4("Ambient", CVector4{ambient.x, ambient.y, ambient.z, 1.0f});
    effect->setMatrix("VIEWPROJ", device->GetViewProj());
    effect->setMatrix("WORLD", device->WorldMatrix);
    if (sway) effect->setMatrix("DISTORT", D);
    device->SetEffect(effect);
    device->SetVertexBuffer(vb);
    device->DrawVertexBuffer();
    device->SetEffect(nullptr);
  }
  device->SetParams(PARAM_ALPHA_TEST, ALPHA_TEST_OFF);
}

void VegetalDraw(CVegetal& tree, const CVector& camera, const CVector& light) {
  VegetalDraw(tree, camera, light, CVector{0.2f, 0.2f, 0.2f}, CVector{1, 1, 1});
}
