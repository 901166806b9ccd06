// The box-against-box test, whose separated pairs are rejected early from
// the centres and half-axes, against the plain test without that
// rejection: the same answer, with and without contacts asked for, and
// the same contacts bit for bit. The input, byte by byte: flags, then for
// each box three half sizes, a centre in its own frame, a turn (axis and
// angle) and a position, then the gap between the boxes and a few matrix
// entries to overwrite (sheared, not unit, NaN or infinite).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "physics/world.h"
#include "tests/physics/plain_box_box.h"

namespace {

// The input's bytes, 0 once they run out.
struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  float signed_unit() { return float(int8_t(next())) / 127.0f; }
  // A float as its four bytes: any value, NaN and infinities included.
  float raw() {
    uint8_t b[4] = {next(), next(), next(), next()};
    float f;
    memcpy(&f, b, sizeof f);
    return f;
  }
  // A half size: mostly ordinary, sometimes flat, empty or huge.
  float half() {
    const uint8_t b = next();
    switch (b & 7) {
      case 0: return 0.0f;
      case 1: return 1e-6f;
      case 2: return 50.0f;
      default: return 0.05f + float(b >> 3) / 16.0f;
    }
  }
};

// The bodies outlive the world, whose tables name them.
struct World {
  CPhysicBody bodies[2];
  std::unique_ptr<CPhysic> physic = std::make_unique<CPhysic>();
  World() {
    for (CPhysicBody& b : bodies) {
      b.IsAPob();
      b.pob = new CPOB();
      b.pob->InitCube(2, 2, 2);
      b.InitRadius(std::sqrt(3.0f));
      b.SetMass(1);
      b.orientation.Id();
      b.InertiaTensor();
      physic->addTemporary(&b);
    }
  }
};

void shape(CPhysicBody& b, Bytes& in) {
  const float h[3] = {in.half(), in.half(), in.half()};
  b.pob->InitCube(2 * h[0], 2 * h[1], 2 * h[2]);
  b.InitRadius(std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
  const uint8_t centred = in.next();
  if (centred & 1) b.pob->centre = {in.signed_unit(), in.signed_unit(), in.signed_unit()};
  b.orientation.Id();
  CVector axis{in.signed_unit(), in.signed_unit(), in.signed_unit()};
  const float angle = in.signed_unit() * 3.2f;
  // A free angle, or a quarter turn (the axis-aligned cases).
  if (axis.Norme() > 1e-3f)
    b.orientation.AxisAngle(axis * (1.0f / axis.Norme()), (centred & 2) ? angle : 1.5707964f * float(centred >> 6));
  b.position = {in.signed_unit() * 5, in.signed_unit() * 5, in.signed_unit() * 5};
}

bool same_bits(const std::vector<ContactStruct>& a, const std::vector<ContactStruct>& b) {
  return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  Bytes in{data, size};
  const uint8_t flags = in.next();
  static const float envelopes[4] = {0.0f, 0.01f, 0.1f, 1e-6f};
  COEF_ENVELOPPE = envelopes[flags & 3];
  CPhysicBody &a = w.bodies[0], &b = w.bodies[1];
  shape(a, in);
  shape(b, in);
  // b near a: along one of a's face normals (the faces a hair apart) or
  // along the line between their positions.
  if (flags & 4) {
    if (flags & 8) b.orientation = a.orientation;
    const CMatrix r = a.ActualOrientationMatrix();
    const CVector ax[3] = {a.pob->axisX, a.pob->axisY, a.pob->axisZ};
    const float ha[3] = {a.pob->maxX, a.pob->maxY, a.pob->maxZ}, hb[3] = {b.pob->maxX, b.pob->maxY, b.pob->maxZ};
    const int k = (flags >> 4) % 3;
    const float gap = ha[k] + hb[k] + 2 * COEF_ENVELOPPE;
    const float nudge = float(int8_t(in.next())) * 1e-6f;
    b.position = a.position + Rotated(ax[k], r) * ((flags & 64 ? -1.0f : 1.0f) * (gap + nudge));
    if (flags & 128) b.position = a.position + Rotated(ax[k], r) * std::nextafter(gap, 0.0f);
  }
  for (CPhysicBody& x : w.bodies) {
    x.rotationMatrix = x.ActualOrientationMatrix();
    x.worldMatrix = x.ActualMatrix();
  }
  w.physic->TakeSnapshot();
  // Matrix entries overwritten: what a sheared or broken body gives.
  for (int k = in.next() & 3; k > 0; k--) {
    const uint8_t which = in.next();
    CPhysicBody& x = w.bodies[which & 1];
    CMatrix& m = which & 2 ? x.worldMatrix : x.rotationMatrix;
    const int entry = (which >> 2) % 16;
    m.m[entry] = which & 0x80 ? in.raw() : m.m[entry] + in.signed_unit() * 0.5f;
  }
  for (int append : {0, 1}) {
    std::vector<ContactStruct> plain;
    const int want = phys_test::PlainBoxBox(a, b, *a.pob, *b.pob, 1, plain);
    w.physic->contacts[0].clear();
    w.physic->scratch[0].lastDepth = 7;
    const int got = w.physic->IsPobClosing1CollidingPobClosing2(0, 1, a.pob, b.pob, append, 0);
    if (got != want || w.physic->scratch[0].lastDepth != 0.0f) abort();
    if (append == 1 ? !same_bits(w.physic->contacts[0], plain) : !w.physic->contacts[0].empty()) abort();
  }
  return 0;
}
