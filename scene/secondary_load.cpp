// Filling a secondary-scene slot: the scene object made for it, the scene
// file read into it (or the current scene's objects borrowed), its script
// compiled, and the load options scripts set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bolts.h"
#include "foundation/log.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/secondary_internal.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"

int32_t DEFAULTFLAGSLOADQOR = 0;
int32_t SceneDeferredActive = 1;
uint8_t MultiThreadCompileScript = 0;
int32_t DupBasicGeneralTexture = 1;
float SHADOW_LENGTH_VALUE = 15.0f;

namespace {

constexpr uint32_t kSecondaryFlags = 0x2404;  // secondary scene, no effects, keep realtime resources
constexpr uint32_t kShadowsForced = 0x4000;
constexpr uint32_t kDeferTextures = 0x80000;
constexpr int kUtilitySide = 16;
constexpr int kSpotSide = 128;

}  // namespace

// ---- script compile ---------------------------------------------------------

namespace {

// Compiles text into p; a text that does not compile leaves p empty and
// says why in the log. True when p holds a program.
bool compile_into(int scn, const char* text, Program* p) {
  std::vector<std::string> diagnostics;
  const bool ok = ScriptCompileInto(text, p, &diagnostics);
  if (ok) return true;
  std::string told = "the script of secondary scene " + std::to_string(scn) + " does not compile:";
  for (const std::string& line : diagnostics) told += "\n  " + line;
  qor::log_text("scene", qor::LogLevel::Error, told.c_str());
  return false;
}

void drop_program(SecondaryScene* slot) {
  if (!slot->program) return;
  slot->program->Release();
  delete slot->program;
  slot->program = nullptr;
}

}  // namespace

void WaitSecondaryCompile(SecondaryScene* slot) {
  if (!slot || !slot->program) return;
  Program* p = slot->program;
  // Every call into the slot asks: once the compile has ended the answer
  // needs no lock.
  if (p->bg_compile.load(std::memory_order_acquire) == 0)
    SecondaryWork().wait_until([p] { return p->bg_compile.load(std::memory_order_acquire) != 0; });
  // A compile that failed left an empty program: it runs nothing.
  if (p->bg_compile.load() == -2) drop_program(slot);
}

void CompileScriptScene(SecondaryScene* slot, const char* text, bool forceInline) {
  if (!slot || !text) return;
  WaitSecondaryCompile(slot);
  if (slot->program && slot->scriptBytecode == SCRIPT_PROG_USE_BYTECODE && slot->scriptText &&
      std::strcmp(slot->scriptText, text) == 0) {
    slot->program->ReInit();
    return;
  }
  slot->scriptBytecode = (uint8_t)SCRIPT_PROG_USE_BYTECODE;
  std::free(slot->scriptText);
  slot->scriptText = strdup(text);
  drop_program(slot);
  Program* p = new Program;
  slot->program = p;
  const int scn = slot->index;
  if (MultiThreadCompileScript && !forceInline) {
    p->bg_compile.store(0);
    std::string copy(text);
    SecondaryWork().run([p, scn, copy] {
      const bool ok = compile_into(scn, copy.c_str(), p);
      p->bg_compile.store(ok ? -1 : -2, std::memory_order_release);
      SecondaryWork().notify();
      return 0;
    });
    return;
  }
  if (!compile_into(scn, text, p)) drop_program(slot);
}

// ---- scene preparation ------------------------------------------------------

void SecondaryScenePrecalcSomeTextures() {
  static uint8_t white[kUtilitySide * kUtilitySide * 4];
  static uint8_t black[kUtilitySide * kUtilitySide * 4];
  std::memset(white, 255, sizeof white);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  Render.CreateTexture(TEXTURE_WHITE, kUtilitySide, kUtilitySide, white, kUtilitySide, kUtilitySide, 0);
  Render.CreateTexture(1024, kUtilitySide, kUtilitySide, black, kUtilitySide, kUtilitySide, 0);
  if (!DupBasicGeneralTexture) return;
  static uint8_t spot[kSpotSide * kSpotSide * 4];
  static bool spot_made = false;
  if (!spot_made) {
    for (int y = 0; y < kSpotSide; y++)
      for (int x = 0; x < kSpotSide; x++) {
        const float d = std::sqrt(float((x - 64) * (x - 64) + (y - 64) * (y - 64))) / 64.0f;
        const float v = d > 1 ? 0.0f : 1.0f - d;
        uint8_t* p = spot + (y * kSpotSide + x) * 4;
        p[0] = p[1] = p[2] = (uint8_t)std::floor(v * 255);
        p[3] = (uint8_t)std::floor(v * v * 255);
      }
    spot_made = true;
  }
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.CreateTexture(999, RANDOM_TEXTURE_SIZE, ptr_rand, RANDOM_TEXTURE_SIZE, 0);
  Render.CreateTexture(TEXTURE_LIGHT, kSpotSide, kSpotSide, spot, kSpotSide, kSpotSide, 1);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
}

