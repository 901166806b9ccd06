// The load entry of the primary scene: LOAD_QOR, its per-load reset
// InitScene, the package thumbnail reader and the size of render target 6.
#include "scene/clone_banks.h"
#include "foundation/log.h"
#include "scene/scene_hooks.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/myfile.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "formats/image.h"
#include "formats/png.h"
#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/header_peek.h"
#include "scene/load_flags.h"
#include "scene/preview_buffers.h"
#include "script/runtime/runtime.h"

int32_t ANIM = 0;
// The player switches (TAG_ANIM_EXECUTESCRIPT, TAG_ANIM_DRAWENV,
// TAG_ANIM_CAMERA ...) belong to the setParam built-in of script/runtime.
int32_t qor_load_failed = 0;

char str_directory_qor[QOR_PATH_SIZE] = {};
char qor_file_to_load[QOR_PATH_SIZE] = {};
char NameOfQOR[QOR_PATH_SIZE] = {};
char PreviousNameOfQOR[QOR_PATH_SIZE] = {};
char loadanotherqor[QOR_PATH_SIZE] = {};
int32_t base_qor_variable = 1;

CVector Camera{0, 0, 0}, Target{0, 0, 0};
float ROLL = 0.0f;
CMatrix MVIEW;
int32_t RENDERX = 1024, RENDERY = 768, WPRIMARY = 1024, HPRIMARY = 768;
int32_t H_SIZE_TRENDER_Y = 768;
float FRONT = 0.01f, BACK = 6666.0f;
float SAVE_FRONT_VALUE = 0.01f, SAVE_BACK_VALUE = 6666.0f;
int32_t STENCILSHADOW_MANIA = 0;
int32_t TAG_CAMERA = 0, TAG_ATTACH_CAMERA = -1, TAG_ATTACH_TARGET = -1, ZOBIOS = 0;
CVector zobie{0, 0, 0}, zobie2{0, 0, 0};
int32_t MEGA_GLOW = -1, MEGA_GLOW_FOCUS = -1;
int32_t MACHINE_STATE = 1, NO_FULL_GPU_SHADOWS = 0;
float GLOW_PARAM_VALUE_MISC = 0.1f, GLOW_PARAM_VALUE_MISC_K = 48.0f;
int32_t SHADOWS_GLOW_ACTIVATED = 0, TEXTURESHIFT = 0, SKIP_RENDERSCENE = 0, SUPERRENDU = 0,
        SCENE_CALCULATED = 0;
int32_t FOG_set = 0;
float ZFARGLOW = 10000.0f;
float FOG_zfar1 = 50.0f, FOG_zfar2 = 50.0f;
int32_t BROUILLARD_NB = 20;
int32_t RenderingClosed = 0;
int32_t DEFERRED_PROCESSING = 0;

IMAGE_DATAS imthumb_qor;
int32_t SECONDARY7_W = 1024, SECONDARY7_H = 1024;

int32_t DRAWVIRTUALPAD = 0;
int32_t SPLITVIEWPAD = 0;
int32_t SPECIALPAD = 0;

namespace {

constexpr int kSecondaryTarget6 = 6;
constexpr int kNameCheck = 48;
constexpr size_t kPackageCap = size_t(INT32_MAX);

void blank_thumbnail() {
  std::free(imthumb_qor.data);
  imthumb_qor.data = static_cast<unsigned char*>(std::calloc(16 * 16 * 4, 1));
  imthumb_qor.width = imthumb_qor.height = 16;
  imthumb_qor.alpha = 0;
  imthumb_qor.grayscale = 0;
}

template <typename F>
void each_object(F&& f) {
  for (int i = 0; i < Scene.nbWorldObjects; i++)
    if (Scene.WorldObjects[i]) f(Scene.WorldObjects[i], false, i);
  for (int i = 0; i < Scene.nbAddedObjects; i++)
    if (Scene.AddedObjects[i]) f(Scene.AddedObjects[i], true, i);
}

// A name is kept when it ends within 48 bytes and holds only letters,
// digits, blanks, "-" and "_".
bool name_is_plain(const char* name) {
  for (int i = 0; i < kNameCheck; i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 0) return true;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return false;
}

// The reason goes to the log with the package's absolute path: a relative
// one would leave the user guessing what it is relative to.
void refuse(const char* path, const char* reason) {
  qor_load_failed = 1;
  char full[4096];
  if (!qor::path_absolute(full, sizeof full, path)) qor::str_copy(full, path);
  qor::log("scene", qor::LogLevel::Error, "cannot load %s: %s", full, reason);
}

}  // namespace

