#pragma once
// The table of secondary scenes: up to 8,192 further scene objects that
// scripts load into numbered slots, run through their own OPEN, LOOP and
// CLOSE, call into, place and draw inside the primary scene.
//
// Every slot number a script gives goes through SecondarySlot, which
// answers null for a number outside the table or an empty slot; the
// built-ins then answer -1 and change nothing.
//
// Threads: everything here runs on the main thread, except the file read of
// a background load and a background script compile, which run as jobs on
// the process's job pool (SecondaryWork). A slot whose job still runs is
// waited for, on the group's condition, before it is freed, reloaded or run.
#include <atomic>
#include <cstdint>

#include "foundation/jobs.h"
#include "foundation/list.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "script/runtime/startup_state.h"

class CTextureAPIContainer;
struct Program;
struct Fonction;
struct Variable;

constexpr int SECONDARY_STACK = 8;         // depth of stackSecondaries
constexpr int SECONDARY_PRIMARY = -1;      // the slot number naming the primary scene
constexpr int SECONDARY_MODULE = -666;     // the slot number naming the scene module
constexpr int SECONDARY_VALUE_STACK = SCENE_STACK_SIZE;
constexpr int SECONDARY_PATH_SIZE = 2052;  // full path of a background load

extern SecondaryScene* SCENES[QOR_SECONDARY_SLOTS];
// The scene module: a record outside the table, addressed as slot -666;
// null when none runs.
extern SecondaryScene* SCENEMODULE;
extern int32_t stackSecondaries[SECONDARY_STACK];
extern int32_t nstackSecondaries;
extern QOR* BackSwitch;
// The primary scene's containers, recorded at start (null: the render
// API's own ones).
extern CTextureAPIContainer* RenderDefaultTextureContainer;
extern CTextureAPIContainer* RenderDefaultLightmapContainer;

// Load options.
extern int32_t DEFAULTFLAGSLOADQOR;
extern int32_t SceneDeferredActive;
extern int DONOTSTARTUP_DEFERINGINLOADING;
extern uint8_t MultiThreadCompileScript;
extern int32_t DupBasicGeneralTexture;
extern float SHADOW_LENGTH_VALUE;

// The value stacks all scenes share (the int and matrix ones are the
// runtime's, script/runtime/startup_state.h).
extern float SceneStackFloats[SECONDARY_VALUE_STACK];
extern CVector SceneStackVectors[SECONDARY_VALUE_STACK];

// The jobs of background loads and compiles.
qor::JobGroup& SecondaryWork();

// The record of slot scn; null outside 0..8,191 or for an empty slot.
SecondaryScene* SecondarySlot(int scn);
// The same, further null when the record has no scene object.
QOR* SecondarySlotScene(int scn);
// A scene drawn as a virtual one: its added objects stand in no world
// object (the whole-scene draw reads the flag).
void SetSceneVirtualized(QOR& s, bool on);
bool SecondarySlotInRange(int scn);

// Records the render API's current containers as the primary ones.
void SecondaryScenesInit();
// Makes the slot's texture container, lightmap container and lightmap
// pages current in the render API / puts the primary ones back.
void SelectSecondaryContainers(SecondaryScene* slot);
void SelectPrimaryContainers();
// The record whose lightmap pages are in the render API (null: the primary's).
SecondaryScene* SelectedSecondaryPages();

// Frees slot scn with everything it owns (after its running jobs ended)
// and removes every reference to it: the registrations of the primary
// scene and of every slot's scene, ActualScene and BackSwitch. An empty
// slot does nothing.
void freeSecondaryScene(int scn);
// Frees a record outside the table (the scene module) the same way.
void FreeSecondaryRecord(SecondaryScene* rec);
void ClearSecondaryScenes();
// Frees every slot: the base load of the configured scene does this.
void CleanSecondariesFromMain();

// The running-scene stack. Push refuses (false, with a message on stderr)
// a call nested deeper than SECONDARY_STACK.
bool PushSecondaryStack(int scn);
void PopSecondaryStack();

// ---- loading (secondary_load.cpp) ----
// Compiles text as the slot's script. Unchanged text with the same back
// end only resets the program's globals. With MultiThreadCompileScript and
// !forceInline the compile is a job of SecondaryWork and the program's
// bg_compile reads 0 until it has ended (-1). Compiles run one at a time.
void CompileScriptScene(SecondaryScene* slot, const char* text, bool forceInline);
// Returns once the slot's background compile (if any) has ended.
void WaitSecondaryCompile(SecondaryScene* slot);
// Utility textures 1023 and 1024 (and 999, 1022) in the current container.
void SecondaryScenePrecalcSomeTextures();
void LoadInitScene(QOR* scene);
void PrecalcRadiusAndMisc(QOR* scene);
// Rebuilds every added object's list of the texture slots its faces use.
void ResetNbTexsScene(QOR* scene);
// Sets DEFAULTFLAGSLOADQOR from the primary scene's load flags and prm.
void setupTextureLoadQOR(int prm);

