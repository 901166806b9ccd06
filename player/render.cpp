// One frame of the primary scene (Rendu), the default orbit camera with the
// double click, the restart of the running scene and a frame without drawing.
#include "player/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/camera_focus.h"
#include "foundation/random.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "player/fonts.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/renderer.h"
#include "player/prog.h"
#include "render/api/api.h"
#include "scene/texture_updates.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

uint8_t RendringInProgress = 0;
int32_t ResizeWidthHeightSecondarySurface[32][2] = {
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
int32_t SKIPFRAMECAUSEPROCESSING = 0;
float TIME_WATER = 0.0f;
float FPSPlayer = 30.0f;
int32_t DOUBLECLIC = 0, ACTIVELEFTBUTTON = 0, oldleftbouton = 0;
int32_t WHEEL_VALUE = 0;
CVector TMP_Camera{0, 0, 0}, TMP_Target{0, 0, 0}, mousevector{0, 0, 0};
CVector TMP_Camera666{0, 0, 0}, TMP_Target666{0, 0, 0};
int32_t scale_rendertarget = 0, secondary_rendertarget = API_SCREEN_TARGET;
int32_t TIME_MACHINE = 0, LOWRENDERBOOL = 0, SHADOWS_GLOW = 0;
int32_t ENTERMOVING = 0, axMouse = 0, ayMouse = 0;
int32_t scene_notbumpfromheight = 0;

namespace {

constexpr float kWaterPeriod = 96.0f * PI;  // 301.5929
constexpr int kDoubleClickFrames = 17;
constexpr int kDoubleClickShown = 50;
// The default orbit's tilt stays above the floor plane of its target (the
// engine has -y up): between just above the plane and just short of a
// half turn over the top.
constexpr int kOrbitTiltHighest = -2047, kOrbitTiltLowest = -1;
constexpr int kGlowTarget = 50039, kGlowBlurTarget = 50040;

// The render API follows the window: a new drawable size reaches the back
// end at the next frame's start, and the API's viewport after it.
void follow_window_size() {
  if (!HasWindowRendererC()) return;
  int w = 0, h = 0;
  GetDrawableSizeC(w, h);
  if (w > 0 && h > 0 && (w != Render.RenderWidth || h != Render.RenderHeight)) MTLViewSizeChanged();
}

void frame_view() {
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
}

bool is_tag(const CObject3D* o) { return o && std::strcmp(o->Name, "TAG") == 0; }

// The glow picture of the frame: the scene drawn again into 50039, blurred
// into 50040 and laid over the frame.
void blur_and_overlay(float s, int focus) {
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_TARGET, kGlowBlurTarget);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  Render.SetTexture(-2);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.Glow(0, 0, float(Render.GetWidth()), float(Render.GetHeight()), s, focus, GLOW_PARAM_VALUE_MISC,
              float(RENDERX) / float(RENDERY > 0 ? RENDERY : 1));
  Render.SetParams(PARAM_BLEND, 0);
  scale_rendertarget = 0;
  secondary_rendertarget = API_SCREEN_TARGET;
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetParams(PARAM_BLEND, 18);
  Render.SetTexture(-3);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.Quad(0, 0, float(RENDERX), float(RENDERY), 0, 0, 1, 1, 1, 1, 1);
  Render.SetParams(PARAM_BLEND, 0);
  Render.Flush();
  Render.SetParams(PARAM_DEPTH, 1);
}

void begin_glow_target() {
  Render.TextureTranslate = TEXTURESHIFT;
  Scene.TextureShift = TEXTURESHIFT;
  Render.SetParams(PARAM_TARGET, kGlowTarget);
  Render.SetParams(PARAM_SECONDARY, 36);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  scale_rendertarget = 1;
  secondary_rendertarget = kGlowTarget;
}

}  // namespace

float FrameTimeStep(float t) { return (t > 100.0f || std::isnan(t)) ? 1.0f : t; }

