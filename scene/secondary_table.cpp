// The secondary-scene table: slot access, the containers a slot selects in
// the render API, the running-scene stack and the release of a slot.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/scene_run.h"
#include "scene/secondary_internal.h"
#include "scene/secondary_scenes.h"
#include "scene/sleep_jobs.h"
#include "scene/virtual_objects.h"
#include "scene/slots_internal.h"
#include "script/compiler/program.h"

SecondaryScene* SCENES[QOR_SECONDARY_SLOTS] = {};
SecondaryScene* SCENEMODULE = nullptr;
int32_t stackSecondaries[SECONDARY_STACK] = {};
int32_t nstackSecondaries = 0;
QOR* BackSwitch = nullptr;
CTextureAPIContainer* RenderDefaultTextureContainer = nullptr;
CTextureAPIContainer* RenderDefaultLightmapContainer = nullptr;

float SceneStackFloats[SECONDARY_VALUE_STACK] = {};
CVector SceneStackVectors[SECONDARY_VALUE_STACK] = {};

qor::JobGroup& SecondaryWork() {
  static qor::JobGroup group;
  return group;
}

bool SecondarySlotInRange(int scn) { return scn >= 0 && scn < QOR_SECONDARY_SLOTS; }

SecondaryScene* SecondarySlot(int scn) { return SecondarySlotInRange(scn) ? SCENES[scn] : nullptr; }

QOR* SecondarySlotScene(int scn) {
  SecondaryScene* s = SecondarySlot(scn);
  return s ? s->scene : nullptr;
}

// ---- containers and lightmap pages ------------------------------------------

namespace {

// The record whose pages the render API's atlas points at (null: the API's
// own pages, the primary scene's).
SecondaryScene* pages_in_api = nullptr;

// Exchanges two records' pages (a duplicate taking over its owner's).
void swap_atlas(LightmapAtlas& a, LightmapAtlas& b) {
  std::swap(a.LightmapGrids, b.LightmapGrids);
  CList<CLightmap>& x = a.LightmapTiles;
  CList<CLightmap>& y = b.LightmapTiles;
  std::swap(x.first, y.first);
  std::swap(x.last, y.last);
  std::swap(x.cursor, y.cursor);
  std::swap(x.count, y.count);
  std::swap(x.cached_index, y.cached_index);
  std::swap(x.cached_element, y.cached_element);
  std::swap(a.LightmapCursor, b.LightmapCursor);
  std::swap(a.LightmapCursorPage, b.LightmapCursorPage);
  std::swap(a.CurrentLightmap, b.CurrentLightmap);
}

// The record that owns the pages a slot uses: a duplicate uses its owner's.
SecondaryScene* pages_owner(SecondaryScene* s) {
  if (s && s->duplicateOf >= 0) {
    SecondaryScene* o = SecondarySlot(s->duplicateOf);
    if (o) return o;
  }
  return s;
}

void select_pages(SecondaryScene* owner) {
  if (pages_in_api == owner) return;
  pages_in_api = owner;
  Render.Atlas = owner ? &owner->lightmapPages : &Render.OwnAtlas;
}

void record_primary() {
  if (!RenderDefaultTextureContainer) RenderDefaultTextureContainer = Render.Textures;
  if (!RenderDefaultLightmapContainer) RenderDefaultLightmapContainer = Render.Lightmaps;
}

}  // namespace

void SecondaryScenesInit() {
  RenderDefaultTextureContainer = Render.Textures;
  RenderDefaultLightmapContainer = Render.Lightmaps;
}

SecondaryScene* SelectedSecondaryPages() { return pages_in_api; }

void SelectSecondaryContainers(SecondaryScene* slot) {
  if (!slot) return;
  record_primary();
  if (slot->textures) Render.SetTextureContainer(slot->textures);
  if (slot->lightmaps) Render.SetLightmapContainer(slot->lightmaps);
  select_pages(pages_owner(slot));
}

void SelectPrimaryContainers() {
  record_primary();
  Render.SetTextureContainer(RenderDefaultTextureContainer);
  Render.SetLightmapContainer(RenderDefaultLightmapContainer);
  select_pages(nullptr);
}

