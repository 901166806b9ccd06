#pragma once
// Writes a mesh's positions, normals, texture coordinates and faces to a
// file, so that the outputs of two builds can be compared byte for byte:
// a benchmark calls it when QOR_BENCH_DUMP names a folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh/object3d.h"

inline void BenchDumpMesh(const CObject3D& m, const char* name) {
  const char* dir = getenv("QOR_BENCH_DUMP");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + name + ".bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(&m.nVertices, sizeof m.nVertices, 1, f);
  fwrite(&m.nFaces, sizeof m.nFaces, 1, f);
  for (int i = 0; i < m.nVertices; i++) {
    const CVertex& v = m.Vertices[i];
    fwrite(&v.Stok, sizeof v.Stok, 1, f);
    fwrite(&v.Norm, sizeof v.Norm, 1, f);
    fwrite(&v.Map, sizeof v.Map, 1, f);
  }
  for (int i = 0; i < m.nFaces; i++) {
    const CFace& t = m.Faces[i];
    const int n[3] = {t.n0, t.n1, t.n2};
    fwrite(n, sizeof n, 1, f);
    fwrite(&t.Norm, sizeof t.Norm, 1, f);
  }
  fclose(f);
}
