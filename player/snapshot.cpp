// Snapshots of one object alone: drawn into SECONDARY6 with two fixed
// effects, shaded by the sun or not, from a given eye or framed by its box.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/png.h"
#include "mesh/object3d.h"
#include "platform/linux/events.h"
#include "player/capture_frame.h"
#include "player/captures.h"
#include "player/preview.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"

namespace {

constexpr unsigned kSnapshotFormat = 0xa00087;
constexpr int kKeyW = 119, kKeyUpperW = 87;
constexpr float kLeastShade = 0.3f;

// The first pass, while 'w' is held: the object's opaque texels in black,
// added.
const char* const kShotOutlineEffect =
    "[VERTEXFORMAT]\n    XYZ DIFFUSE TEX0\n[DEFINES]\n    TEXTURE Tex;\n    MATRIX WORLD;\n    MATRIX VIEWPROJ;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n    [POSITION]\n        pos = iPos *4 WORLD;\n        oPos = pos *4 VIEWPROJ;\n"
    "    [DIFFUSE]\n        oDiffuse = iDiffuse;\n    [MAPPING0]\n        oTexture0.xy = iTexture0.xy;\n"
    "    [SHADER]\n        Out = sample(0,Tex0);\n        if (Out.a<0.3) discard;\n        Out=vec4(0,0,0,1);\n"
    "    [RENDER_STATE]\n        Blend                  True\n        SrcBlend               One\n"
    "        DstBlend               One\n        Texture[0]             Tex\n"
    "        TextureCoordinate[0]   TexCoo0\n[END]\n\n";

// The picture: the texture times the vertex shade, alpha-tested.
const char* const kShotEffect =
    "[VERTEXFORMAT]\n    XYZ DIFFUSE TEX0\n[DEFINES]\n    TEXTURE Tex;\n    MATRIX WORLD;\n    MATRIX VIEWPROJ;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n    [POSITION]\n        pos = iPos *4 WORLD;\n        oPos = pos *4 VIEWPROJ;\n"
    "    [DIFFUSE]\n        oDiffuse = iDiffuse;\n    [MAPPING0]\n        oTexture0.xy = iTexture0.xy;\n"
    "    [SHADER]\n        Out = sample(0,Tex0);\n        if (Out.a<0.625) discard;\n"
    "        Out.rgb = Out.rgb * Diffuse.rgb;\n    [RENDER_STATE]\n        Blend                  True\n"
    "        SrcBlend               SrcAlpha\n        DstBlend               InvSrcAlpha\n"
    "        Texture[0]             Tex\n        TextureCoordinate[0]   TexCoo0\n        AlphaTest              True\n"
    "        AlphaRef               0x0F\n        AlphaFunc              Greater\n[END]\n\n";

CVertexBuffer* vbshot1 = nullptr;
CVertexBuffer* vbshot = nullptr;

bool lit(const CObject3D* o, int lighting) { return lighting > 0 || (lighting < 0 && (o->Attribut & 3) == 2); }

void draw_pass(CVertexBuffer* effect, CVertexBuffer* vb, const CMatrix& world) {
  if (!effect) return;
  effect->setMatrix("WORLD", world);
  effect->setMatrixViewProj("VIEWPROJ");
  Render.SetVertexBuffer(vb);
  Render.SetEffect(effect);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
}

struct Single {
  CObject3D* object;
  int lighting;
};

void draw_single(void* context) {
  const Single* s = static_cast<const Single*>(context);
  DrawSingleObject(s->object, s->lighting, 1.0f);
}

// The objects of a selection snapshot and the sun factor each is drawn with.
struct Selection {
  std::vector<CObject3D*> objects;
  std::vector<float> k;
  int lighting = 0;
};

// World objects of a kind other than 0 take the sun from the other side.
float sun_factor(const CObject3D* o, bool world) { return world && o->Status != 0 ? -1.0f : 1.0f; }

Selection selection_of_scene() {
  Selection sel;
  const bool added = TOGGLE_ADDED != 0;
  const int n = std::min(added ? Scene.nbAddedObjects : Scene.nbWorldObjects, QOR_MAX_OBJECTS);
  CObject3D* const* table = added ? Scene.AddedObjects : Scene.WorldObjects;
  auto take = [&](int i) {
    if (i < 0 || i >= n || !table[i]) return;
    sel.objects.push_back(table[i]);
    sel.k.push_back(sun_factor(table[i], !added));
  };
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i]) take(i);
  } else {
    take(Scene.SelectedObject);
  }
  return sel;
}

void draw_selection(void* context) {
  const Selection* s = static_cast<const Selection*>(context);
  for (size_t i = 0; i < s->objects.size(); i++) DrawSingleObject(s->objects[i], s->lighting, s->k[i]);
}

// "shot(x_y_z)" of the view direction scaled by 255, truncated.
void save_shot(const IMAGE_DATAS& picture, const CVector& eye, const CVector& target) {
  CVector d = target - eye;
  d.Normalise();
  char name[64];
  std::snprintf(name, sizeof name, "shot(%d_%d_%d).png", int(d.x * 255), int(d.y * 255), int(d.z * 255));
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (ScriptResolvePath(path, sizeof path, ExecutablePath, name, SCRIPT_PATH_SLASH)) SAVE_PNG(path, &picture, 0);
}

}  // namespace

