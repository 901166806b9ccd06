// The 2D world's records: bodies and their outlines, the world's tables,
// joints and their Jacobians.
#include "physics/physic2d.h"

#include <cmath>

#include "foundation/matrixmxn.h"

CPhysic2D PH2Ds[PH2D_WORLDS];
CPhysic2D* PH2D = &PH2Ds[0];

void FreePH2Ds() {
  for (int k = PH2D_WORLDS - 1; k >= 0; k--) PH2Ds[k].free();
}

// ---- bodies -----------------------------------------------------------------------------

void CPhysicObject2D::ToWorld(float px, float py, float* wx, float* wy) const {
  const float c = std::cos(w), s = std::sin(w);
  *wx = x + px * c + py * s;
  *wy = y - px * s + py * c;
}

void CPhysicObject2D::Bounds() {
  minX = minY = 100000;
  maxX = maxY = -100000;
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    const CSeg2D& s = e->data;
    minX = std::fmin(minX, std::fmin(s.bx1, s.bx2));
    minY = std::fmin(minY, std::fmin(s.by1, s.by2));
    maxX = std::fmax(maxX, std::fmax(s.bx1, s.bx2));
    maxY = std::fmax(maxY, std::fmax(s.by1, s.by2));
  }
  const float W = maxX - minX, H = maxY - minY;
  R = std::sqrt(W * W + H * H);
}

void CPhysicObject2D::CopyBaseToWorld() {
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    CSeg2D& s = e->data;
    s.x1 = s.bx1;
    s.y1 = s.by1;
    s.x2 = s.bx2;
    s.y2 = s.by2;
  }
  Bounds();
}

void CPhysicObject2D::add(float x1, float y1, float x2, float y2) {
  CSeg2D s;
  s.bx1 = x2;
  s.by1 = y2;
  s.bx2 = x1;
  s.by2 = y1;
  segments.Add(s);
  Bounds();
  segments.cursor = nullptr;
}

void CPhysicObject2D::translate(float tx, float ty) {
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    e->data.bx1 += tx;
    e->data.by1 += ty;
    e->data.bx2 += tx;
    e->data.by2 += ty;
  }
  CopyBaseToWorld();
}

void CPhysicObject2D::rotate(float degrees) {
  const float a = degrees * 0.017453294f;
  const float cd = std::cos(a), sd = std::sin(a);
  auto turn = [cd, sd](float* px, float* py) {
    const float u = *px, v = *py;
    *px = u * cd + v * sd;
    *py = v * cd - u * sd;
  };
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    turn(&e->data.bx1, &e->data.by1);
    turn(&e->data.bx2, &e->data.by2);
  }
  CopyBaseToWorld();
}

void CPhysicObject2D::scale(float sx, float sy) {
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    e->data.bx1 *= sx;
    e->data.by1 *= sy;
    e->data.bx2 *= sx;
    e->data.by2 *= sy;
  }
  CopyBaseToWorld();
}

void CPhysicObject2D::center() {
  const float W = maxX - minX, H = maxY - minY;
  const float cx = minX + W / 2, cy = minY + H / 2;
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    e->data.bx1 -= cx;
    e->data.by1 -= cy;
    e->data.bx2 -= cx;
    e->data.by2 -= cy;
  }
  minX = -W / 2;
  minY = -H / 2;
  maxX = W / 2;
  maxY = H / 2;
  R = std::sqrt(W * W + H * H);
}

void CPhysicObject2D::calculate() {
  for (CElement<CSeg2D>* e = segments.first; e; e = e->next) {
    CSeg2D& s = e->data;
    ToWorld(s.bx1, s.by1, &s.x1, &s.y1);
    ToWorld(s.bx2, s.by2, &s.x2, &s.y2);
  }
  float f0, f1;
  if (kind == BODY2D_BALL) {
    f0 = f1 = 1.95f / (R * R * 2 * mass);
  } else {
    const float W = maxX - minX, H = maxY - minY;
    float a = 1, b = 1;
    if (H < W) a = W / H;
    else b = H / W;
    f0 = 1.2f / (mass * R * R * a * a);
    f1 = 1.2f / (mass * R * R * b * b);
  }
  responseTerm = R * 1.5f / mass;
  const float cw = std::cos(w), sw = std::sin(w);
  invInertia[0][0] = cw * cw * f0 + sw * sw * f1;
  invInertia[0][1] = invInertia[1][0] = (f1 - f0) * cw * sw;
  invInertia[1][1] = sw * sw * f0 + cw * cw * f1;
}

// ---- world ------------------------------------------------------------------------------

