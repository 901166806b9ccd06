// The scene script of the primary scene: compile, start (OPEN), one LOOP per
// frame and stop (CLOSE), the resets around them and the deferred work that
// the frame and the stop drain.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/bolts.h"
#include "effects/field_grid.h"
#include "effects/quickballs.h"
#include "effects/particles.h"
#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/current_object.h"
#include "scene/classQOR.h"
#include "scene/clone_banks.h"
#include "scene/collision_query.h"
#include "scene/object_methods.h"
#include "scene/scene_hooks.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/script_effects.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "scene/sleep_jobs.h"
#include "scene/texture_updates.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "script/runtime/linked_lists.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_session.h"
#include "script/runtime/script_threads.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/script_watchdog.h"
#include "script/runtime/startup_state.h"

Program* AnimProg = nullptr;
int32_t init_anim_prog = 0;
int64_t SCRIPT_CALL_BUDGET = 50'000'000;
char* Text_script_anim = nullptr;
uint8_t VR_AVAIABLE = 0;
Fonction* function_before_draw = nullptr;
Fonction* function_after_draw = nullptr;
Fonction* function_glow_draw = nullptr;
Fonction* function_singleeye_draw = nullptr;
Fonction* executeqorfunc = nullptr;
char* str_objects[QOR_SECONDARY_SLOTS] = {};
char* str_objects_added[QOR_SECONDARY_SLOTS] = {};
double PLAY_prevdt = 0.0;
int32_t ScriptAnimSelectedWO = 0;
float nstats = 0.0f;
ScriptSoundHooks script_sound_hooks;
ScriptWindowingHooks script_windowing_hooks;
ScriptNetworkHooks script_network_hooks;
double ScriptHookTimeLimit = 10.0;
void (*ScriptHookService)() = nullptr;
bool (*ScriptHookQuitRequested)() = nullptr;

namespace {

// The compiled scene script; AnimProg is its program.
ScriptProgram session;

constexpr char kSingleEye[] = "setVRSingleEyeDraw";

// No deferred decode of the primary scene runs across a start or a stop:
// queued decodes go back to waiting (the next frames start them again) and
// the running ones are waited for.
void drain_deferred() { Scene.WaitDeferred(); }

// The fault record as last told through the engine log: each new record is told once.
const char* told_fault = nullptr;
const char* told_fault_fn = nullptr;

// The line the player shows over the scene while the script does not run.
char script_notice[192] = "";

void tell_fault() {
  const char* fault = SCRIPT_RUNTIME_ERROR.load();
  const char* fn = SCRIPT_RUNTIME_ERROR_FN.load();
  if (!fault || (fault == told_fault && fn == told_fault_fn)) return;
  told_fault = fault;
  told_fault_fn = fn;
  const int line = SCRIPT_RUNTIME_ERROR_AT_LINE.load();
  if (fault == SCRIPT_FAULT_BUDGET) {
    if (line > 0)
      qor::str_format(script_notice, sizeof script_notice,
                      "Script stopped: %s ran out of its statement budget at line %d", fn ? fn : "?", line);
    else
      qor::str_format(script_notice, sizeof script_notice, "Script stopped: %s ran out of its statement budget",
                      fn ? fn : "?");
  } else if (fault != SCRIPT_FAULT_INTERRUPT) {
    // A fault the script runs on after (an index past an array's end, a
    // bad pointer): told over the scene as a stop is, until a key press.
    if (line > 0)
      qor::str_format(script_notice, sizeof script_notice, "Script fault in %s, line %d: %s", fn ? fn : "?", line,
                      fault);
    else
      qor::str_format(script_notice, sizeof script_notice, "Script fault in %s: %s", fn ? fn : "?", fault);
  }
  char told[512];
  if (line > 0) qor::str_format(told, sizeof told, "script fault in %s, line %d: %s", fn ? fn : "?", line, fault);
  else qor::str_format(told, sizeof told, "script fault in %s: %s", fn ? fn : "?", fault);
  qor::log_text("scene", qor::LogLevel::Error, told);
}

// How often a hook that runs long is served (the window's events pumped).
constexpr double kServiceSeconds = 0.1;

// Whether the running call ends when the user asks to quit (every call
// but CLOSE), and whether a quit request has ended it.
std::atomic<bool> call_ends_on_quit{false};
std::atomic<bool> ended_by_quit{false};

// Ends the running call once, when a quit is asked for during it.
void end_call_on_quit() {
  if (!call_ends_on_quit.load() || !ScriptHookQuitRequested || !ScriptHookQuitRequested()) return;
  if (!ended_by_quit.exchange(true)) ScriptRequestInterrupt();
}

}  // namespace

