// The 2D physics rows: one current world of the 16 and one current body,
// worked on in the manner of a state machine. Worlds are chosen, emptied and
// stepped; bodies are made, deleted and made current; the current body gets
// its outline (segments, or the border of a texture's opaque pixels), its
// placement through a default frame, its motion and material, and bodies
// are joined in the current joint group.
//
// A world number outside 0..15, a body or joint number outside its table, a
// full table or group, a missing current body or a non-finite number is
// refused with -1 (0.0 for the float readers, 0 for the flags) and nothing
// is written. Deleting a body or emptying its world clears the current body
// when it was that body, so no row reaches a freed one.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/procedural/marching2d.h"
#include "physics/physic2d.h"
#include "render/api/texture_slots.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

// The current body; null when none is (or the last one went away).
CPhysicObject2D* ph = nullptr;

// The default frame that body placements and joint points go through.
float base_ph_px = 0, base_ph_py = 0, base_ph_w = 0;

constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kSpriteAlphaThreshold = 16;  // alpha above this is opaque

bool finite(float a) { return std::isfinite(a); }
template <class... F>
bool finite(float a, F... rest) {
  return std::isfinite(a) && finite(rest...);
}

CPhysic2D& world() { return *PH2D; }

// The current body; the rows that need one refuse without it.
CPhysicObject2D* body() { return ph; }

// Forgets the current body when it belongs to world w (being emptied).
void forget_body_of(const CPhysic2D& w) {
  if (!ph) return;
  for (int k = 0; k < w.dynamicCount; k++)
    if (w.dynamics[k] == ph) ph = nullptr;
  for (int k = 0; ph && k < w.staticCount; k++)
    if (w.statics[k] == ph) ph = nullptr;
}

void frame(float x, float y, float* X, float* Y) {
  const float s = std::sin(base_ph_w), c = std::cos(base_ph_w);
  *X = base_ph_px + x * c + y * s;
  *Y = base_ph_py - x * s + y * c;
}

CPhysicObject2D* dynamic_body(int n) {
  CPhysic2D& w = world();
  return n >= 0 && n < w.dynamicCount ? w.dynamics[n] : nullptr;
}

// ---- worlds -----------------------------------------------------------------------------

int32_t script_ph2d_choose(Variable* v) {
  const int n = v[0].value_int;
  if (n < 0 || n >= PH2D_WORLDS) return FAILED;
  PH2D = &PH2Ds[n];
  return DONE;
}

int32_t script_ph2d_init(Variable*) {
  forget_body_of(world());
  world().free();
  return DONE;
}

int32_t script_ph2d_reset(Variable*) {
  world().reset();
  return DONE;
}

int32_t script_ph2d_process(Variable* v) {
  const float dt = v[0].value_float;
  if (!finite(dt)) return FAILED;
  world().process(dt);
  return DONE;
}

int32_t script_ph2d_set_gravity(Variable* v) {
  if (!finite(v[0].value_float)) return FAILED;
  world().gravity = v[0].value_float;
  return DONE;
}

int32_t script_ph2d_set_iter(Variable* v) {
  const int it = v[0].value_int;
  if (it < 0 || it > PH2D_MAX_ITERATIONS) return FAILED;
  world().iterations = it;
  return DONE;
}

int32_t script_ph2d_levels(Variable* v) {
  const float vel = v[0].value_float, torque = v[1].value_float;
  if (!finite(vel, torque)) return FAILED;
  world().velocityPrecision = vel;
  world().torquePrecision = torque;
  return DONE;
}

// ---- bodies -----------------------------------------------------------------------------

int32_t script_ph2d_add_static(Variable*) { return world().addStatic() ? world().staticCount - 1 : FAILED; }
int32_t script_ph2d_add_dynamic(Variable*) { return world().addDynamic() ? world().dynamicCount - 1 : FAILED; }

int32_t script_ph2d_add_dynamic_ball(Variable* v) {
  const float r = v[0].value_float;
  if (!finite(r)) return FAILED;
  return world().addDynamicBall(r) ? world().dynamicCount - 1 : FAILED;
}