float WaterTimeStep(float water, float dt) {
  water += 0.1f * dt;
  while (water > kWaterPeriod) water -= kWaterPeriod;
  return water;
}

float GlowStep(int mega, int scene_level, float k) {
  float s = 1.0f / k;
  const int level = mega >= 0 ? mega : scene_level;
  return level > 0 ? s / float(level) : 0.0f;
}

void DoubleClickStep(int left) {
  if (left == oldleftbouton) {
    if (ACTIVELEFTBUTTON < 0) {
      ACTIVELEFTBUTTON++;
    } else if (ACTIVELEFTBUTTON > 0) {
      ACTIVELEFTBUTTON--;
    }
  } else if (ACTIVELEFTBUTTON == 0) {
    ACTIVELEFTBUTTON = kDoubleClickFrames;
  } else if (!left) {
    ACTIVELEFTBUTTON = -kDoubleClickFrames;
  } else if (ACTIVELEFTBUTTON < 0) {
    ACTIVELEFTBUTTON = 0;
    DOUBLECLIC = kDoubleClickShown;
  }
  oldleftbouton = left;
}

int ProcessDoubleClic() {
  DoubleClickStep(Bouton[0]);
  return Bouton[0];
}

namespace {

CObject3D* added_object(QOR& s, int n) {
  return n >= 0 && n < s.nbAddedObjects && n < QOR_MAX_OBJECTS ? s.AddedObjects[n] : nullptr;
}

// The target of a clone the camera follows, when the switch names one.
bool clone_target(QOR& s) {
  const int clone = -2 - TAG_ATTACH_TARGET;
  if (TAG_ATTACH_TARGET > -2 || clone >= s.nbClones || clone >= QOR_MAX_CLONES) return false;
  Target = s.Clones[clone].position;
  Camera = Target + zobie;
  return true;
}

// The fixed point and the tracking offset, last in every resolution.
void fixed_point_and_track() {
  if (ZOBIOS) {
    Target = zobie2;
    Camera = Target + zobie;
  }
  if (TAG_CAMERA == 1) Camera = Target + zobie;
}

}  // namespace

void ResolveCamera(QOR& s, bool focus) {
  if (TAG_CAMERA == 666) {
    Camera = s.ViewPoint;
    Target = s.ViewTarget;
    return;
  }
  // Scripts set the attachments: an index outside the tables is ignored.
  if (CObject3D* o = added_object(s, TAG_ATTACH_CAMERA)) Camera = o->Coo;
  if (focus)
    if (CObject3D* o = added_object(s, s.SelectedObject)) Target = o->Coo;
  if (TAG_ATTACH_TARGET >= 0) {
    if (CObject3D* o = added_object(s, TAG_ATTACH_TARGET)) Target = o->Coo;
  } else {
    clone_target(s);
  }
  fixed_point_and_track();
}

void ResolveCameraView(QOR& s) {
  SetCamera(s);
  if (TAG_CAMERA == 666) {
    Camera = s.ViewPoint;
    Target = s.ViewTarget;
  } else {
    if (CObject3D* o = added_object(s, TAG_ATTACH_CAMERA)) Camera = o->Coo;
    if (TAG_ATTACH_TARGET >= 0) {
      if (CObject3D* o = added_object(s, TAG_ATTACH_TARGET)) Target = o->Coo;
    } else if (TAG_ATTACH_TARGET == -1) {
      // An orbit around the focused added object.
      if (CObject3D* o = added_object(s, s.SelectedObject)) {
        Target = o->Coo;
        Camera = Camera + Target;
      }
    } else {
      clone_target(s);
    }
    fixed_point_and_track();
  }
  TMP_Camera = Camera;
  TMP_Target = Target;
}

void BuildView(QOR& s, float roll) {
  MVIEW.Id();
  MVIEW.View(Camera, Target - Camera, roll);
  MVIEW = MVIEW * s.ViewOffsetMatrix;
}

void PlaceCamera() {
  ResolveCamera(Scene, false);
  TMP_Camera = Camera;
  TMP_Target = Target;
  BuildView(Scene, ROLL);
}

