#pragma once
// The running side of the primary scene: the load entry that makes a package
// the scene `Scene`, the scene script's compile, start, per-frame run and
// stop, the deferred work of the frame, and the process-wide state that the
// player's frame and the script built-ins share with them.
#include <cstddef>
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_paths.h"

struct IMAGE_DATAS;
struct Program;
struct Fonction;

constexpr int QOR_PATH_SIZE = 1024;   // every path global of the player
constexpr int QOR_SECONDARY_SLOTS = 8192;

// ---- run state ----
extern int32_t ANIM;                    // 1 while the primary scene runs
extern int32_t qor_load_failed;         // 1 when the last LOAD_QOR refused its package

// ---- paths ----
extern char str_directory_qor[QOR_PATH_SIZE];  // folder of the current scene file
// The folder prefix of the file built-ins, under the name the loader uses.
inline constexpr char (&SceneFolderPrefix)[QOR_PATH_SIZE] = SCENE_FOLDER_PREFIX;
extern char qor_file_to_load[QOR_PATH_SIZE];   // the scene a script asks for next
// The scene asked for last through the script's handler of executeQOR, or
// after a start the running scene's name.
extern char loadanotherqor[QOR_PATH_SIZE];
extern char NameOfQOR[QOR_PATH_SIZE], PreviousNameOfQOR[QOR_PATH_SIZE];
// current_path and backup_current_path: script/runtime/script_paths.h
extern int32_t base_qor_variable;

// ---- frame globals (the frame sequence writes them, the script run reads them) ----
extern CVector Camera, Target;
extern float ROLL;
extern CMatrix MVIEW;
extern int32_t RENDERX, RENDERY, WPRIMARY, HPRIMARY;
extern int32_t H_SIZE_TRENDER_Y;  // lower edge of the render area
// The on-screen game pad's switches (this player draws no pad); a load
// sets the last two from the words SPLITPAD and SPECIALPAD of the scene's
// comment.
extern int32_t DRAWVIRTUALPAD, SPLITVIEWPAD, SPECIALPAD;
extern float FRONT, BACK;
extern float SAVE_FRONT_VALUE, SAVE_BACK_VALUE;
extern int32_t STENCILSHADOW_MANIA;
extern int32_t TAG_CAMERA, TAG_ATTACH_CAMERA, TAG_ATTACH_TARGET, ZOBIOS;
extern CVector zobie, zobie2;
extern int32_t MEGA_GLOW, MEGA_GLOW_FOCUS;
// 1: the quad built-ins wrap their drawing in render-state changes (1 at
// start and at every scene load). NO_FULL_GPU_SHADOWS is kept for the
// script ("forceTreeStencilShadows").
extern int32_t MACHINE_STATE, NO_FULL_GPU_SHADOWS;
extern float GLOW_PARAM_VALUE_MISC, GLOW_PARAM_VALUE_MISC_K;
extern int32_t SHADOWS_GLOW_ACTIVATED, TEXTURESHIFT, SKIP_RENDERSCENE, SUPERRENDU, SCENE_CALCULATED;
extern int32_t FOG_set;  // TAG_ANIM_* switches: script/runtime/runtime.h
extern float ZFARGLOW;
// The fog slices: from FOG_zfar1 to FOG_zfar2 in BROUILLARD_NB layers.
extern float FOG_zfar1, FOG_zfar2;
extern int32_t BROUILLARD_NB;
extern int32_t RenderingClosed;
extern int32_t DEFERRED_PROCESSING;

// ---- the scene script ----
extern Program* AnimProg;
extern int32_t init_anim_prog;  // 1 once AnimProg is compiled without errors
// Statements one call of a scene script hook may run before it is ended
// with a fault and the script stops (-1: no limit). The default is far
// past what any real frame runs, so only a script stuck in a loop meets it.
extern int64_t SCRIPT_CALL_BUDGET;
extern char* Text_script_anim;  // the script source of the loaded scene (malloc'd)
extern uint8_t VR_AVAIABLE;
extern Fonction* function_before_draw;
extern Fonction* function_after_draw;
extern Fonction* function_glow_draw;
extern Fonction* function_singleeye_draw;
extern Fonction* executeqorfunc;
extern char* str_objects[QOR_SECONDARY_SLOTS];
extern char* str_objects_added[QOR_SECONDARY_SLOTS];
extern double PLAY_prevdt;
extern int32_t ScriptAnimSelectedWO;
extern float nstats;

