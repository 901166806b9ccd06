#include "player/prog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "editor/camera_focus.h"
#include "editor/clipboard.h"
#include "editor/editor_input.h"
#include "editor/gizmos.h"
#include "editor/markers.h"
#include "effects/bolts.h"
#include "effects/particles_draw.h"
#include "formats/image.h"
#include "formats/png.h"
#include "foundation/paths.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "editor/pob_display.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/box_overlay.h"
#include "net/builtins/net_builtins.h"
#include "physics/physic2d.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "platform/linux/renderer.h"
#include "platform/linux/events.h"
#include "player/background.h"
#include "player/cmdline.h"
#include "player/environment_pictures.h"
#include "platform/linux/input.h"
#include "player/fonts.h"
#include "player/init.h"
#include "scene/anim_store.h"
#include "player/overlays.h"
#include "player/preview.h"
#include "player/quickballs_draw.h"
#include "player/scene_level_builtins.h"
#include "player/scene_passes.h"
#include "scene/draw/draw.h"
#include "player/camera_builtins.h"
#include "player/captures.h"
#include "player/text_params.h"
#include "player/render.h"
#include "player/runtime_hooks.h"
#include "render/api/api.h"
#include "scene/edit/edit_command.h"
#include "scene/shaping.h"
#include "platform/linux/clipboard.h"
#include "render/api/effect_attach.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/media_slots.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "scene/screen_metrics.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"
#include "sound/sound.h"
#include "sound/builtins/sound_builtins.h"
#include "sound/builtins/music_builtins.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/gui_windowing.h"
#include "ui/builtins/script_draw.h"

PlayerConf PlayerConfig = {};
char FILENAMEQOR[1024] = {};
char EXEPATH[1024] = {};
char CommandLine[1024] = {};
char qor_file_directory[1024] = {};
int Startupsplash = 1;
void (*PlayerProgressDrawn)(float fraction) = nullptr;

// The pixels the acting scene keeps of a texture or bump-map slot.
static bool ScenePixels(int slot, bool bump, const uint8_t** pixels, int* w, int* h) {
  const QOR* q = &builtins::ActiveScene();
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS) return false;
  const InfoTexture& t = bump ? q->BumpTextures[slot] : q->Textures[slot];
  if (!t.used || !t.pixels) return false;
  *pixels = t.pixels;
  *w = t.width;
  *h = t.height;
  return true;
}

// The editor tools read the input snapshot and write the system clipboard
// through what the player gives them; the scene reaches the tools through
// its hooks.
void PlayerEditorToolsInstall() {
  EditorInput = {&xMouse, &yMouse, &WHEEL};
  EditorPasteboard = SetClipBoard;
  EditorDraw.text = [](float x, float y, const char* s, float scale, float r, float g, float b) {
    font.AffString2(x, y, s, scale, r, g, b);
  };
  EditorDraw.arrow = DrawArrow2;
  EditorDraw.arrowAA = DrawArrow2aa;
  GizmosStart();
  ShapingMouseButtons = Bouton;
  CopySelectedHook = [](int kind, int n) { return CopySelected(Scene, kind, n); };
  OrientedBoxOverlayHook = UploadVertexBufferPOB;
  SecondaryFocus = [] { SetFocusAS(builtins::ActiveScene()); };
  PathToolStep = DoACTPaths;
}

void PlayerBuiltinsInstall() {
  PlayerEditorToolsInstall();
  qor_draw::EnvironmentBackground = DrawEnvironmentSphere;
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  SoundBuiltinsInstall();
  MusicBuiltinsInstall();
  NetBuiltinsInstall();
  CaptureBuiltinsInstall();
  CameraBuiltinsInstall();
  FogBuiltinsInstall();
  TextParamBuiltinsInstall();
  EnvironmentBuiltinsInstall();
  SceneLevelPlayerBuiltinsInstall();
  QuickballDrawBuiltinsInstall();
  GuiBuiltinsInstall();
  RenderFrameBuiltinsInstall();
}