void ScriptEndCallOnQuit() { end_call_on_quit(); }

namespace {

// On the watchdog's thread, every service period of a running call: a
// quit asked for by a signal ends even a call that waits in a pause.
void watchdog_service() {
  end_call_on_quit();
  ScriptRequestService();
}

// On the calling thread, from inside the running call: the program's
// service (its event pump), then the quit it may have seen.
void serve_call() {
  if (ScriptHookService) ScriptHookService();
  end_call_on_quit();
}

ScriptWatchdog& watchdog() {
  static ScriptWatchdog dog(ScriptRequestInterrupt, watchdog_service, kServiceSeconds);
  return dog;
}

// Every call into the scene script goes through here: timed by the
// watchdog, served while it runs long (ScriptHookService), its new fault
// told. A call the watchdog had to end stops the script for good; the
// scene stays on screen and the frames go on. A call a quit request ended
// is no fault of the script: the interrupt and its fault record are taken
// back and the program may still run its CLOSE.
template <class Call>
auto run_watched(const char* hook, Call call, bool ends_on_quit = true) {
  const char* fault_before = SCRIPT_RUNTIME_ERROR.load();
  ended_by_quit.store(false);
  call_ends_on_quit.store(ends_on_quit);
  ScriptServeCalls(serve_call);
  watchdog().Arm(ScriptHookTimeLimit);
  // A quit asked for before the call ends it at its first statement: no
  // hook runs a statement, or starts an edit batch, once the user quit.
  end_call_on_quit();
  auto result = call();
  const bool fired = watchdog().Disarm();
  call_ends_on_quit.store(false);
  if (ended_by_quit.exchange(false)) {
    ScriptClearInterrupt();
    if (AnimProg) AnimProg->halted.store(false);
    // A fault of the script's own before the quit is kept and told.
    if (!fault_before && SCRIPT_RUNTIME_ERROR.load() == SCRIPT_FAULT_INTERRUPT) ScriptFaultReset();
  } else if (fired) {
    // The call has ended: the request must not end the next program's calls.
    ScriptClearInterrupt();
    init_anim_prog = 0;
    // A stop is a fault of the script's however it ended: a statement that
    // saw the request recorded it, and a call that returned before one did
    // (an edit batch that gave up as its last statement) records it here,
    // so that a headless run ends with the same status either way.
    if (!SCRIPT_RUNTIME_ERROR.load()) {
      const int at_hook = AnimProg ? AnimProg->FunctionPosition(hook) : -1;
      ScriptRecordFaultIn(SCRIPT_FAULT_INTERRUPT, at_hook >= 0 ? AnimProg->ftable[at_hook] : nullptr);
    }
    // The line of the statement the interrupt stopped at (a line of the
    // script's file, in the hook or in a function it called).
    char at[32] = "";
    const int line = SCRIPT_RUNTIME_ERROR_AT_LINE.load();
    if (!fault_before && SCRIPT_RUNTIME_ERROR.load() == SCRIPT_FAULT_INTERRUPT && line > 0)
      qor::str_format(at, sizeof at, " at line %d", line);
    qor::log("scene", qor::LogLevel::Error,
             "the script's %s ran longer than %g s and was stopped%s; the scene goes on without its script", hook,
             ScriptHookTimeLimit, at);
    qor::str_format(script_notice, sizeof script_notice, "Script stopped: %s ran longer than %g s%s", hook,
                    ScriptHookTimeLimit, at);
    // That one line tells it: the interrupt's fault record is not told again.
    told_fault = SCRIPT_RUNTIME_ERROR.load();
    told_fault_fn = SCRIPT_RUNTIME_ERROR_FN.load();
  }
  tell_fault();
  return result;
}

void clear_hooks() {
  function_glow_draw = function_before_draw = function_after_draw = nullptr;
  function_singleeye_draw = executeqorfunc = nullptr;
}

void free_object_texts() {
  for (int i = 0; i < QOR_SECONDARY_SLOTS; i++) {
    std::free(str_objects[i]);
    str_objects[i] = nullptr;
    std::free(str_objects_added[i]);
    str_objects_added[i] = nullptr;
  }
}

// The script functions the scene holds as drawing hooks and per-clone
// functions point into the program: they go with it.
void forget_program_functions() {
  DrawScriptStart(Scene);
  Scene.Clones.each_built([](QORClone& c) {
    for (void*& f : c.functions) f = nullptr;
  });
}

void release_program() {
  forget_program_functions();
  ScriptRelease(&session);
  AnimProg = nullptr;
  init_anim_prog = 0;
}

// Drawing hooks running now, and the replacement of the program that one
// of them asked for: the program a hook runs in is replaced once the
// outermost hook has returned, never under it.
int hook_depth = 0;
int pending_script_mode = -1;

// Positions and rotations of the objects when the script started: a full
// stop puts every object back there. The one record lives in zeroed static
// storage and has no initialisers, so no constructor writes its pages.
struct StartState {
  CVector world[QOR_MAX_OBJECTS][2];
  CVector added[QOR_MAX_OBJECTS][2];
  int nworld, nadded;
};
StartState start_state;

void keep_start_positions() {
  start_state.nworld = Scene.nbWorldObjects;
  start_state.nadded = Scene.nbAddedObjects;
  for (int i = 0; i < Scene.nbWorldObjects; i++)
    if (CObject3D* o = Scene.WorldObjects[i]) start_state.world[i][0] = o->Coo, start_state.world[i][1] = o->Rot;
  for (int i = 0; i < Scene.nbAddedObjects; i++)
    if (CObject3D* o = Scene.AddedObjects[i]) start_state.added[i][0] = o->Coo, start_state.added[i][1] = o->Rot;
}

void restore_start_positions() {
  for (int i = 0; i < Scene.nbWorldObjects && i < start_state.nworld; i++) {
    CObject3D* o = Scene.WorldObjects[i];
    if (!o) continue;
    o->Coo = start_state.world[i][0];
    o->Rot = start_state.world[i][1];
  }
  for (int i = 0; i < Scene.nbAddedObjects && i < start_state.nadded; i++) {
    CObject3D* o = Scene.AddedObjects[i];
    if (!o) continue;
    o->Coo = start_state.added[i][0];
    o->Rot = start_state.added[i][1];
    o->M.Id();
    o->M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    o->M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  }
}

}  // namespace

