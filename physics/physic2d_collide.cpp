// Contacts between two bodies of the 2D world, seen from the first: the
// point on or in it, the unit normal toward it, the other body's code.
#include <cmath>
#include <initializer_list>

#include "foundation/maths.h"
#include "physics/physic2d.h"

namespace {

struct Normal {
  float x, y;
};

// The unit normal of the segment (x1, y1) -> (x2, y2), its left side.
Normal SegmentNormal(float x1, float y1, float x2, float y2) {
  const float nx = y1 - y2, ny = x2 - x1;
  const float inv = rsqrt_refined(nx * nx + ny * ny);
  return {nx * inv, ny * inv};
}

float Dot(float ax, float ay, Normal n) { return ax * n.x + ay * n.y; }

}  // namespace

bool CSeg2D::intersection(const CSeg2D& o, float* x, float* y, float* nx, float* ny, float* depth) const {
  const Normal nP = SegmentNormal(x1, y1, x2, y2);
  const Normal nQ = SegmentNormal(o.x1, o.y1, o.x2, o.y2);
  // Written as negated ranges so that NaN quotients (parallel or
  // zero-length segments) give no crossing.
  const float t = (Dot(x1, y1, nP) - Dot(o.x1, o.y1, nP)) / (Dot(o.x2, o.y2, nP) - Dot(o.x1, o.y1, nP));
  if (!(t >= 0 && t <= 1)) return false;
  const float p1 = Dot(x1, y1, nQ) - Dot(o.x1, o.y1, nQ);
  const float p2 = Dot(x2, y2, nQ) - Dot(o.x1, o.y1, nQ);
  const float u = p1 / (Dot(x1, y1, nQ) - Dot(x2, y2, nQ));
  if (!(u >= 0 && u <= 1)) return false;
  *x = x1 + u * (x2 - x1);
  *y = y1 + u * (y2 - y1);
  *nx = nQ.x;
  *ny = nQ.y;
  *depth = std::fmax(std::fabs(p1), std::fabs(p2));
  return true;
}

void CPhysic2D::Append(float x, float y, float nx, float ny, float depth, int32_t code) {
  if (contactCount >= PH2D_MAX_CONTACTS) {
    contactsDropped++;
    return;
  }
  const int k = contactCount++;
  contactX[k] = x;
  contactY[k] = y;
  contactNX[k] = nx;
  contactNY[k] = ny;
  contactDepth[k] = depth;
  contactCode[k] = code;
}

bool CPhysic2D::collision(CPhysicObject2D* A, CPhysicObject2D* B) {
  const float ddx = B->x - A->x, ddy = B->y - A->y;
  if (std::sqrt(ddx * ddx + ddy * ddy) >= A->R + B->R) return false;
  const bool ballA = A->kind == BODY2D_BALL, ballB = B->kind == BODY2D_BALL;
  if (!ballA && ballB) return collisionballb(A, B);
  if (ballA && !ballB) return collisionballa(A, B);
  if (ballA) return collisionballball(A, B);
  bool hit = false;
  for (CElement<CSeg2D>* a = A->segments.first; a; a = a->next)
    for (CElement<CSeg2D>* b = B->segments.first; b; b = b->next) {
      float x, y, nx, ny, depth;
      if (!a->data.intersection(b->data, &x, &y, &nx, &ny, &depth)) continue;
      Append(x, y, nx, ny, depth, B->code);
      hit = true;
    }
  return hit;
}

bool CPhysic2D::collisionballball(CPhysicObject2D* A, CPhysicObject2D* B) {
  const float ddx = B->x - A->x, ddy = B->y - A->y;
  const float d = std::sqrt(ddx * ddx + ddy * ddy);
  // Coincident centres give no direction to push along.
  if (d >= A->R + B->R || !(d > 0)) return false;
  const float nx = ddx / d, ny = ddy / d;
  Append(A->x + A->R * nx, A->y + A->R * ny, -nx, -ny, A->R + B->R - d, B->code);
  return true;
}

// The crossings of the ball's circle with the outline's world segments; the
// normal is side x the direction from the ball's centre to the crossing.
bool CPhysic2D::BallAgainstOutline(const CPhysicObject2D& ball, const CPhysicObject2D& outline, float side,
                                   int32_t code) {
  const float kx = ball.x, ky = ball.y, r = ball.R;
  bool hit = false;
  for (CElement<CSeg2D>* e = outline.segments.first; e; e = e->next) {
    const CSeg2D& s = e->data;
    const float Dx = s.x2 - s.x1, Dy = s.y2 - s.y1;
    const float Fx = s.x1 - kx, Fy = s.y1 - ky;
    const float qa = Dx * Dx + Dy * Dy, qb = 2 * (Fx * Dx + Fy * Dy), qc = Fx * Fx + Fy * Fy - r * r;
    const float disc = qb * qb - 4 * qa * qc;
    if (disc < 0 || !(qa > 0)) continue;
    const float root = std::sqrt(disc);
    for (const float t : {(root - qb) / (2 * qa), -(root + qb) / (2 * qa)}) {
      if (!(t >= 0 && t <= 1)) continue;
      const float X = s.x1 + t * Dx, Y = s.y1 + t * Dy;
      const float len = std::sqrt((X - kx) * (X - kx) + (Y - ky) * (Y - ky));
      if (!(len > 0)) continue;
      Append(X, Y, side * (X - kx) / len, side * (Y - ky) / len, 0, code);
      hit = true;
    }
  }
  return hit;
}

bool CPhysic2D::collisionballa(CPhysicObject2D* A, CPhysicObject2D* B) { return BallAgainstOutline(*A, *B, -1, B->code); }

bool CPhysic2D::collisionballb(CPhysicObject2D* A, CPhysicObject2D* B) { return BallAgainstOutline(*B, *A, 1, B->code); }
