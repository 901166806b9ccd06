// One step of the 2D world: free motion, the joint groups' solves, springs,
// contact response into next sub-step's accelerations, pull-back of bodies
// that moved into others and a last small push apart.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrixmxn.h"
#include "physics/physic2d.h"

namespace {

float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// The body's velocity at the world point (qx, qy). The engine turns the
// lever by the angular velocity itself, as an angle.
void PointVelocity(const CPhysicObject2D& b, float qx, float qy, float* ux, float* uy) {
  const float rx = qx - b.x, ry = qy - b.y;
  const float c = std::cos(b.vw), s = std::sin(b.vw);
  *ux = b.vx + rx * c + ry * s;
  *uy = b.vy + ry * c - rx * s;
}

float Speed(const CPhysicObject2D& b) { return std::sqrt(b.vx * b.vx + b.vy * b.vy); }

void Asleep(CPhysicObject2D& b) {
  b.vw = b.aw = b.vx = b.vy = b.fx = b.fy = b.dx = b.dy = 0;
  b.sleeping = 1;
}

void Integrate(CPhysicObject2D& b, float h) {
  b.vx += b.ax * h;
  b.vy += b.ay * h;
  b.x += b.vx * h;
  b.y += b.vy * h;
  b.vw += b.aw * h;
  b.w += b.vw * h / b.mass;
  b.aw = b.fx = b.fy = 0;
  b.dx = b.x - b.prevX;
  b.dy = b.y - b.prevY;
}

// The world anchor of a joint end.
void WorldAnchor(const CPhysicObject2D& b, float ax, float ay, float* wx, float* wy) { b.ToWorld(ax, ay, wx, wy); }

bool Finite(const CMatrix_MxN* X) {
  if (!X) return false;
  for (int k = 0; k < X->rows; k++)
    if (!std::isfinite(X->data[k])) return false;
  return true;
}

// Removes from the sub-step's displacement its part into the contact.
void StopInto(CPhysicObject2D& b, float nx, float ny) {
  const float d = b.dx * nx + b.dy * ny;
  if (d < 0) {
    b.dx -= nx * d;
    b.dy -= ny * d;
  }
}

// A contact's impulse: the normal n bent back by friction along the
// tangential velocity, its unit direction m and n . m.
struct Impulse {
  float nx, ny;
  float mx = 0, my = 0, along = 0;

  // False when the bent direction has no length.
  bool Bend(float tx, float ty, float friction) {
    const float t = std::fmax(std::sqrt(tx * tx + ty * ty), 1.0f);
    const float ex = nx - friction * tx / t, ey = ny - friction * ty / t;
    const float len = std::sqrt(ex * ex + ey * ey);
    if (!(len > 0)) return false;
    mx = ex / len;
    my = ey / len;
    along = nx * mx + ny * my;
    return true;
  }
  // lambda = numerator / denominator along m, on b's accelerations; the
  // lever (rx, ry) turns it into angular acceleration.
  void Apply(CPhysicObject2D& b, float rx, float ry, float numerator, float denominator) const {
    const float lambda = numerator / denominator;
    if (!std::isfinite(lambda)) return;
    b.ax += lambda * mx;
    b.ay += lambda * my;
    b.aw += lambda * (mx * ry - my * rx);
  }
};

// The dynamic bodies that a body may touch, without testing every pair: the
// bodies sorted by x, and a body's candidates those whose x is within the
// two bounding radii of its own (the first test of every pair). A pass
// that moves bodies widens the window by the farthest move since the sort.
// Candidates come in slot order, the order of a loop over every body, so
// the contacts and their sums are the same. A body with a non-finite place
// or radius is a candidate of every body, and every body is one of its.
class Sweep {
 public:
  void Sort(CPhysicObject2D* const* bodies, int count) {
    sorted_.clear();
    always_.clear();
    largest_ = 0;
    for (int k = 0; k < count; k++) {
      const CPhysicObject2D& b = *bodies[k];
      if (!std::isfinite(b.x) || !std::isfinite(b.R)) {
        always_.push_back(k);
        continue;
      }
      sorted_.push_back({b.x, k});
      largest_ = std::fmax(largest_, std::fabs(b.R));
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Entry& a, const Entry& b) { return a.x < b.x || (a.x == b.x && a.slot < b.slot); });
    count_ = count;
  }
  // Candidates of slot i among the bodies as sorted, in slot order; slack
  // is how far any body moved since.
  const std::vector<int>& Near(CPhysicObject2D* const* bodies, int i, float slack) {
    near_.clear();
    const CPhysicObject2D& b = *bodies[i];
    if (!std::isfinite(b.x) || !std::isfinite(b.R)) {
      for (int k = 0; k < count_; k++) near_.push_back(k);
      return near_;
    }
    // Past the sum of the radii by more than its rounding, the pair's own
    // distance test fails too.
    auto reach = [slack](float r) { return (r + slack) * 1.001f + 1e-6f; };
    const float x = b.x, wide = reach(std::fabs(b.R) + largest_);
    auto from = std::lower_bound(sorted_.begin(), sorted_.end(), x - wide,
                                 [](const Entry& e, float v) { return e.x < v; });
    for (auto e = from; e != sorted_.end() && e->x <= x + wide; ++e)
      if (std::fabs(e->x - x) <= reach(std::fabs(b.R) + std::fabs(bodies[e->slot]->R))) near_.push_back(e->slot);
    near_.insert(near_.end(), always_.begin(), always_.end());
    std::sort(near_.begin(), near_.end());
    return near_;
  }