// ---- the thumbnail of the last package header read ----
extern IMAGE_DATAS imthumb_qor;
extern int32_t SECONDARY7_W, SECONDARY7_H;

// Loads the package at path into Scene. keep 0 is the base load of the
// configured scene (secondary scenes freed, folder prefix set), 1 a scene
// change. A refused package leaves Scene empty, sets qor_load_failed and
// says why on stderr ("QORPlayer: cannot load PATH: REASON"); so does a path
// that does not fit the path buffers. The caller restarts the frame clock
// (TimeInit) once the scene is started, so the load's time is not a frame.
void LOAD_QOR(const char* path);
void LOAD_QOR(const char* path, int keep);
// Splits a scene path into its folder and file name: an absolute path is
// taken as is, any other is put below `cwd`; the split is at the last slash
// or backslash after the first character. False, with nothing written, when
// the joined path or a part does not fit its buffer.
bool split_scene_path(const char* path, const char* cwd, char* folder, std::size_t folder_cap, char* name,
                      std::size_t name_cap);
// Resets the per-scene run state after a load.
void InitScene();
// Reads the 360-byte header and the thumbnail of a package into Scene.Header
// and imthumb_qor, through the scene header peek (scene/header_peek.h). A
// file that does not open, or whose thumbnail length does not fit the
// file, gives a blank 16 x 16 thumbnail; false then, and for a thumbnail
// that is no picture.
bool GetThumbNailQOR(const char* path);
// The same from the bytes of a package.
bool ThumbnailFromPackage(const uint8_t* bytes, size_t size);
// Side of the square render target 6 for a screen size: the first step of
// 512 from 1,024 to 6,144 above width + WX x 2/9, the same on the height,
// the larger of both (1,024 past the last step).
int SecondaryTextureSize(int width, int height, int wx);
void UpdateSecondaryTexture(int width, int height);
// The width of the window the scene is shown in, which sizes render target 6.
// The program that owns the window gives it, so the scene never reaches into
// the platform layer; left null, the render width stands in.
extern int (*SceneWindowWidth)();
// The full camera update that rebuilds the view at once: the orbit, the
// focus, the attachments, the view into the render API and the matrices
// scripts read. The player installs it; null where no player runs.
extern void (*ViewMatrixUpdate)();
// WORLD_VIEW and its kin from the render API's current matrices.
void UpdateScriptMatrices();

// ---- script compile, start, run, stop ----
// Wraps a script text in braces: "{\n" src "\n}\n". dst holds strlen(src) + 6.
void DupScript(char* dst, const char* src);
// 1 when text holds "setVRSingleEyeDraw" anywhere.
bool script_mentions_single_eye(const char* text);
// AnimScript's modes: the loader compiles with ANIM_SCRIPT_COMPILE (any
// mode but 0 compiles).
constexpr int ANIM_SCRIPT_RELEASE = 0;
constexpr int ANIM_SCRIPT_COMPILE = 666;
// ANIM_SCRIPT_RELEASE releases the scene program; any other mode also
// compiles Text_script_anim. A script with compile errors prints its
// diagnostics on stderr and leaves no program to run. Returns 1.
int AnimScript(int mode);
void AnimScriptInit();
// One line that tells why the scene's script does not run: it does not
// compile (its first diagnostic), or the watchdog or the statement budget
// stopped it. Empty when there is nothing to tell, and again once a script
// compiles. The player shows it over the scene until a key is pressed
// (ScriptNoticeDismiss); stderr has the whole story.
const char* ScriptNotice();
void ScriptNoticeDismiss();
// The sound library's part of a script's run: it sits above the scene and
// fills these at start. start: when a script starts (its emitters and sound
// numbers go); after_loop: after each LOOP (positioned sounds); stop: when
// it stops. A null entry is skipped.
struct ScriptSoundHooks {
  void (*start)() = nullptr;
  void (*after_loop)() = nullptr;
  void (*stop)() = nullptr;
};
extern ScriptSoundHooks script_sound_hooks;
// The GUI's part, filled by the player the same way: start empties the
// windowing layer when a script starts, stop releases it when it stops.
struct ScriptWindowingHooks {
  void (*start)() = nullptr;
  void (*stop)() = nullptr;
};
extern ScriptWindowingHooks script_windowing_hooks;
// The network built-ins' part: start empties their object-buffer slots.
struct ScriptNetworkHooks {
  void (*start)() = nullptr;
};
extern ScriptNetworkHooks script_network_hooks;