void PrecalcRadiusAndMisc(QOR* q) {
  auto one = [](CObject3D* o) {
    if (!o) return;
    if (o->Radius < 0) o->Radius = o->CalculateRadius();
    o->OptimizedOcc();
    o->Bounds();
  };
  for (int i = 0; i < q->nbWorldObjects; i++) one(q->WorldObjects[i]);
  for (int i = 0; i < q->nbAddedObjects; i++) one(q->AddedObjects[i]);
}

void LoadInitScene(QOR* q) {
  CurrentThunderBank().ResetThunder();
  std::memset(q->AddedVisible, 1, sizeof q->AddedVisible);
  std::memset(q->WorldVisible, 1, sizeof q->WorldVisible);
  std::memset(q->AddedShadowOnly, 0, sizeof q->AddedShadowOnly);
  std::memset(q->WorldShadowOnly, 0, sizeof q->WorldShadowOnly);
  auto place = [](CObject3D* o) {
    if (!o) return;
    o->M.Id();
    o->M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    o->M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  };
  for (int i = 0; i < q->nbWorldObjects; i++) place(q->WorldObjects[i]);
  for (int i = 0; i < q->nbAddedObjects; i++) place(q->AddedObjects[i]);
}

void ResetNbTexsScene(QOR* q) {
  if (!q->AddedUsedTextures && q->nbAddedObjects > 0) q->AddedUsedTextures = new int16_t[QOR_MAX_OBJECTS][QOR_TEXTURE_SLOTS];
  for (int i = 0; i < q->nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    q->AddedUsedTextureCount[i] = 0;
    CObject3D* o = q->AddedObjects[i];
    if (!o) continue;
    bool marked[QOR_TEXTURE_SLOTS] = {};
    for (int f = 0; f < o->nFaces; f++) {
      const int t = o->Faces[f].nT;
      if (t >= 0 && t < QOR_TEXTURE_SLOTS) marked[t] = true;
    }
    int n = 0;
    for (int t = 0; t < QOR_TEXTURE_SLOTS; t++)
      if (marked[t] && q->Textures[t].used) q->AddedUsedTextures[i][n++] = (int16_t)t;
    q->AddedUsedTextureCount[i] = n;
  }
  std::memset(q->TexDetailTables, 0, sizeof q->TexDetailTables);
}

void setupTextureLoadQOR(int prm) {
  const int L = Scene.LoadFlags;
  if (prm == 0) {
    DEFAULTFLAGSLOADQOR = L;
    return;
  }
  static const int kFromZero[] = {0, 262144, 2048, 256, 4096};
  int v = -1;
  if (L == 0 && prm >= 1 && prm <= 4) v = kFromZero[prm];
  else if (L == 256 && (prm == 3 || prm == 4)) v = kFromZero[prm];
  else if (L == 2048 && prm >= 2 && prm <= 4) v = kFromZero[prm];
  else if (L == 4096 && prm == 4) v = 4096;
  if (v >= 0) DEFAULTFLAGSLOADQOR = v;
}

bool SecondaryScenePath(const char* name, char* path, int cap) {
  if (!name || !name[0]) return false;
  return ScriptResolvePath(path, (size_t)cap, str_directory_qor, name, SCRIPT_PATH_SLASH);
}

// ---- the load sequence ------------------------------------------------------