// The GUI reads the published input snapshot and the frame's wheel step;
// the windowing layer is emptied and released with each script.
static void InstallPlayerGui() {
  GI.SetInput({&xMouse, &yMouse, Bouton, TabKeys, &KeyDown, &LastKeyDown, &WHEEL_VALUE});
  gui_host.inches_h = Inches_h;
  gui_host.window_width = &WX;
  windowing_host.desktop_scale = DesktopScale;
  windowing_host.slot_pixels = ScenePixels;
  windowing_host.scene_folder = str_directory_qor;
  input_host.scans = TabKeysScans;
  input_host.layout = &KEYBOARD_LAYOUT;
  input_host.gamepad = gamepadbuttons;
  input_host.double_click = &DOUBLECLIC;
  input_host.set_cursor = SetMouseCursor;
  script_windowing_hooks.start = INIT_WINDOWING;
  script_windowing_hooks.stop = [] {
    FREE_WINDOWING();
    ScriptDrawStop();
  };
  // The console draws with Rfont, the immediate interface with font and fontz.
  script_draw_fonts = {&Rfont, &font, &fontz};
}

namespace {

// Opens the default sound device. Without a sound card every back end of
// the device library complains on stderr as it is tried (a dozen lines of
// ALSA and OpenAL): those are kept off the terminal while the device
// opens, and one line says when there is none.
ALCdevice* open_sound_device() {
  std::fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, 2);
  ALCdevice* device = alcOpenDevice(nullptr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null >= 0) close(null);
  if (!device) std::fputs("QORPlayer: no sound device; sound is off\n", stderr);
  return device;
}

}  // namespace

namespace {

constexpr int kPowMax = 8192;
constexpr int kSplashTexture = 1999;

}  // namespace

bool SceneFolderOf(const char* scene_path, const char* fallback, char* out, std::size_t cap) {
  const std::size_t n = std::strlen(scene_path);
  for (std::size_t i = n; i-- > 1;)
    if (scene_path[i] == '/') {
      if (i >= cap) return false;
      std::memcpy(out, scene_path, i);
      out[i] = 0;
      return true;
    }
  return qor::str_copy(out, cap, fallback);
}

bool DerivePlayerPaths(const char* scene_path, const char* data_folder) {
  if (!qor::str_copy(CommandLine, scene_path)) return false;
  if (!SceneFolderOf(scene_path, data_folder, qor_file_directory, sizeof qor_file_directory)) return false;
  qor::str_copy(current_path, qor_file_directory);
  return qor::str_format(SceneFolderPrefix, sizeof SceneFolderPrefix, "%s/", qor_file_directory);
}

void str_parse_slash(char* s) {
  for (; *s; s++)
    if (*s == '\\') *s = '/';
}

int POWof2(int n) {
  if (n < 2) return n;
  int p = 2;
  while (p < n && p < kPowMax) p <<= 1;
  return p;
}

void RESAMPLEIMG(IMAGE_DATAS* img) {
  const int w = POWof2(img->width), h = POWof2(img->height);
  if (w == img->width && h == img->height) return;
  const int bpp = img->grayscale ? 1 : 4;
  unsigned char* out = static_cast<unsigned char*>(std::malloc(size_t(w) * size_t(h) * size_t(bpp)));
  if (!out) return;
  for (int y = 0; y < h; y++) {
    const int sy = int(int64_t(y) * img->height / h);
    for (int x = 0; x < w; x++) {
      const int sx = int(int64_t(x) * img->width / w);
      std::memcpy(out + (size_t(y) * w + x) * bpp, img->data + (size_t(sy) * img->width + sx) * bpp, size_t(bpp));
    }
  }
  std::free(img->data);
  img->data = out;
  img->width = w;
  img->height = h;
}

int _CheckErrorsTexturesScene(void*, char*) { return 1; }

