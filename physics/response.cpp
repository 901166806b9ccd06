// Contact response of one body for one sub-step: the impulses of its
// contacts and the friction of its supports, stored as force and torque for
// the next integration, the collision events, the fluid-body forces and the
// buoyancy of water.
#include <cmath>

#include "mesh/object3d.h"
#include "physics/world.h"

namespace {

// Row vector times the matrix, translation row added.
CVector RowTimes(const CVector& v, const CMatrix& m) { return v * m; }

// (n - mu * vt) normalised, vt the tangential speed clamped to length 1.
CVector ResponseDirection(const CVector& n, const CVector& vp, float vn, float mu) {
  CVector vt = vp - n * vn;
  const float t2 = vt.NormeCarree();
  if (t2 > 1.0f) vt = vt * (1.0f / std::sqrt(t2));
  CVector u = n - vt * mu;
  u.Normalise();
  return u;
}

float AngularTerm(const CPhysicBody& X, const CVector& r, const CVector& n) {
  const CVector w = RowTimes(cross(r, n), X.inverseInertiaWorld);
  return cross(w, r).dot(n);
}

// Friction of the body as a whole, from its supports. With their normal
// impulses and the force gathered so far, the velocity the next integration
// gives the supports' centre is predicted; its part along the supports is the
// slip. The impulse that stops the slip is taken when it lies within the
// friction cone (the sum of mu times the supports' normal impulses): the
// body sticks; otherwise the cone's whole impulse acts against the slip and
// the body slides. Points spread along the slip block a turn about the axis
// across it (the normal impulses redistribute and hold the body), so the
// impulse then acts at the centre of mass alone; points that do not spread
// (a ball, a cylinder lying across the slip) let the body roll, so it acts at
// their centre with its torque.
void Friction(CPhysicBody& B, const std::vector<ContactSupport>& sup, const CVector& v, const CVector& omega,
              float h) {
  CVector N{0, 0, 0}, P{0, 0, 0};
  float W = 0, cone = 0;
  for (const ContactSupport& s : sup) {
    N += s.normal * s.jn;
    P += s.point * s.jn;
    W += s.jn;
    cone += s.mu * s.jn;
  }
  const float Jn = N.Norme();
  if (!(Jn > 0) || !(W > 0) || !(cone > 0)) return;
  const CVector n = N * (1.0f / Jn), centre = P * (1.0f / W), r = centre - B.position;
  const CVector w = omega + (B.torque * B.inverseInertiaWorld) * h;
  const CVector vq = v + B.force * (B.inverseMass * h) + cross(w, r);
  const CVector slip = vq - n * vq.dot(n);
  const float ls = slip.Norme();
  if (!(ls > 0)) return;
  const CVector t = slip * (1.0f / ls);
  float lo = 0, hi = 0;
  for (const ContactSupport& s : sup) {
    const float a = (s.point - centre).dot(t);
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
  }
  const bool rolls = hi - lo <= 0.25f * B.radius;
  const float K = B.inverseMass + (rolls ? AngularTerm(B, r, t) : 0.0f);
  if (!(K > 0)) return;
  float Jt = ls / K;
  if (Jt > cone) Jt = cone;
  const CVector F = t * (-Jt / h);
  B.force += F;
  if (rolls) B.torque += cross(r, F);
}

// The face of the body's root box that looks down the most carries the
// buoyancy: its area and the lever of the tilting torque.
void buoyant_face(const CPhysicBody& B, float* area, CVector* lever) {
  *area = B.radius * B.radius;
  *lever = {0, 0, 0};
  if (!B.pob) return;
  const CPOB& p = *B.pob;
  const CVector ax[3] = {Rotated(p.axisX, B.rotationMatrix), Rotated(p.axisY, B.rotationMatrix),
                         Rotated(p.axisZ, B.rotationMatrix)};
  const float half[3] = {p.maxX, p.maxY, p.maxZ};
  int best = -1;
  float bestY = -1;
  bool tie = false;
  for (int k = 0; k < 3; k++) {
    const float y = f_abs(ax[k].y);
    if (y > bestY) {
      best = k;
      bestY = y;
      tie = false;
    } else if (y == bestY) {
      tie = true;
    }
  }
  if (tie) return;  // no axis stands out: no lever, the radius's area
  const int a = (best + 1) % 3, b = (best + 2) % 3;
  *area = half[a] * half[b];
  *lever = ax[a] + ax[b];
  lever->Normalise();
}

float buoyant_damping(float k) { return 0.1f * k > 1 ? 0.9915f : 0.999f - 0.00075f * k; }

CVector buoyant_lever(const CPhysicBody& B, const CVector& v, float depth, const CVector& dir) {
  const float speed = v.Norme();
  const float q = speed >= 2 ? depth * 0.1f : depth * 0.05f * speed;
  return dir * (q / B.radius);
}

}  // namespace

