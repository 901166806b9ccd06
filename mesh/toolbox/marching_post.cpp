// Outline-mesh treatments. The smoothing reads window sums from a summed
// area table, so a pass costs the same whatever the window.
#include "mesh/toolbox/marching_post.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/pieces.h"

namespace {

constexpr int kRadius = 5;
constexpr float kPassesPerPixel = 0.08203125f;
constexpr float kByteToHeight = 0.003921569f;
constexpr int kDegrees = 360;
constexpr int kBytesPerPixel = 4;

void relief(CObject3D* o, const char* image, int w, int h, size_t length) {
  if (!image || w <= 0 || h <= 0) return;
  const uint64_t pixels = uint64_t(w) * uint64_t(h);
  if (pixels * kBytesPerPixel > length) return;
  std::vector<unsigned char> map(static_cast<size_t>(pixels));
  for (size_t i = 0; i < map.size(); i++) map[i] = static_cast<unsigned char>(image[kBytesPerPixel * i]);
  const int passes = trunc_to_int32(float(std::max(w, h)) * kPassesPerPixel);
  for (int p = 0; p < passes; p++) DiscreteSmooth(map.data(), w, h);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    // A NaN coordinate converts to INT32_MIN and reads pixel 0.
    const int px = std::clamp(trunc_to_int32(v.Map.x * float(w - 1)), 0, w - 1);
    const int py = std::clamp(trunc_to_int32(v.Map.y * float(h - 1)), 0, h - 1);
    v.Stok.y += float(map[size_t(px) + size_t(w) * size_t(py)]) * kByteToHeight;
  }
}

int mark_piece(CObject3D* o, int p) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag == p) o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = p;
  }
  int k = 0;
  for (int i = 0; i < o->nVertices; i++) k += o->Vertices[i].tag == p;
  return k;
}

void move_piece(CObject3D* o, int p, const CMatrix& M) {
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag == p) o->Vertices[i].Stok = o->Vertices[i].Stok * M;
}

void turn_about_centres(CObject3D* o, int G) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int p = 1; p <= G; p++) {
    const int k = mark_piece(o, p);
    if (k == 0) continue;
    CVector c{0, 0, 0};
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag == p) c += o->Vertices[i].Stok;
    c = c * (1.0f / float(k));
    CMatrix M;
    M.Id();
    M.Translation(-c.x, -c.y, -c.z);
    const int a = std::rand() % kDegrees;
    const int b = std::rand() % kDegrees;
    M.RotationDegre(float(a), 0.0f, float(b));
    M.Translation(c.x, c.y, c.z);
    move_piece(o, p, M);
  }
}

void turn_about_z(CObject3D* o, int G) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int p = 1; p <= G; p++) {
    mark_piece(o, p);
    CMatrix M;
    M.Id();
    M.RotationDegre(0.0f, 0.0f, float(std::rand() % kDegrees));
    move_piece(o, p, M);
  }
}

}  // namespace

void DiscreteSmooth(unsigned char* map, int w, int h) {
  if (!map || w <= 0 || h <= 0) return;
  const size_t W = size_t(w) + 1;
  std::vector<uint32_t> sat(W * (size_t(h) + 1), 0);
  for (int y = 0; y < h; y++) {
    uint32_t row = 0;
    for (int x = 0; x < w; x++) {
      row += map[size_t(x) + size_t(w) * size_t(y)];
      sat[(size_t(y) + 1) * W + size_t(x) + 1] = sat[size_t(y) * W + size_t(x) + 1] + row;
    }
  }
  for (int y = 0; y < h; y++) {
    const int y0 = std::max(0, y - kRadius), y1 = std::min(h - 1, y + kRadius) + 1;
    for (int x = 0; x < w; x++) {
      const int x0 = std::max(0, x - kRadius), x1 = std::min(w - 1, x + kRadius) + 1;
      const uint32_t sum = sat[size_t(y1) * W + size_t(x1)] - sat[size_t(y0) * W + size_t(x1)] -
                           sat[size_t(y1) * W + size_t(x0)] + sat[size_t(y0) * W + size_t(x0)];
      const uint32_t count = uint32_t(x1 - x0) * uint32_t(y1 - y0);
      map[size_t(x) + size_t(w) * size_t(y)] = static_cast<unsigned char>(sum / count);
    }
  }
}

void PostProcessMarching(CObject3D* o, const char* image, int w, int h, int type, size_t length) {
  if (!o) return;
  if (type == 1) {
    relief(o, image, w, h, length);
  } else {
    const int G = NumberPieces(o);
    if (type == 2) turn_about_centres(o, G);
    if (type == 3) turn_about_z(o, G);
  }
  o->CalculateNormals(-1);
  o->Modified = 1;
}

CObject3D* Rebuild(CObject3D* o) {
  if (!o) return nullptr;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  CObject3D* r = o->nFaces > 0 ? o->DuplicateSelected2(0) : nullptr;
  return r ? r : o->Duplicate2();
}
