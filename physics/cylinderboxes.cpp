// A cylinder body against the boxes of another body's box tree: one box
// node (separating axes, then the side line against the box's faces and
// the box's edges against the cylinder's side and end discs), the same
// seen from the box body, and the walks over the tree.
#include <cmath>

#include "physics/cylinder_geometry.h"
#include "physics/world.h"

namespace {

constexpr int kMaxDepth = 64;

// A box node in the world: its fourteen points (eight corners, then the
// six face centres) and what builds them.
struct WorldBox {
  CVector K, A[3];
  float e[3];
  CVector points[14];
};

WorldBox Place(const CPOB& node, const CPhysicBody& owner) {
  WorldBox b;
  b.K = node.centre * owner.worldMatrix;
  b.A[0] = Rotated(node.axisX, owner.rotationMatrix);
  b.A[1] = Rotated(node.axisY, owner.rotationMatrix);
  b.A[2] = Rotated(node.axisZ, owner.rotationMatrix);
  b.e[0] = node.maxX + COEF_ENVELOPPE;
  b.e[1] = node.maxY + COEF_ENVELOPPE;
  b.e[2] = node.maxZ + COEF_ENVELOPPE;
  static const int8_t kSigns[8][3] = {{-1, 1, 1},  {1, 1, 1},   {1, 1, -1},  {-1, 1, -1},
                                      {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
  const CVector W[3] = {b.A[0] * b.e[0], b.A[1] * b.e[1], b.A[2] * b.e[2]};
  for (int c = 0; c < 8; c++) b.points[c] = b.K + W[0] * kSigns[c][0] + W[1] * kSigns[c][1] + W[2] * kSigns[c][2];
  b.points[8] = b.K + W[2];
  b.points[9] = b.K - W[2];
  b.points[10] = b.K + W[0];
  b.points[11] = b.K - W[0];
  b.points[12] = b.K + W[1];
  b.points[13] = b.K - W[1];
  return b;
}

constexpr int8_t kFaces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
constexpr int8_t kSegments[15][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7}, {7, 4}, {4, 5},
                                     {6, 2}, {5, 1}, {4, 0}, {7, 3}, {8, 9}, {10, 11}, {12, 13}};

// True when some axis separates the two boxes of half vectors V and W.
bool Separated(const CVector& d, const CVector V[3], const CVector W[3]) {
  const CVector axes[13] = {V[0],        V[1],        V[2],        W[0],        W[1],
                            W[2],        W[0] + W[1], W[1] + W[2], W[0] + W[2], W[0] + W[1] + W[2],
                            V[0] + V[1], V[2] + V[1], V[2] + V[0]};
  for (CVector L : axes) {
    L.Normalise();
    float reach = 0;
    for (int k = 0; k < 3; k++) reach += f_abs(V[k].dot(L)) + f_abs(W[k].dot(L));
    if (f_abs(d.dot(L)) > reach) return true;
  }
  return false;
}

}  // namespace

void CPhysic::TurnContactsFrom(int slot, size_t first, int tag) {
  std::vector<ContactStruct>& list = contacts[slot];
  for (size_t e = first; e < list.size(); e++) {
    list[e].normal = list[e].normal * -1.0f;
    list[e].tag = tag;
  }
}

int CPhysic::IsCylinder1CollidingPobClosing2(int i1, int i2, CPOB* B, int append, int slot) {
  const CPhysicBody& cyl = *bodies[i1];
  const CPhysicBody& owner = *bodies[i2];
  // A cylinder with a box tree of its own is a box throughout.
  if (cyl.pob) return owner.pob ? IsPobClosing1CollidingPobClosing2(i1, i2, cyl.pob, owner.pob, append, slot) : 0;
  if (!B) return 0;
  const WorldBox box = Place(*B, owner);
  const CVector P = Seen(i1).position;
  const float r = cyl.radius, h = cyl.cylinderLength * 0.5f, E = COEF_ENVELOPPE;
  const CVector u = CylinderAxisWorld(cyl);
  CVector b0, b1;
  b0.Base(cyl.cylinderAxis, 0);
  b1.Base(cyl.cylinderAxis, 1);
  b0 = Rotated(b0, cyl.rotationMatrix);
  b1 = Rotated(b1, cyl.rotationMatrix);
  const CVector V[3] = {b0 * (r + E), b1 * (r + E), u * (h + E)};
  const CVector W[3] = {box.A[0] * box.e[0], box.A[1] * box.e[1], box.A[2] * box.e[2]};
  const CVector KP = box.K - P;
  if (Separated(KP, V, W)) return 0;

  std::vector<ContactStruct>& list = contacts[slot];
  int result = 0;
  auto hit = [&](const CVector& n, const CVector& p) {
    result = 1;
    if (append != 0) list.push_back({0.0f, n, p, CONTACT_OBJECT, i2});
  };

  // The side line facing the box. A box centre on the cylinder's own
  // centre has no direction: the first base direction stands in.
  const float kp = KP.Norme();
  const CVector C = kp > 0 ? KP * (1.0f / kp) : b0;
  CVector s{0, 0, 0};
  if (!(kp > 0)) s = b0;
  else if (f_abs(u.dot(C)) <= 0.9f) s = UnitRefined(cross(cross(u, C), u));
  const CVector S1 = P + s * r + u * h, S2 = P + s * r - u * h, mid = P + s * r;

  for (const auto& f : kFaces) {
    const CVector& Q = box.points[f[0]];
    CVector n = cross(box.points[f[1]] - Q, box.points[f[2]] - Q);
    n.Normalise();
    if (n.dot(Q - box.K) < 0) n = n * -1.0f;
    const float along = n.dot(S2 - S1);
    const float t = n.dot(Q - S1) / along;
    if (t > 0 && t < 1 && n.dot(S1) > n.dot(box.K) && n.dot(S2) > n.dot(box.K)) hit(s * -1.0f, mid);
  }

  auto inside = [](float t) { return t > -SMALLF && t < 1.0f + SMALLF; };
  for (const auto& sg : kSegments) {
    const CVector& A = box.points[sg[0]];
    const CVector& Bp = box.points[sg[1]];
    const CVector D = Bp - A;
    if (DistanceToAxis(A, P, u) < r && DistanceToAxis(Bp, P, u) < r) {
      hit(C * -1.0f, (A + Bp) * 0.5f);
    } else {
      const CVector A0 = A - P;
      const CVector w0 = A0 - u * A0.dot(u), wd = D - u * D.dot(u);
      const float qa = wd.dot(wd), qb = 2.0f * w0.dot(wd), qc = w0.dot(w0) - r * r;
      float t1 = 0, t2 = 0, disc = -1;
      if (qa > 0) ResoudAttBtC(qa, qb, qc, &t1, &t2, &disc);
      if (disc >= 0)
        for (const float t : {t1, t2}) {
          if (!inside(t)) continue;
          const CVector X = A + D * t;
          if (f_abs((X - P).dot(u)) < h) hit(UnitRefined(P - X), X);
        }
    }
    for (const float side : {1.0f, -1.0f}) {
      const CVector centre = P + u * (h * side);
      const float sa = (A - centre).dot(u), sb = (Bp - centre).dot(u);
      if (!((sa < 0 && sb > 0) || (sa > 0 && sb < 0))) continue;
      const float t = sa / (sa - sb);
      if (!(t > -SMALLF && t < 1.0f + SMALLF)) continue;
      const CVector X = A + D * t;
      if ((X - centre).Norme() < r) hit(u * -side, X);
    }
  }
  return result;
}

int CPhysic::IsPobClosing1CollidingCylinder2(int i1, int i2, CPOB* B, int append, int slot) {
  const size_t first = contacts[slot].size();
  const int r = IsCylinder1CollidingPobClosing2(i2, i1, B, append, slot);
  if (append != 0) TurnContactsFrom(slot, first, i2);
  return r;
}

namespace {

// The walk of a box tree: `bound` tests a node without contacts, `test`
// with them. Stops 64 levels deep.
template <class Bound, class Test>
int WalkForCylinder(CPOB* N, int depth, const Bound& bound, const Test& test) {
  int acc = 0;
  for (; N && depth < kMaxDepth; N = N->left, depth++) {
    switch (N->kind) {
      case POB_MULTI:
        if (bound(N) != 1) return acc;
        break;
      case POB_CLOSING: return acc | test(N);
      case POB_CLOSING_LIST: acc |= test(N); break;
      default: {
        if (bound(N) != 1) return acc;
        acc |= WalkForCylinder(N->left, depth + 1, bound, test);
        return acc | WalkForCylinder(N->right, depth + 1, bound, test);
      }
    }
  }
  return acc;
}

}  // namespace

int CPhysic::IsCylinder1CollidingPob2(int i1, int i2, CPOB* N, int append, int slot) {
  return WalkForCylinder(
      N, 0, [&](CPOB* n) { return IsCylinder1CollidingPobClosing2(i1, i2, n, 0, slot); },
      [&](CPOB* n) { return IsCylinder1CollidingPobClosing2(i1, i2, n, append, slot); });
}

int CPhysic::IsPob1CollidingCylinder2(int i1, int i2, CPOB* N, int append, int slot) {
  return WalkForCylinder(
      N, 0, [&](CPOB* n) { return IsCylinder1CollidingPobClosing2(i2, i1, n, 0, slot); },
      [&](CPOB* n) { return IsPobClosing1CollidingCylinder2(i1, i2, n, append, slot); });
}
