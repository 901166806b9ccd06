// Background loads of secondary scenes: the file is read on a job of the
// process's pool with no GPU work, and each frame's completion pass builds
// the GPU side a tenth of the added objects at a time.
#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "scene/load_flags.h"
#include "scene/secondary_internal.h"
#include "scene/secondary_scenes.h"
#include "scene/slots_internal.h"
#include "scene/virtual_objects.h"

CList<dataonthefly*> LoadingOnTheFLy;

namespace {

// Read on a worker: the record's scene object and script only.
int load_job(dataonthefly* job) {
  SecondaryScene* rec = job->scene;
  QOR* q = rec->scene;
  q->Load(job->path, job->data, job->size,
          LOAD_SECONDARY | LOAD_NO_EFFECTS | LOAD_KEEP_REALTIME_RESOURCES | LOAD_DEFER_TEXTURES | LOAD_ON_THE_FLY |
              LOAD_NO_DEFER_START | (uint32_t)job->flags);
  job->ok = !q->LoadRefused();
  if (job->ok) {
    qor::str_copy(q->FileName, sizeof q->FileName, job->path);
    PrecalcRadiusAndMisc(q);
    for (int i = 0; i < q->nbAddedObjects; i++) FSM_Execute(q, i, 0);
    for (auto& e : q->AddedPhysicEnv) e = PHYSIC_ENV_NONE;
    rec->scriptSource = -1;
    // The compile runs here, on this job, when background compiles are off.
    if (q->TextBuffers[0]) CompileScriptScene(rec, q->TextBuffers[0], !MultiThreadCompileScript);
    q->DrawClones = 1;
    q->KeyFramesPlaying = 0;
  }
  job->state.store(0, std::memory_order_release);
  SecondaryWork().notify();
  return 0;
}

// The main thread's part of a finished read: once, then the added objects.
// True when the job is complete.
bool complete(dataonthefly* job) {
  SecondaryScene* rec = job->scene;
  QOR* q = rec->scene;
  if (!job->ok) return true;
  if (job->state.load(std::memory_order_acquire) == 0) {
    // The bounds use the render API's light table: here, on the main thread.
    secondary::WithSceneLights(q, [](QOR* s) { s->Boxes(); });
    LoadInitScene(q);
    SelectSecondaryContainers(rec);
    // The read left the render API alone: its lightmaps go into the slot's
    // own pages here, and the texture options are set as a load sets them.
    if (!UploadKeptLightmaps(*q))
      qor::log("scene", qor::LogLevel::Warning, "secondary scene %d: the lightmaps of %s do not fit the lightmap atlas",
               rec->index, job->path);
    if (q->RenderApi) q->RenderApi->SetParams(PARAM_TEXTURE_OPTIONS, 15);
    q->FinishLoad();
    SelectPrimaryContainers();
  }
  const int n = q->nbAddedObjects;
  int state = job->state.load(std::memory_order_relaxed);
  for (int k = 0; k < n / 10 + 1 && state < n; k++) q->FinishLoadAdded(state++);
  job->state.store(state, std::memory_order_relaxed);
  return state >= n;
}

}  // namespace

int secondarySceneLoadOnTheFly(int scn, const char* name) {
  if (!SecondarySlotInRange(scn)) return -1;
  char path[SECONDARY_PATH_SIZE];
  if (!SecondaryScenePath(name, path, sizeof path)) {
    qor::log("scene", qor::LogLevel::Error, "secondary scene %d: \"%s\" is not a scene file in the scene's folder", scn,
             name ? name : "");
    return -1;
  }
  const QORFile* inside = Scene.LoadingInsideFile(name);
  if (!inside && !QORfexist(path)) {
    qor::log("scene", qor::LogLevel::Error, "secondary scene %d: cannot load %s: no such file", scn, path);
    return -1;
  }
  if (SecondaryScene* rec = SCENES[scn]) {
    if (rec->job) secondarySceneLoadTerminate();
    if (rec->scene && std::strcmp(rec->scene->FileName, path) == 0) {
      rec->scriptSource = -1;
      if (rec->scene->TextBuffers[0]) CompileScriptScene(rec, rec->scene->TextBuffers[0], false);
      return -1;
    }
    freeSecondaryScene(scn);
    if (SCENES[scn]) return -1;
  }
  SecondaryScene* rec = secondary::NewRecord(scn, false);
  secondary::NewSceneFor(rec);
  dataonthefly* job = new dataonthefly;
  qor::str_copy(job->path, sizeof job->path, path);
  job->data = inside ? (const char*)inside->data : nullptr;
  job->size = inside ? inside->size : 0;
  job->flags = (int32_t)(secondary::LoadFlags(false) & ~LOAD_DEFER_TEXTURES);
  job->scene = rec;
  rec->job = job;
  rec->loaded = 0;
  LoadingOnTheFLy.Add(job);
  SelectPrimaryContainers();
  SecondaryWork().run([job] { return load_job(job); });
  return 0;
}

bool ProcessLoadingOnTheFly() {
  CList<dataonthefly*>& l = LoadingOnTheFLy;
  const bool any = l.first != nullptr;
  l.cached_index = -1;
  // The walk keeps its own element: the referent pass below may start loads
  // (appended to the list) and walk the list itself.
  for (CElement<dataonthefly*>* e = l.first; e;) {
    dataonthefly* job = e->data;
    if (job->state.load(std::memory_order_acquire) < 0 || !complete(job)) {
      e = e->next;
      continue;
    }
    SecondaryScene* rec = job->scene;
    rec->job = nullptr;
    rec->loaded = job->ok ? 1 : 0;
    if (!job->ok) {
      qor::log("scene", qor::LogLevel::Error, "secondary scene %d: cannot load %s: %s", rec->index, job->path,
               rec->scene->LoadError);
      rec->loadFailed = 1;
    }
    // A referent scene that finished opens in the same frame.
    ManageReferentScenes();
    delete job;
    l.cursor = e;
    e = l.DeleteAndGetNext();
  }
  // Built-ins that wait for background loads wait for the referent scenes too.
  return ManageReferentScenes() != 0 || any;
}

void secondarySceneLoadTerminate() {
  while (LoadingOnTheFLy.first) {
    // Every read ends first (on the group's condition); then passes finish the GPU side.
    SecondaryWork().wait_until([] {
      for (CElement<dataonthefly*>* e = LoadingOnTheFLy.first; e; e = e->next)
        if (e->data->state.load(std::memory_order_acquire) < 0) return false;
      return true;
    });
    ProcessLoadingOnTheFly();
  }
}

int secondarySceneLoadFinished(int scn) {
  SecondaryScene* rec = SecondarySlot(scn);
  if (!rec || rec->loadFailed) return -1;
  return rec->loaded ? 1 : 0;
}