template <bool Dynamic>
int32_t del_body(Variable* v) {
  CPhysic2D& w = world();
  const int n = v[0].value_int;
  const int count = Dynamic ? w.dynamicCount : w.staticCount;
  if (n < 0 || n >= count) return FAILED;
  CPhysicObject2D* gone = Dynamic ? w.dynamics[n] : w.statics[n];
  if (gone == ph) ph = nullptr;
  if (!(Dynamic ? w.delDynamic(n) : w.delStatic(n))) return FAILED;
  return DONE;
}

template <bool Dynamic>
int32_t set_instance(Variable* v) {
  CPhysic2D& w = world();
  const int n = v[0].value_int;
  const int count = Dynamic ? w.dynamicCount : w.staticCount;
  if (n < 0 || n >= count) return FAILED;
  ph = Dynamic ? w.dynamics[n] : w.statics[n];
  return DONE;
}

// ---- outlines ---------------------------------------------------------------------------

int32_t script_ph2d_add(Variable* v) {
  const float x1 = v[0].value_float, y1 = v[1].value_float, x2 = v[2].value_float, y2 = v[3].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(x1, y1, x2, y2)) return FAILED;
  b->add(x1, y1, x2, y2);
  return DONE;
}

// The outline of the opaque pixels of a region of texture nt: a grid with
// 0xFF in the low byte of every pixel whose alpha is above 16, marched into
// triangles, whose border edges become segments (texture rows downwards,
// so the mesh's z is the outline's -y). A region not inside the texture,
// an empty one, def < 1, a bad slot or a slot without pixels adds nothing.
int32_t script_ph2d_addsprite(Variable* v) {
  const int nt = v[0].value_int;
  const float x1 = v[1].value_float, y1 = v[2].value_float, x2 = v[3].value_float, y2 = v[4].value_float;
  const int def = v[5].value_int;
  const float scale = v[6].value_float;
  CPhysicObject2D* b = body();
  if (!b) return FAILED;
  if (nt < 0 || nt >= QOR_TEXTURE_SLOTS || !ActualTextureScene || !finite(x1, y1, x2, y2, scale)) return DONE;
  const InfoTexture& t = ActualTextureScene->Textures[nt];
  if (!t.used || !t.pixels || t.width <= 0 || t.height <= 0 || def < 1) return DONE;
  // Fractions far outside the texture would overflow the int conversion.
  auto in_unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
  if (!in_unit(x1) || !in_unit(y1) || !in_unit(x2) || !in_unit(y2)) return DONE;
  const int gx = static_cast<int>(x1 * static_cast<float>(t.width));
  const int gy = static_cast<int>(y1 * static_cast<float>(t.height));
  const int w = static_cast<int>(x2 * static_cast<float>(t.width)) - gx;
  const int h = static_cast<int>(y2 * static_cast<float>(t.height)) - gy;
  if (w <= 0 || h <= 0 || gx + w > t.width || gy + h > t.height) return DONE;
  std::vector<int32_t> grid(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int j = 0; j < h; j++) {
    const uint8_t* row = t.pixels + (static_cast<size_t>(gy + j) * static_cast<size_t>(t.width) + gx) * 4;
    for (int i = 0; i < w; i++)
      if (row[i * 4 + 3] > kSpriteAlphaThreshold) {
        uint8_t* cell = reinterpret_cast<uint8_t*>(&grid[static_cast<size_t>(j) * w + i]);
        cell[0] = 0xFF;  // the byte the marching reads
      }
  }
  CObject3D* mesh = Marching2DCCC(reinterpret_cast<char*>(grid.data()), w, h, w / def + 1);
  if (!mesh) return DONE;
  mesh->SetF012();
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    const int corner[3] = {face.n0, face.n1, face.n2};
    const int neighbour[3] = {face.nf01, face.nf12, face.nf20};
    for (int e = 0; e < 3; e++) {
      if (neighbour[e] >= 0) continue;
      const CVector& a = mesh->Vertices[corner[e]].Stok;
      const CVector& c = mesh->Vertices[corner[(e + 1) % 3]].Stok;
      b->add(c.x * scale, -c.z * scale, a.x * scale, -a.z * scale);
    }
  }
  mesh->Free();
  delete mesh;
  return DONE;
}

