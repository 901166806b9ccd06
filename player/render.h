#pragma once
// The frame of the primary scene: Rendu (one frame drawn, run and
// presented), the default orbit camera and double click, the restart, a
// frame without drawing, and UpdateFrame, the 3D content of a frame.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class QOR;
class CObject3D;

extern uint8_t RendringInProgress;
extern int32_t ResizeWidthHeightSecondarySurface[32][2];
extern int32_t SKIPFRAMECAUSEPROCESSING;
extern float TIME_WATER;
extern float FPSPlayer;
extern int32_t DOUBLECLIC, ACTIVELEFTBUTTON, oldleftbouton;
// The wheel step of the frame as the script's LOOP and the GUI read it: the
// snapshot's WHEEL before LOOP runs, 0 once the frame is presented.
extern int32_t WHEEL_VALUE;
extern CVector TMP_Camera, TMP_Target, mousevector;
// Camera and target kept when a script switched to the scene's camera.
extern CVector TMP_Camera666, TMP_Target666;
extern int32_t scale_rendertarget, secondary_rendertarget;
extern int32_t TIME_MACHINE, LOWRENDERBOOL, SHADOWS_GLOW;
extern int32_t toggle_draw_particle[128];
extern int32_t ENTERMOVING, axMouse, ayMouse;
extern int32_t scene_notbumpfromheight;  // last bump mode given to the built-in effects

// One frame, in order: the secondary surfaces resized, the work loader
// threads left, the environment upload, the restart keys, the scene's
// per-frame state, catch-up frames, the surface size, the camera, the
// vertex-buffer refresh; then, when the frame begins, the background, the
// grid and the scene, the glow, the key frames with the script's LOOP,
// the script's glow; the frame-rate text, the present and the frame time.
void Rendu();

// The frame's calls into pieces of the engine that are not part of the
// player: each runs at its place in Rendu and is skipped while null.
struct FrameCalls {
  void (*loading_on_the_fly)() = nullptr;     // scenes loaded on loader threads, handed over
  void (*referent_scenes)() = nullptr;        // referent scenes managed (called four times)
  void (*upload_environment)() = nullptr;     // the decoded environment picture uploaded
  void (*update_vertex_buffers)() = nullptr;  // changed objects' vertex buffers rebuilt
  void (*draw_back)() = nullptr;              // the background, depth off
  void (*draw_grid)() = nullptr;              // the editing grid and paths
  void (*after_present)() = nullptr;          // splat orders started for the next frame
};
extern FrameCalls frame_calls;

int onInteractions();
void Replay();
void Process();
CVector Magnet(const CVector& v, float step);

// Pieces of the frame, each checkable on its own.
// The frame time kept for the next frame: t, or 1 when t is above 100 (or
// not a number).
float FrameTimeStep(float t);
// TIME_WATER advanced by 0.1 x dt and kept at or below 96 pi.
float WaterTimeStep(float water, float dt);
// The glow blur step: 1 / k divided by the glow level (the scene's when
// mega is negative); 0 when that level is 0 or below.
float GlowStep(int mega, int scene_level, float k);
// One frame of the double-click detector on the left button.
void DoubleClickStep(int left);
// The frame's step on the platform's left button; answers the button.
int ProcessDoubleClic();
// Camera and Target from the script's switches on scene s: the scene's own
// camera (TAG_CAMERA 666), an attached added object as camera, with focus
// the focused added object as target, an attached added object or a clone
// as target, the fixed point, the tracking offset. Numbers outside the
// tables are ignored.
void ResolveCamera(QOR& s, bool focus);
// The resolution of "cameraViewUpdate": the orbit of scene s, then the
// switches, an unattached target orbiting around the focused added object;
// TMP_Camera and TMP_Target take the result.
void ResolveCameraView(QOR& s);
// MVIEW from Camera, Target and roll, then the scene's view correction.
void BuildView(QOR& s, float roll);
// The camera and target of the frame (ResolveCamera on the primary scene
// without the focus) and MVIEW.
void PlaceCamera();
// The full camera update of the built-ins that rebuild the view at once:
// the primary scene's orbit, the focus on the current scene's selected
// object, PlaceCamera, the scene's camera and target, the view into the
// render API and the matrices scripts read.
void SetViewMatrix();

// The 3D content of one frame into the begun surface: normalView true is the
// ordinary view, false the glow view.
void UpdateFrame(bool normalView);
// The current scene (ActualScene) for the current camera into the selected
// surface, as UpdateFrame draws a lit scene but without a preview or the
// editing overlays: normalView true is the ordinary view, false the glow
// view. An unlit scene (ComputeLighting not 1) draws none of its objects.
void RenderScene(bool normalView);
// 1 while a capture renders: fog, environment sphere and light markers are
// drawn although the scene does not play.
extern uint8_t tagprobe;
// Set while the ordinary view is drawn mirrored through the reflection
// matrix a script loaded.
extern uint8_t force_reflection;
// Draws particle set n (0..127) once; nothing for an empty or out-of-range slot.
void drawParticles(int n, const CMatrix& world);
// The vegetation pass of the scene (Scene without argument): shadow
// receivers of the trees and the light-projected geometry.
void DrawVegetauxShadowMapsandLightmaps();
void DrawVegetauxShadowMapsandLightmaps(QOR* scene);

// Path editing from the editing commands: DoACTPaths moves or turns the
// selected keys of the primary scene's animation (the space bar held: the
// coarse steps) and clears the mouse buttons; SelectVerticesPaths draws
// the selection rectangle and selects the keys inside it.
void DoACTPaths(int code, int extra);
void SelectVerticesPaths(int x1, int y1, int x2, int y2);

// The turn of the replicated preview in degrees, 0.2 more each frame.
extern float angle;
// Draws the object alone into SECONDARY1, lit by a fixed light and turned
// by angle about the vertical axis, then draws on the main surface again;
// stores the object's radius.
void ReplicateDrawSecondary(CObject3D* object);
// The preview's eye for an object whose Radius is current.
CVector ReplicateEye(CObject3D* object);
