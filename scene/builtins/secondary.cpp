// Built-ins of the secondary-scene table: choosing the current scene and
// containers, registration, the running-scene stack, loads, classes,
// background loads, OPEN / LOOP / CLOSE and calls into a slot's script.
//
// Every slot number is checked: outside 0..8,191, or an empty slot where a
// scene is needed, the built-in answers -1 and changes nothing.
#include <cstdio>
#include <cstring>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/secondary_builtins.h"
#include "scene/draw/draw.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

// The lowest (or highest) slot whose scene is q; -1 when none.
int slot_of(const QOR* q, bool highest) {
  int found = -1;
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++)
    if (SCENES[i] && SCENES[i]->scene == q) {
      found = i;
      if (!highest) break;
    }
  return found;
}

// The running scene module's scene object, null when none runs.
QOR* module_scene() { return SCENEMODULE ? SCENEMODULE->scene : nullptr; }

// A slot with a scene that may be used now (its background load done).
SecondaryScene* ready(int scn) {
  SecondaryScene* s = SecondarySlot(scn);
  return s && s->scene && s->loaded ? s : nullptr;
}

int32_t scene_set(Variable* v) {
  const int scn = v[0].value_int;
  if (scn == SECONDARY_MODULE && module_scene()) {
    ActualScene = module_scene();
    return DONE;
  }
  if (scn == SECONDARY_MODULE || scn == SECONDARY_PRIMARY) {
    ActualScene = &Scene;
    return DONE;
  }
  SecondaryScene* s = ready(scn);
  if (!s) return FAILED;
  ActualScene = s->scene;
  return DONE;
}

int32_t scene_set_containers(Variable* v) {
  const int scn = v[0].value_int;
  if (scn == SECONDARY_MODULE && module_scene()) {
    SelectSecondaryContainers(SCENEMODULE);
    return DONE;
  }
  if (scn == SECONDARY_MODULE || scn == SECONDARY_PRIMARY) {
    SelectPrimaryContainers();
    return DONE;
  }
  SecondaryScene* s = ready(scn);
  if (!s) return FAILED;
  SelectSecondaryContainers(s);
  return DONE;
}

constexpr int32_t kNoScene = 111111;

int32_t scene_get(Variable*) {
  if (module_scene() && &builtins::ActiveScene() == module_scene()) return SECONDARY_MODULE;
  if (&builtins::ActiveScene() == &Scene) return SECONDARY_PRIMARY;
  const int i = slot_of(&builtins::ActiveScene(), false);
  return i >= 0 ? i : kNoScene;
}

int32_t secondary_actual(Variable*) {
  return &builtins::ActiveScene() == &Scene ? -1 : slot_of(&builtins::ActiveScene(), false);
}

int32_t secondary_get_scene_index(Variable*) {
  if (&builtins::ActiveScene() == &Scene) return SECONDARY_PRIMARY;
  if (module_scene() && &builtins::ActiveScene() == module_scene()) return SECONDARY_MODULE;
  const int i = slot_of(&builtins::ActiveScene(), false);
  return i >= 0 ? i : SECONDARY_MODULE;
}

int32_t secondary_actual_textures(Variable* v) {
  if (v[0].value_int == 1) {
    const int i = slot_of(&builtins::ActiveScene(), true);
    if (i >= 0) SelectSecondaryContainers(SCENES[i]);
  } else {
    SelectPrimaryContainers();
  }
  return DONE;
}

int32_t secondary_register(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s || s->scene == &builtins::ActiveScene()) return FAILED;
  builtins::ActiveScene().registerSecondaryScene(s);
  return DONE;
}

int32_t secondary_unregister(Variable* v) {
  SecondaryScene* s = SecondarySlot(v[0].value_int);
  if (!s || !s->scene) return FAILED;
  builtins::ActiveScene().deleteSecondaryScene(s);
  return DONE;
}

int32_t secondary_register_as_main(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s || s->scene == &builtins::ActiveScene()) return FAILED;
  s->scene->IsSecondary = 0;
  builtins::ActiveScene().registerSecondaryScene(s);
  return DONE;
}