void DupScript(char* dst, const char* src) {
  const size_t n = std::strlen(src);
  dst[0] = '{';
  dst[1] = '\n';
  std::memcpy(dst + 2, src, n);
  std::memcpy(dst + 2 + n, "\n}\n", 4);
}

bool script_mentions_single_eye(const char* text) {
  return text && std::strstr(text, kSingleEye) != nullptr;
}

const char* ScriptNotice() { return script_notice; }
void ScriptNoticeDismiss() { script_notice[0] = 0; }

void AnimScriptInit() {
  std::memset(str_objects, 0, sizeof str_objects);
  std::memset(str_objects_added, 0, sizeof str_objects_added);
}

int AnimScript(int mode) {
  if (hook_depth > 0) {
    pending_script_mode = mode;
    return 1;
  }
  const char* text = Text_script_anim ? Text_script_anim : "";
  const size_t n = std::strlen(text);
  VR_AVAIABLE = n > 5 && script_mentions_single_eye(text) ? 1 : 0;
  clear_hooks();
  if (n == 0 && mode != 0) return 1;
  free_object_texts();
  release_program();
  if (mode == 0 || n == 0) return 1;

  // The session wraps the text in braces as DupScript does.
  const bool ok = ScriptCompile(text, &session);
  AnimProg = session.program;
  // A script that does not compile runs nothing: its diagnostics go to
  // the log and stay readable through getCodeError.
  if (!ok) {
    std::string told = "the scene script does not compile:";
    for (const std::string& line : session.diagnostics) told += "\n  " + line;
    if (session.read_stopped) told += "\n  (reading stopped before the end of the text)";
    qor::log_text("scene", qor::LogLevel::Error, told.c_str());
    qor::str_format(script_notice, sizeof script_notice, "Script does not compile: %s",
                    session.diagnostics.empty() ? "see the messages on stderr" : session.diagnostics[0].c_str());
    release_program();
    return 1;
  }
  script_notice[0] = 0;
  init_anim_prog = 1;
  return 1;
}

