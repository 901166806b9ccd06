// The GPU buffers of a loaded scene's world and added objects: the drawing
// buffer of each world object from its prepared (lit) copy, its reflection
// buffer, the dynamic-light copy, morphing objects, and the drawing buffers
// of added objects with the effect slot their kind clones. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/reserved.h"
#include "mesh/bsp/bsplight.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/buffers.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"

int DOWNGRADEOBJECTSTOLODS = 0;

namespace {

// Texture bindings by name: the association kinds of the draw.
constexpr int kAssocTexture = 1, kAssocTexture2 = 2, kAssocBump = 5, kAssocPhong = 6;
constexpr int kEnvBumpOffset = 448;  // the bump slot of texture n is n + 448
constexpr float kSqrt3 = 1.732050895690918f;

void paint(CObject3D* o, float r, float g, float b, float a) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].SetDiffuse(r, g, b, a);
}

void clear_ref_and_tag(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].flag = 0;
    o->Faces[i].tag = 0;
  }
}

void free_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

void release(CVertexBuffer*& vb) {
  DELETEVERTEXBUFFER(vb);
  vb = nullptr;
}

// Shadow-mapped meshes: the parts numbered by tagNL stay apart through the
// weld, then the part number becomes the low bits of the tag again.
CObject3D* weld_parts(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag += 8 * o->Faces[i].nL;
  CObject3D* w = o->ConvertLinear(1.0f);
  if (!w) w = o->Duplicate2();
  w->InheritSettings(o);
  w->SetFaces();
  w->CalculateNormals(-1);
  for (int i = 0; i < w->nFaces; i++) w->Faces[i].tag &= 7;
  return w;
}

void clone_effect(QOR* s, CVertexBuffer* vb, int slot) {
  if (!vb) return;
  if (CVertexBuffer* e = SceneEffect(s, slot)) vb->CloneVertexProgram(e);
}

void bind(CVertexBuffer* vb, std::initializer_list<std::pair<const char*, int>> names) {
  if (!vb) return;
  vb->resetAssignation();
  for (const auto& n : names) vb->setTextureAssociation(n.first, n.second);
}

}  // namespace

uint32_t QOR::LightmappedFormat() const {
  return uint32_t(FORMAT_WORLD_LIGHTMAPPED) + (BumpMode ? uint32_t(FORMAT_BUMP_WORLD) : 0u);
}

uint32_t QOR::LightmappedListFormat() const {
  return uint32_t(FORMAT_WORLD_LIGHTMAPPED_LIST) + (BumpMode ? uint32_t(FORMAT_BUMP_WORLD) : 0u) +
         (BumpLitDrawing ? uint32_t(VB_TEX2) : 0u);
}

void tagNL(CObject3D* o) {
  if (!o || o->nFaces <= 0) return;
  o->SetF012Near();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  // Flood each part over the near-face links with an explicit stack.
  int* stack = static_cast<int*>(malloc(sizeof(int) * size_t(o->nFaces)));
  if (!stack) return;
  int part = 0;
  for (int start = 0; start < o->nFaces; start++) {
    if (o->Faces[start].tag) continue;
    part++;
    int top = 0;
    o->Faces[start].tag = part;
    stack[top++] = start;
    while (top > 0) {
      const CFace& f = o->Faces[stack[--top]];
      for (int n : {f.nf01, f.nf12, f.nf20}) {
        if (n < 0 || n >= o->nFaces || o->Faces[n].tag) continue;
        o->Faces[n].tag = part;
        stack[top++] = n;
      }
    }
  }
  free(stack);
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].nL = o->Faces[i].tag;
    o->Faces[i].tag = 0;
  }
}

// Faces with at least one corner strictly above the object's reflection
// plane, in a new mesh sharing the object's vertices; null when none is.
static CObject3D* above_plane(CObject3D* o) {
  o->Calculate();
  const CPlane& p = o->Planes[0];
  int kept = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (p.Distance(o->Vertices[f.n0].Calc) > 0 || p.Distance(o->Vertices[f.n1].Calc) > 0 ||
        p.Distance(o->Vertices[f.n2].Calc) > 0)
      kept++;
  }
  if (kept == 0) return nullptr;
  CObject3D* m = new CObject3D;
  m->Init(o->nVertices, kept);
  memcpy(m->Vertices, o->Vertices, sizeof(CVertex) * size_t(o->nVertices));
  for (int i = 0, k = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (p.Distance(o->Vertices[f.n0].Calc) > 0 || p.Distance(o->Vertices[f.n1].Calc) > 0 ||
        p.Distance(o->Vertices[f.n2].Calc) > 0)
      m->Faces[k++] = f;
  }
  m->InheritSettings(o);
  m->SetFaces();
  return m;
}