int32_t secondary_unregister_as_main(Variable* v) {
  SecondaryScene* s = SecondarySlot(v[0].value_int);
  if (!s || !s->scene) return FAILED;
  s->scene->IsSecondary = 1;
  builtins::ActiveScene().deleteSecondaryScene(s);
  return DONE;
}

int32_t secondary_unregister_all(Variable*) {
  builtins::ActiveScene().RegisteredScenes.Free();
  return DONE;
}

int32_t switch_parent(Variable*) {
  BackSwitch = &builtins::ActiveScene();
  ActualScene = &Scene;
  return DONE;
}

int32_t switch_back(Variable*) {
  if (BackSwitch) ActualScene = BackSwitch;
  BackSwitch = nullptr;
  return DONE;
}

int32_t secondary_push(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  pushDataClones(s);
  return DONE;
}

int32_t secondary_pop(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  popDataClones(s);
  return DONE;
}

int32_t secondary_duplicate_clones(Variable* v) {
  SecondaryScene* s = SecondarySlot(v[0].value_int);
  if (!s) return FAILED;
  s->duplicateClones = v[1].value_int != 0;
  return DONE;
}

int32_t secondary_free(Variable* v) {
  if (!SecondarySlotInRange(v[0].value_int)) return FAILED;
  freeSecondaryScene(v[0].value_int);
  return SCENES[v[0].value_int] ? FAILED : DONE;
}

int32_t nb_stack(Variable*) { return nstackSecondaries; }

int32_t stack_entry(Variable* v) {
  const int n = v[0].value_int;
  return n >= 0 && n < nstackSecondaries ? stackSecondaries[n] : FAILED;
}

int32_t secondary_duplicate(Variable* v) {
  const int to = v[0].value_int, from = v[1].value_int;
  SecondaryScene* src = ready(from);
  if (!src || !SecondarySlotInRange(to) || to == from) return FAILED;
  // An occupied target is freed first: its parts would otherwise be lost.
  if (SCENES[to]) freeSecondaryScene(to);
  if (SCENES[to]) return FAILED;
  SecondaryScene* owner = src->duplicateOf >= 0 ? SecondarySlot(src->duplicateOf) : src;
  SecondaryScene* d = new SecondaryScene;
  d->index = to;
  d->scene = src->scene;
  d->program = src->program;
  d->anim = src->anim;
  d->textures = src->textures;
  d->lightmaps = src->lightmaps;
  d->sharedTextures = src->sharedTextures;
  d->duplicateOf = owner ? owner->index : from;
  d->duplicateClones = src->duplicateClones = 1;
  SCENES[to] = d;
  return DONE;
}

// ---- loads ------------------------------------------------------------------

// The load built-ins differ only in their request: a scene file named by
// argument 1 or none, shared textures and objects, and a script taken from
// the file, from a text buffer or from a string given by the next argument.
struct LoadVariant {
  bool named = true;
  bool sharedTextures = false, sharedObjects = false;
  SecondaryScript script = SCRIPT_OF_FILE;
  bool waitDeferred = false, forceInline = false;
};

template <LoadVariant K>
int32_t load(Variable* v) {
  SecondaryLoadRequest r;
  r.scn = v[0].value_int;
  const Variable& source = v[K.named ? 2 : 1];
  if (K.named) {
    r.name = v[1].text;
    if (!r.name) return FAILED;
  }
  r.sharedTextures = K.sharedTextures;
  r.sharedObjects = K.sharedObjects;
  r.script = K.script;
  if (K.script == SCRIPT_OF_BUFFER) r.buffer = source.value_int;
  if (K.script == SCRIPT_OF_STRING) r.text = source.text;
  r.waitDeferred = K.waitDeferred;
  r.forceInline = K.forceInline;
  return SecondarySceneLoad(r);
}

constexpr LoadVariant kLoad{.waitDeferred = true};
constexpr LoadVariant kLoadFromScript{.script = SCRIPT_OF_BUFFER};
constexpr LoadVariant kLoadFromString{.script = SCRIPT_OF_STRING};
constexpr LoadVariant kLoadShared{.sharedTextures = true, .forceInline = true};
constexpr LoadVariant kLoadSharedFromScript{.sharedTextures = true, .script = SCRIPT_OF_BUFFER};
constexpr LoadVariant kLoadSharedFromString{.sharedTextures = true, .script = SCRIPT_OF_STRING};
constexpr LoadVariant kLoadSharedObjects{.sharedTextures = true, .sharedObjects = true};
constexpr LoadVariant kFromScript{.named = false, .sharedTextures = true, .sharedObjects = true,
                                  .script = SCRIPT_OF_BUFFER};