// ---- the running-scene stack ------------------------------------------------

bool PushSecondaryStack(int scn) {
  if (nstackSecondaries >= SECONDARY_STACK) {
    qor::log("scene", qor::LogLevel::Error,
             "secondary scene %d not entered: calls into secondary scenes nest at most %d deep",
             scn, SECONDARY_STACK);
    return false;
  }
  stackSecondaries[nstackSecondaries++] = scn;
  return true;
}

void PopSecondaryStack() {
  if (nstackSecondaries > 0) nstackSecondaries--;
}

// ---- release ----------------------------------------------------------------

namespace {

bool on_stack(int scn) {
  for (int i = 0; i < nstackSecondaries; i++)
    if (stackSecondaries[i] == scn) return true;
  return false;
}

void unregister_everywhere(SecondaryScene* rec) {
  auto drop = [rec](QOR& q) {
    for (int guard = 0; guard < QOR_SECONDARY_SLOTS; guard++) {
      const int before = q.RegisteredScenes.count;
      q.deleteSecondaryScene(rec);
      if (q.RegisteredScenes.count == before) break;
    }
  };
  drop(Scene);
  // A slot whose read still runs holds a new scene its job is filling: it
  // has registered nothing yet, and its lists are the job's.
  for (SecondaryScene* s : SCENES)
    if (s && s != rec && s->scene && s->scene != rec->scene && !s->job) drop(*s->scene);
}

// The entries a slot borrowed from another scene: cleared, never freed.
void drop_borrowed_objects(QOR& q) {
  for (int i = 0; i < q.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    q.WorldObjects[i] = nullptr;
    q.WorldTrees[i] = nullptr;
    q.WorldPrecalcObjects[i] = q.WorldSecondObjects[i] = nullptr;
    q.WorldVB[i] = q.WorldLitVB[i] = q.WorldShadowVB[i] = nullptr;
  }
  for (int i = 0; i < q.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    q.AddedObjects[i] = nullptr;
    q.AddedVB[i] = nullptr;
  }
  q.nbWorldObjects = q.nbAddedObjects = 0;
}

void release_anim(SecondaryScene* rec) {
  delete rec->anim;
  rec->anim = nullptr;
  if (rec->scene) rec->scene->KeyFrames = nullptr;
}

void release_program(SecondaryScene* rec) {
  WaitSecondaryCompile(rec);
  if (!rec->program) return;
  rec->program->WaitParallels();
  rec->program->Release();
  delete rec->program;
  rec->program = nullptr;
}

}  // namespace

void secondary::ReleaseContainers(SecondaryScene* rec) {
  if (!rec->sharedTextures) {
    if (rec->textures) rec->textures->clean();
    if (rec->lightmaps) rec->lightmaps->clean();
    delete rec->textures;
    delete rec->lightmaps;
  }
  rec->textures = rec->lightmaps = nullptr;
}

// A scene that kept its textures in the primary containers: one container
// entry serves each number, so numbers the primary scene uses stay; the
// slot's others are freed.
void secondary::ReleaseSharedTextureScene(QOR* q) {
  static bool own[QOR_TEXTURE_SLOTS][2];
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    own[n][0] = q->Textures[n].used && !Scene.Textures[n].used;
    own[n][1] = q->BumpTextures[n].used && !Scene.BumpTextures[n].used;
  }
  // The release itself frees CPU copies only: it sees an empty container.
  CTextureAPIContainer scratch;
  Render.SetTextureContainer(&scratch);
  q->ResetWorldObjectsAnd(1);
  SelectPrimaryContainers();
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (own[n][0]) {
      FreeRenderTexture(*q, n);
      FreeRenderTexture(*q, n + TEX_GLOW);
      FreeRenderTexture(*q, n + TEX_BUMP_LIT);
    }
    if (own[n][1]) {
      FreeRenderTexture(*q, n + TEX_NORMAL_MAP);
      FreeRenderTexture(*q, n + TEX_FLAT_HEIGHT);
      FreeRenderTexture(*q, n + TEX_HORIZON);
    }
  }
  // The lightmap pages the load kept are the scene's own.
  for (QORLightmap& page : q->Lightmaps) {
    std::free(page.pixels);
    page = QORLightmap();
  }
  q->nbLightmaps = 0;
}

