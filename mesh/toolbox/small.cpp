#include "mesh/toolbox/small.h"

#include <cmath>
#include <cstring>

#include "mesh/object3d.h"

float Area(const CVector& p, const CVector& q, const CVector& r) {
  const float ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
  const float bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
  const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  return 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
}

float fnc(float x) { return 0.3f * x; }

CObject3D* Cube2(float sx, float sy, float sz) {
  // The four corners of each side, in units of the half sizes.
  static const int kSides[6][4][3] = {
      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},  // x = -1
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // z = 1
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      // x = 1
      {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},  // z = -1
      {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},      // y = 1
      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},  // y = -1
  };
  const float S = SMALLF2;
  const CVector2 maps[4] = {{S, S}, {1 - S, S}, {1 - S, 1 - S}, {S, 1 - S}};
  CObject3D* o = new CObject3D();
  o->Init(24, 12);
  for (int s = 0; s < 6; s++) {
    for (int c = 0; c < 4; c++) {
      CVertex& v = o->Vertices[4 * s + c];
      v.Stok = {kSides[s][c][0] * 0.5f * sx, kSides[s][c][1] * 0.5f * sy, kSides[s][c][2] * 0.5f * sz};
      v.Map = maps[c];
    }
    o->Carre(2 * s, 4 * s, 4 * s + 1, 4 * s + 2, 4 * s + 3);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = 0;
    o->Faces[f].nT = 0;
    o->Faces[f].coef = 0;
  }
  o->SetRefTexture();
  // The sides above are wound to face the centre already (the face normal
  // is (c - a) x (b - a)): the probe is seen from inside.
  std::strncpy(o->Name, "PROBE", sizeof o->Name - 1);
  o->Name[sizeof o->Name - 1] = '\0';
  return o;
}

namespace {

enum class Cut { Copy, Flip, HalfTurn };

// The tile lies inside the image: every index below fits in 64 bits.
bool tile_inside(int tx, int ty, int w, int h, int row, int rows) {
  if (w <= 0 || h <= 0 || tx < 0 || ty < 0 || row <= 0 || rows <= 0) return false;
  return int64_t(tx + 1) * w <= row && int64_t(ty + 1) * h <= rows;
}

uint8_t* cut(const uint8_t* pixels, int tx, int ty, int w, int h, int row, int rows, Cut how) {
  if (!pixels || !tile_inside(tx, ty, w, h, row, rows)) return nullptr;
  const size_t W = size_t(w), H = size_t(h);
  uint8_t* out = new uint8_t[W * H * 4];
  for (size_t i = 0; i < H; i++) {
    const uint8_t* src = pixels + (size_t(tx) * W + size_t(row) * (size_t(ty) * H + i)) * 4;
    if (how == Cut::Copy) {
      std::memcpy(out + i * W * 4, src, W * 4);
    } else if (how == Cut::Flip) {
      std::memcpy(out + (H - 1 - i) * W * 4, src, W * 4);
    } else {
      for (size_t j = 0; j < W; j++) {
        uint8_t* dst = out + (W * H - 1 - (i * W + j)) * 4;
        std::memcpy(dst, src + j * 4, 3);
        dst[3] = 255;
      }
    }
  }
  return out;
}

}  // namespace

uint8_t* CutXxX(const uint8_t* p, int tx, int ty, int w, int h, int row, int rows) {
  return cut(p, tx, ty, w, h, row, rows, Cut::Copy);
}
uint8_t* CutXxXi(const uint8_t* p, int tx, int ty, int w, int h, int row, int rows) {
  return cut(p, tx, ty, w, h, row, rows, Cut::Flip);
}
uint8_t* CutXxXf(const uint8_t* p, int tx, int ty, int w, int h, int row, int rows) {
  return cut(p, tx, ty, w, h, row, rows, Cut::HalfTurn);
}

void DisposeObject(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}