namespace secondary {

QOR* NewSceneFor(SecondaryScene* rec) {
  QOR* q = new QOR;
  q->GlowTextures = Scene.GlowTextures;
  q->RenderApi = &Render;
  rec->anim = new anim_class;
  q->KeyFrames = rec->anim;
  rec->scene = q;
  MOVQORSHADERS(q, ActualScene ? ActualScene : &Scene);
  q->DuplicatePolarMappingTetra(&Scene);
  q->RegisterShaders();
  q->ResetWorldObjectsAndTextures();
  q->SuperRendu = 0;
  for (int code : {18, 16, 3, 6, 27}) q->SetParams(code);
  q->SetShadowVolumeLength(SHADOW_LENGTH_VALUE);
  q->ShadowMethod = q->ShadowMethodCopies[0] = q->ShadowMethodCopies[1] = Scene.ShadowMethod;
  q->resetClones();
  std::memset(q->AddedVisible, 1, sizeof q->AddedVisible);
  std::memset(q->AddedAnimated, 1, sizeof q->AddedAnimated);
  std::memset(q->WorldVisible, 1, sizeof q->WorldVisible);
  std::memset(q->WorldAnimated, 1, sizeof q->WorldAnimated);
  std::memset(q->AddedShadowOnly, 0, sizeof q->AddedShadowOnly);
  std::memset(q->WorldShadowOnly, 0, sizeof q->WorldShadowOnly);
  q->ComputeLighting = 0;
  return q;
}

SecondaryScene* NewRecord(int scn, bool sharedTextures) {
  SecondaryScene* rec = new SecondaryScene;
  rec->index = scn;
  SCENES[scn] = rec;
  if (sharedTextures) {
    rec->sharedTextures = 1;
    SelectPrimaryContainers();
    rec->textures = RenderDefaultTextureContainer;
    rec->lightmaps = RenderDefaultLightmapContainer;
  } else {
    rec->textures = new CTextureAPIContainer;
    rec->lightmaps = new CTextureAPIContainer;
  }
  SelectSecondaryContainers(rec);
  if (!sharedTextures) SecondaryScenePrecalcSomeTextures();
  return rec;
}

void Borrow(QOR* q, const QOR& from) {
  q->nbWorldObjects = from.nbWorldObjects;
  q->nbAddedObjects = from.nbAddedObjects;
  q->nbBaseAddedObjects = from.nbAddedObjects;
  for (int i = 0; i < from.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    q->WorldObjects[i] = from.WorldObjects[i];
    q->WorldTrees[i] = from.WorldTrees[i];
    q->WorldPrecalcObjects[i] = from.WorldPrecalcObjects[i];
    q->WorldSecondObjects[i] = from.WorldSecondObjects[i];
    q->WorldVB[i] = from.WorldVB[i];
    q->WorldLitVB[i] = from.WorldLitVB[i];
    q->WorldShadowVB[i] = from.WorldShadowVB[i];
  }
  for (int i = 0; i < from.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    q->AddedObjects[i] = from.AddedObjects[i];
    q->AddedVB[i] = from.AddedVB[i];
  }
}

void WithSceneLights(QOR* q, void (*work)(QOR*)) {
  static LightRecord saved[API_LIGHTS];
  const int n_saved = Render.LightCount;
  std::memcpy((void*)saved, (const void*)Render.Lights, sizeof saved);
  const int n = q->nbLights < API_LIGHTS ? q->nbLights : API_LIGHTS;
  for (int i = 0; i < n; i++) {
    const LightRecord& l = q->Lights[i];
    Render.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    Render.DisableLight(i);
  }
  Render.LightCount = n;
  work(q);
  std::memcpy((void*)Render.Lights, (const void*)saved, sizeof saved);
  Render.LightCount = n_saved;
}

const char* ScriptTextOf(const SecondaryLoadRequest& r, QOR* q) {
  switch (r.script) {
    case SCRIPT_OF_FILE: return q->TextBuffers[0];
    case SCRIPT_OF_BUFFER: {
      const int b = r.buffer >= 1 && r.buffer <= 3 ? r.buffer : 0;
      return ActualScene ? ActualScene->TextBuffers[b] : nullptr;
    }
    case SCRIPT_OF_STRING: return r.text;
  }
  return nullptr;
}

void SetScriptSource(SecondaryScene* rec, const SecondaryLoadRequest& r) {
  rec->scriptSource = r.script == SCRIPT_OF_BUFFER ? r.buffer : -1;
  if (r.script != SCRIPT_OF_FILE) rec->scriptFromText = 1;
}

// Undoes a failed load: the slot is empty afterwards.
void Abandon(SecondaryScene* rec) {
  QOR* q = rec->scene;
  if (q) {
    if (rec->sharedObjects) {
      for (int i = 0; i < QOR_MAX_OBJECTS; i++) q->WorldObjects[i] = q->AddedObjects[i] = nullptr;
      q->nbWorldObjects = q->nbAddedObjects = 0;
    }
    if (rec->sharedTextures) ReleaseSharedTextureScene(q);
    else q->Clean();
    delete q;
    rec->scene = nullptr;
  }
  delete rec->anim;
  rec->anim = nullptr;
  drop_program(rec);
  SelectPrimaryContainers();
  ReleaseContainers(rec);
  SCENES[rec->index] = nullptr;
  delete rec;
}

uint32_t LoadFlags(bool own) {
  uint32_t f = (uint32_t)DEFAULTFLAGSLOADQOR | kSecondaryFlags;
  if (Scene.ShadowMethod == 1) f |= kShadowsForced;
  if (own && SceneDeferredActive == 1) f |= kDeferTextures;
  return f;
}

}  // namespace secondary

