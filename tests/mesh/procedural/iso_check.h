#pragma once
// Runs iso_reference.py: skimage's marching cubes on a field sampled at
// n^3 points from lo with the given spacing, compared with a mesh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace iso_check {

struct Result {
  bool ok = false;
  double ratio = 0, hausdorff = 0, volume = 0;  // see iso_reference.py
  std::string text;
};

inline bool Available() { return qor_test::have_python_modules("skimage scipy"); }

inline Result Compare(const std::function<float(float, float, float)>& field, int n, float lo, float spacing,
                      float level, const CObject3D& o, float cell) {
  Result r;
  std::string path = testing::TempDir() + "qor_iso_field_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return r;
  fprintf(f, "%d %g %g %g\n", n, lo, spacing, level);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++)
        fprintf(f, "%g\n", field(lo + spacing * (float)x, lo + spacing * (float)y, lo + spacing * (float)z));
  fprintf(f, "%d %d\n", o.nVertices, o.nFaces);
  for (int i = 0; i < o.nVertices; i++)
    fprintf(f, "%.7g %.7g %.7g\n", o.Vertices[i].Stok.x, o.Vertices[i].Stok.y, o.Vertices[i].Stok.z);
  for (int i = 0; i < o.nFaces; i++) fprintf(f, "%d %d %d\n", o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2);
  fclose(f);
  r.text = qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/procedural/iso_reference.py " +
                                path + " " + std::to_string(cell));
  remove(path.c_str());
  r.ok = sscanf(r.text.c_str(), "%lf %lf %lf", &r.ratio, &r.hausdorff, &r.volume) == 3;
  return r;
}

// The bands every iso-surface class meets on its own grid: distinct
// positions 1 to 2.5 times skimage's vertices (tetrahedra add crossings on
// the cube diagonals), Hausdorff distance below one cell, volume within 2 %.
inline void ExpectAgrees(const Result& r) {
  ASSERT_TRUE(r.ok) << r.text;
  testing::Test::RecordProperty("skimage", r.text);
  EXPECT_GE(r.ratio, 1.0);
  EXPECT_LE(r.ratio, 2.5);
  EXPECT_LT(r.hausdorff, 1.0);
  EXPECT_LT(std::fabs(r.volume - 1), 0.02);
}

}  // namespace iso_check