CVertexBuffer* QOR::MakeBuffer(CObject3D* mesh, uint32_t format) {
  return RenderApi ? RenderApi->CreateMultiGroupFrom(mesh, format) : nullptr;
}

CVertexBuffer* QOR::MakeBuffer(CObject3D* mesh, uint32_t format, CLightmap** tiles) {
  return RenderApi ? RenderApi->CreateMultiGroupFrom(mesh, format, tiles) : nullptr;
}

CVertexBuffer* QOR::CreateReflectVB(CObject3D* o, CVertexBuffer* fallback) {
  if (!ReflectionsOn || !o || o->nPlanes <= 0 || o->nVertices <= 0 || o->nFaces <= 0) return fallback;
  CObject3D* m = above_plane(o);
  if (!m) return fallback;
  CVertexBuffer* vb = MakeBuffer(m, LightmappedFormat());
  free_mesh(m);
  return vb ? vb : fallback;
}

CVertexBuffer* QOR::CreateReflectVBSM(CObject3D* o, CVertexBuffer* fallback) {
  if (!ReflectionsOn || !o || o->nPlanes <= 0) return fallback;
  if (o->nVertices <= 0 || o->nFaces <= 0) return fallback;
  CObject3D* m = above_plane(o);
  if (!m) return fallback;
  CObject3D* w = weld_parts(m);
  free_mesh(m);
  CVertexBuffer* vb = MakeBuffer(w, FORMAT_WORLD_SHADOW_MAPPED);
  free_mesh(w);
  return vb ? vb : fallback;
}

void QOR::SetSecondBuffer(int i, CVertexBuffer* vb) {
  WorldShadowVB[i] = vb;
  WorldReflectBuffer[i] = vb && vb != WorldVB[i] ? 1 : 0;
}

// The shadow-mapped drawing buffer of a prepared mesh (its reflection
// buffer too); the mesh is left as it was.
void QOR::BuildShadowMapped(int i, CObject3D* p) {
  CObject3D* w = weld_parts(p);
  if (WorldObjects[i] && WorldObjects[i]->Status > 0) w->InverseOrientation();
  WorldVB[i] = MakeBuffer(w, FORMAT_WORLD_SHADOW_MAPPED);
  SetSecondBuffer(i, CreateReflectVBSM(w, WorldVB[i]));
  free_mesh(w);
}

void QOR::BuildDynamicBuffer(int i) {
  CObject3D* o = WorldObjects[i];
  if (!o || !RenderMode || !DynamicRenderStuffs || WorldDynamic[i]) {
    if (WorldDiffuseVB[i]) release(WorldDiffuseVB[i]);
    return;
  }
  CObject3D* c = o->Status ? o->Inverse2() : o->Duplicate2();
  if (!c) return;
  paint(c, 1, 1, 1, 1);
  clear_ref_and_tag(c);
  if (WorldDiffuseVB[i]) release(WorldDiffuseVB[i]);
  WorldDiffuseVB[i] = MakeBuffer(c, FORMAT_WORLD_DYNAMIC);
  free_mesh(c);
}

void QOR::FinalizeVertexBuffer(int i) {
  CObject3D* o = qor_world(this, i);
  if (!o || o->nFaces <= 0) return;
  if (o->nKeys > 0) {
    CalculateVertexBufferWorldClones(i);
    return;
  }
  CObject3D*& p = WorldPrecalcObjects[i];
  if (WorldDynamic[i]) {
    tagNL(o);
    if (!p) {
      p = o->Duplicate2();
      p->InheritSettings(o);
      for (int f = 0; f < p->nFaces; f++) p->Faces[f].nL = p->Faces[f].tag = 0;
    }
    BuildShadowMapped(i, p);
  } else if (p) {
    p->CalculateNormals(-1);
    WorldVB[i] = MakeBuffer(p, LightmappedFormat());
    SetSecondBuffer(i, CreateReflectVB(p, WorldVB[i]));
  }
  BuildDynamicBuffer(i);
}

