#pragma once
// Triangles of a model file as VTK reads it (tests/formats/models/vtk_mesh.py):
// each triangle's corners sorted, then the triangles sorted, so two readings
// compare whatever order of faces and corners either reader keeps.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

using VtkTriangle = std::array<std::array<float, 3>, 3>;

inline std::vector<VtkTriangle> SortedTriangles(std::vector<VtkTriangle> t) {
  for (VtkTriangle& x : t) std::sort(x.begin(), x.end());
  std::sort(t.begin(), t.end());
  return t;
}

// Empty when VTK is missing or could not read the file.
inline std::vector<VtkTriangle> VtkTriangles(const std::string& path) {
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  std::istringstream in(qor_test::run_output(python + QOR_SOURCE_DIR "/tests/formats/models/vtk_mesh.py '" + path +
                                             "' 2>/dev/null"));
  std::string word;
  int n = 0;
  in >> word >> n;
  std::vector<VtkTriangle> t((size_t)std::max(n, 0));
  for (VtkTriangle& x : t)
    for (auto& c : x) in >> c[0] >> c[1] >> c[2];
  return in ? SortedTriangles(t) : std::vector<VtkTriangle>{};
}

// Corner by corner within a relative 1e-5.
inline bool SameTriangles(const std::vector<VtkTriangle>& a, const std::vector<VtkTriangle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    for (int k = 0; k < 3; k++)
      for (int j = 0; j < 3; j++)
        if (std::fabs(a[i][k][j] - b[i][k][j]) > 1e-5f * std::max(1.0f, std::fabs(b[i][k][j]))) return false;
  return true;
}

// The same count of triangles covering the same area with the same corners:
// two triangulations of convex planar polygons, which may cut them along
// other diagonals.
inline bool SameSurface(const std::vector<VtkTriangle>& a, const std::vector<VtkTriangle>& b) {
  auto area = [](const std::vector<VtkTriangle>& t) {
    double sum = 0;
    for (const VtkTriangle& x : t) {
      double u[3], v[3];
      for (int j = 0; j < 3; j++) u[j] = x[1][j] - x[0][j], v[j] = x[2][j] - x[0][j];
      const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      sum += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    return sum;
  };
  auto corners = [](const std::vector<VtkTriangle>& t) {
    std::vector<std::array<float, 3>> c;
    for (const VtkTriangle& x : t) c.insert(c.end(), x.begin(), x.end());
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
  };
  return a.size() == b.size() && std::fabs(area(a) - area(b)) <= 1e-5 * area(b) && corners(a) == corners(b);
}

inline bool HaveVtk() { return qor_test::have_python_modules("vtk"); }