// Counts the starts of a scene's script: what is told once per scene run
// (the edit refusals) is told again after the next start.
extern uint32_t SceneRunNumber;
void StartScriptAnim();
void PlayScriptAnim();
void StopScriptAnim(int full);
void StopScriptAnim();
void StopScriptAnimBasic();
class QOR;
// Deletes every physics environment of the scene (the script's stop does).
void FreePhysicEnvironments(QOR& s);
// The physics tunables: what every environment, static mesh and prop made
// from now on gets. Environment response and friction of the meshes the
// physics built-ins add; restitution and friction of new props; solver
// sub-steps and rest-detection method of new environments, with their
// approximate time-of-collision and scaled-time settings; a prop's mass,
// MASSADDENV (when 0 or more) or K_MUL_MASS x sqrt(volume), times
// MUL_MASS_SECONDARY.
extern float ENV_RESPONSE, ENV_FRICTION;
extern float OBJ_RESPONSE, OBJ_FRICTION;
extern int32_t PHYSIC_ITERATIONS, STATIC_METHOD_VALUE, SCALE_TIME_MUL;
extern bool PHYSIC_APPROXIMATION, EnabledScaledTime;
extern float MASSADDENV, MUL_MASS_SECONDARY, K_MUL_MASS;
// The tunables a scene start sets back (with the rest thresholds and the
// physics' worker threads on).
void ResetPhysicTunables();
// Copies added object `source` into entry `as` of s's physics meshes of
// added objects (placed by its matrix or by its position and rotation) and
// adds the copy to physics environment wo of s. 0 when done, and when s has
// no environment wo (nothing changes); -1 for an index outside 0..8,191, a
// packed source, a full environment, or an entry whose mesh an environment
// still holds.
class CObject3D;
int AddAddedMeshToEnvironment(QOR& s, int wo, int as, const CObject3D* source);
// The same for any copy slot `entry` of s: a copy of `source` (its faces
// turned over when `turned`) added to environment wo as a static mesh of
// the given response (negative: water of that viscosity) and ENV_FRICTION.
int AddStaticCopy(QOR& s, int wo, CObject3D*& entry, const CObject3D* source, bool turned, float response);
// The same with the copy placed at `position` and `rotation` (degrees).
struct CVector;
int AddStaticCopyAt(QOR& s, int wo, CObject3D*& entry, const CObject3D* source, float response,
                    const CVector& position, const CVector& rotation);