 private:
  struct Entry {
    float x;
    int slot;
  };
  std::vector<Entry> sorted_;
  std::vector<int> always_, near_;
  float largest_ = 0;
  int count_ = 0;
};

// One per thread: a world steps on the thread of its caller.
thread_local Sweep sweep;

}  // namespace

void CPhysic2D::process(float dt) {
  for (int k = 0; k < dynamicCount; k++) dynamics[k]->groundContact = dynamics[k]->objectContact = 0;
  contactsDropped = 0;
  // The step divides by dt; a zero or non-finite one would leave NaN
  // accelerations in every body.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (int it = 0; it < iterations && iterations <= PH2D_MAX_ITERATIONS; it++) {
    const float h = dt / iterations;
    for (int k = 0; k < staticCount; k++) statics[k]->calculate();
    for (int k = 0; k < dynamicCount; k++) dynamics[k]->calculate();
    FreeMotion(h);
    for (int g = 0; g < groupCount; g++)
      if (jointCount[g] > 0) SolveGroup(g, h);
    GatherForces(dt);
    Springs();
    FirstPass(h);
    PullBack();
    SecondPass();
  }
}

void CPhysic2D::FreeMotion(float h) {
  for (int k = 0; k < dynamicCount; k++) {
    CPhysicObject2D& b = *dynamics[k];
    b.collided = 0;
    b.prevW = b.w;
    b.prevX = b.x;
    b.prevY = b.y;
    if (b.jointed) continue;
    const float lever = (b.kind == BODY2D_BALL ? 0.1f : 0.03f) * b.R;
    const float sx = b.vx + lever * std::cos(b.vw), sy = b.vy - lever * std::sin(b.vw);
    const bool fast = std::sqrt(sx * sx + sy * sy) > velocityPrecision || std::fabs(b.vw) > torquePrecision;
    if (fast) {
      if (b.sleeping) Asleep(b);
      else Integrate(b, h);
    } else if (b.wakeCount <= 0) {
      Asleep(b);
    } else {
      Integrate(b, h);
      b.wakeCount--;
    }
  }
}