namespace {

// Lightmap of a face lit by the mask m (bit 0 light 1, bit 1 light 2,
// bit 2 light 3) within its block of eight: 0 unlit, else the offset.
constexpr int kVariantOffset[8] = {0, 0, 2, 3, 4, 5, 6, 7};

void choose_variants(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    const int m = f.tag & 7;
    f.nLV = f.nL + 1;
    f.nL = m == 0 ? 0 : f.nL + kVariantOffset[m];
  }
}

// A light of the object reaches it when it is a light of the scene within
// 2.5 light reach units, and within 0.7 of one in height.
bool in_range(const QOR& s, const CObject3D* o, int q) {
  if (q < 0 || q >= std::min(s.nbLights, QOR_MAX_LIGHTS)) return false;
  const CVector d = s.Lights[q].Position - o->Coo;
  return d.Norme() < 2.5f * s.LightReach && std::fabs(d.y) < 0.7f * s.LightReach;
}

// The copy of o split by its three lights' trees: each face's tag holds the
// bits of the lights that reach it.
CObject3D* split_by_lights(QOR& s, CObject3D* o, CBSPLight** lights, CBSPLight* sun) {
  CObject3D* cur = o->Duplicate2();
  for (int k = 0; k < 3 && cur; k++) {
    const int q = o->Params[LIGHT_BLOCK_LIGHTS + k], bit = 1 << k;
    CBSPLight* tree = q >= 0 && q < LIGHT_TREES && lights ? lights[q] : nullptr;
    CObject3D* next = nullptr;
    if (in_range(s, o, q) && tree) {
      CVector L = s.Lights[q].Position;
      next = tree->BspApply(cur, bit, L);
    } else if (in_range(s, o, q) || (k == 0 && q == LIGHT_SUN && !sun)) {
      // A light without a tree (none built, or past the tree table) casts
      // no shadow: it lights every face it reaches.
      next = cur->Duplicate2();
      if (next)
        for (int f = 0; f < next->nFaces; f++) next->Faces[f].tag |= bit;
    } else if (k == 0 && q == LIGHT_SUN && sun) {
      CVector D = s.SunDirection;
      next = sun->BspDirectionnalApply(cur, bit, D);
    } else {
      next = cur->Duplicate2();
      if (next && o->Params[LIGHT_BLOCK_FORCED + k] == 1)
        for (int f = 0; f < next->nFaces; f++) next->Faces[f].tag += bit;
    }
    free_mesh(cur);
    cur = next;
  }
  return cur;
}

// The drawing buffer of world object i and its reflection buffer when it
// has a separate one.
void drop_drawing_buffers(QOR& s, int i) {
  if (s.WorldReflectBuffer[i] && s.WorldShadowVB[i] && s.WorldShadowVB[i] != s.WorldVB[i]) release(s.WorldShadowVB[i]);
  s.WorldShadowVB[i] = nullptr;
  s.WorldReflectBuffer[i] = 0;
  release(s.WorldVB[i]);
}

// The header fields a prepared copy takes from its world object, and white
// vertices.
void prepared_from(CObject3D* p, const CObject3D* o) {
  p->InheritSettings(o);
  paint(p, 1, 1, 1, 1);
  p->SetFaces();
  p->CalculateNormals(-1);
}

// The coplanar regrouping of lit through the accumulator, made or grown to
// twice the mesh's counts.
CObject3D* regroup(CGenerator** generator, CObject3D* lit) {
  if (!*generator) *generator = new CGenerator(std::max(lit->nVertices, 1) * 2, std::max(lit->nFaces, 1) * 2);
  CGenerator* g = *generator;
  if (g->maxVertices < lit->nVertices * 2 || g->maxFaces < lit->nFaces * 2) {
    delete g;
    g = *generator = new CGenerator(lit->nVertices * 2, lit->nFaces * 2);
  }
  g->nVertices = g->nFaces = 0;
  g->AddPlanar(lit);
  CObject3D* r = g->pResObjet();
  // The accumulator's copy leaves out the faces' layer (opaque or blended,
  // the mark of a mirror's glass): each face takes its own back, face for
  // face.
  for (int i = 0; r && i < r->nFaces && i < g->nFaces; i++) r->Faces[i].flag = g->Faces[i].flag;
  return r;
}

}  // namespace

