#include "mesh/procedural/marching2d.h"

#include <cmath>
#include <memory>
#include <vector>

int W_MARCHING = 0, H_MARCHING = 0;

// Images up to 2^28 pixels, 65,536 on a side.
static constexpr int MAX_SIDE = 1 << 16;
static constexpr int64_t MAX_PIXELS = int64_t(1) << 28;

static unsigned char Red(const char* image, int x, int y) {
  return (unsigned char)image[4 * ((size_t)x + (size_t)W_MARCHING * (size_t)y)];
}

// Walks from (x, y) by (dx, dy) to the first pixel whose red differs from
// the start's, stopping at the last pixel inside the image.
static void Walk(const char* image, int& x, int& y, int dx, int dy) {
  unsigned char start = Red(image, x, y);
  for (;;) {
    int nx = x + dx, ny = y + dy;
    if (nx < 0 || ny < 0 || nx >= W_MARCHING || ny >= H_MARCHING) return;
    x = nx, y = ny;
    if (Red(image, x, y) != start) return;
  }
}

static bool InImage(int x, int y) { return x >= 0 && y >= 0 && x < W_MARCHING && y < H_MARCHING; }

float Point(char* image, int x, int y, int horizontal, int) {
  if (!image || !InImage(x, y)) return horizontal ? (float)x : (float)y;
  Walk(image, x, y, horizontal ? 1 : 0, horizontal ? 0 : 1);
  return horizontal ? (float)x : (float)y;
}

void PointD(char* image, int x, int y, int dx, int dy, float* outX, float* outY) {
  if (image && InImage(x, y) && (dx || dy)) Walk(image, x, y, dx, dy);
  if (outX) *outX = (float)(x - dx / 2);
  if (outY) *outY = (float)(y - dy / 2);
}

static const unsigned SMOOTH_WEIGHTS[6][6] = {
    {0, 1, 1, 2, 1, 1}, {2, 1, 1, 0, 1, 2}, {0, 1, 2, 3, 5, 3},
    {3, 5, 3, 2, 1, 1}, {2, 1, 1, 3, 5, 6}, {3, 5, 6, 5, 3, 1},
};

void tex_smooth(char* src, char* dst, int w, int h) {
  if (!src || !dst || w <= 0 || h <= 0) return;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned sum = 0, weights = 0;
      for (int dy = -3; dy <= 2; dy++)
        for (int dx = -3; dx <= 2; dx++) {
          int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          unsigned k = SMOOTH_WEIGHTS[dy + 3][dx + 3];
          sum += k * (unsigned char)src[(size_t)sx + (size_t)w * (size_t)sy];
          weights += k;
        }
      dst[(size_t)x + (size_t)w * (size_t)y] = (char)(unsigned char)(sum / weights);
    }
}

namespace {

// Corner numbers of a cell: north-west, north-east, south-east, south-west.
enum { NW, NE, SE, SW };
// Crossings of a cell's edges: north, west, east, south and the NE-SW
// diagonal; after the corners in one index space 0..8.
enum { CN = 4, CW, CE, CS, CD };

// The mesh under construction: grid points first, crossings after.
struct Outline {
  const char* image;
  int w, h, cell, cw, ch;
  std::vector<CVector> points;  // pixel coordinates in x and z
  std::vector<int> faces;

  bool Setup(char* img, int width, int height, int c) {
    if (!img || c < 1 || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
        (int64_t)width * height > MAX_PIXELS)
      return false;
    W_MARCHING = width, H_MARCHING = height;
    image = img, w = width, h = height, cell = c, cw = w / c, ch = h / c;
    if (cw < 2 || ch < 2) return false;
    for (int j = 0; j < ch; j++)
      for (int i = 0; i < cw; i++) points.push_back(Pixel(i * cell, j * cell));
    return true;
  }
  static CVector Pixel(int x, int y) {
    CVector p;
    p.Init((float)x, 0, (float)y);
    return p;
  }
  unsigned char Red(int x, int y) const { return ::Red(image, x, y); }

