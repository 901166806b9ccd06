// Emptying a scene: the object tables, the texture slots and everything a
// load brought. Every loader worker is joined first, so no job writes a
// slot after it is freed.
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

void release_mesh(CObject3D*& o) {
  if (!o) return;
  if (o->ObjSecond) {
    o->ObjSecond->Free();
    delete o->ObjSecond;
    o->ObjSecond = nullptr;
  }
  free(o->AnimString);
  o->AnimString = nullptr;
  o->Free();
  delete o;
  o = nullptr;
}

// A slot's buffers: a copy shared by two fields is freed once; the glow
// pixels borrow the render side's copy and are never freed here.
void release_slot(InfoTexture& t) {
  if (t.reducedPixels != t.pixels) free(t.reducedPixels);
  if (t.normalMap != t.pixels) free(t.normalMap);
  free(t.pixels);
  if (t.jp2 != t.png) free(t.jp2);
  free(t.png);
  t = InfoTexture();
  t.opacity = 100;
  t.fullDetail = 1;
}

void release_animation(QORAnimation*& a) {
  if (!a) return;
  delete[] a->cameraKeys;
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    delete[] a->worldKeys[i];
    delete[] a->addedKeys[i];
  }
  delete a;
  a = nullptr;
}

}  // namespace

void QOR::ResetWorldObjectsAnd(int textures) {
  WaitLZ();
  WaitThreads();
  WaitSorting();
  ReleaseObjectBuffers();
  DeleteAllInsideFiles();
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    // A lit copy may be the world object itself: released once.
    if (WorldPrecalcObjects[i] == WorldObjects[i]) WorldPrecalcObjects[i] = nullptr;
    if (WorldSecondObjects[i] == WorldObjects[i] || WorldSecondObjects[i] == WorldPrecalcObjects[i])
      WorldSecondObjects[i] = nullptr;
    release_mesh(WorldObjects[i]);
    release_mesh(WorldPrecalcObjects[i]);
    release_mesh(WorldSecondObjects[i]);
    release_mesh(AddedObjects[i]);
    for (QORPointLight*& l : AddedPointLights[i]) {
      delete l;
      l = nullptr;
    }
    for (QORLightPair& p : WorldLightPairs[i]) p = QORLightPair();
  }
  memset(AddedObjectKinds, 0, sizeof AddedObjectKinds);
  memset(AddedHasTexture2, 0, sizeof AddedHasTexture2);
  nbWorldObjects = nbAddedObjects = 0;
  if (!textures) return;
  for (InfoTexture& t : Textures) release_slot(t);
  for (InfoTexture& t : BumpTextures) release_slot(t);
  memset(TextureUnpacked, 0, sizeof TextureUnpacked);
}

void QOR::Clean() {
  ResetWorldObjectsAnd(1);
  free(CleanScratch);
  CleanScratch = nullptr;
  release_animation(Animation);
  KeyFramesLoaded = 0;
  for (int i = 0; i < QOR_MAX_LIGHTMAPS; i++) {
    free(Lightmaps[i].pixels);
    Lightmaps[i] = QORLightmap();
  }
  nbLightmaps = 0;
  nbLights = 0;
  nbLinks = 0;
  for (QORLink& l : Links) l = QORLink();
  memset(Comment, 0, sizeof Comment);
  for (char* t : TextBuffers)
    if (t) t[0] = 0;
  memset(ScriptOptions, 0, sizeof ScriptOptions);
  free(Thumb);
  Thumb = nullptr;
  ThumbSize = 0;
  memset(WorldDynamic, 0, sizeof WorldDynamic);
  memset(AddedTagBytes, 0, sizeof AddedTagBytes);
}

int QOR::GetIndexTextureNotUsed() const {
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
    if (!Textures[i].used) return i;
  return -1;
}