void fnct_progress_loadqor(const char*, float fraction) {
  // Without a display nobody sees the progress screen, unless its pictures
  // are recorded: drawing it took a third of a short headless run (some
  // twenty to forty screens of the whole window, one per load step).
  if (AppRunsWithoutDisplay() && !PlayerProgressDrawn) return;
  // In a window, a screen that would follow the last one within a display
  // refresh is never seen: the load's steps can come faster (the lighting's,
  // some twenty in a tenth of a second), and with a software driver drawing
  // each took most of their time. The first and the full screen are always
  // drawn, and so is every screen whose picture is recorded.
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last_shown{};
  static bool shown = false;
  const Clock::time_point now = Clock::now();
  if (!PlayerProgressDrawn && fraction < 1.0f && shown && now - last_shown < std::chrono::microseconds(16667))
    return;
  const float W = float(Render.GetWidth()), H = float(Render.GetHeight());
  if (Startupsplash) {
    IMAGE_DATAS img;
    if (READ_PNG("data/Splash.png", &img, 0) != 0 || !img.data) {
      std::free(img.data);
      img.data = static_cast<unsigned char*>(std::calloc(16 * 16 * 4, 1));
      img.width = img.height = 16;
    }
    if (img.data) Render.CreateTexture(kSplashTexture, img.width, img.height, img.data, img.width, img.height, 0);
    Startupsplash = 0;
    std::free(img.data);
  }
  if (!Render.BEGIN()) return;
  Render.ClearVideoAndZBuffer();
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(kSplashTexture);
  Render.Quad(0, 0, W, H, 0, 0, 1, 1, 1, 1, 1);
  Render.Flush();
  Render.SetTexture(TEXTURE_WHITE);
  Render.Quad(0.3f * W, 0.94f * H, 0.4f * W, 0.02f * H, 0, 0, 1, 1, 1, 1, 1);
  Render.Quad(0.3f * W + 5, 0.94f * H + 5, fraction * 0.4f * W - 10, 0.02f * H - 10, 0, 0, 1, 1, 0, 0, 0);
  Render.Flush();
  Render.END();
  if (PlayerProgressDrawn) PlayerProgressDrawn(fraction);
  Render.FlipDoubleBuffer();
  last_shown = Clock::now();
  shown = true;
}

void SceneStartBlock() {
  ANIM = 1;
  ANIM_DT = 0;
  LEVELEDIT_TIME_DT = 1.0f;
  for (auto& e : Scene.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = Scene.AddedObjects[i];
    Scene.AddedVisible[i] = (o && std::strcmp(o->Name, "TAG") == 0) ? 0 : 1;
    Scene.AddedAnimated[i] = 1;
  }
}

void StopBlock() {
  load_another_qor = 0;
  std::memset(Scene.AddedVisible, 1, sizeof Scene.AddedVisible);
  std::memset(Scene.WorldVisible, 1, sizeof Scene.WorldVisible);
  std::memset(Scene.AddedAnimated, 1, sizeof Scene.AddedAnimated);
  if (TAG_ANIM_EXECUTESCRIPT) StopScriptAnim();
  ANIM_DT = 0;
  ANIM = 0;
  Scene.KeyFramesPlaying = 0;
}

void F5Key() {
  if (!TabKeys[KEY_F5]) return;
  TabKeys[KEY_F5] = 0;
  STENCILSHADOW_MANIA = (STENCILSHADOW_MANIA + 1) % 3;
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (Scene.WorldObjects[i]) Scene.WorldObjects[i]->Shadowed = 1;
  for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (Scene.AddedObjects[i]) Scene.AddedObjects[i]->Shadowed = 1;
}

