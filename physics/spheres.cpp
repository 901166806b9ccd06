// Sphere, ball and cylinder tests. Normals point toward body 1; contacts of
// body tests carry body 2's index in their tag.
#include <cmath>

#include "physics/cylinder_geometry.h"
#include "physics/world.h"

namespace {

ContactStruct& Append(std::vector<ContactStruct>& list, const CVector& normal, const CVector& point, int tag) {
  list.push_back({0.0f, normal, point, CONTACT_OBJECT, tag});
  return list.back();
}

// Unit direction from centre 1 toward centre 2. Coincident centres have no
// direction of their own: body 1's velocity relative to body 2 stands in
// (body 1 came from the opposite side), else up, (0, 1, 0) so that the
// contact's normal is (0, -1, 0).
CVector CentreDirection(const CPhysic& w, const CVector& d, int i1, int i2) {
  const float l2 = d.NormeCarree();
  if (l2 > 0.0f && std::isfinite(l2)) return d * (1.0f / std::sqrt(l2));
  CVector v = w.Seen(i1).velocity - w.Seen(i2).velocity;
  const float v2 = v.NormeCarree();
  if (v2 > 0.0f && std::isfinite(v2)) return v * (1.0f / std::sqrt(v2));
  return {0, 1, 0};
}

// The part of d across unit axis u, normalised; zero when d runs along u.
CVector Across(const CVector& d, const CVector& u) {
  if (f_abs(d.dot(u)) > 1.0f - SMALLF) return {0, 0, 0};
  return UnitRefined(cross(cross(u, d), u));
}

}  // namespace

CVector ProjectionPointSurAxe(const CVector& X, const CVector& A, const CVector& u) {
  const CVector B = A + u * 5.0f;
  const float t = (X - A).dot(u) / (B - A).dot(u);
  return A + (B - A) * t;
}

void ResoudAttBtC(float a, float b, float c, float* r1, float* r2, float* disc) {
  *disc = b * b - 4.0f * a * c;
  if (*disc < 0.0f) return;
  const float s = std::sqrt(*disc);
  *r1 = (s - b) / (2.0f * a);
  *r2 = -(s + b) / (2.0f * a);
}

int CPhysic::IsSphere1CollidingSphere2(int i1, int i2, int append, int slot) {
  const CVector P1 = Seen(i1).position, P2 = Seen(i2).position;
  const float r1 = bodies[i1]->radius, r2 = bodies[i2]->radius;
  const CVector d = P2 - P1;
  if (d.NormeCarree() >= (r1 + r2) * (r1 + r2)) return 0;
  if (append == 1) {
    const CVector n = CentreDirection(*this, d, i1, i2);
    Append(contacts[slot], n * -1.0f, P1 + n * r1, i2);
  }
  return 1;
}

int CPhysic::IsBall1CollidingSphere2(int i1, int i2, CVector M, float m, int append, int slot) {
  const CVector d = Seen(i2).position - M;
  if (d.Norme() >= bodies[i2]->radius + m) return 0;
  if (append == 1) {
    const CVector n = CentreDirection(*this, d, i1, i2);
    Append(contacts[slot], n * -1.0f, M + n * m, i2);
  }
  return 1;
}

int CPhysic::IsSphere1CollidingBall2(int i1, int i2, CVector M, float m, int append, int slot) {
  const CVector P1 = Seen(i1).position;
  const float r1 = bodies[i1]->radius;
  const CVector d = M - P1;
  if (d.Norme() >= m + r1) return 0;
  if (append == 1) {
    const CVector n = CentreDirection(*this, d, i1, i2);
    Append(contacts[slot], n * -1.0f, P1 + n * r1, i2);
  }
  return 1;
}

int CPhysic::IsBall1CollidingBall2(int i1, int i2, CVector c1, float r1, CVector c2, float r2, int append,
                                   int slot) {
  const CVector d = c2 - c1;
  // Twice the second radius, not the sum of the two: the sphere-tree walks
  // rely on that reach.
  if (d.NormeCarree() >= (2.0f * r2) * (2.0f * r2)) return 0;
  if (append == 1) {
    const CVector n = CentreDirection(*this, d, i1, i2);
    Append(contacts[slot], n * -1.0f, c1 + n * r1, i2);
  }
  return 1;
}

int CPhysic::IsCylinder1CollidingBall2(int i1, int i2, CVector M, float m, int append, int slot) {
  const CPhysicBody& c = *bodies[i1];
  const CVector P = Seen(i1).position;
  const CVector u = CylinderAxisWorld(c);
  const float h = c.cylinderLength * 0.5f;
  if ((M - ProjectionPointSurAxe(M, P, u)).Norme() >= c.radius + m) return 0;
  if (f_abs((M - P).dot(u)) >= h + m) return 0;
  if (append != 0) {
    const CVector n = CentreDirection(*this, P - M, i2, i1);  // from the ball toward the centre
    Append(contacts[slot], n, M + n * m, i2);
  }
  return 1;
}