void CPhysic2D::SolveGroup(int g, float h) {
  int K = 0;
  for (int k = 0; k < dynamicCount; k++)
    if (dynamics[k]->jointed) dynamics[k]->solverIndex = K++;
  const int n = jointCount[g];
  const int N = 3 * K + 2 * n;
  CMatrix_MxN A, B;
  A.Init(N, N);
  B.Init(N, 1);

  // The joints' blocks: J in the joint's rows, -J^T in the bodies' rows.
  auto patchJoints = [&] {
    for (int j = 0; j < n; j++) {
      const CPhysicJoint2D& jt = joints[g][j];
      std::unique_ptr<CMatrix_MxN> J(jt.BigJacobian(0));
      std::unique_ptr<CMatrix_MxN> T(J->TransposeSign());
      const int r = 3 * K + 2 * j;
      const int ca = 3 * jt.bodyA->solverIndex;
      A.Patch(r, ca, *J, 0, 0, 2, 3);
      A.Patch(ca, r, *T, 0, 0, 3, 2);
      if (jt.fixe) continue;
      const int cb = 3 * jt.bodyB->solverIndex;
      A.Patch(r, cb, *J, 0, 3, 2, 3);
      A.Patch(cb, r, *T, 3, 0, 3, 2);
    }
  };
  auto forBodies = [&](auto&& f) {
    for (int k = 0; k < dynamicCount; k++)
      if (dynamics[k]->jointed) f(*dynamics[k], 3 * dynamics[k]->solverIndex);
  };

  // Velocity solve.
  forBodies([&](CPhysicObject2D& b, int r) {
    A.at(r, r) = b.mass / b.momentum;
    A.at(r + 1, r + 1) = A.at(r + 2, r + 2) = b.mass;
    B.at(r, 0) = b.aw * h;
    B.at(r + 1, 0) = b.ax * h;
    B.at(r + 2, 0) = b.ay * h;
  });
  patchJoints();
  // The rows of pins, pivots and fixed points ask the new velocities to
  // keep the joint, not only their change (the unknowns are the changes
  // over the mass): asked for the change alone, a velocity off a joint's
  // tangent was never taken back, the position solve pulled the body in
  // without it, and a pin pendulum swung from 60 degrees ran 6 % slow.
  // Springs keep their rows for the change.
  for (int j = 0; j < n; j++) {
    const CPhysicJoint2D& jt = joints[g][j];
    if (jt.spring) continue;
    std::unique_ptr<CMatrix_MxN> J(jt.BigJacobian(0));
    for (int i = 0; i < 2; i++) {
      float along = 0;
      for (int end = 0; end < (jt.fixe ? 1 : 2); end++) {
        const CPhysicObject2D& b = end ? *jt.bodyB : *jt.bodyA;
        const float v[3] = {b.vw, b.vx, b.vy};
        for (int c = 0; c < 3; c++) along += J->at(i, 3 * end + c) * v[c] / b.mass;
      }
      B.at(3 * K + 2 * j + i, 0) = -along;
    }
  }
  std::unique_ptr<CMatrix_MxN> X(A.ResolveAXB(B));
  // A singular or non-finite solve leaves the velocities as they were.
  const bool solved = Finite(X.get());
  forBodies([&](CPhysicObject2D& b, int r) {
    b.x += b.vx * h;
    b.y += b.vy * h;
    b.w += b.vw * h;
    if (!solved) return;
    b.vw += X->at(r, 0) * b.mass;
    b.vx += X->at(r + 1, 0) * b.mass;
    b.vy += X->at(r + 2, 0) * b.mass;
  });

  // Position solve.
  A.Zero();
  B.Zero();
  forBodies([&](CPhysicObject2D& b, int r) {
    A.at(r, r) = 1 / b.momentum;
    A.at(r + 1, r + 1) = A.at(r + 2, r + 2) = 1;
  });
  patchJoints();
  const float springScale = 0.05f / static_cast<float>(iterations);
  for (int j = 0; j < n; j++) {
    const CPhysicJoint2D& jt = joints[g][j];
    float ax, ay;
    WorldAnchor(*jt.bodyA, jt.anchorAX, jt.anchorAY, &ax, &ay);
    const int r = 3 * K + 2 * j;
    if (jt.fixe) {
      B.at(r, 0) = jt.worldX - ax;
      B.at(r + 1, 0) = jt.worldY - ay;
      continue;
    }
    float bx, by;
    WorldAnchor(*jt.bodyB, jt.anchorBX, jt.anchorBY, &bx, &by);
    const float f = jt.spring ? jt.stiffness * springScale : 1.0f;
    B.at(r, 0) = -(ax - bx) * f;
    B.at(r + 1, 0) = -(ay - by) * f;
  }
  X.reset(A.ResolveAXB(B));
  if (Finite(X.get()))
    forBodies([&](CPhysicObject2D& b, int r) {
      b.w += X->at(r, 0);
      b.x += X->at(r + 1, 0);
      b.y += X->at(r + 2, 0);
    });

  // Bend limits, in tenths of a degree.
  for (int j = 0; j < n; j++) {
    const CPhysicJoint2D& jt = joints[g][j];
    if (!jt.bodyB || !(jt.limit > 0)) continue;
    float ux, uy, vx, vy;
    WorldAnchor(*jt.bodyA, jt.anchorAX, jt.anchorAY, &ux, &uy);
    WorldAnchor(*jt.bodyB, jt.anchorBX, jt.anchorBY, &vx, &vy);
    ux -= jt.bodyA->x;
    uy -= jt.bodyA->y;
    vx -= jt.bodyB->x;
    vy -= jt.bodyB->y;
    const float lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    if (!(lengths > 0)) continue;
    if (-(ux * vx + uy * vy) / lengths < std::cos(jt.limit * 0.0017453294f)) {
      jt.bodyA->vw *= 0.5f;
      jt.bodyB->vw *= 0.5f;
    }
  }
}

