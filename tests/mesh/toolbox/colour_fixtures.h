// Texture tables and small meshes for the colour, volume and element
// tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png.h"
#include "formats/texel_view.h"
#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace colour_test {

// Texture slots in a scene's table.
constexpr int kSlotCount = 448;

// A whole slot table: views of pixels the table owns.
struct Slots {
  std::vector<std::vector<uint8_t>> px = std::vector<std::vector<uint8_t>>(kSlotCount);
  std::vector<TexelView> t = std::vector<TexelView>(kSlotCount);
  TexelTable data() const { return t; }
  uint8_t* Pixels(int n) { return px[size_t(n)].data(); }
  void Solid(int n, int w, int h, int r, int g, int b, int a = 255) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = uint8_t(r), px[i + 1] = uint8_t(g), px[i + 2] = uint8_t(b), px[i + 3] = uint8_t(a);
    Set(n, w, h, px);
  }
  void Set(int n, int w, int h, const std::vector<uint8_t>& pixels) {
    px[size_t(n)] = pixels;
    t[size_t(n)] = {w, h, px[size_t(n)].data()};
  }
  // The engine's PNG reader fills the slot; false when it refused.
  bool Png(int n, const std::string& path) {
    IMAGE_DATAS im;
    if (READ_PNG(path.c_str(), &im, 0) != 0 || !im.data || im.grayscale) {
      free(im.data);
      return false;
    }
    Set(n, im.width, im.height, std::vector<uint8_t>(im.data, im.data + size_t(im.width) * size_t(im.height) * 4));
    free(im.data);
    return true;
  }
};

// colour_peers.py MODE ARGS: its output.
inline std::string Peer(const std::string& args) {
  return qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/toolbox/colour_peers.py " + args);
}
inline bool HavePeers() {
  return qor_test::have_python_modules("PIL scipy numpy");
}

struct Tri {
  CVector a, b, c;
  CVector2 ma, mb, mc;
  int nT;
};

// Faces of their own corners (SetF012Near links them by position).
inline CObject3D* Make(const std::vector<Tri>& tris) {
  auto* o = new CObject3D();
  o->Init(int(tris.size() * 3), int(tris.size()));
  memset((void*)o->Vertices, 0, sizeof(CVertex) * tris.size() * 3);
  memset((void*)o->Faces, 0, sizeof(CFace) * tris.size());
  for (size_t f = 0; f < tris.size(); f++) {
    const Tri& t = tris[f];
    const CVector p[3] = {t.a, t.b, t.c};
    const CVector2 m[3] = {t.ma, t.mb, t.mc};
    for (int k = 0; k < 3; k++) o->Vertices[3 * f + k].Stok = p[k], o->Vertices[3 * f + k].Map = m[k];
    o->Faces[f].Init(int(3 * f), int(3 * f + 1), int(3 * f + 2));
    o->Faces[f].nT = short(t.nT);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

// A grid of nx x nz cells in the xz plane, two faces per cell facing up;
// face f reads the texel centre `uv(f)` of slot `nT(f)`.
// At most `limit` faces when it is not negative.
template <class UV, class NT>
CObject3D* Grid(int nx, int nz, UV uv, NT nT, int limit = -1) {
  std::vector<Tri> t;
  for (int j = 0; j < nz; j++)
    for (int i = 0; i < nx; i++) {
      const CVector p00{float(i), 0, float(j)}, p10{float(i + 1), 0, float(j)}, p11{float(i + 1), 0, float(j + 1)},
          p01{float(i), 0, float(j + 1)};
      for (int h = 0; h < 2; h++) {
        const int f = int(t.size());
        if (f == limit) break;
        const CVector2 m = uv(f);
        if (h == 0) t.push_back({p00, p11, p01, m, m, m, nT(f)});
        else t.push_back({p00, p10, p11, m, m, m, nT(f)});
      }
    }
  return Make(t);
}

inline void Dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace colour_test