CPhysic2D::CPhysic2D() {
  gravity = 0;
  iterations = 0;
  for (auto& group : joints)
    for (CPhysicJoint2D& j : group) {
      j.spring = j.pivot = 0;
      j.limit = -1;
    }
  for (int32_t& n : jointCount) n = 0;
  groupCount = currentGroup = 0;
  tolerance = 1e-5f;
  contactCount = contactsDropped = 0;
  for (int k = 0; k < PH2D_MAX_BODIES; k++) dynamics[k] = statics[k] = nullptr;
  dynamicCount = staticCount = 0;
  velocityPrecision = torquePrecision = 0.001f;
}

void CPhysic2D::free() {
  contactCount = 0;
  for (int32_t& n : jointCount) n = 0;
  groupCount = 0;
  auto empty = [](CPhysicObject2D** table, int32_t* count) {
    for (int k = 0; k < *count; k++) {
      delete table[k];  // its list deletes the segments
      table[k] = nullptr;
    }
    *count = 0;
  };
  empty(dynamics, &dynamicCount);
  empty(statics, &staticCount);
}

void CPhysic2D::reset() {
  for (int k = 0; k < dynamicCount; k++) {
    CPhysicObject2D* b = dynamics[k];
    b->ax = b->ay = b->aw = b->vw = 0;
  }
}

void CPhysic2D::calculate() {
  for (int k = 0; k < staticCount; k++) statics[k]->calculate();
  for (int k = 0; k < dynamicCount; k++) dynamics[k]->calculate();
}

CPhysicObject2D* CPhysic2D::Store(CPhysicObject2D** table, int32_t* count, CPhysicObject2D* b, bool dynamic) {
  const int slot = *count;
  b->code = dynamic ? -(slot + 1) : slot;
  table[slot] = b;
  (*count)++;
  return b;
}

CPhysicObject2D* CPhysic2D::addStatic() {
  if (staticCount >= PH2D_MAX_BODIES) return nullptr;
  CPhysicObject2D* b = new CPhysicObject2D();
  b->kind = BODY2D_OUTLINE;
  b->mode = BODY2D_STATIC;
  b->fixed = 1;
  return Store(statics, &staticCount, b, false);
}

CPhysicObject2D* CPhysic2D::addDynamic() {
  if (dynamicCount >= PH2D_MAX_BODIES) return nullptr;
  CPhysicObject2D* b = new CPhysicObject2D();
  b->ay = -gravity;
  b->mass = 0.1f;
  return Store(dynamics, &dynamicCount, b, true);
}

CPhysicObject2D* CPhysic2D::addDynamicBall(float r) {
  CPhysicObject2D* b = addDynamic();
  if (!b) return nullptr;
  b->kind = BODY2D_BALL;
  b->R = r;
  return b;
}

bool CPhysic2D::Remove(CPhysicObject2D** table, int32_t* count, int slot, bool dynamic) {
  if (slot < 0 || slot >= *count) return false;
  CPhysicObject2D* gone = table[slot];
  // Joints naming the body go with it (every group).
  for (int g = 0; g < groupCount; g++)
    for (int k = jointCount[g] - 1; k >= 0; k--)
      if (joints[g][k].bodyA == gone || joints[g][k].bodyB == gone) DropJoint(g, k);
  delete gone;
  for (int k = slot; k + 1 < *count; k++) {
    table[k] = table[k + 1];
    table[k]->code = dynamic ? -(k + 1) : k;
  }
  (*count)--;
  table[*count] = nullptr;
  return true;
}

bool CPhysic2D::delStatic(int slot) { return Remove(statics, &staticCount, slot, false); }
bool CPhysic2D::delDynamic(int slot) { return Remove(dynamics, &dynamicCount, slot, true); }

void CPhysic2D::getRelativeVector(float x, float y, float ox, float oy, float a, float* rx, float* ry) {
  const float c = std::cos(a), s = std::sin(a);
  *rx = c * (x - ox) - s * (y - oy);
  *ry = s * (x - ox) + c * (y - oy);
}

// ---- joints -----------------------------------------------------------------------------

bool CPhysic2D::IsDynamic(const CPhysicObject2D* b) const {
  if (!b || b->mode != BODY2D_DYNAMIC) return false;
  const int slot = -b->code - 1;
  return slot >= 0 && slot < dynamicCount && dynamics[slot] == b;
}