void CPhysic2D::GatherForces(float dt) {
  for (int k = 0; k < dynamicCount; k++) {
    CPhysicObject2D& b = *dynamics[k];
    b.aw = 0;
    b.ax = b.fx / dt;
    b.ay = b.fy / dt - gravity;
    b.dx = b.x - b.prevX;
    b.dy = b.y - b.prevY;
    b.fx = b.fy = 0;
  }
}

void CPhysic2D::Springs() {
  for (int g = 0; g < groupCount; g++)
    for (int j = 0; j < jointCount[g]; j++) {
      CPhysicJoint2D& jt = joints[g][j];
      if (!jt.spring) continue;
      const float ddx = jt.bodyA->x - jt.bodyB->x, ddy = jt.bodyA->y - jt.bodyB->y;
      const float L = length_refined(ddx * ddx + ddy * ddy);
      jt.stretch = L - jt.restLength;
      // Bodies at one place give the spring no direction to pull along.
      if (!(L > 0)) continue;
      const float F = jt.stretch * jt.stiffness;
      const float ex = ddx / L, ey = ddy / L;
      jt.bodyA->ax -= ex * F;
      jt.bodyA->ay -= ey * F;
      jt.bodyB->ax += ex * F;
      jt.bodyB->ay += ey * F;
    }
}

void CPhysic2D::FirstPass(float h) {
  // The pass moves no body: the window needs no slack.
  sweep.Sort(dynamics, dynamicCount);
  for (int i = 0; i < dynamicCount; i++) {
    CPhysicObject2D& b = *dynamics[i];
    if (b.sleeping) {
      b.collided = 0;
      continue;
    }
    contactCount = 0;
    for (int s = 0; s < staticCount; s++)
      if (collision(&b, statics[s])) b.groundContact = 1;
    const int nS = contactCount;
    for (const int j : sweep.Near(dynamics, i, 0)) {
      CPhysicObject2D* o = dynamics[j];
      if (j == i || (o->noGroupCollision && o->jointGroup == b.jointGroup)) continue;
      if (collision(&b, o)) b.objectContact = 1;
    }
    const int nD = contactCount - nS;
    if (contactCount == 0) continue;
    b.collided = 1;
    Respond(b, nS, nD, h);
  }
}