void QOR::CreateVertexBufferc(int index, int mode, CObject3D* mesh) {
  if (mode != 1 || !qor_world(this, index) || !mesh || mesh->nFaces <= 0 || mesh->nVertices <= 0) return;
  // The mesh's face tags are its lit-by masks already.
  choose_variants(mesh);
  mesh->SetFaces();
  if (NoWorldReflections)
    for (int f = 0; f < mesh->nFaces; f++) mesh->Faces[f].flag = 0;
  mesh->CalculateNormals(-1);
  CObject3D* p = regroup(&LightGenerator[0], mesh);
  if (!p) return;
  CObject3D* second = BumpMode ? p->Duplicate2() : nullptr;
  if (second) prepared_from(second, mesh);
  prepared_from(p, mesh);
  // Only now may the old copies go: mesh may be one of them.
  free_mesh(WorldPrecalcObjects[index]);
  free_mesh(WorldSecondObjects[index]);
  WorldPrecalcObjects[index] = p;
  WorldSecondObjects[index] = second;
}

void QOR::CreateVertexBuffer(int index, int mode) {
  CObject3D* o = qor_world(this, index);
  if (!o || o->nFaces <= 0) return;
  CreateVertexBuffer(index, mode, BSPLights, DaylightBSP, &LightGenerator[0]);
}

bool PrepareLitCopy(QOR& s, int index, int mode, CBSPLight** lights, CBSPLight* sun, CGenerator** generator) {
  CObject3D* o = qor_world(&s, index);
  if (!o || o->nFaces <= 0 || o->nKeys > 0) return false;
  if (o->nVertices > QOR_BUFFER_MAX_VERTICES || o->nFaces > QOR_BUFFER_MAX_FACES) return false;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2 = 0;
  const bool shadowMapped = s.WorldDynamic[index] != 0;
  CObject3D*& p = s.WorldPrecalcObjects[index];
  if (mode != 1) {
    // Every face takes the all-lights variant; no regrouping.
    free_mesh(p);
    p = o->Duplicate2();
    if (!p) return false;
    if (s.NoWorldReflections) clear_ref_and_tag(p);
    for (int f = 0; f < p->nFaces; f++) {
      CFace& F = p->Faces[f];
      F.nT2 = 0;
      F.nLV = F.nL + 1;
      F.nL += 7;
      F.tag = 0;
    }
    prepared_from(p, o);
    return true;
  }
  if (shadowMapped) tagNL(o);
  CObject3D* lit = split_by_lights(s, o, lights, sun);
  if (!lit) return false;
  if (!shadowMapped) choose_variants(lit);
  lit->SetFaces();
  if (s.NoWorldReflections)
    for (int f = 0; f < lit->nFaces; f++) lit->Faces[f].flag = 0;
  free_mesh(p);
  p = regroup(generator, lit);
  free_mesh(lit);
  if (!p) return false;
  free_mesh(s.WorldSecondObjects[index]);
  if (s.BumpMode && !shadowMapped) {
    s.WorldSecondObjects[index] = p->Duplicate2();
    if (s.WorldSecondObjects[index]) prepared_from(s.WorldSecondObjects[index], o);
  }
  prepared_from(p, o);
  return true;
}

void QOR::CreateVertexBuffer(int index, int mode, CBSPLight** lights, CBSPLight* sun, CGenerator** generator) {
  CObject3D* o = qor_world(this, index);
  if (!o || o->nVertices > QOR_BUFFER_MAX_VERTICES || o->nFaces > QOR_BUFFER_MAX_FACES) return;
  if (o->nKeys > 0) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2 = 0;
    if (GpuBuffersEnabled) CalculateVertexBufferWorldClones(index);
    return;
  }
  if (!PrepareLitCopy(*this, index, mode, lights, sun, generator)) return;
  CObject3D* p = WorldPrecalcObjects[index];
  if (mode != 1) {
    drop_drawing_buffers(*this, index);
    WorldVB[index] = MakeBuffer(p, LightmappedFormat());
    SetSecondBuffer(index, CreateReflectVB(p, WorldVB[index]));
    return;
  }
  if (!GpuBuffersEnabled) return;
  drop_drawing_buffers(*this, index);
  if (WorldDynamic[index] != 0) {
    BuildShadowMapped(index, p);
  } else {
    WorldVB[index] = MakeBuffer(p, LightmappedFormat());
    SetSecondBuffer(index, CreateReflectVB(p, WorldVB[index]));
  }
  BuildDynamicBuffer(index);
}