double (*PlayClock)() = nullptr;

double getPLAYTime() {
  if (PlayClock) return PlayClock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void TimeInitPLAY() { PLAY_prevdt = getPLAYTime(); }

float TimeGetPLAY() {
  const double now = getPLAYTime();
  const float ms = float((now - PLAY_prevdt) * 1000.0);
  PLAY_prevdt = now;
  return ms;
}

void ResetAllBankThunders() { ResetAllThunderBanks(); }

void RunScriptHook(Fonction* hook) {
  if (!hook || !init_anim_prog) return;
  hook_depth++;
  run_watched(hook->name ? hook->name : "drawing hook", [hook] { return hook->intExecute(nullptr, nullptr); });
  if (--hook_depth > 0 || pending_script_mode < 0) return;
  const int mode = pending_script_mode;
  pending_script_mode = -1;
  AnimScript(mode);
}

uint32_t SceneRunNumber = 0;

void StartScriptAnim() {
  SceneRunNumber++;
  Render.SetLOD(false);
  Scene.AnimationStopped = 0;
  Scene.ReflectionDetail = 1;
  Scene.WaterEffectScaling = 0;
  Scene.WaterEffectDetails[0] = -6;
  Scene.WaterEffectDetails[1] = 50043;
  Scene.WaterEffectDetails[2] = -6;
  Scene.WaterEffectDetails[3] = 50043;
  MEGA_GLOW = MEGA_GLOW_FOCUS = -1;
  FOG_set = 0;
  for (auto& e : Scene.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  for (auto& f : Scene.Physics.PhysicEnvCollisionFunctions) f = nullptr;
  for (float& t : Scene.Physics.PhysicEnvAccumulators) t = 0;
  for (float& t : Scene.Physics.PhysicEnvKeyTimes) t = 0;
  ResetPhysicTunables();
  INITBRUSHMANIASCRIPTS();
  NUMBASICLIGHT_RENDER = Render.LightCount;
  DIST_MIN_SHADOWMAPPING_DAYLIGHT = 16.0f;
  MUL_ZFAR_REFL = 1.5f;
  ROLL = 0;
  std::memcpy(loadanotherqor, NameOfQOR, sizeof loadanotherqor);
  ResetAllBankThunders();
  ParticlesScriptStart();
  IblissReset();
  INIT_QUICKBALLS(Render);
  collide::CollisionScriptStart(Scene);
  ResetAddedMethods(&Scene);
  DrawPrepare(Scene);
  std::memset(Scene.AddedShadowOnly, 0, sizeof Scene.AddedShadowOnly);
  std::memset(Scene.WorldShadowOnly, 0, sizeof Scene.WorldShadowOnly);
  std::memset(Scene.WorldVisible, 1, sizeof Scene.WorldVisible);
  for (int i = 0; i < Scene.nbAddedObjects; i++) {
    CObject3D* o = Scene.AddedObjects[i];
    if (!o) continue;
    Scene.AddedVisible[i] = (std::strcmp(o->Name, "TAG") == 0 || std::strstr(o->Name, "NAV")) ? 0 : 1;
  }
  ScriptEffectSwitchesReset();
  ZOBIOS = 0;
  TAG_CAMERA = 0;
  TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
  clear_hooks();
  // The four maps' turn and the lights' own depth offsets are set by the
  // script that runs.
  MATRIXROTATIONLIGHTFOURTY.Id();
  DrawScriptStart(Scene);
  GLOW_PARAM_VALUE_MISC = 0.1f;
  GLOW_PARAM_VALUE_MISC_K = 48.0f;
  std::memcpy(backup_current_path, current_path, sizeof backup_current_path);
  keep_start_positions();
  if (script_sound_hooks.start) script_sound_hooks.start();
  if (script_windowing_hooks.start) script_windowing_hooks.start();
  if (script_network_hooks.start) script_network_hooks.start();

  if (init_anim_prog && AnimProg) {
    initrandom();
    INITTHREADSQOR();
    FreeAllLinkedList();
    Scene.ViewDistance[0] = Scene.ViewDistance[1] = 10000.0f;
    SHADOWS_GLOW_ACTIVATED = 0;
    TAG_ANIM_CAMERA = 0;
    TAG_ANIM_DRAWENV = 1;
    Scene.Settings.enviroTexture = Scene.DefaultEnvironmentTexture();
    ZFARGLOW = 10000.0f;
    PLAY_prevdt = getPLAYTime();
    ScriptAnimSelectedWO = Scene.SelectedObject;
    drain_deferred();
    PrepareObjectsForScript(Scene);
    Scene.TreesCenters();
    session.statement_budget = SCRIPT_CALL_BUDGET;
    ScriptStart(&session);
    told_fault = told_fault_fn = nullptr;  // the start cleared the record
    // What OPEN draws is presented once. It draws, projects and picks in
    // the frame's own viewport, projection and view, which no frame has
    // set yet at the first start.
    Render.BEGIN();
    const int w = Render.GetWidth(), h = Render.GetHeight();
    if (w > 0 && h > 0) {
      Render.SetViewport(0, 0, w, h);
      Render.SetProjection(w, h);
      Render.LoadViewMatrix(MVIEW);
    }
    run_watched("OPEN", [] { return ScriptRunOpen(&session); });
    Render.END();
    UPDATEMEGAZOB();
    Render.FlipDoubleBuffer();
    LEVELEDIT_TIME_DT = 1.0f;
  }
  nstats = 0;
  PLAY_prevdt = getPLAYTime();
}

void UpdateScriptMatrices() {
  WORLD_VIEW = Render.WorldMatrix * Render.ViewMatrix;
  WORLD_VIEW_PROJ = WORLD_VIEW * Render.ProjMatrix;
  WORLD_VIEW_PROJ_VIEWPORT = WORLD_VIEW_PROJ * Render.ViewportMatrix;
  VIEW_PROJ = Render.ViewMatrix * Render.ProjMatrix;
  VIEW_PROJ_VIEWPORT = VIEW_PROJ * Render.ViewportMatrix;
}

void PlayScriptAnim() {
  nstats += LEVELEDIT_TIME_DT;
  // The matrices scripts read, from the render API's current ones.
  UpdateScriptMatrices();
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  if (init_anim_prog && AnimProg) run_watched("LOOP", [] { return ScriptRunLoop(&session); });
  if (script_sound_hooks.after_loop) script_sound_hooks.after_loop();
  Render.Flush();
  Render.SetOverClassQuadEffect(nullptr);
  Render.SetParams(PARAM_DEPTH, 1);
  // The script left a render target bound: the frame goes on in the window.
  if (!Render.IsPrimarySurface()) {
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
    Render.ZNear = FRONT;
    Render.ZFar = BACK;
    Render.SetViewport(0, 0, RENDERX, RENDERY);
    Render.SetProjection(RENDERX, RENDERY);
    Render.LoadViewMatrix(MVIEW);
  }
}

bool DeferringProcessing() {
  // The deferred textures of the primary scene and of every secondary scene
  // drawn in it: the decoded ones are uploaded and further decodes start, a
  // few at a time. A scene that several slots share gets one pass.
  bool pending = Scene.ProcessDeferredTextures();
  std::vector<QOR*> done{&Scene};
  for (CElement<SecondaryScene*>* e = Scene.RegisteredScenes.first; e; e = e->next) {
    QOR* q = e->data ? e->data->scene : nullptr;
    if (!q || std::find(done.begin(), done.end(), q) != done.end()) continue;
    done.push_back(q);
    pending |= q->ProcessDeferredTextures();
  }
  DEFERRED_PROCESSING = pending ? 1 : 0;
  return pending;
}

void StopScriptAnim() { StopScriptAnim(1); }

void StopScriptAnim(int full) {
  // No background load outlives the script that started it, and no script
  // thread outlives the run: each one is asked to stop and joined before
  // CLOSE runs and before anything they may use is touched.
  secondarySceneLoadTerminate();
  KILLTHREADSQOR();
  if (AnimProg && TAG_ANIM_EXECUTESCRIPT && init_anim_prog) AnimProg->WaitParallels();
  drain_deferred();
  WaitWorkTerminated();  // no sleep or wake job runs on into the next scene
  ResetAddedMethods(&Scene);
  if (ANIM && TAG_ANIM_EXECUTESCRIPT && init_anim_prog && AnimProg) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer();
    ANIM = 0;
    run_watched("CLOSE", [] { return ScriptRunClose(&session); }, false);
    Render.END();
  }
  // A stopped script's functions run from no drawing hook.
  forget_program_functions();
  Scene.SelectedObject = ScriptAnimSelectedWO;
  FRONT = SAVE_FRONT_VALUE;
  BACK = SAVE_BACK_VALUE;
  Render.ZNear = FRONT;
  Render.ZFar = BACK;
  SHADOWS_GLOW_ACTIVATED = 0;
  Render.EffectSharing = 0;
  ZOBIOS = 0;
  GLOW_PARAM_VALUE_MISC = 0.1f;
  GLOW_PARAM_VALUE_MISC_K = 48.0f;
  Scene.ReflectionDetail = 1;
  Scene.WaterEffectDetails[2] = -6;
  Scene.WaterEffectDetails[3] = 50043;
  if (script_sound_hooks.stop) script_sound_hooks.stop();
  if (script_windowing_hooks.stop) script_windowing_hooks.stop();
  if (full) StopScriptAnimBasic();
  Render.FlipDoubleBuffer();
}

void StopScriptAnimBasic() {
  SHADOWS_GLOW_ACTIVATED = 0;
  Render.SetLOD(false);
  Scene.ViewDistance[0] = Scene.ViewDistance[1] = 10000.0f;
  restore_start_positions();
  std::memcpy(current_path, backup_current_path, sizeof current_path);
  ROLL = 0;
  ResetAllBankThunders();
  // No particle system outlives the script (each waits for its steps).
  ParticlesScriptStop();
  ActualTextureScene = &Scene;
  std::memset(Scene.AddedShadowOnly, 0, sizeof Scene.AddedShadowOnly);
  std::memset(Scene.WorldShadowOnly, 0, sizeof Scene.WorldShadowOnly);
  SetAllVisibleAndAnimated();
  Scene.resetClones();
  CleanBanksClones();
  clear_hooks();
  FreePhysicEnvironments(Scene);
  for (auto& e : Scene.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  TAG_ATTACH_TARGET = TAG_ATTACH_CAMERA = -1;
  MEGA_GLOW = MEGA_GLOW_FOCUS = -1;
  TAG_CAMERA = 0;
}