int32_t script_ph2d_translate(Variable* v) {
  const float x = v[0].value_float, y = v[1].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(x, y)) return FAILED;
  b->translate(x, y);
  return DONE;
}

int32_t script_ph2d_rotate(Variable* v) {
  const float a = v[0].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(a)) return FAILED;
  b->rotate(a);
  return DONE;
}

int32_t script_ph2d_scale(Variable* v) {
  const float sx = v[0].value_float, sy = v[1].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(sx, sy)) return FAILED;
  b->scale(sx, sy);
  return DONE;
}

int32_t script_ph2d_center(Variable*) {
  CPhysicObject2D* b = body();
  if (!b) return FAILED;
  b->center();
  return DONE;
}

int32_t script_ph2d_get_nb_seg(Variable*) {
  CPhysicObject2D* b = body();
  return b ? b->segments.count : 0;
}

// Segment n of the current body's outline (the last one past the end); 0.0
// without a body or a segment.
template <float CSeg2D::*Field>
float segment_field(Variable* v) {
  CPhysicObject2D* b = body();
  if (!b) return 0.0f;
  CElement<CSeg2D>* e = b->segments.SetCurrent(v[0].value_int);
  return e ? e->data.*Field : 0.0f;
}

// ---- placement and properties -----------------------------------------------------------

template <bool Degrees>
int32_t set_default(Variable* v) {
  const float x = v[0].value_float, y = v[1].value_float, w = v[2].value_float;
  if (!finite(x, y, w)) return FAILED;
  base_ph_px = x;
  base_ph_py = y;
  base_ph_w = Degrees ? w * kDegreesToRadians : w;
  return DONE;
}

int32_t script_ph2d_set_coo_r(Variable* v) {
  const float x = v[0].value_float, y = v[1].value_float, w = v[2].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(x, y, w)) return FAILED;
  frame(x, y, &b->x, &b->y);
  b->w = base_ph_w + w;
  return DONE;
}

int32_t script_ph2d_set_vit_w(Variable* v) {
  const float vx = v[0].value_float, vy = v[1].value_float, vw = v[2].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(vx, vy, vw)) return FAILED;
  b->vx = vx;
  b->vy = vy;
  b->vw = vw;
  return DONE;
}

int32_t script_ph2d_set_force(Variable* v) {
  const float fx = v[0].value_float, fy = v[1].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(fx, fy)) return FAILED;
  b->fx = fx;
  b->fy = fy;
  return DONE;
}

int32_t script_ph2d_set_falling(Variable*) {
  CPhysicObject2D* b = body();
  if (!b) return FAILED;
  b->ay = -world().gravity;
  return DONE;
}

template <float CPhysicObject2D::*Field>
int32_t set_float(Variable* v) {
  const float x = v[0].value_float;
  CPhysicObject2D* b = body();
  if (!b || !finite(x)) return FAILED;
  b->*Field = x;
  return DONE;
}

int32_t script_ph2d_enable_collision(Variable* v) {
  CPhysicObject2D* b = body();
  if (!b) return FAILED;
  b->noGroupCollision = v[0].value_int == 0 ? 1 : 0;
  return DONE;
}

int32_t script_ph2d_is_ball(Variable*) {
  CPhysicObject2D* b = body();
  return b && b->kind == BODY2D_BALL ? 1 : 0;
}

template <class T, T CPhysicObject2D::*Field>
int32_t get_flag(Variable*) {
  CPhysicObject2D* b = body();
  return b && b->*Field ? 1 : 0;
}

template <float CPhysicObject2D::*Field>
float get_float(Variable*) {
  CPhysicObject2D* b = body();
  return b ? b->*Field : 0.0f;
}

// ---- joints -----------------------------------------------------------------------------

enum JoinKind { FIXED, JOINT, SPRING, PIVOT };