constexpr LoadVariant kFromString{.named = false, .sharedTextures = true, .sharedObjects = true,
                                  .script = SCRIPT_OF_STRING};

int32_t setup_texture_load(Variable* v) {
  setupTextureLoadQOR(v[0].value_int);
  return DONE;
}

int32_t activate_deferring(Variable* v) {
  if (v[0].value_int == 0 || v[0].value_int == 1) SceneDeferredActive = v[0].value_int;
  return DONE;
}

int32_t deferring_start(Variable* v) {
  if (v[0].value_int == 0) DONOTSTARTUP_DEFERINGINLOADING = 1;
  if (v[0].value_int == 1) DONOTSTARTUP_DEFERINGINLOADING = 0;
  return DONE;
}

int32_t multithread_compile(Variable* v) {
  if (v[0].value_int == 0 || v[0].value_int == 1) MultiThreadCompileScript = (uint8_t)v[0].value_int;
  return DONE;
}

int32_t basic_textures(Variable* v) {
  DupBasicGeneralTexture = v[0].value_int;
  return DONE;
}

// ---- classes and background loads -------------------------------------------

int32_t load_as_class(Variable* v) { return v[1].text ? secondarySceneLoadAsClass(v[0].value_int, v[1].text) : FAILED; }

int32_t class_from_script(Variable* v) {
  const int b = v[1].value_int >= 1 && v[1].value_int <= 3 ? v[1].value_int : 0;
  return secondarySceneClassFromText(v[0].value_int, builtins::ActiveScene().TextBuffers[b]);
}

int32_t class_from_string(Variable* v) { return secondarySceneClassFromText(v[0].value_int, v[1].text); }

int32_t unload_class(Variable* v) {
  if (!SecondarySlotInRange(v[0].value_int)) return FAILED;
  return secondarySceneUnloadClass(v[0].value_int);
}

int32_t load_on_the_fly(Variable* v) { return secondarySceneLoadOnTheFly(v[0].value_int, v[1].text); }

int32_t load_finished(Variable* v) { return secondarySceneLoadFinished(v[0].value_int); }

int32_t load_terminate(Variable*) {
  secondarySceneLoadTerminate();
  return DONE;
}

int32_t secondary_deferring(Variable* v) {
  SecondaryScene* s = ready(v[0].value_int);
  if (!s) return FAILED;
  SelectSecondaryContainers(s);
  if (s->scene->ProcessDeferredTextures()) return 1;
  SelectPrimaryContainers();
  return 0;
}

int32_t scene_deferring(Variable*) { return builtins::ActiveScene().ProcessDeferredTextures() ? 1 : 0; }

int32_t full_scene_deferring(Variable*) { return DeferringProcessing() ? 1 : 0; }

// ---- running ----------------------------------------------------------------

int32_t open(Variable* v) { return secondarySceneOPEN(v[0].value_int); }

int32_t loop(Variable* v) {
  QOR* q = SecondarySlotScene(v[0].value_int);
  return q ? executeloopsecondary(v[0].value_int, q->IsSecondary != 0, true, true) : FAILED;
}

int32_t loop_no_camera(Variable* v) { return executeloopsecondary(v[0].value_int, false, false, true); }

int32_t loop_no_camera_no_anim(Variable* v) { return executeloopsecondary(v[0].value_int, false, false, false); }

int32_t close(Variable* v) { return secondarySceneCLOSE(v[0].value_int); }

int32_t camera(Variable* v) {
  QOR* q = SecondarySlotScene(v[0].value_int);
  if (!q) return FAILED;
  q->ViewPoint = Camera;
  q->ViewTarget = Target;
  return DONE;
}

