#pragma once
// The box-against-box test as it stands without any early rejection: the
// sixteen corners, the twelve face planes and the face passes. The
// reference of the box-rejection test and of its fuzz harness: the test
// with its early rejection must give the same answer and the same
// contacts, bit for bit.
#include <vector>

#include "physics/world.h"

namespace phys_test {

constexpr float kCorner[8][3] = {{-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                 {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
struct Face {
  int axis;
  float sign;
  int loop[4];
};
constexpr Face kFace[6] = {{1, 1, {0, 1, 2, 3}},  {0, 1, {2, 1, 5, 6}},  {1, -1, {6, 5, 4, 7}},
                           {0, -1, {7, 4, 0, 3}}, {2, -1, {2, 6, 7, 3}}, {2, 1, {5, 1, 0, 4}}};
constexpr int kSegment[24][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                 {4, 0}, {5, 1}, {6, 2}, {7, 3}, {0, 2}, {2, 5}, {6, 4}, {7, 0},
                                 {2, 7}, {5, 0}, {1, 3}, {1, 6}, {5, 7}, {4, 3}, {6, 3}, {1, 4}};

// The plain test without any early rejection, as the reference.
inline int PlainBoxBox(const CPhysicBody& b1, const CPhysicBody& b2, const CPOB& A, const CPOB& B, int i2,
                std::vector<ContactStruct>& list) {
  const float E = COEF_ENVELOPPE;
  CVector PA[8], PB[8], NA[6], NB[6];
  auto corners = [E](const CPOB& p, const CPhysicBody& b, CVector* P, CVector* N) {
    const CVector ax[3] = {p.axisX, p.axisY, p.axisZ};
    const float h[3] = {p.maxX + E, p.maxY + E, p.maxZ + E};
    for (int k = 0; k < 8; k++)
      P[k] = (p.centre + ax[0] * (kCorner[k][0] * h[0]) + ax[1] * (kCorner[k][1] * h[1]) +
              ax[2] * (kCorner[k][2] * h[2])) *
             b.worldMatrix;
    for (int f = 0; f < 6; f++) N[f] = Rotated(ax[kFace[f].axis] * kFace[f].sign, b.rotationMatrix);
  };
  corners(A, b1, PA, NA);
  corners(B, b2, PB, NB);
  int result = 0;
  auto pass = [&](const CVector* Pf, const CVector* Nf, const CVector* Ps, float sign) {
    float d[6][8];
    for (int f = 0; f < 6; f++) {
      bool separates = true;
      for (int k = 0; k < 8; k++) {
        d[f][k] = Nf[f].dot(Ps[k] - Pf[kFace[f].loop[3]]);
        if (d[f][k] <= 0) separates = false;
      }
      if (separates) return false;
    }
    for (int f = 0; f < 6; f++)
      for (const auto& s : kSegment) {
        const float di = d[f][s[0]], dj = d[f][s[1]];
        if (di * dj >= 0) continue;
        const float t = di / (di - dj);
        const CVector X = Ps[s[0]] + (Ps[s[1]] - Ps[s[0]]) * t;
        bool on = true;
        for (int m = 0; m < 4 && on; m++)
          on = Nf[f].dot(cross(Pf[kFace[f].loop[m]] - X, Pf[kFace[f].loop[(m + 1) % 4]] - X)) >= 0;
        if (!on) continue;
        result = 1;
        list.push_back({0.0f, Nf[f] * sign, X, CONTACT_OBJECT, i2});
      }
    return true;
  };
  if (!pass(PB, NB, PA, 1.0f)) return 0;
  if (!pass(PA, NA, PB, -1.0f)) return 0;
  return result;
}

}  // namespace phys_test
