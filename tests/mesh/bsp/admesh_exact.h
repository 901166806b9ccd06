#pragma once
// admesh's closure check of meshes: the count of facets with an edge no
// other facet shares, corners matched exactly and nothing repaired.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "mesh/object3d.h"

// The count for a binary STL file; -1 when admesh cannot run.
inline int AdmeshExactOpenFacets(const std::string& path) {
  FILE* p = popen(("admesh --exact " + path + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char line[512];
  int before = -1, after = -1;
  while (fgets(line, sizeof line, p))
    if (before < 0) std::sscanf(line, "Total disconnected facets        : %d %d", &before, &after);
  return pclose(p) == 0 ? before : -1;
}

// The count for the meshes' calculated faces as one binary STL, each mesh
// turned inside out when its flag says so; -1 when admesh cannot run.
inline int AdmeshExactOpenFacets(std::initializer_list<std::pair<const CObject3D*, bool>> meshes) {
  const std::string path = testing::TempDir() + "admesh_exact_" + std::to_string(getpid()) + ".stl";
  {
    std::ofstream out(path, std::ios::binary);
    char header[80] = {};
    out.write(header, 80);
    uint32_t n = 0;
    for (const auto& m : meshes) n += uint32_t(m.first->nFaces);
    out.write((const char*)&n, 4);
    for (const auto& [o, inverted] : meshes)
      for (int f = 0; f < o->nFaces; f++) {
        const CFace& F = o->Faces[f];
        float rec[12] = {};
        int k = 3;
        // Counter-clockwise seen from outside: the faces' own winding is
        // the other way.
        for (const CVertex* v : {F.v0, inverted ? F.v1 : F.v2, inverted ? F.v2 : F.v1}) {
          rec[k++] = v->Calc.x;
          rec[k++] = v->Calc.y;
          rec[k++] = v->Calc.z;
        }
        const uint16_t attr = 0;
        out.write((const char*)rec, sizeof rec);
        out.write((const char*)&attr, 2);
      }
  }
  const int open = AdmeshExactOpenFacets(path);
  std::remove(path.c_str());
  return open;
}
