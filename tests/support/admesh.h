#pragma once
// admesh's reading of a mesh: its facet count and the facets it finds
// disconnected, from an ASCII STL of the model positions (written with the
// winding reversed, as admesh expects outward normals counter-clockwise).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mesh/object3d.h"

struct AdmeshReport {
  int facets = -1;
  int disconnected = -1;
  int parts = -1;
  float volume = -1;
  int reversed = -1;  // facets admesh turned, all of them for an inside-out solid
  int degenerate = -1;  // facets with two corners at one position
};

inline bool admesh_installed() { return std::system("command -v admesh > /dev/null") == 0; }

inline AdmeshReport admesh_report(const CObject3D* mesh, const std::string& stl) {
  {
    std::ofstream out(stl);
    out << "solid m\n";
    for (int f = 0; f < mesh->nFaces; f++) {
      const CFace& face = mesh->Faces[f];
      out << "facet normal 0 0 0\nouter loop\n";
      for (int c : {face.n0, face.n2, face.n1}) {
        const CVector& p = mesh->Vertices[c].Stok;
        out << "vertex " << p.x << " " << p.y << " " << p.z << "\n";
      }
      out << "endloop\nendfacet\n";
    }
    out << "endsolid m\n";
  }
  AdmeshReport r;
  FILE* p = popen(("admesh " + stl + " 2>&1").c_str(), "r");
  if (!p) return r;
  char line[512];
  int before = 0;
  while (fgets(line, sizeof line, p)) {
    sscanf(line, "Number of facets                 : %d", &r.facets);
    sscanf(line, "Total disconnected facets        : %d %d", &before, &r.disconnected);
    sscanf(line, "Number of parts       : %d Volume : %f", &r.parts, &r.volume);
    sscanf(line, "Facets reversed       : %d", &r.reversed);
    sscanf(line, "Degenerate facets     : %d", &r.degenerate);
  }
  pclose(p);
  std::remove(stl.c_str());
  return r;
}
