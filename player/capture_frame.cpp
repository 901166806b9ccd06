// The frame of an off-screen capture.
#include "player/capture_frame.h"

#include "player/captures.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"

namespace {

constexpr int kSquareSecondary = 37;

int surface_slot(int surface) { return surface - API_FIRST_SECONDARY; }

}  // namespace

int CaptureSurfaceWidth() { return ::Render.SecondaryWidth[surface_slot(CAPTURE_SURFACE)]; }
int CaptureSurfaceHeight() { return ::Render.SecondaryHeight[surface_slot(CAPTURE_SURFACE)]; }

CaptureFrame::CaptureFrame()
    : view_(::Render.ViewMatrix),
      mview_(MVIEW),
      target_(::Render.getState(STATE_RENDER_TARGET)),
      focal_(::Render.FocalDistance),
      roll_(ROLL),
      camera_(Camera),
      target_point_(Target),
      draw_camera_(Scene.DrawCamera),
      draw_target_(Scene.DrawTarget),
      view_point_(Scene.ViewPoint) {}

void CaptureFrame::Draw(int surface, const CVector& eye, const CVector& dir, float focal, Fonction* fn,
                        void (*draw)(void*), void* context) {
  const int k = surface_slot(surface);
  if (k < 0 || k >= API_SECONDARY) return;
  const int w = ::Render.SecondaryWidth[k], h = ::Render.SecondaryHeight[k];
  C3DAPIBASE& api = ::Render;
  api.SetParams(PARAM_TARGET, surface);
  api.SetParams(PARAM_SECONDARY, kSquareSecondary);
  api.SetParams(PARAM_DEPTH, 1);
  api.SetParams(PARAM_BLEND, 0);
  api.ClearVideoAndZBuffer();
  api.SetViewport(0, 0, w, h);
  api.FocalDistance = focal;
  api.SetProjection(w, h);
  Camera = eye;
  Target = eye + dir;
  Scene.SetCamera(Camera, Target);
  ROLL = 0;
  MVIEW.Id();
  MVIEW.View(Camera, Target - Camera, 0);
  api.LoadViewMatrix(MVIEW);
  if (draw) {
    draw(context);
  } else if (fn) {
    fn->intExecute(nullptr, nullptr);
  } else {
    RenderScene(true);
  }
  api.Flush();
}

IMAGE_DATAS CaptureFrame::Read(int surface) {
  IMAGE_DATAS img;
  ::Render.GetDataSecondary(surface, &img.data, &img.width, &img.height);
  img.alpha = 1;
  return img;
}

void CaptureFrame::Restore() {
  Camera = camera_;
  Target = target_point_;
  ROLL = roll_;
  MVIEW = mview_;
  Scene.DrawCamera = draw_camera_;
  Scene.DrawTarget = draw_target_;
  Scene.ViewPoint = view_point_;
  ::Render.FocalDistance = focal_;
  const bool secondary = target_ - API_FIRST_SECONDARY >= 0 && target_ - API_FIRST_SECONDARY < API_SECONDARY;
  qor_draw::BackToDrawingSurface(Scene, secondary ? target_ : API_SCREEN_TARGET);
  ::Render.LoadViewMatrix(view_);
}
