#pragma once
// Checks of the volume, form, surface and outline rows against their
// peers: shape_reference.py (scipy, numpy, skimage, shapely) and CGAL's
// polygon-mesh tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace shape_check {

// shape_reference.py's answer to the arguments, through the process's one
// interpreter of it (its scipy, skimage and shapely imported once).
inline qor_peer::Result Peer(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/shape_reference.py", args);
}
// What it printed.
inline std::string PeerOutput(const std::string& args) {
  return Peer(args).out;
}
inline bool PeerOk(const std::string& args) { return Peer(args).status == 0; }

// Whether the peer's modules are installed: found, not imported (an import
// of skimage alone costs over half a second, and the peer run that follows
// imports them anyway and fails its check when one is broken).
inline bool Available() { return qor_test::have_python_modules("skimage scipy shapely"); }

inline std::string Temp(const char* what) {
  return testing::TempDir() + "qor_shape_" + what + "_" + std::to_string(getpid());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

struct Iso {
  bool ok = false;
  double area = 0, volume = 0, hausdorff = 0;
  std::string text;
};

// The field sampled at n^3 points from lo with the spacing, and the mesh's
// positions (with the offset), written for the peer's iso command; the
// file's path, empty when it cannot be written.
inline std::string WriteIso(const std::function<float(float, float, float)>& field, int n, float lo, float spacing,
                            float level, const CObject3D& o, const CVector& offset) {
  static int files = 0;
  const std::string path = Temp("iso") + "_" + std::to_string(files++) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "";
  fprintf(f, "%d %g %g %g\n", n, lo, spacing, level);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++)
        fprintf(f, "%.9g\n", field(lo + spacing * float(x), lo + spacing * float(y), lo + spacing * float(z)));
  fprintf(f, "%d %d\n", o.nVertices, o.nFaces);
  for (int i = 0; i < o.nVertices; i++) {
    const CVector p = o.Vertices[i].Stok + offset;
    fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  }
  for (int i = 0; i < o.nFaces; i++) fprintf(f, "%d %d %d\n", o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2);
  return fclose(f) == 0 ? path : "";
}

// skimage's answers for written files (path, spacing), one peer run for
// all: a result per file, in their order; the files are removed.
inline std::vector<Iso> CompareIsoFiles(const std::vector<std::pair<std::string, float>>& files) {
  std::vector<Iso> out(files.size());
  std::string cmd = "iso";
  bool written = true;
  for (const auto& [path, spacing] : files) {
    written = written && !path.empty();
    cmd += " " + path + " " + std::to_string(spacing);
  }
  if (!written || files.empty()) return out;
  std::istringstream lines(PeerOutput(cmd));
  for (const auto& [path, spacing] : files) remove(path.c_str());
  for (Iso& r : out) {
    if (!std::getline(lines, r.text)) break;
    r.ok = sscanf(r.text.c_str(), "%lf %lf %lf", &r.area, &r.volume, &r.hausdorff) == 3;
  }
  return out;
}

// The mesh's positions (with the offset) against skimage on the field
// sampled at n^3 points from lo with the spacing.
inline Iso CompareIso(const std::function<float(float, float, float)>& field, int n, float lo, float spacing,
                      float level, const CObject3D& o, const CVector& offset) {
  return CompareIsoFiles({{WriteIso(field, n, lo, spacing, level, o, offset), spacing}})[0];
}

struct Solid {
  bool closed = false, valid = false;
  double area = 0, volume = 0;
  int degenerate = 0, refused = 0;
};

// CGAL's view of the mesh, corners at one place made one vertex.
Solid Cgal(const CObject3D& o);

}  // namespace shape_check
