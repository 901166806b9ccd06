// One box of an oriented-box tree against one box of another body, against
// a cube body, and against a sphere or a ball.
#include <cmath>
#include <limits>

#include "physics/world.h"

namespace {

// ---- box against box: corners, faces and segments of that test ----
constexpr float kBoxCorner[8][3] = {{-1, 1, 1}, {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                    {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
struct BoxFace {
  int axis;
  float sign;
  int loop[4];
};
constexpr BoxFace kBoxFace[6] = {{1, 1, {0, 1, 2, 3}},  {0, 1, {2, 1, 5, 6}},  {1, -1, {6, 5, 4, 7}},
                                 {0, -1, {7, 4, 0, 3}}, {2, -1, {2, 6, 7, 3}}, {2, 1, {5, 1, 0, 4}}};
constexpr int kBoxSegment[24][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                    {4, 0}, {5, 1}, {6, 2}, {7, 3}, {0, 2}, {2, 5}, {6, 4}, {7, 0},
                                    {2, 7}, {5, 0}, {1, 3}, {1, 6}, {5, 7}, {4, 3}, {6, 3}, {1, 4}};

// ---- box against cube or sphere: the shape numbering of those tests ----
constexpr float kShapePoint[14][3] = {{-1, 1, 1},  {1, 1, 1},   {1, -1, 1}, {-1, -1, 1}, {-1, 1, -1},
                                      {1, 1, -1},  {1, -1, -1}, {-1, -1, -1}, {0, 0, 1}, {0, 0, -1},
                                      {1, 0, 0},   {-1, 0, 0},  {0, 1, 0},  {0, -1, 0}};
constexpr int kShapeSegment[15][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7}, {7, 4}, {4, 5},
                                      {6, 2}, {5, 1}, {4, 0}, {7, 3}, {8, 9}, {10, 11}, {12, 13}};
struct ShapeFace {
  int axis;
  float sign;
  int loop[4];
  int corner;
  int a, b;
};
constexpr ShapeFace kShapeFace[6] = {{2, 1, {0, 1, 2, 3}, 0, 0, 1},  {1, -1, {3, 2, 6, 7}, 3, 0, 2},
                                     {0, -1, {0, 3, 7, 4}, 0, 1, 2}, {1, 1, {1, 0, 4, 5}, 1, 0, 2},
                                     {0, 1, {2, 1, 5, 6}, 2, 2, 1},  {2, -1, {4, 7, 6, 5}, 4, 0, 1}};

CVector UnitRefined(const CVector& v) {
  const float d = v.NormeCarree();
  if (!(d > 0.0f)) return {0, 0, 0};
  return v * rsqrt_refined(d);
}

// A box placed in the world: local axes and half sizes (plus the envelope)
// taken through its owner's matrices.
struct Placed {
  CVector centre;   // world
  CVector axis[3];  // world, unit
  float half[3];    // without the envelope
  float grown[3];   // with it

  Placed(const CVector& c, const CVector local[3], const float h[3], float E, const CMatrix& M, const CMatrix& R) {
    centre = c * M;
    for (int k = 0; k < 3; k++) {
      axis[k] = UnitRefined(Rotated(local[k], R));
      half[k] = h[k];
      grown[k] = h[k] + E;
    }
  }
  static Placed Of(const CPOB& p, const CPhysicBody& b, float E) {
    const CVector local[3] = {p.axisX, p.axisY, p.axisZ};
    const float h[3] = {p.maxX, p.maxY, p.maxZ};
    return Placed(p.centre, local, h, E, b.worldMatrix, b.rotationMatrix);
  }
  CVector HalfAxis(int k) const { return axis[k] * grown[k]; }
  CVector Point(const float s[3]) const {
    return centre + HalfAxis(0) * s[0] + HalfAxis(1) * s[1] + HalfAxis(2) * s[2];
  }
};

// A box of the box-against-box test as its owner's world matrix places it:
// the centre and the three half-axes (with the envelope), each corner being
// the centre plus or minus each half-axis.
struct Frame {
  const CPOB& box;
  const CMatrix& M;
  float E;
  CVector centre, half[3];

  Frame(const CPOB& p, const CMatrix& world, float envelope) : box(p), M(world), E(envelope) {
    centre = p.centre * M;
    half[0] = Rotated(p.axisX * (p.maxX + E), M);
    half[1] = Rotated(p.axisY * (p.maxY + E), M);
    half[2] = Rotated(p.axisZ * (p.maxZ + E), M);
  }
  // A bound on the size of the numbers the test's corners are computed from.
  float Scale() const {
    const CVector ax[3] = {box.axisX, box.axisY, box.axisZ};
    const float h[3] = {box.maxX + E, box.maxY + E, box.maxZ + E};
    float local = L1(box.centre), linear = 0;
    for (int k = 0; k < 3; k++) local += f_abs(h[k]) * L1(ax[k]);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        const float m = f_abs(M.m[r * 4 + c]);
        if (!(m <= linear)) linear = m;
      }
    return f_abs(M.m[12]) + f_abs(M.m[13]) + f_abs(M.m[14]) + 3 * linear * local;
  }
  static float L1(const CVector& v) { return f_abs(v.x) + f_abs(v.y) + f_abs(v.z); }
};

// True when a face plane of box b has every corner of box a strictly outside
// it, by a margin far above what rounding can move the test's corners and
// distances: the full test would then stop at one of b's face planes with
// nothing found. From the centres and half-axes alone, this costs a fraction
// of the sixteen corners; the margin is worked out only for a plane that
// separates at all. NaN or infinite values never separate here, nor a gap
// that overflows on the way from finite ones (a turn matrix with an entry
// near the float range): they are left to the full test.
bool FacePlaneSeparates(const Frame& a, const Frame& b, const CMatrix& R) {
  constexpr float kRelativeMargin = 1e-4f;
  // Below the normal floats the roundings lose a whole subnormal step each
  // instead of a relative one, and the relative margin itself underflows
  // (a turn matrix with a subnormal entry gives a subnormal normal): no gap
  // under this floor, far above what those steps add up to, separates.
  constexpr float kMarginFloor = 1024 * std::numeric_limits<float>::min();
  const CVector ax[3] = {b.box.axisX, b.box.axisY, b.box.axisZ};
  const CVector D = a.centre - b.centre;
  for (int k = 0; k < 3; k++) {
    const CVector n = Rotated(ax[k], R);
    const float reach = f_abs(n.dot(a.half[0])) + f_abs(n.dot(a.half[1])) + f_abs(n.dot(a.half[2]));
    const float q[3] = {n.dot(b.half[0]), n.dot(b.half[1]), n.dot(b.half[2])};
    const float nd = n.dot(D);
    for (const BoxFace& F : kBoxFace) {
      if (F.axis != k) continue;
      const float* c = kBoxCorner[F.loop[3]];
      const float gap = F.sign * (nd - (c[0] * q[0] + c[1] * q[1] + c[2] * q[2])) - reach;
      if (gap > kMarginFloor && std::isfinite(gap) && gap > kRelativeMargin * (a.Scale() + b.Scale()) * Frame::L1(n))
        return true;
    }
  }
  return false;
}

}  // namespace

int CPhysic::IsPobClosing1CollidingPobClosing2(int i1, int i2, CPOB* A, CPOB* B, int append, int slot) {
  scratch[slot].lastDepth = 0;
  const CPhysicBody &b1 = *bodies[i1], &b2 = *bodies[i2];
  const float E = COEF_ENVELOPPE;
  if (FacePlaneSeparates(Frame(*A, b1.worldMatrix, E), Frame(*B, b2.worldMatrix, E), b2.rotationMatrix)) return 0;
  CVector PA[8], PB[8], NA[6], NB[6];
  auto corners = [E](const CPOB& p, const CPhysicBody& b, CVector* P, CVector* N) {
    const CVector ax[3] = {p.axisX, p.axisY, p.axisZ};
    const float h[3] = {p.maxX + E, p.maxY + E, p.maxZ + E};
    for (int k = 0; k < 8; k++)
      P[k] = (p.centre + ax[0] * (kBoxCorner[k][0] * h[0]) + ax[1] * (kBoxCorner[k][1] * h[1]) +
              ax[2] * (kBoxCorner[k][2] * h[2])) *
             b.worldMatrix;
    for (int f = 0; f < 6; f++) N[f] = Rotated(ax[kBoxFace[f].axis] * kBoxFace[f].sign, b.rotationMatrix);
  };
  corners(*A, b1, PA, NA);
  corners(*B, b2, PB, NB);
  // The distances of the corners Ps of one box to the face planes of the
  // other (corners Pf, normals Nf); false when a face plane separates.
  auto distances = [](const CVector* Pf, const CVector* Nf, const CVector* Ps, float (*d)[8]) {
    for (int f = 0; f < 6; f++) {
      bool separates = true;
      const CVector& Q3 = Pf[kBoxFace[f].loop[3]];
      for (int k = 0; k < 8; k++) {
        d[f][k] = Nf[f].dot(Ps[k] - Q3);
        if (d[f][k] <= 0) separates = false;
      }
      if (separates) return false;
    }
    return true;
  };
  // The segments of that box crossing each face of the other: 1 when a
  // crossing point lies on a face. Each is appended, with the face normal
  // times `sign`, to `list`; without a list the first point found decides.
  auto crossings = [i2](const CVector* Pf, const CVector* Nf, const CVector* Ps, const float (*d)[8], float sign,
                        std::vector<ContactStruct>* list) {
    int found = 0;
    for (int f = 0; f < 6; f++)
      for (const auto& s : kBoxSegment) {
        const float di = d[f][s[0]], dj = d[f][s[1]];
        if (di * dj >= 0) continue;
        const float t = di / (di - dj);
        const CVector X = Ps[s[0]] + (Ps[s[1]] - Ps[s[0]]) * t;
        bool on = true;
        for (int m = 0; m < 4 && on; m++) {
          const CVector& Q0 = Pf[kBoxFace[f].loop[m]];
          const CVector& Q1 = Pf[kBoxFace[f].loop[(m + 1) % 4]];
          on = Nf[f].dot(cross(Q0 - X, Q1 - X)) >= 0;
        }
        if (!on) continue;
        if (!list) return 1;
        found = 1;
        list->push_back({0.0f, Nf[f] * sign, X, CONTACT_OBJECT, i2});
      }
    return found;
  };
  float dA[6][8], dB[6][8];
  if (!distances(PB, NB, PA, dA)) return 0;
  if (append != 1) {
    // Only the answer is asked for: both sets of planes first, then the
    // first point on a face.
    if (!distances(PA, NA, PB, dB)) return 0;
    return crossings(PB, NB, PA, dA, 1.0f, nullptr) || crossings(PA, NA, PB, dB, -1.0f, nullptr) ? 1 : 0;
  }
  std::vector<ContactStruct>& list = contacts[slot];
  int result = crossings(PB, NB, PA, dA, 1.0f, &list);
  if (!distances(PA, NA, PB, dB)) return 0;
  result |= crossings(PA, NA, PB, dB, -1.0f, &list);
  return result;
}

namespace {

// Segments of the shape with points `pts` against the faces of `box`,
// accepted strictly inside each face's rectangle; +1 / -1 depth markers per
// face. Appends with the face normal times `sign`.
int ShapeCrossings(const Placed& box, const CVector* boxPts, const CVector* pts, float sign,
                   std::vector<ContactStruct>& list, int tag) {
  int found = 0;
  for (int f = 0; f < 6; f++) {
    const ShapeFace& F = kShapeFace[f];
    const CVector N = box.axis[F.axis] * F.sign;
    const CVector& Q = boxPts[F.corner];
    float d[14];
    for (int k = 0; k < 14; k++) d[k] = N.dot(pts[k] - Q);
    bool first = true;
    for (const auto& s : kShapeSegment) {
      const float di = d[s[0]], dj = d[s[1]];
      if (!(di * dj < 0)) continue;
      const float t = di / (di - dj);
      const CVector X = pts[s[0]] + (pts[s[1]] - pts[s[0]]) * t;
      const CVector r = X - box.centre;
      if (!(f_abs(r.dot(box.axis[F.a])) < box.half[F.a] && f_abs(r.dot(box.axis[F.b])) < box.half[F.b])) continue;
      list.push_back({first ? 1.0f : -1.0f, N * sign, X, CONTACT_OBJECT, tag});
      first = false;
      found = 1;
    }
  }
  return found;
}

}  // namespace

int CPhysic::IsPobClosing1CollidingCube2(int i1, int i2, CPOB* A, int append, int slot) {
  const CPhysicBody &b1 = *bodies[i1], &b2 = *bodies[i2];
  const float E = COEF_ENVELOPPE;
  const Placed box = Placed::Of(*A, b1, E);
  const CVector cubeAxes[3] = {b2.axisX, b2.axisY, b2.axisZ};
  const float cubeHalf[3] = {b2.halfX, b2.halfY, b2.halfZ};
  CMatrix M2 = b2.worldMatrix;
  const CVector p2 = Seen(i2).position;
  M2.m[12] = p2.x;
  M2.m[13] = p2.y;
  M2.m[14] = p2.z;
  const Placed cube({0, 0, 0}, cubeAxes, cubeHalf, E, M2, b2.rotationMatrix);
  const CVector D = cube.centre - box.centre;
  auto overlap = [&](const CVector& L) {
    float o = -f_abs(L.dot(D));
    for (int k = 0; k < 3; k++) o += f_abs(L.dot(box.HalfAxis(k))) + f_abs(L.dot(cube.HalfAxis(k)));
    return o;
  };
  float depth = 0;
  CVector dir{0, 0, 0};
  for (int k = 0; k < 6; k++) {
    const CVector L = k < 3 ? box.axis[k] : cube.axis[k - 3];
    const float o = overlap(L);
    if (o < 0) return 0;
    if (k == 0) {
      depth = o < D.Norme() ? o : D.Norme();
      dir = L;
    } else if (o < depth) {
      depth = o;
      dir = k == 1 ? L : L * -1.0f;
    }
  }
  if (A->kind == POB_CLOSING || A->kind == POB_CLOSING_LIST) {
    scratch[slot].lastDepth = depth;
    scratch[slot].lastDirection = dir;
  }
  if (append != 1) return 1;
  CVector PA[14], PC[14];
  for (int k = 0; k < 14; k++) {
    PA[k] = box.Point(kShapePoint[k]);
    PC[k] = cube.Point(kShapePoint[k]);
  }
  std::vector<ContactStruct>& list = contacts[slot];
  const int a = ShapeCrossings(cube, PC, PA, 1.0f, list, i2);
  const int b = ShapeCrossings(box, PA, PC, -1.0f, list, i2);
  return a | b;
}

int CPhysic::IsPobClosing1CollidingBall2(int i1, int i2, CPOB* A, const CVector& S, float rho, int append,
                                         int slot) {
  const CPhysicBody& b1 = *bodies[i1];
  const Placed box = Placed::Of(*A, b1, COEF_ENVELOPPE);
  const CVector D = S - box.centre;
  const CVector u[3] = {box.HalfAxis(0), box.HalfAxis(1), box.HalfAxis(2)};
  const CVector dirs[7] = {u[0], u[1], u[2], u[0] + u[1], u[0] + u[2], u[1] + u[2], u[0] + u[1] + u[2]};
  float depth = D.Norme();
  CVector dir{0, 0, 0};
  for (const CVector& raw : dirs) {
    const CVector L = UnitRefined(raw);
    const float o = f_abs(L.dot(u[0])) + f_abs(L.dot(u[1])) + f_abs(L.dot(u[2])) - f_abs(L.dot(D)) + rho;
    if (o < 0) return 0;
    if (o < depth) {
      depth = o;
      dir = L;
    }
  }
  if (A->kind == POB_CLOSING || A->kind == POB_CLOSING_LIST) {
    scratch[slot].lastDepth = depth;
    scratch[slot].lastDirection = dir;
  }
  if (append != 1) return append == 0 ? 1 : 0;
  CVector PA[14];
  for (int k = 0; k < 14; k++) PA[k] = box.Point(kShapePoint[k]);
  std::vector<ContactStruct>& list = contacts[slot];
  int found = 0;
  for (const ShapeFace& F : kShapeFace) {
    const CVector N = box.axis[F.axis] * F.sign;
    const float d = N.dot(S - PA[F.corner]);
    if (!(d > 0 && d < rho)) continue;
    const CVector P = S - N * d;
    bool inside = true;
    for (int m = 0; m < 4 && inside; m++) {
      const CVector& Q0 = PA[F.loop[m]];
      const CVector& Q1 = PA[F.loop[(m + 1) % 4]];
      inside = cross(Q1 - Q0, P - Q0).dot(N) <= 0;
    }
    if (!inside) continue;
    list.push_back({0.0f, N * -1.0f, P, CONTACT_OBJECT, i2});
    found = 1;
  }
  if (found) return 1;
  for (const auto& s : kShapeSegment) {
    const CVector G = PA[s[1]] - PA[s[0]], F = PA[s[0]] - S;
    const float a = G.dot(G), b = F.dot(G), c = F.dot(F) - rho * rho;
    const float disc = b * b - a * c;
    if (!(disc >= 0) || !(a > 0)) continue;
    const float q = std::sqrt(disc);
    for (float t : {(q - b) / a, -(q + b) / a}) {
      if (!(t >= 0 && t <= 1)) continue;
      const CVector X = PA[s[0]] + G * t;
      CVector n = X - S;
      n.Normalise();
      list.push_back({0.0f, n, X, CONTACT_OBJECT, i2});
      found = 1;
    }
  }
  return found;
}

int CPhysic::IsPobClosing1CollidingSphere2(int i1, int i2, CPOB* A, int append, int slot) {
  return IsPobClosing1CollidingBall2(i1, i2, A, Seen(i2).position, bodies[i2]->radius + COEF_ENVELOPPE, append,
                                     slot);
}