void SetViewMatrix() {
  QOR& scene = builtins::ActiveScene();
  SetCamera(Scene);
  // The focus on the current scene's selection: the orbit is around it.
  SetFocusAS(scene);
  // The focus step above already aimed at the focused object with the
  // offset: the resolution does not aim again without it.
  ResolveCamera(scene, false);
  TMP_Camera = Camera;
  TMP_Target = Target;
  scene.ViewPoint = Camera;
  scene.ViewTarget = Target;
  BuildView(scene, ROLL);
  Render.LoadViewMatrix(MVIEW);
  UpdateScriptMatrices();
}

CVector Magnet(const CVector& v, float step) {
  const float k = 1.0f / step;
  return {std::trunc(v.x * k) * step, std::trunc(v.y * k) * step, std::trunc(v.z * k) * step};
}

void Replay() {
  SetAllVisibleAndAnimated();
  if (TAG_ANIM_EXECUTESCRIPT) StopScriptAnim(1);
  ANIM_DT = 0;
  ANIM = 0;
  Scene.KeyFramesPlaying = 0;
  for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    Scene.AddedVisible[i] = is_tag(Scene.AddedObjects[i]) ? 0 : 1;
    Scene.AddedAnimated[i] = 1;
  }
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) Scene.WorldVisible[i] = 1;
  ANIM = 1;
  ANIM_DT = 0;
  LEVELEDIT_TIME_DT = 1.0f;
  for (auto& e : Scene.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  if (TAG_ANIM_EXECUTESCRIPT) StartScriptAnim();
  TimeInit();
}

void Process() {
  PlaceCamera();
  if (ANIM) {
    ANIM_Play();
    Scene.KeyFramesPlaying = 15;
    frame_view();
  }
}

int onInteractions() {
  RENDERY = Render.GetHeight();
  frame_view();
  ProcessDoubleClic();
  Init_WorldUp(0, -1, 0);
  // The orbit about the origin unless the key frames drive the camera, then
  // the focus: the wheel's zoom, and the orbit moved onto the selection.
  if (ANIM == 0 || TAG_ANIM_CAMERA == 0) SetCamera(Scene);
  SetFocus(Scene);
  const int right = Bouton[1];
  if (!right && ENTERMOVING == 1) {
    ENTERMOVING = 0;
  } else if (right && ENTERMOVING == 0) {
    ENTERMOVING = 1;
    axMouse = xMouse;
    ayMouse = yMouse;
  } else if (right && ENTERMOVING == 1) {
    if (xMouse != axMouse || yMouse != ayMouse) {
      Scene.OrbitAngleX += 4 * (xMouse - axMouse);
      Scene.OrbitAngleY = std::clamp(Scene.OrbitAngleY + 4 * (yMouse - ayMouse), kOrbitTiltHighest, kOrbitTiltLowest);
    }
    axMouse = xMouse;
    ayMouse = yMouse;
  }
  return 0;
}

FrameCalls frame_calls;

