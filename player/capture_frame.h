#pragma once
// The frame of an off-screen capture: what it changes is kept when it is
// made and put back by Restore (the render API's view matrix, render target
// and focal value; Camera, Target, ROLL and MVIEW; the primary scene's
// draw camera). Each Render draws one view into a secondary surface.
#include "foundation/matrix.h"
#include "formats/image.h"

struct Fonction;

// The size last requested for the capture surface SECONDARY6.
int CaptureSurfaceWidth();
int CaptureSurfaceHeight();

class CaptureFrame {
 public:
  CaptureFrame();
  CaptureFrame(const CaptureFrame&) = delete;
  CaptureFrame& operator=(const CaptureFrame&) = delete;
  // Selects `surface`, clears it, sets the focal value and the projection
  // for its size, places the camera at eye looking along dir and draws
  // the current scene, or runs fn instead when it is given, or draw.
  void Draw(int surface, const CVector& eye, const CVector& dir, float focal, Fonction* fn,
            void (*draw)(void*) = nullptr, void* context = nullptr);
  // The surface's pixels, top row first (the caller frees them); no data
  // outside the secondary surfaces.
  IMAGE_DATAS Read(int surface);
  void Restore();

 private:
  CMatrix view_, mview_;
  int target_ = 0;
  float focal_ = 0;
  float roll_ = 0;
  CVector camera_, target_point_;
  CVector draw_camera_, draw_target_, view_point_;
};