using namespace secondary;

namespace {

// An occupied slot that a load only recompiles: -1.
int recompile(SecondaryScene* rec, const SecondaryLoadRequest& r) {
  SetScriptSource(rec, r);
  if (rec->sharedObjects && rec->scene && ActualScene && ActualScene != rec->scene && r.sharedObjects) {
    rec->scene->resetClones();
    Borrow(rec->scene, *ActualScene);
  }
  const char* text = ScriptTextOf(r, rec->scene);
  if (text) CompileScriptScene(rec, text, r.forceInline);
  if (r.script != SCRIPT_OF_FILE && rec->scene) rec->scene->DrawClones = 1;
  return -1;
}

void bounds_and_attributes(QOR* q) {
  WithSceneLights(q, [](QOR* s) { s->Boxes(); });
  for (int i = 0; i < q->nbAddedObjects; i++) FSM_Execute(q, i, 0);
  for (auto& e : q->AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  q->nbBaseAddedObjects = q->nbAddedObjects;
}

}  // namespace

int SecondarySceneLoad(const SecondaryLoadRequest& r) {
  if (!SecondarySlotInRange(r.scn)) return -1;
  char path[QOR_PATH_SIZE] = {};
  if (r.name && !SecondaryScenePath(r.name, path, sizeof path)) {
    qor::log("scene", qor::LogLevel::Error,
             "secondary scene %d: \"%s\" is not a scene file in the scene's folder", r.scn,
             r.name);
    return -1;
  }
  if (SecondaryScene* rec = SCENES[r.scn]) {
    if (rec->job) secondarySceneLoadTerminate();
    const bool same_file = r.name && rec->scene && std::strcmp(rec->scene->FileName, path) == 0;
    if (r.script != SCRIPT_OF_FILE || same_file) return recompile(rec, r);
    if (r.sharedObjects && !r.name) return -1;
    freeSecondaryScene(r.scn);
    if (SCENES[r.scn]) return -1;  // the slot's own script is running
  }
  SecondaryScene* rec = NewRecord(r.scn, r.sharedTextures);
  rec->sharedObjects = r.sharedObjects ? 1 : 0;
  QOR* q = NewSceneFor(rec);
  if (r.name) {
    const QORFile* inside = Scene.LoadingInsideFile(r.name);
    const char* data = inside ? (const char*)inside->data : nullptr;
    const int size = inside ? inside->size : 0;
    q->Load(path, data, size, LoadFlags(!r.sharedTextures));
    if (q->LoadRefused() || (!data && !QORfexist(path))) {
      qor::log("scene", qor::LogLevel::Error, "secondary scene %d: cannot load %s: %s", r.scn, path,
               q->LoadError[0] ? q->LoadError : "no such file");
      Abandon(rec);
      return -1;
    }
    qor::str_copy(q->FileName, sizeof q->FileName, path);
    if (r.waitDeferred && q->ComputeLighting == 0 && SceneDeferredActive == 1)
      while (q->ProcessDeferredTextures()) q->DecodeJobs.wait();
    PrecalcRadiusAndMisc(q);
    if (!(!r.sharedTextures && SceneDeferredActive == 1)) q->FreeRessourcesForRealtimeExceptRawTexture();
  }
  if (r.sharedObjects && ActualScene && ActualScene != q) Borrow(q, *ActualScene);
  if (r.name && !r.sharedObjects) bounds_and_attributes(q);
  SetScriptSource(rec, r);
  if (const char* text = ScriptTextOf(r, q)) CompileScriptScene(rec, text, r.forceInline);
  q->DrawClones = 1;
  LoadInitScene(q);
  q->KeyFramesPlaying = 0;
  SelectPrimaryContainers();
  return 0;
}
