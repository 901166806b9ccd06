// The steps that finish a load once the whole package is read: world boxes
// and face links, the release of key-frame tracks of empty slots, the
// effects, bounds and links, flat bump maps, the auto-save, the world and
// added vertex buffers and the final settings, each group after its
// progress report.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/boxes.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/scene_hooks.h"
#include "scene/slots_internal.h"
#include "scene/vegetation.h"
#include "scene/postload.h"

namespace {

void report(QOR& s, const char* text, float fraction) {
  if (s.ProgressCallback) s.ProgressCallback(text, fraction);
}

// Step 1: the box of every world object over its placed vertices.
void world_boxes(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    CMatrix m;
    m.Id();
    m.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    m.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
    o->XMin = o->XMax = o->Coo.x;
    o->YMin = o->YMax = o->Coo.y;
    o->ZMin = o->ZMax = o->Coo.z;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector p = o->Vertices[v].Stok * m;
      GrowBox(o, p);
    }
  }
}

// Step 4: tracks of slots past the object counts go; a scene without
// key frames has none to release.
void release_empty_tracks(QOR& s) {
  QORAnimation* a = s.Animation;
  if (!a) return;
  for (int i = s.nbWorldObjects; i < QOR_MAX_OBJECTS; i++) {
    delete[] a->worldKeys[i];
    a->worldKeys[i] = nullptr;
  }
  for (int i = s.nbAddedObjects; i < QOR_MAX_OBJECTS; i++) {
    delete[] a->addedKeys[i];
    a->addedKeys[i] = nullptr;
  }
}

void copy_reflection(const CObject3D* from, CObject3D* to) {
  if (!from || !to) return;
  memcpy(to->Planes, from->Planes, sizeof to->Planes);
  to->nPlanes = from->nPlanes;
}

void refresh_reflections(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects; i++)
    if (!s.WorldTrees[i]) copy_reflection(s.WorldObjects[i], s.WorldPrecalcObjects[i]);
}

// Step 14: a flat bump map for every used texture slot without one.
void void_bump_maps(QOR& s) {
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
    if (s.Textures[i].used) BumpMapVoid(s, i);
}

bool has_vertices(const CObject3D* o) { return o && o->nVertices > 0 && o->Vertices; }

void paint(CObject3D* o, float r, float g, float b, float a) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].SetDiffuse(r, g, b, a);
}

}  // namespace

void BumpMapVoid(QOR& s, int slot) {
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS || s.BumpTextures[slot].used) return;
  InfoTexture& b = s.BumpTextures[slot];
  b.pixels = static_cast<uint8_t*>(calloc(QOR_FLAT_BUMP_SIDE * QOR_FLAT_BUMP_SIDE, 1));
  if (!b.pixels) return;
  b.used = 1;
  b.width = b.height = QOR_FLAT_BUMP_SIDE;
  b.png = b.jp2 = nullptr;
  s.CreateBumpMap(slot, b.pixels, b.width, b.height);
}

void BumpMapZero(int slot) { BumpMapVoid(Scene, slot); }

// Step 16.5: the buffers of world object i from its prepared copy.
void QOR::BuildLoadedWorldObject(int i, CLightmap** tiles) {
  CObject3D* o = WorldObjects[i];
  CObject3D* p = WorldPrecalcObjects[i];
  if (!o) return;
  copy_reflection(o, p);
  if (WorldTrees[i]) {
    BuildSkinnedWorldObject(i);
    return;
  }
  const bool morph = o->nKeys > 0;
  if (SunLight != 0 && RenderMode && DynamicRenderStuffs && !morph) {
    CObject3D* c = o->Status ? o->Inverse2() : o->Duplicate2();
    paint(c, 1, 1, 1, 1);
    for (int f = 0; f < c->nFaces; f++) c->Faces[f].flag = 0, c->Faces[f].tag = 0;
    WorldDiffuseVB[i] = MakeBuffer(c, FORMAT_WORLD_DYNAMIC);
    c->Free();
    delete c;
  }
  if (morph) {
    CalculateVertexBufferWorldClones(i);
    return;
  }
  if (!p || p->nFaces <= 0) return;
  CObject3D* q = p;
  if (SunLight > 0) {
    const int animated = DetectFacesTextureAnimated(o);
    if (animated >= 0) {
      q = p->DuplicateSelected_nT2(-1 - animated);
      if (!q || q->nFaces <= 0) {
        if (q) q->Free(), delete q;
        WorldVB[i] = nullptr;
        SetSecondBuffer(i, nullptr);
        return;
      }
      q->InheritSettings(p);
      paint(q, 1, 1, 1, 1);
    } else {
      if (!RenderMode) o->nPlanes = p->nPlanes = 0;
      paint(p, 1, 1, 1, WorldVertexAlpha);
    }
  } else {
    paint(p, 1, 1, 1, WorldVertexAlpha);
  }
  if (WorldDynamic[i]) {
    BuildShadowMapped(i, q);
  } else {
    WorldVB[i] = SunLight > 0 ? MakeBuffer(q, LightmappedListFormat(), tiles)
                              : MakeBuffer(q, LightmappedFormat());
    SetSecondBuffer(i, CreateReflectVB(q, WorldVB[i]));
  }
  if (q != p) {
    q->Free();
    delete q;
  }
}