bool PlayerStart() {
  RandomTexture();
  const PlayerOptions& options = PlayerCommandLine;
  // A headless run is seeded the same every time; a given seed holds in a window too.
  if (options.seeded || options.headless) {
    std::srand(options.seed);
    ScriptSeedRealRandom(options.seed);
    ParticlesSeed = options.seed;
    ThunderBoltsSeed = options.seed;
  } else {
    std::srand(unsigned(std::time(nullptr)));
  }
  if (options.video_cache_mb > 0) VideoCacheLimit = size_t(options.video_cache_mb) << 20;
  if (!options.scene.empty()) {
    // A scene on the command line: its folder is the data folder, and the
    // configuration is not read.
    if (!qor::str_copy(FILENAMEQOR, options.scene.c_str()) ||
        !SceneFolderOf(FILENAMEQOR, ".", EXEPATH, sizeof EXEPATH)) {
      std::fprintf(stderr, "QORPlayer: the scene path %s is longer than the path buffers\n", options.scene.c_str());
      return false;
    }
    LOWRESOLUTION = 0;
  } else {
    if (!LoadPlayerConf(PlayerConfPath, PlayerConfig)) return false;
    qor::str_copy(FILENAMEQOR, PlayerConfig.scene);
    qor::str_copy(EXEPATH, PlayerConfig.data_folder);
    LOWRESOLUTION = LowResolutionFromMode(PlayerConfig.display_mode);
  }
  qor::str_copy(ExecutablePath, EXEPATH);
  Scene.resetClones();
  if (!DerivePlayerPaths(FILENAMEQOR, ExecutablePath)) {
    std::fprintf(stderr, "QORPlayer: the scene path %s is longer than the path buffers\n", FILENAMEQOR);
    return false;
  }
  // The primary scene plays the key-frame animation Anim, empty until a
  // package brings keys.
  Scene.KeyFrames = &Anim;
  RESETANIM();
  AnimScriptInit();
  PlayerBuiltinsInstall();
  sound_device_hooks.open = open_sound_device;
  InstallPlayerGui();
  InstallRuntimeHooks();
  SceneWindowWidth = [] { return WX; };
  SceneScreenMetrics = [] { return ScreenMetrics{Inches, Inches_w, Inches_h, DesktopScale}; };
  ScriptHookService = PumpWhileBusyC;
  ScriptHookQuitRequested = AppQuitRequested;
  frame_calls.draw_back = DrawBack;
  frame_calls.update_vertex_buffers = UpdateVertexBuffers;
  frame_calls.draw_grid = DrawGrid;
  frame_calls.after_present = UpdateGaussianSplats;
  frame_calls.upload_environment = UploadEnvironment;
  frame_calls.loading_on_the_fly = [] { ProcessLoadingOnTheFly(); };
  frame_calls.referent_scenes = [] { ManageReferentScenes(); };
  // The load below makes the scene's effect holders; nothing reads them
  // before it does.
  if (!MAIN_INIT(false)) {
    std::fprintf(stderr, "QORPlayer: the video surface cannot be initialised\n");
    return false;
  }
  SecondaryScenesInit();
  RENDERX = WPRIMARY = Render.GetWidth();
  RENDERY = HPRIMARY = Render.GetHeight();
  ENVLoadTexture2();
  InitBack();
  Scene.ProgressCallback = fnct_progress_loadqor;
  const uint32_t effect_inits = Scene.EffectInits;
  LOAD_QOR(CommandLine);
  ResetPreview();
  ResetPreviewRefresh();
  fnct_progress_loadqor("", 1.0f);
  // A configured scene that does not load ends the player: LOAD_QOR has said why.
  if (qor_load_failed) return false;
  // A load that ended before its effects step leaves the holders to make here.
  if (Scene.EffectInits == effect_inits) Scene.shaders_init();
  SceneStartBlock();
  LoadPlayerFonts();
  StartScriptAnim();
  TimeInit();
  SetMouseCursor(0);
  char full[1024];
  if (!qor::path_absolute(full, sizeof full, CommandLine)) qor::str_copy(full, CommandLine);
  std::fprintf(stderr, "QORPlayer: running %s\n", full);
  return true;
}

bool PlayerTurn() {
  ReadEvents();
  bool stop = false;
  if (load_another_qor == STOP_PLAYER_REQUEST) {
    StopBlock();
    stop = true;
  } else if (load_another_qor == 1) {
    load_another_qor = 0;
    StopScriptAnim();
    AnimScript(ANIM_SCRIPT_RELEASE);
    Render.ReleaseLightmaps();
    Scene.NoAddedEnvMapping = 0;
    FILE* f = std::fopen(qor_file_to_load, "rb");
    if (!f) {
      StopBlock();
      stop = true;
    } else {
      std::fclose(f);
      // Picture loads and video decodes write into the scene being replaced.
      WaitImageLoads();
      CacheVideoFree();
      LOAD_QOR(qor_file_to_load, 1);
      ResetPreview();
      ResetPreviewRefresh();
      if (qor_load_failed) {
        StopBlock();
        stop = true;
      } else {
        SceneStartBlock();
        Scene.SelectedObject = Scene.LastSelectedObject = 0;
        if (TAG_ANIM_EXECUTESCRIPT) StartScriptAnim();
        TimeInit();
      }
    }
  }
  // A quit runs no frame: no LOOP starts, however late in the turn the
  // request came (the scene change above takes its time too); and the
  // quit asked for while the frame ran ends the loop after this turn.
  if (!stop && !AppQuitRequested()) {
    onInteractions();
    Rendu();
  }
  F5Key();
  return !AppQuitRequested() && !stop && ANIM != 0;
}