// The voxel object given to environment wo as water of viscosity visco: a
// copy at the origin, or (direct) the voxel object itself, moved there.
// -1 for wo outside 0..8,191, a non-finite visco, no voxel object or a
// previous voxel mesh an environment still holds; 0 otherwise.
int AddVoxelWater(QOR& s, int wo, float visco, bool direct);
// The place of collision copy `copy` in the mesh table of the environment
// of s that holds it; 0 when none holds it.
int CollisionMeshIndex(const QOR& s, const CObject3D* copy);
// Environment wo of s over a copy of world object n, its faces of response
// r and friction f. -1 for wo outside 0..8,191 or n outside the world
// objects; 0 when done, and when environment wo exists (nothing changes).
int CreateEnvironmentOverWorldObject(QOR& s, int wo, int n, float r, float f);
// The process-wide accumulator of static meshes that environments made
// over it take a copy of (the fixed-object built-ins fill it).
class CGenerator;
CGenerator& PhysicGEN();
// Environment wo of s over a mesh made from PhysicGEN() (normals and face
// spheres computed), its faces of response r and friction f. An existing
// environment wo is destroyed first when `replace` is set, else left (0).
// -1 for wo outside 0..8,191, a non-finite r or f, or a generator without
// faces (a replaced environment is then already gone); 0 when done.
int CreateEnvironmentFromGenerator(QOR& s, int wo, bool replace, float r, float f);
// Environment wo of s, replaced by one without static mesh. -1 for wo
// outside 0..8,191; 0 otherwise.
int CreateVoidEnvironment(QOR& s, int wo);
// Environment env of s destroyed with its static mesh, once a step of it
// on another thread is over; its props keep their bodies. -1 for env
// outside 0..8,191; 0 otherwise (also when there is none).
int DeleteEnvironment(QOR& s, int env);
// Added object n of s becomes a prop of environment env: the body its mesh
// carries, a box tree fitted to a copy of the mesh, starting at rest at the
// object's placement. -1 for env outside 0..8,191 or n outside the added
// objects; 0 when done, and when s has no environment env (nothing changes).
int AddPropToEnvironment(QOR& s, int env, int n);
// Gives the light shadows and projections of render/api the placement of a
// mesh that follows its physics body (Placed bit PLACED_PHYSICS): the
// body's current world and orientation matrices. Each scene installs it.
void QORInstallPhysicPlacement();
// The shape of a new prop: its source's low-detail mesh when on, and the
// sphere partition degree of mesh-shaped props (negative: 3 below 33
// faces, else 4; 0: none).
extern bool ACTIVATE_LOD_FOR_PHYSIC;
extern int32_t VALUE_SPHERE_PARTITION;
// A new prop for clone n of s (a clone of an added object) in environment
// env, shape code type (0 box tree, 1 sphere, 2 mesh, 3 full mesh, else
// none); the clone's previous prop is freed. -1 for env or n outside their
// tables, a clone of another kind or a source without faces; 0 when done
// and when env does not exist.
int AddClonePropToEnvironment(QOR& s, int env, int n, int type);
// Clone n's prop taken out of environment env and freed; 0 also when it
// has none there; -1 for numbers outside their tables.
int DeleteClonePropFromEnvironment(QOR& s, int env, int n);
// Impostor entry n of s (0..8,191) made a new record showing added object
// add at p turned by r (degrees), the old record freed, with a prop of
// shape code type in environment wo (none when wo does not exist). -1 for
// numbers outside their tables or a non-finite p or r; 0 otherwise.
int AddImpostorProp(QOR& s, int wo, int n, int add, const CVector& p, const CVector& r, int type);
// Impostor n's prop taken out of environment wo, the record placed where
// the physics left it, the prop freed. 0 (also when it is not there); -1
// for numbers outside their tables.
int DeleteImpostorProp(QOR& s, int wo, int n);
// Every impostor record of s freed with its prop, once no step runs.
int CleanImpostorProps(QOR& s);
// The impact threshold of the event rows: a contact whose normal speed is
// below -(SEUIL_VREL_SOUND x K_SEUIL_VREL); and the mean point of the last
// impacts the testCollision*Wo rows found.
extern float K_SEUIL_VREL, SEUIL_VREL_SOUND;
extern CVector CollisionPoint;
// True when some environment of s lists `copy` among its static meshes.
bool CollisionCopyListed(const QOR& s, const CObject3D* copy);
// The place of body b in world w's body table, and the added object of s
// whose prop b is; -1 when none.
class CPhysic;
struct CPhysicBody;
int PhysicArrayInd(const CPhysic* w, const CPhysicBody* b);
int GetProp(const QOR& s, const CPhysicBody* b);
// Each world object i takes as stand-in the first added object named
// "NAV<i>", each added object i the first named "NAVADD<i>" (-1: none).
void LookUpNavMeshes(QOR& s);
// One step of environment env of s on the calling thread, DT frames of 1/60
// s each (whole-frame sub-steps with PHYSIC_FULL_PROCESSING), its static
// meshes re-placed when the script moved them and the environment follows
// an object, that world object placed from its key frames; then every
// prop's matrix handed to its added object. -1 for env outside 0..8,191, a
// non-finite DT or too many sub-steps (nothing changes); 0 when done and
// when s has no environment env.
int StepEnvironment(QOR& s, int env, float DT);
// On: calculateEnvPhysic steps whole frames, keeping the fraction left for
// the next call (off by default; a scene start leaves it).
extern bool PHYSIC_FULL_PROCESSING;
// The whole-frame sub-steps of a full-processing call: the accumulator
// takes DT, then each sub-step while it is above 1 takes 1 off; the blend
// fraction k/n of sub-step k (n the whole part of the accumulator first)
// goes to fractions[k - 1] (room entries at most). The count, or -1 for a
// non-finite sum or more than 1,000 sub-steps (the accumulator unchanged).
int FullProcessingSubSteps(float& accumulator, float DT, float* fractions, int room);
// What a step of environment env of s re-places (the world's `unchanged`
// of each mesh) and which meshes count as moved (their `Moved`); the first
// part of every step.
void PrepareEnvironmentMeshes(QOR& s, int env);
// Starts a step of environment env of s on a job of the pool, once its
// previous one is over and collected; the bodies' matrices are published
// only when it is collected (waitThreadedEnvPhysic, the next threaded or
// plain step). -1 for env outside 0..8,191 or a non-finite DT; 0 otherwise.
int StartThreadedStep(QOR& s, int env, float DT);
// Blocks until the step of environment env on a job is over, runs the
// collision function it owes on this thread, publishes the bodies'
// matrices and hands them to the props' objects. -1 for env outside
// 0..8,191; 0 otherwise.
int WaitThreadedStep(QOR& s, int env);
// The script function run after each step of environment env (null: none).
// -1 for env outside 0..8,191; 0 otherwise.
struct Fonction;
int SetEnvironmentCollisionFunction(QOR& s, int env, Fonction* f);
// The gravity of environment wo of s, when it exists. -1 for wo outside
// 0..8,191 or a non-finite g; 0 otherwise.
int SetEnvironmentGravity(QOR& s, int wo, float g);
// One frame of the primary scene's deferred texture work (uploads of the
// decoded ones, further decode starts); true while some was pending.
bool DeferringProcessing();
// Seconds of the play clock that the script's time built-ins read: the
// system's steady clock, or PlayClock when it is set (a headless run
// counts frames).
double getPLAYTime();
extern double (*PlayClock)();
void TimeInitPLAY();
float TimeGetPLAY();
void ResetAllBankThunders();
// Runs a drawing hook of the script with no arguments; nothing for null.
void RunScriptHook(Fonction* hook);
// A call into the scene script (OPEN, LOOP, CLOSE, a drawing hook) that
// runs longer than this many seconds is ended by a watchdog thread (the
// script system's interrupt request) and the script stops; 0 or less: no
// limit. Time the call's thread waited for a processor does not count.
extern double ScriptHookTimeLimit;
// Called every tenth of a second from inside a call into the scene script
// that runs that long, on the thread that made the call: the program that
// owns the window pumps its events there, so the window answers and its
// close button works while a hook runs long. It must not call into the
// script. Null: nothing.
extern void (*ScriptHookService)();
// Whether the user has asked the program to quit; read on the main thread
// and on the watchdog's. A call of OPEN, LOOP or a drawing hook that runs
// while it answers true is ended (at its next statement, or within a tenth
// of a second in a pause; one that starts then runs no statement), with no
// fault and without stopping the script,
// so that the program's shutdown can stop it: CLOSE still runs, under the
// same time limit and statement budget. CLOSE itself is never ended so.
// Null: no quit request ends a call.
extern bool (*ScriptHookQuitRequested)();
// Ends the running call of the scene script now when the user has asked
// to quit and the call is one a quit ends, rather than at the call's next
// service a tenth of a second later: work inside the call (an edit batch,
// its commands' cuts on the pool) reads it before each step. Any thread.
void ScriptEndCallOnQuit();
// Puts every added and world object back to visible and animated.
void SetAllVisibleAndAnimated();