void CPhysic2D::Respond(CPhysicObject2D& b, int nS, int nD, float h) {
  const float fastEnough = 4 * velocityPrecision;
  for (int c = 0; c < contactCount; c++) {
    const float px = contactX[c], py = contactY[c], nx = contactNX[c], ny = contactNY[c];
    const float rx = px - b.x, ry = py - b.y;
    float ux, uy;
    PointVelocity(b, px, py, &ux, &uy);
    const float rn = Cross(rx, ry, nx, ny);
    const float ownTurn = rn * rn * b.invInertia[0][0];
    const int32_t code = contactCode[c];
    Impulse imp{nx, ny};
    if (code >= 0) {
      const CPhysicObject2D& S = *statics[code];
      const float vn = ux * nx + uy * ny;
      if (vn >= -tolerance) continue;
      StopInto(b, nx, ny);
      if (!imp.Bend(ux - vn * nx, uy - vn * ny, S.friction)) continue;
      imp.Apply(b, rx, ry, -vn * (1 + S.restitution + b.elasticity), (imp.along * b.responseTerm + ownTurn) * nS * h);
      continue;
    }
    CPhysicObject2D& D = *dynamics[-code - 1];
    const float bounce = 1 + D.restitution + b.elasticity + D.elasticity;
    if (Speed(D) >= fastEnough && !D.sleeping) {
      D.sleeping = 0;
      D.wakeCount = 1;
      float uDx, uDy;
      PointVelocity(D, px, py, &uDx, &uDy);
      const float rDx = px - D.x, rDy = py - D.y;
      const float wx = ux - uDx, wy = uy - uDy;
      const float vn = wx * nx + wy * ny;
      if (vn > -tolerance && vn < 0) {
        b.ax = b.ay = b.aw = 0;
        continue;
      }
      if (!(vn < -tolerance)) continue;
      StopInto(b, nx, ny);
      if (!imp.Bend(wx - vn * nx, wy - vn * ny, D.friction)) continue;
      const float otherTurn = Cross(rDx, rDy, imp.mx, imp.my) * Cross(rDx, rDy, nx, ny) * D.invInertia[0][0];
      imp.Apply(b, rx, ry, -vn * bounce,
                ((b.responseTerm + D.responseTerm) * imp.along + ownTurn + otherTurn) * nD * h);
      continue;
    }
    const float vn = ux * nx + uy * ny;
    if (vn >= -tolerance) continue;
    if (Speed(b) > fastEnough) {
      D.sleeping = 0;
      D.wakeCount = 1;
    }
    StopInto(b, nx, ny);
    if (!imp.Bend(ux - vn * nx, uy - vn * ny, D.friction)) continue;
    imp.Apply(b, rx, ry, -vn * bounce, (imp.along * b.responseTerm + ownTurn) * nD * h);
  }
}

void CPhysic2D::PullBack() {
  for (int k = 0; k < dynamicCount; k++) {
    CPhysicObject2D& b = *dynamics[k];
    if (!b.collided) continue;
    const float ddx = b.x - b.prevX, ddy = b.y - b.prevY;
    const float d = std::sqrt(ddx * ddx + ddy * ddy);
    float f = d >= tolerance ? std::sqrt(b.dx * b.dx + b.dy * b.dy) / d : 0;
    f = std::fmin(f, 1.0f);
    if (f < 0.09f) {
      f = 0;
      b.vx = b.vy = b.vw = 0;
    }
    b.x = b.prevX + f * b.dx;
    b.y = b.prevY + f * b.dy;
    b.w = b.prevW + f * (b.w - b.prevW);
  }
}

bool CPhysic2D::Touches(int i, float slack) {
  CPhysicObject2D* b = dynamics[i];
  contactCount = 0;
  bool hit = false;
  for (int s = 0; s < staticCount; s++) hit |= collision(b, statics[s]);
  for (const int j : sweep.Near(dynamics, i, slack)) {
    CPhysicObject2D* o = dynamics[j];
    if (o == b || (o->noGroupCollision && o->jointGroup == b->jointGroup)) continue;
    hit |= collision(b, o);
  }
  return hit && contactCount > 0;
}

void CPhysic2D::SecondPass() {
  // Each body moves once, after its own tests: a pair is at most the
  // farthest move so far closer than at the sort.
  sweep.Sort(dynamics, dynamicCount);
  float moved = 0;
  for (int k = 0; k < dynamicCount; k++) {
    CPhysicObject2D& b = *dynamics[k];
    if (!Touches(k, moved)) continue;
    float depth = 0, sx = 0, sy = 0;
    for (int c = 0; c < contactCount; c++) {
      depth += contactDepth[c];
      sx += contactNX[c];
      sy += contactNY[c];
    }
    const float len = std::sqrt(sx * sx + sy * sy);
    // Normals that cancel out give no way out.
    if (!(depth > tolerance) || !(len > 0)) continue;
    const float move = depth * 0.00025f / static_cast<float>(contactCount);
    b.x += sx / len * move;
    b.y += sy / len * move;
    // A move that is not finite leaves no bound: every pair is tested.
    moved = std::isfinite(move) ? std::fmax(moved, std::fabs(move)) : INFINITY;
  }
}