void PlayerShutdown() {
  // Every way the loop ends comes here: a script still running stops
  // first (its CLOSE runs under the watchdog and the budget, its threads
  // and background loads are joined), then the engine's threads end and
  // the sound devices close.
  if (ANIM) StopBlock();
  ENVRelease();
  SoundShutdown();
  ParticlesFreeAll();
  killParticulesEngine();
  FreeThunderBolt();
  Scene.Clean();
  ClearMappingPOB();
  Render.FreeAllTextures();
  AnimScript(ANIM_SCRIPT_RELEASE);
  // After the script's CLOSE: its slots are closed and the announcement
  // threads joined.
  NetBuiltinsShutdown();
  // The scripts' 2D worlds.
  FreePH2Ds();
}

bool PlayerReadFrame(IMAGE_DATAS* img) {
  if (!MTLHasRenderer()) return false;
  Render.GetScreenRAW(img);
  return img->data != nullptr;
}

bool FrameHoldsOnly(const IMAGE_DATAS& frame, unsigned char r, unsigned char g, unsigned char b) {
  if (!frame.data || frame.width <= 0 || frame.height <= 0) return true;
  const size_t pixels = size_t(frame.width) * size_t(frame.height);
  for (size_t i = 0; i < pixels; i++) {
    const unsigned char* p = frame.data + i * 4;
    if (p[0] != r || p[1] != g || p[2] != b) return false;
  }
  return true;
}

void CheckFirstFrame() {
  IMAGE_DATAS frame;
  if (!PlayerReadFrame(&frame)) {
    std::fprintf(stderr, "QORPlayer: the first frame cannot be read back\n");
    return;
  }
  // Rendu draws the plain background before the scene.
  const bool blank = FrameHoldsOnly(frame, 0, 0, 0) || FrameHoldsOnly(frame, 51, 51, 64);
  std::free(frame.data);
  frame.data = nullptr;
  std::fprintf(stderr, blank ? "QORPlayer: the first frame holds only the clear colour: nothing was drawn\n"
                             : "QORPlayer: the first frame shows the scene\n");
}

namespace {

// Headless frames count the time: a sixtieth of a second each.
int64_t headless_frame = 0;

bool write_screenshot(const std::string& path) {
  IMAGE_DATAS frame;
  if (!PlayerReadFrame(&frame)) {
    std::fprintf(stderr, "QORPlayer: no frame to write to %s\n", path.c_str());
    return false;
  }
  const bool ok = SAVE_PNG(path.c_str(), &frame, 0) == 0;
  std::free(frame.data);
  frame.data = nullptr;
  if (!ok) std::fprintf(stderr, "QORPlayer: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

void GAMES_PROGRAMME_PRINCIPAL() {
  const PlayerOptions& options = PlayerCommandLine;
  OpenWindowRendererC();
  if (options.headless) PlayClock = [] { return double(headless_frame) / 60.0; };
  if (!PlayerStart()) {
    AppExitCode = 1;
    return;
  }
  int status = options.headless ? HeadlessScriptStatus() : 0;
  bool first = true;
  for (int frame = 1; status == 0; frame++) {
    if (options.headless) {
      headless_frame = frame - 1;
      LEVELEDIT_TIME_DT = 1.0f;
    }
    const bool go_on = PlayerTurn();
    // The work a headless frame started ends with it.
    if (options.headless) {
      Scene.WaitDeferred();
      status = HeadlessScriptStatus();
    }
    if (first && AppRunsWithoutDisplay()) CheckFirstFrame();
    first = false;
    if (!go_on || frame == options.frames) break;
  }
  if (!options.screenshot.empty() && !write_screenshot(options.screenshot) && status == 0) status = 1;
  PlayerShutdown();
  AppExitCode = status;
}