  // The cell (i, j) being walked: its corner pixels and vertex numbers, and
  // the crossings made so far by the current case (-1 not yet).
  int ci = 0, cj = 0, vtx[9];
  void Enter(int i, int j) {
    ci = i, cj = j;
    vtx[NW] = i + j * cw, vtx[NE] = i + 1 + j * cw, vtx[SE] = i + 1 + (j + 1) * cw, vtx[SW] = i + (j + 1) * cw;
    NewCase();
  }
  void NewCase() {
    for (int k = CN; k <= CD; k++) vtx[k] = -1;
  }
  void CornerPixel(int c, int& x, int& y) const {
    x = (ci + (c == NE || c == SE)) * cell;
    y = (cj + (c == SE || c == SW)) * cell;
  }
  unsigned char CornerRed(int c) const {
    int x, y;
    CornerPixel(c, x, y);
    return Red(x, y);
  }
  // The vertex of a corner or of a crossing, made on first use by walking
  // from its starting corner.
  int V(int k) {
    if (vtx[k] >= 0) return vtx[k];
    static const int FROM[5] = {NW, NW, NE, SW, NE};
    static const int STEP[5][2] = {{1, 0}, {0, 1}, {0, 1}, {1, 0}, {-1, 1}};
    int x, y;
    CornerPixel(FROM[k - CN], x, y);
    Walk(image, x, y, STEP[k - CN][0], STEP[k - CN][1]);
    points.push_back(Pixel(x, y));
    return vtx[k] = (int)points.size() - 1;
  }
  void Face(int a, int b, int c) {
    int va = V(a), vb = V(b), vc = V(c);
    faces.push_back(va), faces.push_back(vb), faces.push_back(vc);
  }
  // Faces of a case table row: up to four triangles of corner and crossing
  // numbers, -1 ending the row.
  void Emit(const signed char (&row)[12]) {
    for (int t = 0; t < 12 && row[t] >= 0; t += 3) Face(row[t], row[t + 1], row[t + 2]);
  }
};

// Marching-triangle rows by inside mask of (NW, NE, SW) and (NE, SE, SW).
const signed char T1_CASES[8][12] = {
    {-1},                                        // none
    {NW, CN, CW, -1},                            // NW
    {CN, NE, CD, -1},                            // NE
    {NW, NE, CD, NW, CD, CW, -1},                // NW NE
    {SW, CW, CD, -1},                            // SW
    {NW, CN, CD, NW, CD, SW, -1},                // NW SW
    {CN, NE, SW, CW, CN, SW, -1},                // NE SW
    {NW, NE, SW, -1},                            // all
};
const signed char T2_CASES[8][12] = {
    {-1},                                        // none
    {NE, CE, CD, -1},                            // NE
    {SE, CS, CE, -1},                            // SE
    {CD, NE, SE, CD, SE, CS, -1},                // NE SE
    {SW, CD, CS, -1},                            // SW
    {SW, NE, CE, SW, CE, CS, -1},                // NE SW
    {CD, CE, SE, CD, SE, SW, -1},                // SE SW
    {NE, SE, SW, -1},                            // all
};
// Whole-cell rows by inside mask NW + 2 NE + 4 SE + 8 SW. The saddles (5
// and 10) are split by the mean of the four corners: SADDLE_JOINED when the
// centre is inside, else the two corners alone.
const signed char CELL_CASES[16][12] = {
    {-1},
    {NW, CN, CW, -1},
    {NE, CE, CN, -1},
    {NW, NE, CE, NW, CE, CW, -1},
    {SE, CS, CE, -1},
    {NW, CN, CW, SE, CS, CE, -1},
    {CS, CN, NE, CS, NE, SE, -1},
    {NW, NE, SE, NW, CS, CW, NW, SE, CS, -1},
    {SW, CW, CS, -1},
    {NW, CN, CS, NW, CS, SW, -1},
    {NE, CE, CN, SW, CW, CS, -1},
    {NW, NE, SW, CE, CS, NE, NE, CS, SW, -1},
    {CW, CE, SE, CW, SE, SW, -1},
    {NW, SE, SW, NW, CN, CE, NW, CE, SE, -1},
    {SW, NE, SE, CW, CN, SW, CN, NE, SW, -1},
    {NW, NE, SW, NE, SE, SW, -1},
};
const signed char SADDLE_JOINED[2][12] = {
    {NW, CN, CE, NW, CE, SE, NW, SE, CS, NW, CS, CW},  // NW and SE inside
    {NE, CE, CS, NE, CS, SW, NE, SW, CW, NE, CW, CN},  // NE and SW inside
};

// Copies the outline into a mesh: texture coordinates (x - ox) / w and
// (z - oz) / h, positions 8 times those; faces with texture nt.
std::unique_ptr<CObject3D> ToMesh(const Outline& o, int ox, int oz, int nt) {
  auto m = std::make_unique<CObject3D>();
  int nv = (int)o.points.size(), nf = (int)(o.faces.size() / 3);
  m->Init(nv, nf);
  for (int v = 0; v < nv; v++) {
    float u = (o.points[v].x - (float)ox) / (float)o.w, t = (o.points[v].z - (float)oz) / (float)o.h;
    CVertex& mv = m->Vertices[v];
    mv.Map.Init(u, t);
    mv.Stok.Init(8 * u, 0, 8 * t);
  }
  for (int f = 0; f < nf; f++) {
    CFace& face = m->Faces[f];
    face.Init(o.faces[3 * f], o.faces[3 * f + 1], o.faces[3 * f + 2]);
    face.nT = (short)nt;
    face.nT2 = 0;
    face.tag = 0;
    face.flag = 0;
  }
  return m;
}

// The finished copy marked as a generated mesh.
CObject3D* Generated(CObject3D* work) {
  CObject3D* copy = work->Duplicate2();
  copy->Status = 2;
  copy->Attribut = 2;
  return copy;
}

// The smoothed small image relief type 7 samples.
struct Small {
  int sw = 0, sh = 0;
  std::vector<char> smooth;

