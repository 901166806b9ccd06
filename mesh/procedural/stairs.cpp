// Slab staircases, straight or winding around the y axis.
#include <cmath>

#include "mesh/procedural/primitive.h"

using prim::Vec;

namespace {

// One staircase vertex: on the outer (O) or inner (I) side of step boundary
// k + at, at the soffit line yL or the tread top yT of boundary k + level.
struct StairSlot {
  bool outer;
  int at;
  bool top;
  int level;
  float u, v;
};

// Step 0's block of twenty vertices (k = 0).
const StairSlot FIRST_STEP[20] = {
    {true, 0, false, 0, 0, 1},  {true, 0, true, 0, 0, 0},   {false, 0, false, 0, 1, 1},
    {false, 0, true, 0, 1, 0},  {false, 0, false, 0, 0, 0}, {false, 0, true, 0, 1, 0},
    {false, 1, true, 0, 1, 1},  {false, 1, false, 1, 0, 1}, {true, 0, false, 0, 0, 1},
    {true, 0, true, 0, 1, 1},   {true, 1, true, 0, 1, 0},   {true, 1, false, 1, 0, 0},
    {true, 0, false, 0, 0, 0},  {false, 0, false, 0, 1, 0}, {false, 1, false, 1, 1, 1},
    {true, 1, false, 1, 0, 1},  {true, 0, true, 0, 0, 0},   {true, 1, true, 0, 1, 0},
    {false, 1, true, 0, 1, 1},  {false, 0, true, 0, 0, 1},
};
const int FIRST_FACES[10][3] = {{1, 3, 2},    {1, 2, 0},    {4, 5, 6},    {4, 6, 7},
                                {11, 10, 9},  {11, 9, 8},   {12, 13, 14}, {12, 14, 15},
                                {16, 17, 18}, {16, 18, 19}};

// A later step k's vertices from R-2 (R = 22k in Escalier), then the four end
// vertices the last step adds. Slots R+8 and R+13 carry no texture (zero).
const StairSlot LATER_STEP[26] = {
    {true, 0, false, 0, 0, 0},   {false, 0, false, 0, 1, 0},  {false, 1, false, 1, 1, 1},
    {true, 1, false, 1, 0, 1},   {true, 0, true, 0, 0, 0},    {true, 1, true, 0, 1, 0},
    {false, 1, true, 0, 1, 1},   {false, 0, true, 0, 0, 1},   {false, 0, false, 0, 0, 0},
    {false, 0, true, -1, 1, 0},  {false, 0, true, 0, 0, 0},   {false, 1, true, 0, 1, 1},
    {false, 1, false, 1, 0, 1},  {true, 0, false, 0, 0, 1},   {true, 0, true, -1, 1, 1},
    {true, 0, true, 0, 0, 0},    {true, 1, true, 0, 1, 0},    {true, 1, false, 1, 0, 0},
    {false, 0, true, -1, 0, 1},  {false, 0, true, 0, 1, 1},   {true, 0, true, 0, 1, 0},
    {true, 0, true, -1, 0, 0},   {true, 1, false, 1, 0, 1},   {true, 1, true, 0, 1, 1},
    {false, 1, true, 0, 1, 0},   {false, 1, false, 1, 0, 0},
};

struct Stair {
  float a, b, w, rise, e, turn;
  int n;

  CVector At(const StairSlot& s, int k) const {
    int kk = k + s.at, kl = k + s.level;
    float y = (float)kl * rise + (s.top ? b * 0.5f : b * -0.5f);
    float half = s.outer ? w * 0.5f : w * -0.5f;
    if (e <= 0) return Vec((float)kk * a * (1.0f / (float)n), y, half);
    float th = (float)kk * turn * 0.017453294f, r = e + half;
    return Vec(r * sinf(th), y, r * cosf(th));
  }
  void Put(CObject3D* o, int index, const StairSlot& s, int k) const {
    prim::Place(o, index, At(s, k), s.u, s.v);
  }
};

// Shared start of both staircases: the sound range, the arrays, step 0 and
// its ten faces. False when the object is left empty.
bool BeginStair(CObject3D* o, Stair& st, int64_t nv, int64_t nf) {
  if (!prim::BeginCounted(o, nv, nf, st.n >= 2)) return false;
  st.rise = st.rise / (float)(st.n - 1);
  for (int i = 0; i < 20; i++) st.Put(o, i, FIRST_STEP[i], 0);
  for (int f = 0; f < 10; f++) o->Triangle(f, FIRST_FACES[f][0], FIRST_FACES[f][1], FIRST_FACES[f][2]);
  return true;
}

// The last step's four end vertices from `first` and its two end faces.
void EndStair(CObject3D* o, const Stair& st, int first, int face) {
  for (int q = 0; q < 4; q++) st.Put(o, first + q, LATER_STEP[22 + q], st.n - 1);
  o->Triangle(face, first + 3, first + 2, first + 1);
  o->Triangle(face + 1, first + 3, first + 1, first);
}

}  // namespace