// Step 16.
void QOR::BuildLoadedBuffers(uint32_t flags) {
  refresh_reflections(*this);
  // Within a load the effects were built a step earlier, and nothing since
  // changes them: building them again doubled the cost of the effects.
  if (!(flags & LOAD_NO_EFFECTS) && !InPostLoad) shaders_init();
  bool dropped = false;
  for (int i = 0; i < nbWorldObjects; i++) {
    if (WorldPrecalcObjects[i] && !has_vertices(WorldPrecalcObjects[i])) {
      WorldPrecalcObjects[i]->Free();
      delete WorldPrecalcObjects[i];
      WorldPrecalcObjects[i] = nullptr;
      dropped = true;
    }
  }
  if (dropped)
    qor::str_copy(LoadNote, sizeof LoadNote,
                  "a precalculated world object has no vertices: no vertex buffer was built");
  if (dropped || !BuildWorldBuffersOnLoad) return;
  CLightmap** tiles = RenderApi ? RenderApi->AtlasTiles() : nullptr;
  for (int i = 0; i < nbWorldObjects; i++) BuildLoadedWorldObject(i, tiles);
  free(tiles);
  AddedSmoothingUpdates = 0;
  for (int j = 0; j < nbAddedObjects; j++) CreateVertexBufferAdded(j, 0);
  AddedSmoothingUpdates = 1;
  // A lit scene's per-frame update rebuilds changed added objects: these
  // buffers follow their meshes already.
  if (ComputeLighting != 0)
    for (int j = 0; j < nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
      if (AddedObjects[j]) AddedObjects[j]->Modified = 0;
}

bool QOR::PostLoad(uint32_t flags, bool lightingPresent) {
  InPostLoad = 1;
  LoadNote[0] = 0;
  ShadowBaking = 0;
  const int textureModes = Header.PackedSettings;
  world_boxes(*this);
  if (Header.AddedObjectsMode == 1)
    for (int j = 0; j < nbAddedObjects; j++) {
      CObject3D* o = AddedObjects[j];
      if (!o) continue;
      o->SetFaces();
      o->CalculateNormals(-1);
      AddedOwner[j] = WO_w_added(o->Coo);
    }
  for (int i = 0; i < nbWorldObjects; i++)
    if (WorldObjects[i]) WorldObjects[i]->SetFaces();
  release_empty_tracks(*this);
  if (MergeLoad == 1) SuperRendu = 0;

  report(*this, "compile needed shaders...", 0.7f);
  if (!(flags & (LOAD_NO_EFFECTS | LOAD_ON_THE_FLY))) shaders_init();

  report(*this, "ligthing and shadows...", 0.75f);
  KeepTexturePixels = textureModes & 15;
  NotBumpFromHeight = textureModes >> 4;
  SetupDeferredTextures(flags);

  report(*this, "bounds, links...", 0.7f);
  for (int i = 0; i < nbWorldObjects; i++)
    if (WorldObjects[i]) WorldObjects[i]->Calculate();
  CalcLinks();
  Boxes(-1);

  if (lightingPresent && !MergeLoad) {
    SuperRendu = 1;
    if (SelectedObject < 0) SelectedObject = 0;
    if (flags & LOAD_ON_THE_FLY) {
      refresh_reflections(*this);
    } else {
      if (!Header.LightmapsMode) LightingAtLoad(*this, flags);
      report(*this, "bump map void...", 0.8f);
      // The deferred decodes started above read and write the same slots.
      RunWithDecodesStopped(*this, [this] { void_bump_maps(*this); });
      if (SaveRequest.path[0])
        Save(SaveRequest.path, SaveRequest.saveLighting, SaveRequest.jpegTextures, SaveRequest.packLightmaps,
             SaveRequest.flags);
      report(*this, "vertex buffer creations...", 0.9f);
      BuildLoadedBuffers(flags);
    }
  }

  // The trees need the render API's buffers, so they grow after the
  // world's and added objects' buffers.
  BuildVegetation(*this, flags);

  report(*this, "settings...", 1.0f);
  KeepTexturePixels = textureModes & 15;
  NotBumpFromHeight = textureModes >> 4;
  memset(WorldVisible, 1, sizeof WorldVisible);
  memset(AddedVisible, 1, sizeof AddedVisible);
  // World objects lit through the effects rather than by a lightmap are the
  // ones the lit passes and the light sweeps draw with the scene's effects.
  DrawLoaded(*this);
  if (LoadNote[0]) qor::log_text("scene", qor::LogLevel::Warning, LoadNote);
  InPostLoad = 0;
  return lightingPresent;
}