namespace {

void call(void (*step)()) {
  if (step) step();
}

// The pending sizes of the secondary surfaces, consumed at the frame's start.
void resize_secondary_surfaces() {
  for (int i = 0; i < 32; i++) {
    if (ResizeWidthHeightSecondarySurface[i][0] > 0 && i < API_SECONDARY) {
      Render.cleanRenderTexture(i);
      Render.setupRenderTexture(i, ResizeWidthHeightSecondarySurface[i][0], ResizeWidthHeightSecondarySurface[i][1]);
    }
    ResizeWidthHeightSecondarySurface[i][0] = ResizeWidthHeightSecondarySurface[i][1] = -1;
  }
}

// Work that loader threads left for the main thread: scenes loaded on the
// fly, the primary scene's deferred textures, the referent scenes.
void complete_background_work() {
  call(frame_calls.loading_on_the_fly);
  DeferringProcessing();
  for (int i = 0; i < 4; i++) call(frame_calls.referent_scenes);
}

// Left Shift + Tab restarts the running scene.
void restart_on_keys() {
  if (RESTART_ENABLE && TabKeys[KEY_LSHIFT] && TabKeys[KEY_TAB] && ANIM == 1) {
    TabKeys[KEY_LSHIFT] = TabKeys[KEY_TAB] = 0;
    Replay();
  }
}

// The scene's per-frame state: bump mode of the built-in effects, hidden
// TAG objects, values put back from not-a-number, the double-click count
// and the aspect vector.
void refresh_scene_state() {
  if (Scene.NotBumpFromHeight != scene_notbumpfromheight) {
    scene_notbumpfromheight = Scene.NotBumpFromHeight;
    Scene.TextureNTplusONEorBump(scene_notbumpfromheight);
  }
  if (ANIM == 1)
    for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
      if (is_tag(Scene.AddedObjects[i])) Scene.AddedVisible[i] = 0;
  if (std::isnan(Scene.OrbitDistance) || std::isnan(velZoom)) {
    Scene.OrbitDistance = 15;
    velZoom = 0;
  }
  if (std::isnan(LEVELEDIT_TIME_DT)) LEVELEDIT_TIME_DT = 1;
  if (DOUBLECLIC > 0) DOUBLECLIC--;
  Scene.AspectVector = {float(RENDERX) / float(Render.GetWidth()), float(RENDERY) / float(Render.GetHeight()),
                        TIME_WATER};
}

// Frames asked to run without drawing before this one.
void catch_up_frames() {
  if (SKIPFRAMECAUSEPROCESSING <= 0) return;
  for (int i = 0; i < SKIPFRAMECAUSEPROCESSING; i++) Process();
  TimeGet();
  SKIPFRAMECAUSEPROCESSING = 0;
}

// The video surface follows the window; the render sizes follow the surface.
void follow_surface_size(bool windowed_surface) {
  follow_window_size();
  if (windowed_surface) {
    for (int tries = 0; tries < 2; tries++) {
      const int w = MTLGetScreenX(), h = MTLGetScreenY();
      if (Render.GetWidth() == w && Render.GetHeight() == h) break;
      Render.InitVideoWindowed(w, h, 3);
      UpdateSecondaryTexture(w, h);
    }
  }
  RENDERX = WPRIMARY = Render.GetWidth();
  H_SIZE_TRENDER_Y = RENDERY = HPRIMARY = Render.GetHeight();
}

// The begun frame: F7 rebuilds every object's buffers; the surface is
// cleared, the background drawn and the view set; the mouse ray is taken.
void begin_scene_frame() {
  if (TabKeys[KEY_F7]) {
    for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
      if (Scene.WorldObjects[i]) Scene.WorldObjects[i]->Modified = 1;
    for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
      if (Scene.AddedObjects[i]) Scene.AddedObjects[i]->Modified = 1;
  }
  Render.TextureTranslate = 0;
  Scene.TextureShift = 0;
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  Render.ZNear = FRONT;
  Render.ZFar = BACK;
  Render.SetParams(PARAM_DEPTH, 0);
  call(frame_calls.draw_back);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetViewport(0, 0, RENDERX, RENDERY);
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  mousevector = Render.PickVecteur(float(xMouse), float(yMouse), RENDERX, RENDERY) - Camera;
}

// The grid, the scene and the sun.
void draw_scene() {
  call(frame_calls.draw_grid);
  UpdateFrame(true);
  frame_view();
  if (Scene.DrawSun) qor_draw::DrawDayLight(Scene);
  WPRIMARY = Render.GetWidth();
  HPRIMARY = Render.GetHeight();
  Render.LoadViewMatrix(MVIEW);
}

// The built-in glow: the scene drawn again into the glow surface, darkened
// by the fall-off texture, blurred and laid over the frame.
void builtin_glow_pass(float s, int focus) {
  begin_glow_target();
  UpdateFrame(SHADOWS_GLOW_ACTIVATED != 0);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, TIME_MACHINE ? 71 : 1);
  Render.SetTexture(TEXTURE_LIGHT);
  Render.Quad(0, 0, float(Render.GetWidth()), float(Render.GetHeight()), 0, 0, 1, 1, 0, 0, 0, 1);
  Render.Flush();
  if (Scene.DrawSun) qor_draw::DrawDayLight(Scene);
  blur_and_overlay(s, focus);
}