int32_t update_secondary(Variable*) {
  QOR& q = builtins::ActiveScene();
  for (int i = 0; i < q.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (q.WorldObjects[i]) q.WorldObjects[i]->Placed = 0;
  for (int i = 0; i < q.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (q.AddedObjects[i]) q.AddedObjects[i]->Placed = 0;
  qor_draw::SetFrame(q);
  return DONE;
}

// The view rebuilt from the camera settings; -1 where nothing can rebuild it.
int32_t restore_camera_settings(Variable*) {
  if (!ViewMatrixUpdate) return FAILED;
  ViewMatrixUpdate();
  return DONE;
}

// ---- calls ------------------------------------------------------------------

// Fixed arguments before the values of a "..." call.
constexpr int kMethodFixed = 2;

double call_named(Variable* v, bool asFloat) {
  if (!v[1].text) return 0;
  bool ok = false;
  return secondarySceneCallByName(v[0].value_int, v[1].text, v + kMethodFixed, GivenArguments(v, kMethodFixed),
                                  asFloat, &ok);
}

// The function a method index names: the index a GetMethod gave for the slot.
Fonction* method_at(int scn, int index) {
  SecondaryScene* s = ready(scn);
  if (!s) return nullptr;
  WaitSecondaryCompile(s);
  return ProgramUserFunctionAt(s->program, index);
}

double call_indexed(Variable* v, bool asFloat) {
  Fonction* f = method_at(v[0].value_int, v[1].value_int);
  if (!f) return 0;
  bool ok = false;
  return secondarySceneCall(v[0].value_int, f, v + kMethodFixed, GivenArguments(v, kMethodFixed), asFloat, &ok);
}

int32_t execute(Variable* v) {
  Fonction* f = v[1].text ? secondarySceneFunction(v[0].value_int, v[1].text) : nullptr;
  if (!f) return 0;
  bool ok = false;
  secondarySceneCall(v[0].value_int, f, nullptr, 0, false, &ok);
  return 0;
}

int32_t get_method(Variable* v) {
  Fonction* f = v[1].text ? secondarySceneFunction(v[0].value_int, v[1].text) : nullptr;
  if (!f) return FAILED;
  return SecondarySlot(v[0].value_int)->program->FunctionPosition(v[1].text);
}

int32_t execute_method(Variable* v) { return (int32_t)call_named(v, false); }
float execute_method_float(Variable* v) { return (float)call_named(v, true); }
int32_t execute_method_ptr(Variable* v) { return (int32_t)call_indexed(v, false); }
float execute_method_float_ptr(Variable* v) { return (float)call_indexed(v, true); }

int32_t execute_function(Variable* v) {
  Fonction* self = function_in_execution;
  Fonction* f = self ? ProgramUserFunction(self->program, v[0].text) : nullptr;
  if (!f || !CopyCallArguments(f, v + 1, GivenArguments(v, 1))) return 0;
  const int32_t r = f->intExecute(nullptr, nullptr);
  function_in_execution = self;
  return r;
}

int32_t execute_main_class_function(Variable* v) {
  Fonction* self = function_in_execution;
  Program* mine = self ? self->program : nullptr;
  int found = -1;
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++)
    if (mine && SCENES[i] && SCENES[i]->program == mine) found = i;
  if (found < 0 || !AnimProg) return 0;
  Fonction* f = ProgramUserFunction(AnimProg, v[0].text);
  int32_t r = 0;
  if (f && CopyCallArguments(f, v + 1, GivenArguments(v, 1))) {
    QOR* back = builtins::ActingScene();
    ActualScene = &Scene;
    SelectPrimaryContainers();
    function_in_execution = AnimProg->fn_loop;
    r = f->intExecute(nullptr, nullptr);
    SelectSecondaryContainers(SCENES[found]);
    ActualScene = SCENES[found] ? SCENES[found]->scene : back;
  }
  function_in_execution = self;
  return r;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"sceneSet", as_int<scene_set>},
    {"sceneSetContainers", as_int<scene_set_containers>},
    {"sceneGet", as_int<scene_get>},
    {"secondarySceneActual", as_int<secondary_actual>},
    {"secondaryGetSceneIndex", as_int<secondary_get_scene_index>},
    {"secondarySceneActualTextures", as_int<secondary_actual_textures>},
    {"secondarySceneRegister", as_int<secondary_register>},
    {"secondarySceneUnregister", as_int<secondary_unregister>},
    {"secondarySceneDelete", as_int<secondary_unregister>},
    {"secondarySceneRegisterAsMain", as_int<secondary_register_as_main>},
    {"secondarySceneUnregisterAsMain", as_int<secondary_unregister_as_main>},
    {"secondarySceneUnregisterAll", as_int<secondary_unregister_all>},
    {"secondarySceneSwitchParent", as_int<switch_parent>},
    {"secondarySceneSwitchBack", as_int<switch_back>},
    {"secondaryScenePush", as_int<secondary_push>},
    {"secondaryScenePop", as_int<secondary_pop>},
    {"secondarySceneDuplicateClones", as_int<secondary_duplicate_clones>},
    {"secondarySceneFree", as_int<secondary_free>},
    {"nbStackSecondaryScene", as_int<nb_stack>},
    {"stackSecondaryScene", as_int<stack_entry>},
    {"secondarySceneDuplicate", as_int<secondary_duplicate>},
    {"secondarySceneLoad", as_int<load<kLoad>>},
    {"secondarySceneLoadFromScript", as_int<load<kLoadFromScript>>},
    {"secondarySceneLoadFromString", as_int<load<kLoadFromString>>},
    {"secondarySceneLoadSharedTextures", as_int<load<kLoadShared>>},
    {"secondarySceneLoadSharedTexturesFromScript", as_int<load<kLoadSharedFromScript>>},
    {"secondarySceneLoadSharedTexturesFromString", as_int<load<kLoadSharedFromString>>},
    {"secondarySceneLoadSharedTexturesAndObjects", as_int<load<kLoadSharedObjects>>},
    {"secondarySceneFromScript", as_int<load<kFromScript>>},
    {"secondarySceneFromString", as_int<load<kFromString>>},
    {"setupTextureLoadQOR", as_int<setup_texture_load>},
    {"sceneLoadActivateDeferring", as_int<activate_deferring>},
    {"sceneLoadDeferringStart", as_int<deferring_start>},
    {"MultithreadCompileScripts", as_int<multithread_compile>},
    {"secondarySceneLoadingWithBasicTextures", as_int<basic_textures>},
    {"secondarySceneLoadAsClass", as_int<load_as_class>},
    {"secondarySceneClassFromScript", as_int<class_from_script>},
    {"secondarySceneClassFromString", as_int<class_from_string>},
    {"secondarySceneUnloadClass", as_int<unload_class>},
    {"secondarySceneLoadOnTheFly", as_int<load_on_the_fly>},
    {"secondarySceneLoadFinished", as_int<load_finished>},
    {"secondarySceneLoadTerminate", as_int<load_terminate>},
    {"secondarySceneDeferring", as_int<secondary_deferring>},
    {"sceneDeferring", as_int<scene_deferring>},
    {"fullSceneDeferring", as_int<full_scene_deferring>},
    {"secondarySceneOPEN", as_int<open>},
    {"secondarySceneLOOP", as_int<loop>},
    {"secondarySceneLOOPNoCamera", as_int<loop_no_camera>},
    {"secondarySceneLOOPNoCameraNoAnim", as_int<loop_no_camera_no_anim>},
    {"secondarySceneCLOSE", as_int<close>},
    {"secondarySceneCamera", as_int<camera>},
    {"updateSecondaryScene", as_int<update_secondary>},
    {"restoreCameraSettings", as_int<restore_camera_settings>},
    {"secondarySceneExecute", as_int<execute>},
    {"secondarySceneGetMethod", as_int<get_method>},
    {"secondarySceneExecuteMethod", as_int<execute_method>},
    {"secondarySceneExecuteMethodPtr", as_int<execute_method_ptr>},
    {"executeFunction", as_int<execute_function>},
    {"executeMainClassFunction", as_int<execute_main_class_function>},
};

}  // namespace

void SecondaryBuiltinsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtin("secondarySceneExecuteMethodFloat", as_float<execute_method_float>);
  qor::registry::bind_builtin("secondarySceneExecuteMethodFloatPtr", as_float<execute_method_float_ptr>);
  SecondaryClonesInstall();
}
