// Cube against cube and cube against sphere: a separating-axis test on the
// face directions, then crossings of edges and centre lines with faces.
#include <cmath>

#include "physics/world.h"

namespace {

// Signs of the fourteen points: eight corners, then six face centres.
constexpr float kPoint[14][3] = {{-1, 1, 1},  {1, 1, 1},  {1, -1, 1}, {-1, -1, 1}, {-1, 1, -1},
                                 {1, 1, -1},  {1, -1, -1}, {-1, -1, -1}, {0, 0, 1}, {0, 0, -1},
                                 {1, 0, 0},   {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
constexpr int kSegment[15][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7}, {7, 4}, {4, 5},
                                 {6, 2}, {5, 1}, {4, 0}, {7, 3}, {8, 9}, {10, 11}, {12, 13}};
// Per face: the axis (0 u, 1 v, 2 w) and sign of its outward normal, its
// corner loop, plane corner, and in-plane axes.
struct Face {
  int axis;
  float sign;
  int loop[4];
  int corner;
  int a, b;
};
constexpr Face kFace[6] = {{2, 1, {0, 1, 2, 3}, 0, 0, 1},  {1, -1, {3, 2, 6, 7}, 3, 0, 2},
                           {0, -1, {0, 3, 7, 4}, 0, 1, 2}, {1, 1, {1, 0, 4, 5}, 1, 0, 2},
                           {0, 1, {2, 1, 5, 6}, 2, 2, 1},  {2, -1, {4, 7, 6, 5}, 4, 0, 1}};

// A cube as the tests see it in the world.
struct WorldCube {
  CVector centre;
  CVector axis[3];  // unit world axes
  float half[3];
  CVector point[14];

  explicit WorldCube(const CPhysicBody& b, const CVector& p, bool points) : centre(p) {
    const CVector local[3] = {b.axisX, b.axisY, b.axisZ};
    half[0] = b.halfX;
    half[1] = b.halfY;
    half[2] = b.halfZ;
    for (int k = 0; k < 3; k++) {
      axis[k] = Rotated(local[k], b.rotationMatrix);
      axis[k].Normalise();
    }
    if (!points) return;
    // The body's placement with its centre at the snapshot position.
    CMatrix M = b.worldMatrix;
    M.m[12] = p.x;
    M.m[13] = p.y;
    M.m[14] = p.z;
    for (int k = 0; k < 14; k++) {
      const CVector l = local[0] * (kPoint[k][0] * half[0]) + local[1] * (kPoint[k][1] * half[1]) +
                        local[2] * (kPoint[k][2] * half[2]);
      point[k] = l * M;
    }
  }
  CVector HalfAxis(int k) const { return axis[k] * half[k]; }
  float Reach(const CVector& L) const {
    return f_abs(L.dot(HalfAxis(0))) + f_abs(L.dot(HalfAxis(1))) + f_abs(L.dot(HalfAxis(2)));
  }
  CVector Normal(int f) const { return axis[kFace[f].axis] * kFace[f].sign; }
};

// Edges and centre lines of `pts` against the faces of `box`, each accepted
// crossing appended with the face's normal times `sign`.
int CrossFaces(const WorldCube& box, const WorldCube& pts, float sign, std::vector<ContactStruct>& list, int tag) {
  int found = 0;
  for (int f = 0; f < 6; f++) {
    const CVector N = box.Normal(f);
    const float off = N.dot(box.point[kFace[f].corner]);
    float d[14];
    for (int k = 0; k < 14; k++) d[k] = N.dot(pts.point[k]) - off;
    const CVector ea = box.axis[kFace[f].a], eb = box.axis[kFace[f].b];
    const float ha = box.half[kFace[f].a], hb = box.half[kFace[f].b];
    bool first = true;
    for (const auto& s : kSegment) {
      const float da = d[s[0]], db = d[s[1]];
      if (!(da * db < 0)) continue;
      const float t = da / (da - db);
      const CVector X = pts.point[s[0]] + (pts.point[s[1]] - pts.point[s[0]]) * t;
      const CVector r = X - box.centre;
      if (!(f_abs(r.dot(ea)) < ha && f_abs(r.dot(eb)) < hb)) continue;
      list.push_back({first ? 1.0f : -1.0f, N * sign, X, CONTACT_OBJECT, tag});
      first = false;
      found = 1;
    }
  }
  return found;
}

bool SpheresApart(const CVector& p1, float r1, const CVector& p2, float r2) { return (p2 - p1).Norme() >= r1 + r2; }

}  // namespace

int CPhysic::IsCube1CollidingCube2(int i1, int i2, int append, int slot) {
  const CPhysicBody &b1 = *bodies[i1], &b2 = *bodies[i2];
  const CVector p1 = Seen(i1).position, p2 = Seen(i2).position;
  if (SpheresApart(p1, b1.radius, p2, b2.radius)) return 0;
  const WorldCube c1(b1, p1, append == 1), c2(b2, p2, append == 1);
  const CVector D = p2 - p1;
  for (const WorldCube* c : {&c1, &c2})
    for (const CVector& L : c->axis)
      if (f_abs(L.dot(D)) > c1.Reach(L) + c2.Reach(L)) return 0;
  if (append != 1) return 1;
  std::vector<ContactStruct>& list = contacts[slot];
  const int a = CrossFaces(c2, c1, 1.0f, list, i2);
  const int b = CrossFaces(c1, c2, -1.0f, list, i2);
  return a | b;
}

namespace {

// Where the segment from Pa to Pb meets the sphere (q, r): both roots, in
// order, each kept when it lies on the segment; the normal by `outward`.
int SegmentSphere(const CVector& Pa, const CVector& Pb, const CVector& q, float r, bool towardCube,
                  std::vector<ContactStruct>& list, int tag) {
  const CVector D = Pb - Pa;
  const float A = D.dot(D), B = D.dot(Pa - q), C = (Pa - q).NormeCarree() - r * r;
  const float disc = B * B - A * C;
  if (!(disc >= 0) || !(A > 0)) return 0;
  const float s = std::sqrt(disc);
  int found = 0;
  for (float t : {(-B + s) / A, (-B - s) / A}) {
    if (!(t >= 0 && t <= 1)) continue;
    const CVector X = Pa + D * t;
    CVector n = towardCube ? X - q : q - X;
    n.Normalise();
    list.push_back({0.0f, n, X, CONTACT_OBJECT, tag});
    found = 1;
  }
  return found;
}

// Faces of the cube against the sphere's point nearest to each face plane.
int FacesSphere(const WorldCube& c, const CVector& q, float r, float sign, std::vector<ContactStruct>& list,
                int tag) {
  int found = 0;
  for (int f = 0; f < 6; f++) {
    const CVector N = c.Normal(f);
    const float s = N.dot(q) - N.dot(c.point[kFace[f].corner]);
    if (!(s > 0 && s < r)) continue;
    const CVector S = q - N * r;
    bool inside = true;
    for (int k = 0; k < 4 && inside; k++) {
      const CVector& Q0 = c.point[kFace[f].loop[k]];
      const CVector& Q1 = c.point[kFace[f].loop[(k + 1) % 4]];
      inside = cross(Q1 - Q0, S - Q0).dot(N) <= 0;
    }
    if (!inside) continue;
    list.push_back({0.0f, N * sign, S, CONTACT_OBJECT, tag});
    found = 1;
  }
  return found;
}

}  // namespace

int CPhysic::IsCube1CollidingSphere2(int i1, int i2, int append, int slot) {
  const CPhysicBody &b1 = *bodies[i1], &b2 = *bodies[i2];
  const CVector p1 = Seen(i1).position, q = Seen(i2).position;
  const float r = b2.radius;
  if (SpheresApart(p1, b1.radius, q, r)) return 0;
  const WorldCube c(b1, p1, append == 1);
  const CVector h0 = c.HalfAxis(0), h1 = c.HalfAxis(1), h2 = c.HalfAxis(2);
  const CVector dirs[7] = {c.axis[0], c.axis[1], c.axis[2], h0 + h1, h0 + h2, h1 + h2, h0 + h1 + h2};
  for (CVector L : dirs) {
    L.Normalise();
    if (f_abs(L.dot(q - p1)) > c.Reach(L) + r) return 0;
  }
  if (append != 1) return 1;
  std::vector<ContactStruct>& list = contacts[slot];
  int found = FacesSphere(c, q, r, -1.0f, list, i2);
  for (const auto& s : kSegment) found |= SegmentSphere(c.point[s[0]], c.point[s[1]], q, r, true, list, i2);
  return found;
}

int CPhysic::IsSphere1CollidingCube2(int i1, int i2, int append, int slot) {
  const CPhysicBody &b1 = *bodies[i1], &b2 = *bodies[i2];
  const CVector q = Seen(i1).position, p2 = Seen(i2).position;
  const float r = b1.radius;
  if (SpheresApart(q, r, p2, b2.radius)) return 0;
  const WorldCube c(b2, p2, append == 1);
  for (const CVector& L : c.axis)
    if (f_abs(L.dot(p2 - q)) > c.Reach(L) + r) return 0;
  if (append != 1) return 1;
  std::vector<ContactStruct>& list = contacts[slot];
  int found = FacesSphere(c, q, r, 1.0f, list, i2);
  for (const auto& s : kSegment) found |= SegmentSphere(c.point[s[0]], c.point[s[1]], q, r, false, list, i2);
  return found;
}