// The key frames and the script's LOOP. False when the script presented
// the frame itself: the frame ends there.
bool play_animation() {
  if (!ANIM) return true;
  WHEEL_VALUE = WHEEL;
  ANIM_Play();
  Scene.KeyFramesPlaying = 15;
  if (RenderingClosed) {
    RenderingClosed = 0;
    WHEEL_VALUE = 0;
    return false;
  }
  frame_view();
  return true;
}

// The script's glow hook draws the glow picture, blurred and laid over.
void script_glow_pass(float s, int focus) {
  begin_glow_target();
  const int mania = STENCILSHADOW_MANIA;
  STENCILSHADOW_MANIA = 0;
  RunScriptHook(function_glow_draw);
  Render.Flush();
  Render.SetParams(PARAM_CULL, 5);
  blur_and_overlay(s, focus);
  STENCILSHADOW_MANIA = mania;
}

// The script's notice until a key is pressed, the frame-rate text while
// F10 is down, then the frame presented.
void present_frame(bool windowed_surface) {
  if (ScriptNotice()[0] && KeyDown) ScriptNoticeDismiss();
  if (ScriptNotice()[0]) DrawNoticeText(ScriptNotice());
  if (TabKeys[KEY_F10]) {
    FPSPlayer = std::trunc(60.0f / LEVELEDIT_TIME_DT) * 0.4f + FPSPlayer * 0.6f;
    DrawFrameRateText(FPSPlayer);
  }
  Render.END();
  // The slots the frame's script changed go to the GPU once each.
  UPDATEMEGAZOB();
  Render.FlipDoubleBuffer();
  call(frame_calls.after_present);
  if (windowed_surface) PaceFrameC();
}

// The frame time of the next frame and the water clock.
void measure_frame_time() {
  WHEEL = 0;
  WHEEL_VALUE = 0;
  LEVELEDIT_TIME_DT = FrameTimeStep(TimeGet());
  TIME_WATER = WaterTimeStep(TIME_WATER, LEVELEDIT_TIME_DT);
}

}  // namespace

void Rendu() {
  if (RendringInProgress) return;
  RendringInProgress = 1;
  resize_secondary_surfaces();
  complete_background_work();
  call(frame_calls.upload_environment);
  restart_on_keys();
  refresh_scene_state();
  catch_up_frames();
  const bool windowed_surface = HasWindowRendererC();
  follow_surface_size(windowed_surface);
  const float s = GlowStep(MEGA_GLOW, Scene.GlowLevel, GLOW_PARAM_VALUE_MISC_K);
  PlaceCamera();
  call(frame_calls.update_vertex_buffers);
  if (Render.BEGIN()) {
    RenderTargetsForget();
    begin_scene_frame();
    draw_scene();
    const int g = MEGA_GLOW >= 0 ? MEGA_GLOW : Scene.GlowLevel;
    const int focus = MEGA_GLOW_FOCUS >= 0 ? MEGA_GLOW_FOCUS : LEVEL_HIGHLIGHT;
    if (g != 0 && !function_glow_draw) builtin_glow_pass(s, focus);
    Render.TextureTranslate = 0;
    Scene.TextureShift = 0;
    if (!play_animation()) {
      RendringInProgress = 0;
      return;
    }
    if (Scene.ComputeLighting == 1 && g != 0 && function_glow_draw) script_glow_pass(s, focus);
    Render.SetParams(PARAM_DEPTH, 1);
    frame_view();
  }
  present_frame(windowed_surface);
  RendringInProgress = 0;
  measure_frame_time();
}