// The load family. kind: which containers, script and objects the member
// uses. Each answers 0 when it created the scene, -1 when it only
// recompiled an occupied slot or the load failed.
enum SecondaryScript { SCRIPT_OF_FILE, SCRIPT_OF_BUFFER, SCRIPT_OF_STRING };
struct SecondaryLoadRequest {
  int scn = 0;
  const char* name = nullptr;     // scene file, relative to the scene folder; null: no file
  bool sharedTextures = false;
  bool sharedObjects = false;
  SecondaryScript script = SCRIPT_OF_FILE;
  int buffer = 0;                 // SCRIPT_OF_BUFFER: entry of the current scene's texts
  const char* text = nullptr;     // SCRIPT_OF_STRING
  bool waitDeferred = false;      // the plain file load uploads its deferred textures at once
  bool forceInline = false;
};
int SecondarySceneLoad(const SecondaryLoadRequest& r);
// The full path of a scene file name given by a script: inside the scene
// folder (no absolute path, no ".."), and fitting cap; false otherwise.
bool SecondaryScenePath(const char* name, char* path, int cap);

// ---- classes (secondary_load.cpp) ----
int secondarySceneLoadAsClass(int scn, const char* fname);
int secondarySceneClassFromText(int scn, const char* text);
int secondarySceneUnloadClass(int scn);

// ---- background loads (secondary_fly.cpp) ----
struct dataonthefly {
  std::atomic<int32_t> state{-1};  // -1 reading, 0 read, then the next added object to finish
  char path[SECONDARY_PATH_SIZE] = {};
  const char* data = nullptr;      // embedded file of the primary scene, or null
  int32_t size = 0;
  int32_t flags = 0;
  SecondaryScene* scene = nullptr;
  bool ok = false;                 // QOR::Load's result, written before state 0
};
extern CList<dataonthefly*> LoadingOnTheFLy;
// 0 started, -1 missing file (or a bad name), -1 same file recompiled.
int secondarySceneLoadOnTheFly(int scn, const char* name);
// One completion pass; true while some job remains or was finished.
bool ProcessLoadingOnTheFly();
// Completes every background load.
void secondarySceneLoadTerminate();
// 1 complete, 0 loading, -1 empty slot or a load that failed.
int secondarySceneLoadFinished(int scn);

// ---- running (secondary_run.cpp) ----
// The editor camera's focus on the current scene (the editor tools install
// it; null: the loop's view has no focus step).
extern void (*SecondaryFocus)();
// 1: the secondary methods run the focus too (0 at start).
extern int32_t TAG_VARIABLE_VR;
int secondarySceneOPEN(int scn);
// One LOOP of the slot's scene. With refresh the orbit of the scene is
// placed and focused on its selection; with camera the view is rebuilt
// from there and the scene's camera switches.
int executeloopsecondary(int scn, bool camera, bool refresh, bool anim);
int secondarySceneCLOSE(int scn);
// Runs function fn of the slot's program inside the slot's world; args
// (given records, from 0) are copied into its parameters first. *ok false
// when nothing ran (no program, a nesting too deep, an argument refused).
// The result is the function's int or float result, exactly.
double secondarySceneCall(int scn, Fonction* fn, const Variable* args, int given, bool asFloat, bool* ok);
// secondarySceneFunction(scn, name) then secondarySceneCall with it, the
// slot found and its compile waited for once.
double secondarySceneCallByName(int scn, const char* name, const Variable* args, int given, bool asFloat, bool* ok);
// The user function of that name in program p (built-ins share the name
// table: they are no user functions), and the one at a position of its
// table; null when none.
Fonction* ProgramUserFunction(Program* p, const char* name);
Fonction* ProgramUserFunctionAt(Program* p, int position);
// The user function of that name in the slot's program, null when none.
Fonction* secondarySceneFunction(int scn, const char* name);
// Copies min(given, declared) records into f's parameters and zeroes the
// rest; false (nothing copied) when a given record's kind does not fit the
// parameter's declared type.
bool CopyCallArguments(Fonction* f, const Variable* args, int given);
// Records of a "..." argument list that hold a value.
int GivenArguments(const Variable* args, int from);

namespace secondary {
// Runs work with the scene's lights as the render API's, then puts the
// render API's lights back.
void WithSceneLights(QOR* q, void (*work)(QOR*));
}  // namespace secondary
