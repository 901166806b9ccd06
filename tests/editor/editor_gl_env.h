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
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

namespace editor_gl {

constexpr int kW = 256, kH = 256;

inline bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kW, kH, 0);
    return true;
  }();
  return ok;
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

// numpy's window positions of world points: view, projection and viewport
// matrices of the render API, each step divided by its w.
inline std::vector<std::pair<double, double>> numpy_project(const std::vector<CVector>& pts) {
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nMs=[" << matrix(Render.ViewMatrix) << "," << matrix(Render.ProjMatrix) << ","
     << matrix(Render.ViewportMatrix) << "]\nP=np.array([";
  for (const CVector& p : pts) py << "(" << p.x << "," << p.y << "," << p.z << ",1.0),";
  py << "],dtype=np.float64).reshape(-1,4)\nfor M in Ms:\n P=P@M\n P=P/P[:,3:4]\n"
        "for x,y in P[:,:2]: print('%.6f %.6f'%(x,y))\n";
  // One file per process: the suites run side by side.
  const std::string path = "/tmp/qor_editor2_project_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(py.str().c_str(), f);
  std::fclose(f);
  FILE* p = popen(("/usr/bin/python3 " + path).c_str(), "r");
  std::vector<std::pair<double, double>> out;
  double x, y;
  while (p && std::fscanf(p, "%lf %lf", &x, &y) == 2) out.push_back({x, y});
  if (p) pclose(p);
  std::remove(path.c_str());
  return out;
}

}  // namespace editor_gl