void QOR::CalculateVertexBufferWorldClones(int i) {
  CObject3D* o = qor_world(this, i);
  if (!o || o->nFaces <= 0 || !GpuBuffersEnabled) return;
  // A morphing object cannot be split by its lights' trees: every face
  // takes the lights of its slots, and the lit pass draws each slot's
  // light through the faces whose tag holds the slot's bit (shadows come
  // from the stencil or the maps).
  int slots = 0;
  for (int k = 0; k < 3; k++) {
    const int q = o->Params[LIGHT_BLOCK_LIGHTS + k];
    if (q >= 0 || (k == 0 && q == LIGHT_SUN)) slots |= 1 << k;
  }
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nT2 = short(o->Faces[f].nT + kEnvBumpOffset);
    o->Faces[f].tag = slots;
  }
  WorldVB[i] = MakeBuffer(o, FORMAT_WORLD_MORPH);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  SetSecondBuffer(i, nullptr);
  if (ShadowMethod == 0) WorldShadowVB[i] = MakeEdgeBuffer(this, o, FORMAT_EDGES_MORPH, EFFECT_SCRIPT_SHADOW_MORPH);
}

CVertexBuffer* MakeEdgeBuffer(QOR* effects, CObject3D* o, uint32_t format, int effect) {
  if (!effects || !effects->RenderApi || !o || o->nFaces <= 0 || o->nVertices <= 0) return nullptr;
  CVertexBuffer* vb = new CVertexBuffer;
  vb->Api = effects->RenderApi;
  o->InverseOrientation();
  vb->CreateDegeneratedEdgesDynamicMerged(o, int(format));
  o->InverseOrientation();
  if (!vb->Initialised) {
    delete vb;
    return nullptr;
  }
  if (effect >= 0) clone_effect(effects, vb, effect);
  return vb;
}

// ---------------------------------------------------------------- added objects

CObject3D* qor_world(QOR* s, int i) { return (i >= 0 && i < s->nbWorldObjects) ? s->WorldObjects[i] : nullptr; }

static bool name_untextured(const char* name) { return strcmp(name, "TAG") == 0 || strstr(name, "NAV") != nullptr; }

static void sprite_offsets(CObject3D* o) {
  if (o->Status == STATUS_SPRITE_TRIANGLES) {
    static const CVector2 k[3] = {{0, -2}, {kSqrt3, 1}, {-kSqrt3, 1}};
    for (int v = 0; v + 2 < o->nVertices; v += 3)
      for (int c = 0; c < 3; c++) o->Vertices[v + c].Map2 = k[c];
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT2 = 0;
  } else if (o->nVertices > 4) {
    static const CVector2 k[5] = {{0, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v + 4 < o->nVertices; v += 5)
      for (int c = 0; c < 5; c++) o->Vertices[v + c].Map2 = k[c];
  }
}

static void smoothing(CObject3D* o, uint8_t& state) {
  if (!o) return;
  const bool groups = (o->Attribut & OBJECT_FLAG_SMOOTHING_GROUPS) != 0;
  if (groups && state == 0) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].nT;
    o->CalculateNormalsSmoothingGroups2();
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    state = 1;
  } else if (!groups && state == 1) {
    o->CalculateNormals(-1);
    state = 0;
  }
}

static void set_texture2(CObject3D* o, int value, bool plus_bump) {
  if (!o) return;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT2 = short(plus_bump ? o->Faces[f].nT + kEnvBumpOffset : value);
}