bool split_scene_path(const char* path, const char* cwd, char* folder, std::size_t folder_cap, char* name,
                      std::size_t name_cap) {
  char full[4096];
  if (path[0] == '/') {
    if (!qor::str_copy(full, path)) return false;
  } else if (!qor::str_format(full, sizeof full, "%s/%s", cwd, path)) {
    return false;
  }
  const std::size_t n = std::strlen(full);
  std::size_t cut = 0;
  for (std::size_t i = n; i-- > 1;)
    if (full[i] == '/' || full[i] == '\\') {
      cut = i;
      break;
    }
  const char* file = cut ? full + cut + 1 : full;
  if (cut >= folder_cap || std::strlen(file) >= name_cap) return false;
  std::memcpy(folder, full, cut);
  folder[cut] = 0;
  return qor::str_copy(name, name_cap, file);
}

int SecondaryTextureSize(int width, int height, int wx) {
  auto step_above = [](double v) {
    for (int s = 1024; s <= 6144; s += 512)
      if (s > v) return s;
    return 1024;
  };
  const int s1 = step_above(width + wx * 2.0 / 9.0);
  const int s2 = step_above(height);
  return s1 > s2 ? s1 : s2;
}

int (*SceneWindowWidth)() = nullptr;
void (*ViewMatrixUpdate)() = nullptr;

void UpdateSecondaryTexture(int width, int height) {
  const int wx = SceneWindowWidth ? SceneWindowWidth() : Render.GetWidth();
  const int size = SecondaryTextureSize(width, height, wx);
  Render.cleanRenderTexture(kSecondaryTarget6);
  Render.setupRenderTexture(kSecondaryTarget6, size, size);
  SECONDARY7_W = SECONDARY7_H = size;
}

namespace {

// The thumbnail of a peek into imthumb_qor (the blank one when the peek
// failed), and the header into Scene.Header when it was whole.
bool take_thumbnail(SceneHeaderPeek& peek, bool ok) {
  if (peek.header_read) Scene.Header = peek.header;
  if (!ok) {
    blank_thumbnail();
    return false;
  }
  std::free(imthumb_qor.data);
  imthumb_qor = peek.thumbnail;
  return peek.thumbnail_decoded;
}

}  // namespace

bool ThumbnailFromPackage(const uint8_t* bytes, size_t size) {
  qor::rt::MemoryCursor c;
  qor::rt::msInit(c, const_cast<uint8_t*>(bytes), static_cast<int64_t>(size));
  qor::rt::ByteIn in = qor::rt::memory_in(c);
  SceneHeaderPeek peek;
  return take_thumbnail(peek, bytes && peek_scene_header(in, peek));
}

bool GetThumbNailQOR(const char* path) {
  SceneHeaderPeek peek;
  return take_thumbnail(peek, peek_scene_file(path, peek));
}

void SetAllVisibleAndAnimated() {
  std::memset(Scene.AddedVisible, 1, sizeof Scene.AddedVisible);
  std::memset(Scene.WorldVisible, 1, sizeof Scene.WorldVisible);
  std::memset(Scene.AddedAnimated, 1, sizeof Scene.AddedAnimated);
  std::memset(Scene.WorldAnimated, 1, sizeof Scene.WorldAnimated);
}

