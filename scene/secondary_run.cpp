// Running a secondary scene's script: OPEN, LOOP and CLOSE, and calls of
// its other functions, each inside the slot's world (its scene current,
// its containers selected, its placement and clones in its scene object)
// and always followed by the caller's world again.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/log.h"
#include "foundation/maths.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/scene_hooks.h"
#include "scene/secondary_internal.h"
#include "scene/secondary_scenes.h"
#include "scene/object_methods.h"
#include "scene/sleep_jobs.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

namespace secondary {

void World::Enter(SecondaryScene* s) {
  slot = s;
  fn = function_in_execution;
  SelectSecondaryContainers(s);
  popDataClones(s);
  caller = ActualScene ? ActualScene : &Scene;
  caller->AddedToggle = TOGGLE_ADDED;
  ActualScene = s->scene;
  TOGGLE_ADDED = s->scene->AddedToggle;
  VAR_NB_WORLD = s->scene->nbWorldObjects;
  VAR_NB_ADDED = s->scene->nbAddedObjects;
}

void World::Leave() {
  if (!slot) return;
  slot->scene->AddedToggle = TOGGLE_ADDED;
  ActualScene = caller;
  TOGGLE_ADDED = caller->AddedToggle;
  VAR_NB_WORLD = caller->nbWorldObjects;
  VAR_NB_ADDED = caller->nbAddedObjects;
  pushDataClones(slot);
  SelectPrimaryContainers();
  function_in_execution = fn;
  slot = nullptr;
}

}  // namespace secondary

using secondary::World;

namespace {

// A slot whose scene can run: loaded, its compile done.
SecondaryScene* runnable(int scn, const char* what) {
  SecondaryScene* s = SecondarySlot(scn);
  if (!s || !s->scene) return nullptr;
  if (!s->loaded) {
    qor::log("scene", qor::LogLevel::Warning, "%s(%d): the scene is still loading", what, scn);
    return nullptr;
  }
  WaitSecondaryCompile(s);
  return s;
}

// The result as a double holds an int result exactly.
double run_function(SecondaryScene* s, Fonction* f, bool asFloat) {
  if (!f) return 0;
  if (!PushSecondaryStack(s->index)) return 0;
  function_in_execution = s->program ? s->program->fn_loop : f;
  const double r = asFloat ? (double)f->floatExecute(nullptr, nullptr) : (double)f->intExecute(nullptr, nullptr);
  PopSecondaryStack();
  return r;
}

int run_int(SecondaryScene* s, Fonction* f) { return (int)run_function(s, f, false); }

void save_lighting(SecondaryScene* s) {
  QOR& q = *s->scene;
  s->savedLighting = {q.AmbientColor, q.InteriorColor, q.DaylightColor, q.SunDirection};
}

void restore_lighting(SecondaryScene* s) {
  QOR& q = *s->scene;
  q.AmbientColor = s->savedLighting.ambient;
  q.InteriorColor = s->savedLighting.interior;
  q.DaylightColor = s->savedLighting.daylight;
  q.SunDirection = s->savedLighting.sun;
}

// The preparation OPEN gives a scene before its script's OPEN runs.
void prepare_objects(QOR& q) {
  if (q.KeyFrames) {
    anim_class& a = *q.KeyFrames;
    for (int i = 0; i < q.nbAddedObjects; i++)
      if (CObject3D* o = q.AddedObjects[i]) a.addedStartPosition[i] = o->Coo, a.addedStartRotation[i] = o->Rot;
    for (int i = 0; i < q.nbWorldObjects; i++)
      if (CObject3D* o = q.WorldObjects[i]) a.worldStartPosition[i] = o->Coo, a.worldStartRotation[i] = o->Rot;
  }
  DrawPrepare(q);
  std::memset(q.AddedShadowOnly, 0, sizeof q.AddedShadowOnly);
  std::memset(q.WorldShadowOnly, 0, sizeof q.WorldShadowOnly);
  for (int m = 0; m < q.nbWorldObjects; m++) {
    CObject3D* o = q.WorldObjects[m];
    if (!o) continue;
    q.WorldVisible[m] = 1;
    o->Radius = o->CalculateRadius();
    q.WorldDrawTag[m] = 1;
    o->Calculate();
  }
  for (int m = 0; m < q.nbAddedObjects; m++) {
    CObject3D* o = q.AddedObjects[m];
    if (!o) continue;
    FSM_Execute(&q, m, 0);
    o->Radius = o->CalculateRadius();
    q.AddedDrawTag[m] = 1;
    q.AddedVisible[m] = (std::strcmp(o->Name, "TAG") == 0 || std::strstr(o->Name, "NAV")) ? 0 : 1;
    o->Calculate();
  }
  secondary::WithSceneLights(&q, [](QOR* s) { s->Boxes(); });
  std::memset(q.AddedShadowOnly, 0, sizeof q.AddedShadowOnly);
  std::memset(q.WorldShadowOnly, 0, sizeof q.WorldShadowOnly);
  ResetNbTexsScene(&q);
}

}  // namespace