void QOR::CreateVertexBufferAdded(int n, int how) {
  if (n < 0 || n >= nbAddedObjects || !AddedObjects[n]) return;
  CObject3D* o = AddedObjects[n];
  if (DOWNGRADEOBJECTSTOLODS && o->ObjSecond) {
    CObject3D* lod = o->ObjSecond;
    delete[] o->Vertices;
    delete[] o->Faces;
    o->Vertices = lod->Vertices;
    o->Faces = lod->Faces;
    o->nVertices = lod->nVertices;
    o->nFaces = lod->nFaces;
    lod->Vertices = nullptr;
    lod->Faces = nullptr;
    lod->nVertices = lod->nFaces = 0;
    lod->Free();
    delete lod;
    o->ObjSecond = nullptr;
    o->SetFaces();
  }
  if (o->nFaces <= 0 || o->nVertices <= 0) return;
  AddedOwner[n] = WO_w_added(o->Coo);
  if (AddedVB[n]) release(AddedVB[n]);
  if (o->Status == STATUS_SPRITE_TRIANGLES || o->Status == STATUS_SPRITE_QUADS) {
    sprite_offsets(o);
    AddedVB[n] = MakeBuffer(
        o, o->Status == STATUS_SPRITE_TRIANGLES ? FORMAT_SPRITE_TRIANGLES : FORMAT_SPRITE_QUADS);
    return;
  }
  if (how == -1) {
    CVector c = o->Center();
    CMatrix r;
    r.Id();
    r.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    o->Centered();
    o->Coo = o->Coo + c * r;
  }
  if (AddedSmoothingUpdates == 1) smoothing(o, AddedSmoothed[n]);
  const bool glass = (o->Status & STATUS_GLASS) != 0;
  if (o->Status == STATUS_GLASS) {
    set_texture2(o, Settings.enviroTexture, false);
  } else if (!o->Env) {
    if (how == 1) set_texture2(o, TEXTURE_WHITE, false);
    else set_texture2(o, 0, true);
  }
  if (name_untextured(o->Name))
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = o->Faces[f].nT2 = TEXTURE_WHITE;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  AddedDrawClass[n] = 0;
  const bool morph = o->nKeys > 0;
  if (o->Status == STATUS_GLASS) {
    AddedDrawClass[n] = -1;
    AddedVB[n] = MakeBuffer(o, morph ? FORMAT_GLASS_MORPH : FORMAT_GLASS);
    clone_effect(this, AddedVB[n], morph ? EFFECT_SCRIPT_REF_MORPH : EFFECT_SCRIPT_REF);
    bind(AddedVB[n], {{"Tex", kAssocTexture}, {"Phong", kAssocPhong}});
  } else {
    AddedVB[n] = MakeBuffer(
        o, morph ? FORMAT_ADDED_MORPH : (how == 666 ? FORMAT_ADDED_SKINNED : FORMAT_ADDED));
    if (o->Env) {
      AddedDrawClass[n] = -1;
      clone_effect(this, AddedVB[n], morph ? EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC : EFFECT_SCRIPT_BUMP_ENVMAP_BASIC);
      bind(AddedVB[n], {{"Tex", kAssocTexture}, {"Bump", kAssocBump}, {"Env", kAssocTexture2}});
    } else {
      for (int f = 0; f < o->nFaces; f++)
        if (o->Faces[f].flag) AddedDrawClass[n] = 1;
      clone_effect(this, AddedVB[n], morph ? EFFECT_SCRIPT_BUMP_MORPH : EFFECT_SCRIPT_BUMP);
      bind(AddedVB[n], {{"Tex", kAssocTexture}, {"Bump", glass ? kAssocTexture2 : kAssocBump}});
    }
  }
  AddedVoidOwnerFactor[n] = 0.0f;
  if (o->Status == STATUS_VOID && nbWorldObjects > 0) {
    const CObject3D* w = qor_world(this, AddedOwner[n]);
    if (w && w->Status == 0) AddedVoidOwnerFactor[n] = -1.0f;
  }
  // Silhouette edges of stencil shadows; an instance shares its source's.
  if (ShadowMethod != 0) {
    AddedEdgeVB[n] = nullptr;
  } else if (InstanceSource(n) >= 0 || (o->Attribut & OBJECT_FLAG_NO_SHADOW_EDGES)) {
    AddedEdgeVB[n] = InstanceSource(n) >= 0 ? AddedEdgeVB[InstanceSource(n)] : nullptr;
  } else if (RenderApi && RenderApi->CheckDevice(1)) {
    // A rebuilt buffer replaces the old one for the instances that share it.
    CVertexBuffer* old = AddedEdgeVB[n];
    CVertexBuffer* vb = MakeEdgeBuffer(this, o, morph ? FORMAT_EDGES_MORPH : FORMAT_EDGES_ADDED_NEW,
                                       morph ? EFFECT_SCRIPT_SHADOW_MORPH : -1);
    for (int j = 0; old && j < nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
      if (AddedEdgeVB[j] == old) AddedEdgeVB[j] = vb;
    DELETEVERTEXBUFFER(old);
    AddedEdgeVB[n] = vb;
  }
}

void QOR::CreateVertexBufferAdded(int n) { CreateVertexBufferAdded(n, 0); }

void QOR::SetSurface(int surface) { DrawSurface = surface; }