// Joins bodies of the current world at a point (through the default frame
// but for the fixed joints); the joint's index, -1 when refused.
template <JoinKind K, bool Lim>
int32_t join(Variable* v) {
  CPhysic2D& w = world();
  const int a = v[0].value_int;
  int k = 1;
  const int b = K == FIXED ? -1 : v[k++].value_int;
  const float x = v[k].value_float, y = v[k + 1].value_float;
  k += 2;
  const float kl = K == SPRING ? v[k++].value_float : 0.0f;
  const float lim = Lim ? v[k].value_float : -1.0f;
  CPhysicObject2D* A = dynamic_body(a);
  CPhysicObject2D* B = K == FIXED ? nullptr : dynamic_body(b);
  if (!A || (K != FIXED && !B) || !finite(x, y, kl, lim)) return FAILED;
  float X = x, Y = y;
  if (K != FIXED) frame(x, y, &X, &Y);
  switch (K) {
    case FIXED: return w.addJointFixe(A, X, Y, lim);
    case JOINT: return w.addJoint(A, B, X, Y, lim);
    case SPRING: return w.addSpring(A, B, X, Y, kl, lim);
    case PIVOT: return w.addPivot(A, B, X, Y, lim);
  }
  return FAILED;
}

bool group_ok(const CPhysic2D& w) { return w.currentGroup >= 0 && w.currentGroup < PH2D_GROUPS; }

CPhysicJoint2D* joint(int j) {
  CPhysic2D& w = world();
  if (!group_ok(w) || j < 0 || j >= w.jointCount[w.currentGroup]) return nullptr;
  return &w.joints[w.currentGroup][j];
}

int32_t script_ph2d_deljoint(Variable* v) {
  CPhysicObject2D* A = dynamic_body(v[0].value_int);
  CPhysicObject2D* B = dynamic_body(v[1].value_int);
  if (!A || !B || !group_ok(world())) return FAILED;
  world().delJoint(A, B);
  return DONE;
}

int32_t script_ph2d_deljointfixe(Variable* v) {
  CPhysicObject2D* A = dynamic_body(v[0].value_int);
  if (!A || !group_ok(world())) return FAILED;
  world().delJoint(A);
  return DONE;
}

int32_t script_ph2d_deljointi(Variable* v) {
  if (!joint(v[0].value_int)) return FAILED;
  world().delJoint(v[0].value_int);
  return DONE;
}

int32_t script_ph2d_set_pos_joints(Variable* v) {
  const int p = v[0].value_int;
  if (p < 0 || p >= PH2D_GROUPS) return FAILED;
  world().currentGroup = p;
  return DONE;
}

int32_t script_ph2d_get_nb_joints(Variable*) {
  const CPhysic2D& w = world();
  return group_ok(w) ? w.jointCount[w.currentGroup] : 0;
}

template <bool Y>
float joint_coordinate(Variable* v) {
  const CPhysicJoint2D* j = joint(v[0].value_int);
  if (!j || !j->bodyA) return 0.0f;
  float X, Yw;
  j->bodyA->ToWorld(j->anchorAX, j->anchorAY, &X, &Yw);
  return Y ? Yw : X;
}

int32_t script_ph2d_get_joint_type(Variable* v) {
  const CPhysicJoint2D* j = joint(v[0].value_int);
  return j ? j->Type() : FAILED;
}