void (*SecondaryFocus)() = nullptr;
int32_t TAG_VARIABLE_VR = 0;

namespace {

// The focus runs with the secondary scene as the current one.
void focus_on(QOR& q) {
  if (!SecondaryFocus) return;
  QOR* const caller = ActualScene;
  const int32_t toggle = TOGGLE_ADDED;
  ActualScene = &q;
  TOGGLE_ADDED = q.AddedToggle;
  SecondaryFocus();
  ActualScene = caller;
  TOGGLE_ADDED = toggle;
}

}  // namespace

int secondarySceneOPEN(int scn) {
  SecondaryScene* s = runnable(scn, "secondarySceneOPEN");
  if (!s) return -1;
  World w;
  w.Enter(s);
  QOR& q = *s->scene;
  prepare_objects(q);
  q.ViewDistance[0] = q.ViewDistance[1] = 10000.0f;
  q.ReflectionDetail = 1;
  q.WaterEffectScaling = 0;
  q.WaterEffectDetails[0] = q.WaterEffectDetails[2] = -6;
  q.WaterEffectDetails[1] = q.WaterEffectDetails[3] = 50043;
  save_lighting(s);
  if (s->program) {
    q.TreesCenters();
    const int added = q.nbAddedObjects;
    ResetAddedMethods(&q);
    run_int(s, s->program->fn_open);
    if (q.nbAddedObjects != added) secondary::WithSceneLights(&q, [](QOR* x) { x->BoxesAdded(0); });
  }
  w.Leave();
  Target = {0, 0, 0};
  q.ViewTarget = {0, 0, 0};
  q.SavedAnimDT = 0;
  return 0;
}

int executeloopsecondary(int scn, bool camera, bool refresh, bool anim) {
  SecondaryScene* s = runnable(scn, "secondarySceneLOOP");
  if (!s) return -1;
  QOR& q = *s->scene;
  if (refresh) {
    SetCamera(q);
    focus_on(q);
  }
  if (camera) {
    if (TAG_CAMERA == 666) {
      Camera = q.ViewPoint;
      Target = q.ViewTarget;
    } else {
      auto added = [&q](int n) { return n >= 0 && n < q.nbAddedObjects && q.AddedObjects[n]; };
      if (added(TAG_ATTACH_CAMERA)) Camera = q.AddedObjects[TAG_ATTACH_CAMERA]->Coo;
      if (added(q.SelectedObject)) Target = q.AddedObjects[q.SelectedObject]->Coo;
      if (added(TAG_ATTACH_TARGET)) Target = q.AddedObjects[TAG_ATTACH_TARGET]->Coo;
      const int clone = -TAG_ATTACH_TARGET - 2;
      if (TAG_ATTACH_TARGET <= -2 && clone < QOR_MAX_CLONES) {
        Target = q.Clones[clone].position;
        Camera = Target + zobie;
      }
      if (ZOBIOS) {
        Target = zobie2;
        Camera = Target + zobie;
      }
      if (TAG_CAMERA == 1) Camera = Target + zobie;
    }
    q.ViewPoint = Camera;
    q.ViewTarget = Target;
    MVIEW.Id();
    MVIEW.View(Camera, Target - Camera, ROLL);
  }
  for (int i = 0; i < q.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) q.WorldDrawTag[i] = 1;
  for (int i = 0; i < q.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) q.AddedDrawTag[i] = 1;
  World w;
  w.Enter(s);
  const float dt = ANIM_DT;
  ANIM_DT = q.SavedAnimDT;
  if (s->program) {
    const int added = q.nbAddedObjects;
    run_function(s, s->program->fn_loop, true);
    ProcessAddedMethods(&q);
    if (q.nbAddedObjects != added) secondary::WithSceneLights(&q, [](QOR* x) { x->BoxesAdded(0); });
  }
  const int result = anim ? ANIM_PlayActual() : 0;
  q.SavedAnimDT = ANIM_DT;
  ANIM_DT = dt;
  w.Leave();
  return result;
}

