#pragma once
// The EGL context the editor's drawing tests share (one per process), the
// camera they look through and numpy's projection of points through the
// render API's matrices.
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/glcontext.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "tests/support/peer_server.h"

namespace editor_gl {

constexpr int kW = 256, kH = 256;

inline GLContext*& context_slot() {
  static GLContext* c = nullptr;
  return c;
}

// The culling of the renderer as the shared context made it, the back end's
// and the API's: each suite starts from it, as it did in a process of its
// own, whatever culling the draws of an earlier suite left.
struct Culling {
  int back_end = 0;
  CState api;
};

inline Culling& fresh_culling() {
  static Culling c;
  return c;
}

inline bool ready() {
  static bool ok = [] {
    GLContext* c = context_slot() = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kW, kH, 0);
    fresh_culling() = {kernelMETALRender->cull, Render.States[STATE_CULL]};
    return true;
  }();
  return ok;
}

// Makes the shared context current again (a test may have drawn in one of
// its own).
inline bool resume() { return ready() && context_slot()->make_current(); }

// A suite's SetUpTestSuite: the culling back as it was when the context was
// made, for the suites that draw through the render API.
inline void begin_suite() {
  if (!ready()) return;
  kernelMETALRender->cull = fresh_culling().back_end;
  Render.States[STATE_CULL] = fresh_culling().api;
}

inline void camera(const CVector& eye = {6, 5, -12}) {
  Render.SetViewport(0, 0, kW, kH);
  Render.SetProjection(kW, kH);
  CMatrix v;
  v.Id();
  v.View(eye, CVector{0, 0, 0} - eye, 0);
  Render.LoadViewMatrix(v);
  Render.LoadWorldMatrixId();
}

inline std::string matrix(const CMatrix& m) {
  std::ostringstream s;
  s.precision(9);
  s << "np.array([";
  for (int i = 0; i < 16; i++) s << m.m[i] << ",";
  s << "],dtype=np.float64).reshape(4,4)";
  return s.str();
}

struct WindowPoint {
  double x, y, z;
};

// numpy's window positions and depths of world points: view, projection and
// viewport matrices of the render API, each step divided by its w; the
// normalised depth is lowered by `lift` before the viewport step.
inline std::vector<WindowPoint> numpy_window(const std::vector<CVector>& pts, double lift = 0) {
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nMs=[" << matrix(Render.ViewMatrix) << "," << matrix(Render.ProjMatrix) << ","
     << matrix(Render.ViewportMatrix) << "]\nP=np.array([";
  for (const CVector& p : pts) py << "(" << p.x << "," << p.y << "," << p.z << ",1.0),";
  py << "],dtype=np.float64).reshape(-1,4)\nfor i,M in enumerate(Ms):\n P=P@M\n P=P/P[:,3:4]\n"
        " if i==1: P[:,2]-=" << lift << "\n"
        "for x,y,z in P[:,:3]: print('%.6f %.6f %.9f'%(x,y,z))\n";
  // One file per process: the suites run side by side.
  const std::string path = "/tmp/qor_editor2_project_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(py.str().c_str(), f);
  std::fclose(f);
  const std::string text = qor_peer::Output("/usr/bin/python3 " + path);
  FILE* p = text.empty() ? nullptr : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<WindowPoint> out;
  WindowPoint w;
  while (p && std::fscanf(p, "%lf %lf %lf", &w.x, &w.y, &w.z) == 3) out.push_back(w);
  if (p) std::fclose(p);
  std::remove(path.c_str());
  return out;
}

// numpy's window positions of world points.
inline std::vector<std::pair<double, double>> numpy_project(const std::vector<CVector>& pts) {
  std::vector<std::pair<double, double>> out;
  for (const WindowPoint& w : numpy_window(pts)) out.push_back({w.x, w.y});
  return out;
}

}  // namespace editor_gl