// The contacts of body i with the bodies it may touch and with the planes
// and meshes that respond, in list `slot`: body contacts first (nBody),
// then the static ones (nStatic).
void CPhysic::GatherContacts(int i, int slot, bool& hitBody, bool& hitStatic, int& nBody, int& nStatic) {
  CPhysicBody& B = *bodies[i];
  std::vector<ContactStruct>& list = contacts[slot];
  B.contactFlags = 0;
  list.clear();
  hitBody = hitStatic = false;
  if (!B.resting && B.ignoreBodies == 0 && bodyCount > 0) {
    // Partners come highest first, as the height order lists them.
    for (const int32_t* pj = PairsBegin(i); pj != PairsEnd(i); pj++) {
      const int j = *pj;
      if (linkTable[j * PHYSIC_MAX_BODIES + i]) continue;
      const CPhysicBody& o = *bodies[j];
      if (o.jointed && o.group == B.group) continue;
      if (IsObj1CollidingObj2(i, j, 1, slot) == 1) {
        hitBody = true;
      } else {
        // Marked when the phase is over: the table stays as the phase
        // found it for every body, on one thread or on many.
        linkLater[slot].push_back(i * PHYSIC_MAX_BODIES + j);
        linkLater[slot].push_back(j * PHYSIC_MAX_BODIES + i);
      }
    }
    if (hitBody) {
      B.bodyContactCount++;
      B.contactFlags += 2;
    }
  }
  nBody = (int)list.size();
  if (B.collidesStatic && !B.resting) {
    for (int p = 0; p < planeCount; p++)
      if (planeResponse[p] >= 0 && IsObjCollidingPlane(i, p, 1, slot) == 1) hitStatic = true;
    for (int m = 0; m < meshCount; m++)
      if (meshes[m].mesh.response > 0 && IsObjCollidingMesh(i, m, 1, slot) == 1) hitStatic = true;
    if (hitStatic) B.contactFlags += 1;
  }
  nStatic = (int)list.size() - nBody;
}

// The contacts' impulses as forces over the sub-step, the events they give,
// the supports' friction once for the whole body; v and omega are the
// body's velocity and spin before any of it.
void CPhysic::ContactImpulses(int i, int slot, const CVector& v, const CVector& omega, int nBody, int nStatic) {
  CPhysicBody& B = *bodies[i];
  const float h = subStepTime;
  const std::vector<ContactStruct>& list = contacts[slot];
  std::vector<PhysicEvent>& evs = eventLists[slot];
  auto event = [&](uint8_t kind, const CVector& p, int other, float vn) {
    if (!events) return;
    evs.push_back({kind, (uint8_t)(1 | (f_abs(vn) < 0.1f ? 4 : 0)), p, i, other, vn});
  };
  B.support = nullptr;
  // The supports take their normal impulses here and their friction after
  // the loop, once for the whole body. A contact that zeroes the force
  // drops the supports that came before it with it.
  std::vector<ContactSupport>& sup = supports[slot];
  sup.clear();
  auto respond = [&](const CVector& n, const CVector& p, const CVector& r, float vn, float e, float mu,
                     int shared) {
    const float jn = (-1 - e) * vn / (AngularTerm(B, r, n) + B.inverseMass) / (float)shared;
    const CVector F = n * (jn / h);
    B.force += F;
    B.torque += cross(r, F);
    sup.push_back({n, p, jn, mu});
  };
  auto zero = [&] {
    B.force = B.torque = {0, 0, 0};
    sup.clear();
  };
  for (const ContactStruct& c : list) {
    const CVector n = c.normal, p = c.point;
    float e, mu;
    int meshIndex = -1;
    const bool isBody = c.kind == CONTACT_OBJECT;
    if (c.kind == CONTACT_PLANE) {
      if (planeResponse[c.tag] < 0) continue;
      e = planeResponse[c.tag];
      mu = planeFriction[c.tag];
    } else if (!isBody) {
      meshIndex = c.tag / MESH_TAG_STRIDE;
      if (meshIndex < 0 || meshIndex >= meshCount || meshes[meshIndex].mesh.response < 0) continue;
      e = meshes[meshIndex].mesh.response;
      mu = meshes[meshIndex].mesh.friction;
    } else {
      const CPhysicBody& o = *bodies[c.tag];
      e = o.restitution;
      mu = o.friction;
    }
    const float dn = B.stepDisplacement.dot(n);
    if (dn < 0) B.stepDisplacement = B.stepDisplacement - n * dn;
    const CVector r = p - B.position;
    const CVector vp = v + cross(omega, r);

    if (!isBody) {
      const float vn = vp.dot(n);
      const uint8_t kind = c.kind == CONTACT_PLANE ? EVENT_PLANE : EVENT_MESH;
      const int other = c.kind == CONTACT_PLANE ? c.tag : meshIndex;
      if (vn < -SMALLF) {
        event(kind, p, other, vn);
        respond(n, p, r, vn, e, mu, nStatic);
      } else if (vn > -SMALLF && vn < 0) {
        zero();
        event(kind, p, other, vn);
      }
      continue;
    }

    const int oi = c.tag;
    CPhysicBody& o = *bodies[oi];
    const BodySnapshot& os = Seen(oi);
    if (B.position.y < os.position.y) B.support = &o;
    if (!o.fast) {
      const float vn = vp.dot(n);
      if (vn < -SMALLF) {
        event(EVENT_BODY, p, oi, vn);
        respond(n, p, r, vn, e, mu, nBody);
      } else if (vn > -SMALLF && vn < 0) {
        zero();
      }
    } else {
      if (o.jointed) hitMarks[slot].push_back(oi);
      const CVector rB = p - os.position;
      const CVector vrel = vp - (velocitySnapshot[oi] + cross(os.angularVelocity, rB));
      const float vn = vrel.dot(n);
      if (vn < -SMALLF) {
        event(EVENT_BODY, p, oi, vn);
        const CVector u = ResponseDirection(n, vrel, vn, mu);
        const float j = (-1 - e) * vn /
                        (u.dot(n) * (B.inverseMass + o.inverseMass) + AngularTerm(B, r, n) + AngularTerm(o, rB, n));
        const CVector F = u * (j / (h * nBody));
        B.force += F;
        B.torque += cross(r, F);
      }
    }
  }
  if (!sup.empty()) Friction(B, sup, v, omega, h);
}