void InitScene() {
  for (auto& e : Scene.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  std::memset(Scene.AddedVisible, 1, sizeof Scene.AddedVisible);
  std::memset(Scene.WorldVisible, 1, sizeof Scene.WorldVisible);
  each_object([](CObject3D* o, bool, int) {
    o->M.Id();
    o->M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    o->M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  });
  ROLL = 0;
  function_before_draw = function_after_draw = function_glow_draw = nullptr;
  function_singleeye_draw = executeqorfunc = nullptr;
  TAG_ATTACH_TARGET = TAG_ATTACH_CAMERA = -1;
  MEGA_GLOW = MEGA_GLOW_FOCUS = -1;
  TAG_CAMERA = 0;
}

namespace {

// The steps of LOAD_QOR, in the order it runs them.

// Whether the scene's comment (not always terminated) holds the word.
bool comment_says(const char* word) {
  const std::string_view comment(Scene.Comment, strnlen(Scene.Comment, sizeof Scene.Comment));
  return comment.find(word) != std::string_view::npos;
}

// Render targets asked for by the previous scene take their new sizes.
void prepare_targets() {
  for (int i = 0; i < API_SECONDARY; i++) {
    if (i == kSecondaryTarget6) continue;
    const int want = Render.SecondaryRequest[i];
    if (want > 0 && (want != Render.SecondaryWidth[i] || want != Render.SecondaryHeight[i])) {
      Render.cleanRenderTexture(i);
      Render.setupRenderTexture(i, want, want);
    }
  }
  UpdateSecondaryTexture(Render.GetWidth(), Render.GetHeight());
}

// The scene folder and name from the path; false, with the previous scene
// cleaned away, when the path does not fit the path buffers.
bool enter_scene_folder(const char* path, int keep, bool merging) {
  char cwd[QOR_PATH_SIZE] = {};
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  char folder[QOR_PATH_SIZE], name[QOR_PATH_SIZE];
  if (!split_scene_path(path, cwd, folder, sizeof folder, name, sizeof name)) {
    // Nothing of the previous scene is kept: the load failed as a whole.
    refuse(path, "the path is longer than the path buffers");
    if (!merging) AnimScript(ANIM_SCRIPT_RELEASE);
    Scene.Clean();
    ANIM = 0;
    return false;
  }
  if (!merging) {
    qor::str_copy(str_directory_qor, folder);
    ScriptSetSceneRoot(folder);
    if (keep == 0) qor::str_format(SceneFolderPrefix, sizeof SceneFolderPrefix, "%s/", folder);
    qor::str_copy(PreviousNameOfQOR, NameOfQOR);
    qor::str_copy(NameOfQOR, name);
  }
  return true;
}

// The running scene stops: its script, its animation, its script text.
void stop_previous_scene(bool merging) {
  SUPERRENDU = Scene.ComputeLighting;
  Scene.resetClones();
  SetAllVisibleAndAnimated();
  if (TAG_ANIM_EXECUTESCRIPT && ANIM == 1) StopScriptAnim(1);
  ANIM_DT = 0;
  ANIM = 0;
  Scene.KeyFramesPlaying = 0;
  SCENE_CALCULATED = 0;
  Scene.ComputeLighting = 0;
  if (!merging) AnimScript(ANIM_SCRIPT_RELEASE);
  // A package without a script must not run the previous scene's: the
  // reader leaves the text buffers alone when the package has none.
  if (!merging)
    for (char* t : Scene.TextBuffers)
      if (t) t[0] = 0;
}

// The bytes of the package, read once for its thumbnail and its load:
// the installed package image, or the whole file. Empty when the file
// cannot be read: the load then says why.
struct PackageBytes {
  std::vector<uint8_t> file;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool image = false;
};

void take_package(const char* path, PackageBytes& p) {
  if (MyFILEBuffer) {
    const uint8_t* end = MyFILEBufferStart + MyFILEBufferSize;
    p.image = true;
    p.data = MyFILEBuffer;
    p.size = MyFILEBuffer < end ? size_t(end - MyFILEBuffer) : 0;
  } else if (qor::read_whole_file(path, p.file, kPackageCap)) {
    p.data = p.file.data();
    p.size = p.file.size();
  }
}

// Reads the package into Scene; false when it was refused (said in the log).
// The progress the caller of LOAD_QOR draws: the package's own reports fill
// the first part of the bar, the lighting computed after it the rest, and
// the bar never goes back (the loader's stages report 0.75 before 0.7, and
// 1 before the lighting). Set around the load of the primary scene only.
namespace load_progress {

constexpr float kPackageShare = 0.6f;
void (*outer)(const char*, float) = nullptr;
float base = 0, span = 1, shown = 0;

void draw(const char* text, float fraction) {
  const float f = base + span * std::clamp(fraction, 0.0f, 1.0f);
  if (f > shown) shown = f;
  if (outer) outer(text, shown);
}

// Puts the stage [from, from + width] of the bar in front of the caller's
// progress; the first stage takes the caller's callback.
void stage(float from, float width) {
  if (Scene.ProgressCallback != draw) {
    outer = Scene.ProgressCallback;
    shown = 0;
    if (!outer) return;
    Scene.ProgressCallback = draw;
  }
  base = from;
  span = width;
}

void end() {
  if (Scene.ProgressCallback == draw) Scene.ProgressCallback = outer;
  outer = nullptr;
}

}  // namespace load_progress

bool read_package(const char* path, const PackageBytes& p, int keep, bool merging, bool& lit) {
  const uint32_t forced = Scene.ShadowMethod == 1 && keep == 1 ? uint32_t(LOAD_SHADOWS_FORCED) : 0u;
  const uint32_t flags = uint32_t(Scene.LoadFlags) | forced;
  // The package image is the load's source by itself.
  const bool bytes = !p.image && p.size > 0;
  load_progress::stage(0, load_progress::kPackageShare);
  lit = Scene.Load(path, bytes ? reinterpret_cast<const char*>(p.data) : nullptr, bytes ? int(p.size) : 0, flags);
  if (!Scene.LoadRefused()) return true;
  load_progress::end();
  refuse(path, Scene.LoadError);
  if (!merging) {
    std::free(Text_script_anim);
    Text_script_anim = nullptr;
  }
  Scene.MergeLoad = 0;
  return false;
}

// A package that brings its lighting gets its light trees; one without it
// has its lighting computed here, step by step on this thread, and both
// are drawn in full. One whose faces name a texture the render API lacks
// is shown as a preview.
void compute_lighting(bool lit, bool merging) {
  QOR& s = Scene;
  if (lit) {
    bool plain = false;
    for (int i = 0; i < s.nbWorldObjects && !plain; i++) {
      const CObject3D* o = s.WorldObjects[i];
      plain = o && !s.WorldTrees[i] && s.WorldNoding[i] == 0 && o->nKeys == 0 && o->Attribut == 2;
    }
    LightingBuildTrees(s, plain);
    return;
  }
  if (s.nbWorldObjects <= 0) return;
  Render.ReleaseLightmaps();
  LightingInitLightmaps(s);
  s.CompleteBumpMap();
  if (!merging) {
    s.SuperRendu = 1;
    LightingComputeAll(s);
  }
  for (int j = 0; j < s.nbAddedObjects; j++) s.CreateVertexBufferAdded(j);
  s.ComputeLighting = 1;
}

void choose_lighting(bool lit, bool merging) {
  Scene.ComputeLighting = lit ? 1 : 0;
  compute_lighting(lit, merging);
  each_object([](CObject3D* o, bool, int) {
    for (int f = 0; f < o->nFaces; f++) {
      o->Faces[f].tag = 0;
      o->Faces[f].tag2 = 0;
    }
    for (int v = 0; v < o->nVertices; v++) {
      o->Vertices[v].tag = 0;
      o->Vertices[v].Fixed = 0;
    }
  });
  bool textures_ok = true;
  each_object([&](CObject3D* o, bool, int) {
    for (int f = 0; f < o->nFaces && textures_ok; f++)
      if (o->Faces[f].nT >= 0 && !Render.IsActiveTexture(o->Faces[f].nT)) textures_ok = false;
  });
  if (!textures_ok) Scene.ComputeLighting = 0;
}

// The scene's script text becomes the script to compile.
void take_script_text(bool merging) {
  if (merging) return;
  std::free(Text_script_anim);
  Text_script_anim = nullptr;
  const char* src = Scene.TextBuffers[0];
  if (src && src[0]) {
    const size_t n = std::strlen(src);
    Text_script_anim = static_cast<char*>(std::malloc(n + 1));
    if (Text_script_anim) std::memcpy(Text_script_anim, src, n + 1);
  }
}

// Per-scene run state, the compiled script and the object names.
void start_scene(bool merging) {
  if (Scene.ComputeLighting == 1) {
    SCENE_CALCULATED = 1;
    LightingStartScene(Scene);
  }
  InitScene();
  if (!merging && Text_script_anim && Text_script_anim[0]) AnimScript(ANIM_SCRIPT_COMPILE);
  each_object([](CObject3D* o, bool added, int) {
    if (!name_is_plain(o->Name)) qor::str_copy(o->Name, added ? "ADDED" : "WORLD");
  });
  Scene.MergeLoad = 0;
  Scene.resetClones();
  CleanBanksClones();  // a bank's copies belong to the scene that was replaced
  MACHINE_STATE = 1;
  SUPERRENDU = Scene.ComputeLighting;
  ResetAllBankThunders();
}

// Radii of every object; visibility, matrix and bounds of the added ones.
void place_objects() {
  for (int i = 0; i < Scene.nbWorldObjects; i++)
    if (CObject3D* o = Scene.WorldObjects[i]) o->Radius = o->CalculateRadius();
  for (int i = 0; i < Scene.nbAddedObjects; i++) {
    CObject3D* o = Scene.AddedObjects[i];
    if (!o) continue;
    o->Radius = o->CalculateRadius();
    Scene.AddedVisible[i] = (std::strcmp(o->Name, "TAG") == 0 || std::strstr(o->Name, "NAV")) ? 0 : 1;
    o->Calculate();
    const MeshBox b = CalculatedBox(o, 1e6f);
    o->Mini = b.lo - o->Coo;
    o->Maxi = b.hi - o->Coo;
  }
}

}  // namespace

void LOAD_QOR(const char* path) { LOAD_QOR(path, 0); }

void LOAD_QOR(const char* path, int keep) {
  qor_load_failed = 0;
  ResetVirtualObjects();
  const bool merging = Scene.MergeLoad != 0;
  Scene.ViewDistance[0] = Render.ZFar;
  PackageBytes package;
  take_package(path, package);
  ThumbnailFromPackage(package.data, package.size);
  TEXTURESHIFT = 0;
  Scene.ShadowMapPrecision = 0;
  prepare_targets();
  SKIP_RENDERSCENE = 0;
  if (!merging) init_anim_prog = 0;
  base_qor_variable = keep == 0 ? 1 : 0;
  if (!enter_scene_folder(path, keep, merging)) return;
  stop_previous_scene(merging);
  // The configured scene's base load starts without secondary scenes; a
  // scene change keeps them.
  if (keep == 0 && !merging) CleanSecondariesFromMain();
  bool lit = false;
  if (!read_package(path, package, keep, merging, lit)) return;
  load_progress::stage(load_progress::kPackageShare, 1 - load_progress::kPackageShare);
  choose_lighting(lit, merging);
  load_progress::end();
  SPLITVIEWPAD = comment_says("SPLITPAD") ? 1 : 0;
  SPECIALPAD = comment_says("SPECIALPAD") ? 1 : 0;
  take_script_text(merging);
  start_scene(merging);
  place_objects();
  if (!merging) SetAnimUpdate(Scene, Anim);
  CALC_METABALLS = 1;
  METABALLS_PERCENT = Scene.MetaballsPercent;
  METABALLS_POTENTIEL = Scene.MetaballsPotential;
  METABALLS_ITER = 4;
}