template <bool Second>
int32_t joint_instance(Variable* v) {
  const CPhysicJoint2D* j = joint(v[0].value_int);
  if (!j) return FAILED;
  ph = Second ? j->bodyB : j->bodyA;
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;
using O = CPhysicObject2D;

constexpr IntRow kIntRows[] = {
    {"choose2DPhysics", as_int<script_ph2d_choose>},
    {"init2DPhysics", as_int<script_ph2d_init>},
    {"free2DPhysics", as_int<script_ph2d_init>},
    {"reset", as_int<script_ph2d_reset>},
    {"process", as_int<script_ph2d_process>},
    {"setGravity", as_int<script_ph2d_set_gravity>},
    {"setIter", as_int<script_ph2d_set_iter>},
    {"setPrecisions", as_int<script_ph2d_levels>},
    {"addStatic", as_int<script_ph2d_add_static>},
    {"addDynamic", as_int<script_ph2d_add_dynamic>},
    {"addDynamicBall", as_int<script_ph2d_add_dynamic_ball>},
    {"delDynamic", as_int<del_body<true>>},
    {"delStatic", as_int<del_body<false>>},
    {"setDynamicInstance", as_int<set_instance<true>>},
    {"setStaticInstance", as_int<set_instance<false>>},
    {"add", as_int<script_ph2d_add>},
    {"addSprite", as_int<script_ph2d_addsprite>},
    {"translateInstance", as_int<script_ph2d_translate>},
    {"rotateInstance", as_int<script_ph2d_rotate>},
    {"scaleInstance", as_int<script_ph2d_scale>},
    {"center", as_int<script_ph2d_center>},
    {"getNBSegments", as_int<script_ph2d_get_nb_seg>},
    {"setPropDefault", as_int<set_default<false>>},
    {"setPropDefaultDegrees", as_int<set_default<true>>},
    {"setProp", as_int<script_ph2d_set_coo_r>},
    {"setPropVel", as_int<script_ph2d_set_vit_w>},
    {"setForce", as_int<script_ph2d_set_force>},
    {"setFalling", as_int<script_ph2d_set_falling>},
    {"setMass", as_int<set_float<&O::mass>>},
    {"setMomentum", as_int<set_float<&O::momentum>>},
    {"setFriction", as_int<set_float<&O::friction>>},
    {"setRestitution", as_int<set_float<&O::restitution>>},
    {"setElasticity", as_int<set_float<&O::elasticity>>},
    {"enableCollision", as_int<script_ph2d_enable_collision>},
    {"isBall", as_int<script_ph2d_is_ball>},
    {"isCollisionsGround", as_int<get_flag<uint8_t, &O::groundContact>>},
    {"isCollisionsObject", as_int<get_flag<uint8_t, &O::objectContact>>},
    {"isStatic", as_int<get_flag<uint8_t, &O::sleeping>>},
    {"addJointFixe", as_int<join<FIXED, false>>},
    {"addJoint", as_int<join<JOINT, false>>},
    {"addSpring", as_int<join<SPRING, false>>},
    {"addPivot", as_int<join<PIVOT, false>>},
    {"addJointFixeLim", as_int<join<FIXED, true>>},
    {"addJointLim", as_int<join<JOINT, true>>},
    {"addSpringLim", as_int<join<SPRING, true>>},
    {"addPivotLim", as_int<join<PIVOT, true>>},
    {"delJoint", as_int<script_ph2d_deljoint>},
    {"delJointFixe", as_int<script_ph2d_deljointfixe>},
    {"delJointByIndex", as_int<script_ph2d_deljointi>},
    {"setClassJoints", as_int<script_ph2d_set_pos_joints>},
    {"getNbJoints", as_int<script_ph2d_get_nb_joints>},
    {"getJointType", as_int<script_ph2d_get_joint_type>},
    {"setJointDynamicInstanceObj1", as_int<joint_instance<false>>},
    {"setJointDynamicInstanceObj2", as_int<joint_instance<true>>},
};

constexpr FloatRow kFloatRows[] = {
    {"getSegmentsX1", as_float<segment_field<&CSeg2D::x1>>},
    {"getSegmentsY1", as_float<segment_field<&CSeg2D::y1>>},
    {"getSegmentsX2", as_float<segment_field<&CSeg2D::x2>>},
    {"getSegmentsY2", as_float<segment_field<&CSeg2D::y2>>},
    {"getSegmentsBaseX1", as_float<segment_field<&CSeg2D::bx1>>},
    {"getSegmentsBaseY1", as_float<segment_field<&CSeg2D::by1>>},
    {"getSegmentsBaseX2", as_float<segment_field<&CSeg2D::bx2>>},
    {"getSegmentsBaseY2", as_float<segment_field<&CSeg2D::by2>>},
    {"getPropR", as_float<get_float<&O::R>>},
    {"getPropX", as_float<get_float<&O::x>>},
    {"getPropY", as_float<get_float<&O::y>>},
    {"getPropW", as_float<get_float<&O::w>>},
    {"getPropVX", as_float<get_float<&O::vx>>},
    {"getPropVY", as_float<get_float<&O::vy>>},
    {"getPropVW", as_float<get_float<&O::vw>>},
    {"getJointX", as_float<joint_coordinate<false>>},
    {"getJointY", as_float<joint_coordinate<true>>},
};

}  // namespace

void Physics2DBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
