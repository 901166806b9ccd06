#pragma once
// Particles laid out from data: a cloud layer scattered by a grey map, grass
// scattered over the faces of one texture of a mesh, and fire particles on
// a regular lattice over a mesh's faces. The callers own the scene: they
// hand over the system, the meshes and what only the scene can tell (is a
// point covered, is it in the sun, a face's texel).
#include <cstdint>
#include <functional>

#include "foundation/maths.h"

class particules;
class CObject3D;
struct CFace;

constexpr int CLOUD_COUNT = 4096;
constexpr int CLOUD_MAP_BYTES = 256 * 256;
// Draws allowed per cloud: a map with few bright bytes still ends.
constexpr int CLOUD_DRAWS_PER_CLOUD = 64;
// The largest grass system made (records of about 200 bytes each).
constexpr int64_t GRASS_MAX_PARTICLES = 1 << 21;

// Emits up to 4,096 clouds into s from the 256 x 256 map (byte u + 256 v):
// pairs of draws of the shared random sequence, kept where the map byte is
// above 230, at height high over (-8 dim, 8 dim] on x and z, grey m/256,
// radius 35, texture nt. At most 64 x 4,096 pairs are drawn. The count
// emitted.
int CloudsGenerate(particules& s, const uint8_t* map, float dim, float high, int nt);

// Grass samples per face of a mesh of world bounds (x, z): int(dx 25/512 dz).
int GrassSamplesPerFace(const CObject3D& o);
// Faces of o with texture number nt.
int GrassFaces(const CObject3D& o, int nt);
// Emits s samples on every face of o of texture nt (world positions
// `Calc`); `occupied` tells a point covered by another object, `lit` one in
// the sun. An occupied point is drawn again, four times at most; the fifth
// draw ends the face. Colour `day` in the sun, 0.15 day in the shade,
// texture ntgrass. The count emitted.
int GrassGenerate(particules& s, const CObject3D& o, int nt, int ntgrass, int samples, const CVector& day,
                  const std::function<bool(const CVector&)>& occupied,
                  const std::function<bool(const CVector&)>& lit);

// What the lattice of fire particles emits and how it is coloured.
struct LatticeSettings {
  CVector colour{1, 1, 1};  // COLOR_PARTICLES
  int option = 0;           // GETMAP_PARTICLES: emitter and colour source
  int nt = 0;               // NT_PARTICLES
  // A face's texel at (u, v) as 0..255 RGB; false when its texture has no
  // pixels (the point is then white).
  std::function<bool(const CFace&, float u, float v, CVector& rgb)> texel;
};

// Lays n x n particles (n = int(|P1 - P0| density)) on each face of o whose
// tag is non-zero, from the vertices' second positions (Calc2); faces with
// n < 1, or whose |P2 - P0| density is below 1, are skipped. The count
// emitted.
int AddParticles(particules& s, CObject3D& o, float density, const LatticeSettings& k);
// Every face tagged; second position = M x model position with M rotated
// by rot (degrees) then translated by coo.
int AddParticlesCooRot(particules& s, CObject3D& o, float density, const CVector& coo, const CVector& rot,
                       const LatticeSettings& k);
// Second position = M x second position (tags kept).
int AddParticlesProcess(particules& s, CObject3D& o, float density, const CVector& coo, const CVector& rot,
                        const LatticeSettings& k);
// Every face tagged; second position = M x (key1 + t (key2 - key1)); 0
// (nothing) for keys outside the object's.
int AddParticlesMorph(particules& s, CObject3D& o, float density, int key1, int key2, float t, const CVector& coo,
                      const CVector& rot, const LatticeSettings& k);
// Every face tagged, second positions = the transformed ones.
int AddParticlesCalc(particules& s, CObject3D& o, float density, const LatticeSettings& k);
