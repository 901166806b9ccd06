// Built-ins that put objects of a scene to sleep, pack them and wake them
// (scene/sleep_jobs.h), and the waits for those jobs.
//
// The secondary-scene forms act on every object of slot scn's scene and do
// nothing for a slot without a loaded scene; the single-object forms act on
// the current scene and answer -1 for a number that holds no object. A job
// whose mesh operation failed makes the waiting built-ins answer -1 (and a
// single-object one in swap-file mode, where the job runs at once).
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/secondary_scenes.h"
#include "scene/sleep_jobs.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

QOR* loaded_slot_scene(int scn) {
  SecondaryScene* s = SecondarySlot(scn);
  return s && s->scene && s->loaded ? s->scene : nullptr;
}

// Queues the operation on every object of the slot's scene, in index order.
int32_t whole_scene(Variable* v, int op, bool wait) {
  QOR* q = loaded_slot_scene(v[0].value_int);
  if (!q) return DONE;
  const bool added = op <= SPA_PACK_ADDED;
  const int count = added ? q->nbAddedObjects : q->nbWorldObjects;
  int result = DONE;
  for (int i = 0; i < count && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = added ? q->AddedObjects[i] : q->WorldObjects[i];
    if (o && AddToProcess(q, i, op) < 0) result = FAILED;
  }
  if (wait && WaitWorkTerminated() < 0) result = FAILED;
  return result;
}

int32_t one_object(Variable* v, int op) {
  return AddToProcess(&builtins::ActiveScene(), v[0].value_int, op) < 0 ? FAILED : DONE;
}

}  // namespace

int32_t script_secondary_added_sleep(Variable* v) { return whole_scene(v, SPA_SLEEP_ADDED, waitworktobeterminated); }
int32_t script_secondary_added_pack(Variable* v) { return whole_scene(v, SPA_PACK_ADDED, waitworktobeterminated); }
int32_t script_secondary_added_awake(Variable* v) { return whole_scene(v, SPA_AWAKE_ADDED, true); }
int32_t script_secondary_world_sleep(Variable* v) { return whole_scene(v, SPA_SLEEP_WORLD, waitworktobeterminated); }
int32_t script_secondary_world_pack(Variable* v) { return whole_scene(v, SPA_PACK_WORLD, waitworktobeterminated); }
int32_t script_secondary_world_awake(Variable* v) { return whole_scene(v, SPA_AWAKE_WORLD, true); }
int32_t script_added_sleep(Variable* v) { return one_object(v, SPA_SLEEP_ADDED); }
int32_t script_added_pack(Variable* v) { return one_object(v, SPA_PACK_ADDED); }
int32_t script_added_awake(Variable* v) { return one_object(v, SPA_AWAKE_ADDED); }
int32_t script_world_sleep(Variable* v) { return one_object(v, SPA_SLEEP_WORLD); }
int32_t script_world_pack(Variable* v) { return one_object(v, SPA_PACK_WORLD); }
int32_t script_world_awake(Variable* v) { return one_object(v, SPA_AWAKE_WORLD); }
int32_t script_wait_works(Variable*) { return WaitWorkTerminated() < 0 ? FAILED : DONE; }

int32_t script_secondary_waiting_by_default(Variable* v) {
  waitworktobeterminated = v[0].value_int;
  waitworktobeterminatedclose = v[1].value_int;
  return DONE;
}