void BoxCalcC(CObject3D* object, CVector& min, CVector& max) {
  object->Calculate();
  auto widen = [&](const CVector& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  };
  for (int i = 0; i < object->nVertices; i++) widen(object->Vertices[i].Calc);
  widen(object->Coo);
}

CVector SnapshotFitEye(const CVector& min, const CVector& max, const CVector& eye, const CVector& target,
                       float focal, float fullHeight) {
  const CVector centre = (min + max) * 0.5f;
  CVector d = eye - target;
  const float len = d.Norme();
  d = len > 0 ? d * (1.0f / len) : CVector{0, 0, 1};
  const float extent = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
  const float E = fullHeight > 0 ? extent * focal * 1.3f / fullHeight : 0.0f;
  return centre + d * E;
}

void DrawSingleObject(CObject3D* o, int lighting, float k) {
  if (!o || o->nVertices <= 0 || o->nFaces <= 0) return;
  EffectOnFirstUse(vbshot1, kShotOutlineEffect);
  CVertexBuffer* shot = EffectOnFirstUse(vbshot, kShotEffect);
  o->Calculate();
  // The shade goes into the vertex colours of the temporary buffer; the
  // object keeps its own colours.
  CRGBA* kept = static_cast<CRGBA*>(std::malloc(sizeof(CRGBA) * size_t(o->nVertices)));
  if (!kept) return;
  const CVector sun = Scene.SunDirection;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    kept[i] = v.Diffuse;
    float shade = 1.0f;
    if (lit(o, lighting)) {
      const CVector& n = v.NormCalc;
      shade = std::max(kLeastShade, -k * (sun.x * n.x + sun.y * n.y + sun.z * n.z));
    }
    v.SetDiffuse(shade, shade, shade, 1);
  }
  CVertexBuffer* vb = Render.CreateMultiGroupFrom(o, kSnapshotFormat);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Diffuse = kept[i];
  std::free(kept);
  if (!vb) return;
  Render.SetParams(PARAM_CULL, (TOGGLE_ADDED != 0 || o->Status == 0) ? 5 : 4);
  const CMatrix world = o->PlacementMatrix();
  if (TabKeys[kKeyW] || TabKeys[kKeyUpperW]) draw_pass(vbshot1->Program ? vbshot1 : nullptr, vb, world);
  draw_pass(shot, vb, world);
  Render.LoadWorldMatrixId();
  vb->Release();
  delete vb;
}

int CreateNewTextureFromObject(const CVector& eye, const CVector& target, int lighting, int save, int fit) {
  Selection sel = selection_of_scene();
  sel.lighting = lighting;
  const int W = CaptureSurfaceWidth(), H = CaptureSurfaceHeight();
  if (sel.objects.empty() || W <= 0 || H <= 0) return -1;
  const float focal = float(H) * 768.0f / float(RENDERY > 0 ? RENDERY : 768);
  CVector from = eye, to = target;
  if (fit) {
    CVector min{1000000, 1000000, 1000000}, max{-1000000, -1000000, -1000000};
    for (CObject3D* o : sel.objects) BoxCalcC(o, min, max);
    to = (min + max) * 0.5f;
    from = SnapshotFitEye(min, max, eye, target, focal, float(H) * 0.5f);
  }
  CaptureFrame capture;
  tagprobe = 1;
  capture.Draw(CAPTURE_SURFACE, from, to - from, focal, nullptr, draw_selection, &sel);
  IMAGE_DATAS picture = capture.Read(CAPTURE_SURFACE);
  capture.Restore();
  tagprobe = 0;
  int slot = -1;
  if (picture.data && picture.width == W && picture.height == H) {
    picture.alpha = 1;
    if (save) save_shot(picture, eye, target);
    slot = NewPrimaryTexture(picture.data, W, H);
  }
  std::free(picture.data);
  return slot;
}

void CreateNewTextureFromObjectSingle(CObject3D* object, IMAGE_DATAS* out, const CVector& eye,
                                      const CVector& target, int lighting, int fit) {
  if (!out) return;
  *out = IMAGE_DATAS{};
  const int W = CaptureSurfaceWidth(), H = CaptureSurfaceHeight();
  if (!object || W <= 0 || H <= 0) return;
  out->data = static_cast<unsigned char*>(std::calloc(size_t(W) * size_t(H) * 4, 1));
  if (!out->data) return;
  out->width = W;
  out->height = H;
  out->alpha = 1;
  const float focal = float(H) * 768.0f / float(RENDERY > 0 ? RENDERY : 768);
  CVector from = eye, to = target;
  if (fit) {
    CVector min{1000000, 1000000, 1000000}, max{-1000000, -1000000, -1000000};
    BoxCalcC(object, min, max);
    to = (min + max) * 0.5f;
    // The picture's half height as the framing height: the box's bounding
    // sphere then spans at most two thirds of the picture's height.
    from = SnapshotFitEye(min, max, eye, target, focal, float(H) * 0.5f);
  }
  CaptureFrame capture;
  tagprobe = 1;
  Single single{object, lighting};
  capture.Draw(CAPTURE_SURFACE, from, to - from, focal, nullptr, draw_single, &single);
  IMAGE_DATAS picture = capture.Read(CAPTURE_SURFACE);
  capture.Restore();
  tagprobe = 0;
  if (picture.data && picture.width == W && picture.height == H)
    std::memcpy(out->data, picture.data, size_t(W) * size_t(H) * 4);
  std::free(picture.data);
}