int secondarySceneCLOSE(int scn) {
  SecondaryScene* s = runnable(scn, "secondarySceneCLOSE");
  if (!s) return -1;
  World w;
  w.Enter(s);
  QOR& q = *s->scene;
  if (s->program) {
    s->program->WaitParallels();
    ResetAddedMethods(&q);
    run_int(s, s->program->fn_close);
  }
  // The scene's sleeping objects wake before it is left (waiting for them
  // when asked).
  if (waitworktobeterminatedclose) SPAAwakeScene(&q, waitworktobeterminatedclose == 2);
  q.ResetTreePropsDuplicates();
  restore_lighting(s);
  q.nbLightEffects = 0;
  q.resetClones();
  w.Leave();
  return 0;
}

// ---- calls ------------------------------------------------------------------

int GivenArguments(const Variable* args, int from) {
  int n = 0;
  while (from + n < SCRIPT_MAX_PARAMS && args[from + n].type != VAR_UNSET) n++;
  return n;
}

namespace {

// The kind a "..." argument record has for a declared parameter type.
bool fits(int given, int declared) {
  switch (declared) {
    case VAR_INT:
    case VAR_FLOAT: return given == VAR_INT || given == VAR_FLOAT;
    case VAR_TEXT: return given == VAR_TEXT;
    case VAR_STRUCT: return given == VAR_STRUCT;
    default: return given == declared;
  }
}

bool number_type(int type) { return type == VAR_INT || type == VAR_FLOAT; }

// A number given for a number parameter: its value as the parameter's type.
void copy_number(Variable& p, const Variable& a) {
  const int32_t vi = a.value_int;
  const float vf = a.value_float;
  const bool from_float = a.type == VAR_FLOAT;
  if (p.type == VAR_INT) {
    p.value_int = from_float ? trunc_to_int32(vf) : vi;
    p.value_float = vf;
  } else {
    p.value_int = vi;
    p.value_float = from_float ? vf : (float)vi;
  }
}

}  // namespace

bool CopyCallArguments(Fonction* f, const Variable* args, int given) {
  const int declared = f->nparams < SCRIPT_MAX_PARAMS ? f->nparams : SCRIPT_MAX_PARAMS;
  const int n = given < declared ? given : declared;
  // Numbers for every parameter, the commonest call: copied in one pass.
  if (n == declared) {
    bool numbers = true;
    for (int k = 0; k < n && numbers; k++) numbers = number_type(args[k].type) && number_type(f->params[k].type);
    if (numbers) {
      for (int k = 0; k < n; k++) copy_number(f->params[k], args[k]);
      return true;
    }
  }
  for (int k = 0; k < n; k++) {
    const Variable& a = args[k];
    const Variable& p = f->params[k];
    // The predefined structures (vector, matrix) have one index in every program.
    const bool other_structure = a.type == VAR_STRUCT && a.structure >= 0 && p.structure >= 0 && a.structure != p.structure;
    if (!fits(a.type, p.type) || other_structure) {
      qor::log("scene", qor::LogLevel::Error,
               "%s: argument %d does not fit the parameter's type", f->name ? f->name : "?",
               k + 1);
      return false;
    }
  }
  for (int k = 0; k < declared; k++) {
    Variable& p = f->params[k];
    if (k < n) {
      const Variable& a = args[k];
      p.value_int = a.value_int;
      p.value_float = a.value_float;
      if (p.type == VAR_INT && a.type == VAR_FLOAT) p.value_int = trunc_to_int32(a.value_float);
      if (p.type == VAR_FLOAT && a.type == VAR_INT) p.value_float = (float)a.value_int;
      if (p.type == VAR_TEXT || p.type == VAR_STRUCT) {
        p.text = a.text;
        p.data_int = a.data_int;
        p.data_float = a.data_float;
        p.length = a.length;
        p.shared_text = 1;  // the caller's storage: never freed through the parameter
        if (p.type == VAR_STRUCT) p.owned = 0;
      }
    } else if (p.type == VAR_INT || p.type == VAR_FLOAT) {
      p.value_int = 0;
      p.value_float = 0;
    } else if (p.type == VAR_TEXT) {
      p.text = nullptr;
      p.length = -1;
      p.shared_text = 1;
    }
    // A structure parameter without a value keeps the storage it has.
  }
  return true;
}