int CPhysic::IsBall1CollidingCylinder2(int i1, int i2, CVector M, float m, int append, int slot) {
  std::vector<ContactStruct>& list = contacts[slot];
  const size_t k = list.size();
  const int r = IsCylinder1CollidingBall2(i2, i1, M, m, append, slot);
  if (append != 0)
    for (size_t e = k; e < list.size(); e++) {
      list[e].normal = list[e].normal * -1.0f;
      list[e].tag = i2;
    }
  return r;
}

namespace {

struct Cyl {
  CVector P, u;
  float r, h;
};

// Side segment of cylinder a facing point Q (the line of its surface nearest
// Q), from the +u end to the -u end.
void FacingSide(const Cyl& a, const CVector& Q, CVector* s0, CVector* s1) {
  const CVector e = UnitRefined(a.P - Q);
  const CVector w = Across(e, a.u);
  *s0 = a.P - w * a.r + a.u * a.h;
  *s1 = a.P - w * a.r - a.u * a.h;
}

}  // namespace

int CPhysic::IsCylinder1CollidingCylinder2(int i1, int i2, int append, int slot) {
  const CPhysicBody& b1 = *bodies[i1];
  const CPhysicBody& b2 = *bodies[i2];
  const Cyl c1{Seen(i1).position, CylinderAxisWorld(b1), b1.radius, b1.cylinderLength * 0.5f};
  const Cyl c2{Seen(i2).position, CylinderAxisWorld(b2), b2.radius, b2.cylinderLength * 0.5f};
  std::vector<ContactStruct>& list = contacts[slot];
  int result = 0;
  auto hit = [&](const CVector& n, const CVector& p) {
    result = 1;
    if (append != 0) Append(list, n, p, i2);
  };
  auto toward1 = [&](const CVector& X) { return UnitRefined(c1.P - X); };

  if (f_abs(c1.u.dot(c2.u)) <= 0.9f) {
    // Stage A: axes crossing.
    const CVector d = CentreDirection(*this, c2.P - c1.P, i1, i2);
    const CVector n = Across(d, c2.u);
    const CVector E = c2.P - n * c2.r + c2.u * c2.h;
    const CVector F = c2.P - n * c2.r - c2.u * c2.h;
    if (DistanceToAxis(E, c1.P, c1.u) < c1.r && DistanceToAxis(F, c1.P, c1.u) < c1.r) {
      hit(d * -1.0f, (E + F) * 0.5f);
    } else {
      const CVector A0 = E - c1.P, D = F - E;
      const CVector w0 = A0 - c1.u * A0.dot(c1.u), wd = D - c1.u * D.dot(c1.u);
      const float a = wd.dot(wd), b = 2.0f * w0.dot(wd), c = w0.dot(w0) - c1.r * c1.r;
      float s1 = 0, s2 = 0, disc = -1;
      if (a > SMALLF) ResoudAttBtC(a, b, c, &s1, &s2, &disc);
      auto inside = [](float s) { return s > -SMALLF && s < 1.0f + SMALLF; };
      if (disc >= 0.0f) {
        if (inside(s1)) {
          const CVector X = E + D * s1;
          if (f_abs((X - c1.P).dot(c1.u)) < c1.h) hit(toward1(X), X);
        }
        if (inside(s2)) {
          const CVector X = E + D * s2;
          if (f_abs((X - c1.P).dot(c1.u)) < c1.h) hit(toward1(X), X);
        }
      }
    }
  } else {
    // Stage B: axes nearly parallel.
    const CVector diff = c1.P - c2.P;
    const float D = diff.NormeCarree() < 1.17549435e-38f ? 0.0f : diff.Norme();
    const CVector e = CentreDirection(*this, diff, i2, i1);
    for (float k : {1.0f, 0.0f, -1.0f}) {
      const CVector Q = c2.P + c2.u * (k * c2.h);
      const CVector proj = ProjectionPointSurAxe(Q, c1.P, c1.u);
      if ((proj - c1.P).Norme() < c1.h && D < c1.r + c2.r) hit(e, c2.P + e * c2.r);
    }
  }

  // Stage C: each cylinder's facing side against the other's end discs.
  auto discs = [&](const Cyl& seg, const Cyl& disc, const CVector& from, float sign) {
    CVector s0, s1;
    FacingSide(seg, from, &s0, &s1);
    for (float k : {1.0f, -1.0f}) {
      const CVector C = disc.P + disc.u * (k * disc.h);
      const float d0 = (s0 - C).dot(disc.u), d1 = (s1 - C).dot(disc.u);
      if (!(d0 * d1 < 0.0f)) continue;
      const float t = d0 / (d0 - d1);
      if (!(t > -SMALLF && t < 1.0f + SMALLF)) continue;
      const CVector X = s0 + (s1 - s0) * t;
      if ((X - C).Norme() >= disc.r) continue;
      CVector n = disc.u;
      if (n.dot(c1.P - c2.P) * sign < 0.0f) n = n * -1.0f;
      hit(n, X);
    }
  };
  discs(c1, c2, c2.P, 1.0f);
  discs(c2, c1, c1.P, 1.0f);
  return result;
}