  void Build(const Outline& o) {
    int64_t bright = 0;
    for (int y = 0; y < o.h; y++)
      for (int x = 0; x < o.w; x++) bright += o.Red(x, y) >= 129;
    float ratio = (float)bright / ((float)o.w * (float)o.h), f = ratio * ratio * 0.5f;
    sw = std::max((int)(f * (float)o.w), o.w / 16);
    sh = std::max((int)(f * (float)o.h), o.h / 16);
    if (sw <= 0 || sh <= 0) return;
    std::vector<char> small((size_t)sw * sh);
    for (int j = 0; j < sh; j++)
      for (int i = 0; i < sw; i++)
        small[(size_t)i + (size_t)sw * j] = (char)o.Red((int)((int64_t)i * o.w / sw), (int)((int64_t)j * o.h / sh));
    smooth.resize(small.size());
    tex_smooth(small.data(), smooth.data(), sw, sh);
  }
  // Nothing to sample (a small image under 16 pixels without bright ones)
  // reads 127.5, the flat height.
  float At(float u, float v) const {
    if (smooth.empty()) return 127.5f;
    int x = std::min(std::max((int)(u * (float)(sw - 1)), 0), sw - 1);
    int y = std::min(std::max((int)(v * (float)(sh - 1)), 0), sh - 1);
    return (float)(unsigned char)smooth[(size_t)x + (size_t)sw * y];
  }
};

float Relief(int type, float nx, float nz, float r, float s) {
  auto ridge = [](float n) { return 1.5f * (n < 0.5f ? 2 * n : 2 - 2 * n) - 0.75f; };
  switch (type) {
    case 1: return r <= 1 ? 0.75f - 1.5f * r : -0.75f;
    case 2: return ridge(nx);
    case 3: return ridge(nz);
    case 4: return r <= 1 ? 1.5f * sinf(PI / 2 + r * PI / 2) - 0.75f : 1.5f * sinf(PI) - 0.75f;
    case 5: return 1.5f * sinf(PI * nx) - 0.75f;
    case 6: return 1.5f * sinf(PI * nz) - 0.75f;
    case 7: return s / 170 - 0.75f;
    default: return 0;
  }
}

void ApplyRelief(CObject3D* m, int type, const Small& small) {
  float minX = 1000, minZ = 1000, maxX = -1000, maxZ = -1000;
  for (int v = 0; v < m->nVertices; v++) {
    const CVector& p = m->Vertices[v].Stok;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  }
  float sx = maxX > minX ? maxX - minX : 1, sz = maxZ > minZ ? maxZ - minZ : 1;
  for (int v = 0; v < m->nVertices; v++) {
    CVertex& mv = m->Vertices[v];
    float nx = (mv.Stok.x - minX) / sx, nz = (mv.Stok.z - minZ) / sz;
    float r = sqrtf((2 * nx - 1) * (2 * nx - 1) + (2 * nz - 1) * (2 * nz - 1));
    mv.Stok.y = Relief(type, nx, nz, r, type == 7 ? small.At(mv.Map.x, mv.Map.y) : 0);
  }
}

}  // namespace

CObject3D* Marching2D(char* image, int w, int h, int cell, int nt, int type) {
  Outline o;
  if (!o.Setup(image, w, h, cell)) return nullptr;
  Small small;
  if (type == 7) small.Build(o);
  for (int i = 0; i < o.cw - 1; i++)
    for (int j = 0; j < o.ch - 1; j++) {
      o.Enter(i, j);
      auto in = [&](int c) { return o.CornerRed(c) != 0; };
      o.Emit(T1_CASES[in(NW) + 2 * in(NE) + 4 * in(SW)]);
      o.NewCase();
      o.Emit(T2_CASES[in(NE) + 2 * in(SE) + 4 * in(SW)]);
    }
  if (o.faces.empty()) return nullptr;
  std::unique_ptr<CObject3D> m = ToMesh(o, 0, 0, nt);
  ApplyRelief(m.get(), type, small);
  m->SetFaces();
  m->CalculateNormals(-1);
  m->Centered();
  CObject3D* copy = Generated(m.get());
  m->Free();
  return copy;
}

CObject3D* Marching2DCCC(char* image, int w, int h, int cell) {
  Outline o;
  if (!o.Setup(image, w, h, cell)) return nullptr;
  for (int i = 0; i < o.cw - 1; i++)
    for (int j = 0; j < o.ch - 1; j++) {
      o.Enter(i, j);
      auto in = [&](int c) { return o.CornerRed(c) == 255; };
      int mask = in(NW) + 2 * in(NE) + 4 * in(SE) + 8 * in(SW);
      if (mask == 5 || mask == 10) {
        float mean = (o.CornerRed(NW) + o.CornerRed(NE) + o.CornerRed(SE) + o.CornerRed(SW)) / 4.0f;
        if (mean > 127.5f) {
          o.Emit(SADDLE_JOINED[mask == 10]);
          continue;
        }
      }
      o.Emit(CELL_CASES[mask]);
    }
  if (o.faces.empty()) return nullptr;
  std::unique_ptr<CObject3D> m = ToMesh(o, w / 2, h / 2, 0);
  m->SetFaces();
  m->CalculateNormals(-1);
  CObject3D* copy = Generated(m.get());
  m->Free();
  return copy;
}