namespace {

// Method names are short: compared inline rather than through a call.
bool same_name(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// ProgramUserFunction for the slot's program, through the slot's cache of
// positions found by name: the hash of the name index is paid once per
// method and indexing, not once per call.
Fonction* slot_user_function(SecondaryScene* s, const char* name) {
  Program* p = s->program;
  if (!p || !p->fn_loop || p->fn_loop->program != p || p->index_stamp == 0)
    return ProgramUserFunction(p, name);
  for (const SecondaryScene::MethodByName& m : s->methodsByName)
    if (m.stamp == p->index_stamp && same_name(m.name, name)) return ProgramUserFunctionAt(p, m.position);
  const int position = p->FunctionPosition(name);
  const size_t length = std::strlen(name);
  if (position >= 0 && position < p->IndexedUserEnd() && length < sizeof s->methodsByName[0].name) {
    SecondaryScene::MethodByName& m = s->methodsByName[s->nextMethodByName++ % std::size(s->methodsByName)];
    m.stamp = p->index_stamp;
    m.position = position;
    std::memcpy(m.name, name, length + 1);
  }
  return ProgramUserFunctionAt(p, position);
}

}  // namespace

Fonction* secondarySceneFunction(int scn, const char* name) {
  SecondaryScene* s = SecondarySlot(scn);
  if (!s || !s->loaded || !name) return nullptr;
  WaitSecondaryCompile(s);
  return slot_user_function(s, name);
}

Fonction* ProgramUserFunctionAt(Program* p, int position) {
  if (!p || position < 0 || position >= p->nfunctions) return nullptr;
  Fonction* f = p->FunctionAt(position);
  return f && f->call_type == CALL_SCRIPT && !f->tombstone ? f : nullptr;
}

Fonction* ProgramUserFunction(Program* p, const char* name) {
  if (!p || !p->fn_loop || !name) return nullptr;
  return ProgramUserFunctionAt(p, p->fn_loop->QuelleFonctionUtilisateur(name));
}

namespace {

// secondarySceneCall once the slot is runnable (its compile waited for).
double call_in_slot(SecondaryScene* s, int scn, Fonction* f, const Variable* args, int given, bool asFloat,
                    bool* ok) {
  if (!s->program || !f || f->program != s->program) return 0;
  if (nstackSecondaries >= SECONDARY_STACK) {
    PushSecondaryStack(scn);  // refuses, with its message
    return 0;
  }
  World w;
  w.Enter(s);
  double r = 0;
  if (!args || CopyCallArguments(f, args, given)) {
    r = run_function(s, f, asFloat);
    *ok = true;
  }
  w.Leave();
  return r;
}

}  // namespace

double secondarySceneCall(int scn, Fonction* f, const Variable* args, int given, bool asFloat, bool* ok) {
  *ok = false;
  SecondaryScene* s = runnable(scn, "secondarySceneExecute");
  return s ? call_in_slot(s, scn, f, args, given, asFloat, ok) : 0;
}

double secondarySceneCallByName(int scn, const char* name, const Variable* args, int given, bool asFloat, bool* ok) {
  *ok = false;
  SecondaryScene* s = SecondarySlot(scn);
  if (!s || !s->loaded || !name) return 0;
  WaitSecondaryCompile(s);
  Fonction* f = slot_user_function(s, name);
  // What runnable() asks besides the compile, which is waited for already.
  if (!f || !s->scene) return 0;
  return call_in_slot(s, scn, f, args, given, asFloat, ok);
}