namespace {

void release_scene(SecondaryScene* rec) {
  QOR* q = rec->scene;
  if (!q) return;
  SelectSecondaryContainers(rec);
  FreePhysicEnvironments(*q);
  std::free(q->TextBuffers[0]);
  q->TextBuffers[0] = nullptr;
  release_anim(rec);
  release_program(rec);
  if (rec->sharedTextures) {
    secondary::ReleaseSharedTextureScene(q);
  } else {
    q->Clean();
  }
  if (ActualScene == q) ActualScene = &Scene;
  if (BackSwitch == q) BackSwitch = nullptr;
  delete q;
  rec->scene = nullptr;
  SelectPrimaryContainers();
  secondary::ReleaseContainers(rec);
}

// The lowest duplicate of slot scn becomes the owner of the shared parts.
bool hand_over(int scn, SecondaryScene* rec) {
  int heir = -1;
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++)
    if (SCENES[i] && i != scn && SCENES[i]->duplicateOf == scn) {
      heir = i;
      break;
    }
  if (heir < 0) return false;
  SecondaryScene* h = SCENES[heir];
  // The pages move with the ownership: take them out of the API first.
  const bool lent = pages_in_api == rec;
  if (lent) select_pages(nullptr);
  swap_atlas(h->lightmapPages, rec->lightmapPages);
  h->duplicateOf = -1;
  for (SecondaryScene* s : SCENES)
    if (s && s != h && s->duplicateOf == scn) s->duplicateOf = heir;
  h->program = rec->program;
  h->anim = rec->anim;
  h->textures = rec->textures;
  h->lightmaps = rec->lightmaps;
  h->sharedTextures = rec->sharedTextures;
  h->sharedObjects = rec->sharedObjects;
  rec->program = nullptr;
  rec->anim = nullptr;
  return true;
}

void end_background_job(SecondaryScene* rec) {
  dataonthefly* job = rec->job;
  if (!job) return;
  SecondaryWork().wait_until([job] { return job->state.load(std::memory_order_acquire) >= 0; });
  CList<dataonthefly*>& l = LoadingOnTheFLy;
  for (l.cursor = l.first; l.cursor; l.cursor = l.cursor->next)
    if (l.cursor->data == job) {
      l.DeleteAndGetNext();
      break;
    }
  delete job;
  rec->job = nullptr;
}

// Frees a record and what it owns unless a duplicate takes that over
// (scn < 0: a record outside the table, which nothing shares).
void release_record(SecondaryScene* rec, int scn) {
  end_background_job(rec);
  WaitSecondaryCompile(rec);
  WaitWorkTerminated();  // no sleep or wake job may outlive the objects
  if (rec->scene) DeleteSceneVirtualObjects(rec->scene);  // no row keeps a freed scene
  unregister_everywhere(rec);
  const bool shared = rec->duplicateOf >= 0 || (scn >= 0 && hand_over(scn, rec));
  if (!shared) {
    if (rec->scene && rec->sharedObjects) drop_borrowed_objects(*rec->scene);
    release_scene(rec);
  }
  if (pages_in_api == rec) select_pages(nullptr);
  delete rec;
  SelectPrimaryContainers();
}

}  // namespace

void freeSecondaryScene(int scn) {
  SecondaryScene* rec = SecondarySlot(scn);
  if (!rec) return;
  if (on_stack(scn)) {
    qor::log("scene", qor::LogLevel::Warning, "secondary scene %d is not freed: its own script is running", scn);
    return;
  }
  release_record(rec, scn);
  SCENES[scn] = nullptr;
}

void FreeSecondaryRecord(SecondaryScene* rec) {
  if (rec) release_record(rec, -1);
}

void ClearSecondaryScenes() {
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++) freeSecondaryScene(i);
}

void CleanSecondariesFromMain() {
  nstackSecondaries = 0;
  ClearSecondaryScenes();
}