int CPhysic2D::AddJointRecord(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit,
                              void (*fill)(CPhysicJoint2D&)) {
  const int g = currentGroup;
  if (g < 0 || g >= PH2D_GROUPS || jointCount[g] >= PH2D_GROUP_JOINTS) return -1;
  if (!IsDynamic(a) || (b && !IsDynamic(b))) return -1;
  if (g >= groupCount) groupCount = g + 1;
  CPhysicJoint2D& j = joints[g][jointCount[g]];
  j = CPhysicJoint2D();
  j.bodyA = a;
  j.bodyB = b;
  j.limit = limit;
  getRelativeVector(x, y, a->x, a->y, a->w, &j.anchorAX, &j.anchorAY);
  a->jointed = 1;
  a->jointGroup = g;
  if (b) {
    getRelativeVector(x, y, b->x, b->y, b->w, &j.anchorBX, &j.anchorBY);
    b->jointed = 1;
    b->jointGroup = g;
  } else {
    j.worldX = x;
    j.worldY = y;
  }
  fill(j);
  return jointCount[g]++;
}

int CPhysic2D::addJointFixe(CPhysicObject2D* body, float x, float y, float limit) {
  return AddJointRecord(body, nullptr, x, y, limit, [](CPhysicJoint2D& j) { j.fixe = 1; });
}

int CPhysic2D::addJoint(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit) {
  if (!b) return -1;
  return AddJointRecord(a, b, x, y, limit, [](CPhysicJoint2D&) {});
}

int CPhysic2D::addPivot(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float limit) {
  if (!b) return -1;
  return AddJointRecord(a, b, x, y, limit, [](CPhysicJoint2D& j) { j.pivot = 1; });
}

int CPhysic2D::addSpring(CPhysicObject2D* a, CPhysicObject2D* b, float x, float y, float k, float limit) {
  if (!b) return -1;
  const int n = AddJointRecord(a, b, x, y, limit, [](CPhysicJoint2D& j) { j.spring = 1; });
  if (n < 0) return n;
  CPhysicJoint2D& j = joints[currentGroup][n];
  j.stiffness = k;
  const float ddx = a->x - b->x, ddy = a->y - b->y;
  j.restLength = std::sqrt(ddx * ddx + ddy * ddy);
  j.stretch = 0;
  return n;
}

void CPhysic2D::DropJoint(int g, int index) {
  for (int k = index; k + 1 < jointCount[g]; k++) joints[g][k] = joints[g][k + 1];
  jointCount[g]--;
}

void CPhysic2D::delJoint(CPhysicObject2D* body) {
  const int g = currentGroup;
  if (g < 0 || g >= PH2D_GROUPS) return;
  for (int k = 0; k < jointCount[g]; k++)
    if (joints[g][k].bodyA == body && !joints[g][k].bodyB) return DropJoint(g, k);
}

void CPhysic2D::delJoint(CPhysicObject2D* a, CPhysicObject2D* b) {
  const int g = currentGroup;
  if (g < 0 || g >= PH2D_GROUPS) return;
  for (int k = 0; k < jointCount[g]; k++)
    if (joints[g][k].bodyA == a && joints[g][k].bodyB == b) return DropJoint(g, k);
}

void CPhysic2D::delJoint(int index) {
  const int g = currentGroup;
  if (g < 0 || g >= PH2D_GROUPS || index < 0 || index >= jointCount[g]) return;
  DropJoint(g, index);
}

// ---- Jacobian ---------------------------------------------------------------------------

namespace {

// The anchor turned into world directions by the body's angle.
void Offset(const CPhysicObject2D& b, float ax, float ay, float* rx, float* ry) {
  const float c = std::cos(b.w), s = std::sin(b.w);
  *rx = ax * c + ay * s;
  *ry = ay * c - ax * s;
}

}  // namespace

CMatrix_MxN* CPhysicJoint2D::BigJacobian(int) const {
  CMatrix_MxN* J = new CMatrix_MxN;
  CMatrix_MxN block;
  float rx, ry;
  Offset(*bodyA, anchorAX, anchorAY, &rx, &ry);
  if (fixe) {
    J->Jacobian2D(rx, ry, 1);
    return J;
  }
  J->Init(2, 6);
  for (int side = 0; side < 2; side++) {
    const float s = side == 0 ? 1.0f : -1.0f;
    if (side == 1) Offset(*bodyB, anchorBX, anchorBY, &rx, &ry);
    if (pivot) block.Jacobian2DPivot(rx, ry, s);
    else if (spring) block.Jacobian2DSpring(rx, ry, s, 0.02f);
    else block.Jacobian2D(rx, ry, s);
    J->Patch(0, 3 * side, block);
  }
  return J;
}