// A fluid body: the pull of the fluid bodies near it, the fluid's drag and
// the lift of its temperature.
void CPhysic::FluidForces(int i, const CVector& v) {
  CPhysicBody& B = *bodies[i];
  const float h = subStepTime;
  for (int e = 0; e < bodyCount; e++) {
    const int j = heightOrder[e].index;
    if (j == i || !bodies[j]->fluidBody) continue;
    const CVector d = Seen(j).position - B.position;
    const float L = d.Norme();
    if (L < fluidDistance * B.radius && L > B.radius + bodies[j]->radius)
      B.force += d * (0.035f * B.fluidViscosity / (L * L * h));
  }
  B.force = B.force - v * (fluidViscosity / h);
  B.force.y += 0.1f * (fluidTemperature - B.temperature) / h;
}

// Buoyancy and damping from the planes and meshes of water (a negative
// response) the body is under or over.
void CPhysic::Buoyancy(int i, const CVector& v) {
  CPhysicBody& B = *bodies[i];
  const float h = subStepTime;
  for (int p = 0; p < planeCount; p++) {
    if (!(planeResponse[p] < 0)) continue;
    const float k = -planeResponse[p];
    const float s = planes[p].Distance(B.position);
    if (!(s > 0)) continue;
    float area;
    CVector dir;
    buoyant_face(B, &area, &dir);
    const float depth = s < B.radius ? s : B.radius;
    const float Fy = -4.0f * depth * area / h;
    B.force.y += Fy;
    B.torque += cross(buoyant_lever(B, v, depth, dir), CVector{0, Fy, 0});
    const float f = buoyant_damping(k);
    B.angularVelocity = B.angularVelocity * f;
    B.velocity = B.velocity * f;
  }

  for (int m = 0; m < meshCount; m++) {
    CCollisionMesh& cm = meshes[m].mesh;
    if (!(cm.response < 0) || !cm.object) continue;
    const float k = -cm.response;
    CObject3D* obj = cm.object;
    const CVector X = B.position;
    const CVector a{X.x, X.y - 100, X.z}, b{X.x, X.y + 100, X.z};
    for (int f = 0; f < obj->nFaces; f++) {
      CFace& fc = obj->Faces[f];
      if (!(f_abs(fc.colCenter.x - X.x) < fc.colHalf.x && f_abs(fc.colCenter.z - X.z) < fc.colHalf.z)) continue;
      MeshHit hit;
      if (!obj->IntersectFaceApprox(a, b, &fc, hit)) continue;
      if (hit.point.x == a.x && hit.point.y == a.y && hit.point.z == a.z) continue;
      if (X.y - hit.point.y > 0) {
        const CVector N = hit.normal;
        float d = f_abs(N.y) * (X.y - hit.point.y);
        if (d > B.radius) d = B.radius;
        float area;
        CVector dir;
        buoyant_face(B, &area, &dir);
        const CVector F = N * (area * d / h);
        B.force += F;
        B.torque += cross(buoyant_lever(B, v, d, dir), F);
        const float fk = buoyant_damping(k);
        B.angularVelocity = B.angularVelocity * fk;
        B.velocity = B.velocity * fk;
      }
      break;
    }
  }
}

void CPhysic::ProcessBodyCollisions(int i, int slot) {
  CPhysicBody& B = *bodies[i];
  const CVector v = B.velocity;
  const CVector omega = B.angularVelocity;
  bool hitBody, hitStatic;
  int nBody, nStatic;
  GatherContacts(i, slot, hitBody, hitStatic, nBody, nStatic);
  if (hitBody || hitStatic) ContactImpulses(i, slot, v, omega, nBody, nStatic);
  if (B.fluidBody && !B.resting) FluidForces(i, v);
  if (B.resting) return;
  Buoyancy(i, v);
}