void CObject3D::Escalier(float a, float b, float w, float d, int n, float e, float f) {
  Stair st{a, b, w, d, e, f, n};
  int64_t m = prim::CountOf(n);
  if (!BeginStair(this, st, 22 * m + 2, 12 * m)) return;
  for (int k = 1; k < n; k++) {
    int r = 22 * k, fc = 10 + 12 * (k - 1);
    for (int i = 0; i < 22; i++) st.Put(this, r - 2 + i, LATER_STEP[i], k);
    static const int FACES[12][3] = {{-2, -1, 0},  {-2, 0, 1},   {2, 3, 4},    {2, 4, 5},
                                     {6, 7, 9},    {6, 9, 10},   {7, 8, 9},    {15, 14, 12},
                                     {15, 12, 11}, {14, 13, 12}, {19, 18, 17}, {19, 17, 16}};
    for (int q = 0; q < 12; q++) Triangle(fc + q, r + FACES[q][0], r + FACES[q][1], r + FACES[q][2]);
    if (k == n - 1) EndStair(this, st, r + 20, fc + 12);
  }
  prim::Finish(this);
}

// Writes Q to four vertices, in order.
static void StairQuadTexture(CObject3D* o, int p0, int p1, int p2, int p3) {
  const int ids[4] = {p0, p1, p2, p3};
  static const float Q[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) o->Vertices[ids[i]].Map.Init(Q[i][0], Q[i][1]);
}

void CObject3D::Escalier2(float a, float b, float w, float d, int n, float e, float f) {
  Stair st{a, b, w, d, e, f, n};
  int64_t m = prim::CountOf(n);
  if (!BeginStair(this, st, 20 * m + 4, 12 * m)) return;
  // Ends of the previous step that this one's faces reuse: soffit (po, pi),
  // inner side (iN, iJ), outer side (oJ, oN).
  int po = 15, pi = 14, iN = 7, iJ = 6, oJ = 10, oN = 11;
  for (int k = 1; k < n; k++) {
    int p = 20 * k, fc = 10 + 12 * (k - 1);
    for (int i = 0; i < 20; i++) st.Put(this, p + i, LATER_STEP[i + 2], k);
    const int faces[12][3] = {{po, pi, p},          {po, p, p + 1},           {p + 2, p + 3, p + 4},
                              {p + 2, p + 4, p + 5}, {iN, iJ, p + 9},          {iN, p + 9, p + 10},
                              {iJ, p + 8, p + 9},    {p + 15, p + 14, oJ},     {p + 15, oJ, oN},
                              {p + 14, p + 13, oJ},  {p + 19, p + 18, p + 17}, {p + 19, p + 17, p + 16}};
    for (int q = 0; q < 12; q++) Triangle(fc + q, faces[q][0], faces[q][1], faces[q][2]);
    StairQuadTexture(this, po, pi, p, p + 1);
    StairQuadTexture(this, p + 2, p + 3, p + 4, p + 5);
    StairQuadTexture(this, iN, iJ, p + 9, p + 10);
    StairQuadTexture(this, p + 15, p + 14, oJ, oN);
    StairQuadTexture(this, p + 19, p + 18, p + 17, p + 16);
    if (k == n - 1) EndStair(this, st, p + 20, fc + 12);
    po = p + 1, pi = p, iN = p + 10, iJ = p + 9, oJ = p + 14, oN = p + 15;
  }
  prim::Finish(this);
}
