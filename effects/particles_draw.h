#pragma once
// Drawing of particle systems through a render API: the dynamic path, which
// projects every particle on the CPU and hands the API batched screen
// rectangles, the static path of a frozen system (one vertex buffer of
// camera-facing billboards placed by the GPU), and the spatial grid that
// limits the dynamic path to the cells near the camera. Every function here
// expects the caller to hold the system's lock.
#include "effects/particles.h"
#include "foundation/matrix.h"

class C3DAPI;

// Blending modes of the render API's PARAM_BLEND.
constexpr int PARTICLE_BLEND_OFF = 0;
constexpr int PARTICLE_BLEND_ON = 1;    // source alpha / inverse source alpha
constexpr int PARTICLE_BLEND_HIGH = 18; // source alpha / one
// Depth modes of PARAM_DEPTH.
constexpr int PARTICLE_DEPTH_WRITE = 1;
constexpr int PARTICLE_DEPTH_WRITEOFF = 17;
constexpr int PARTICLE_CULL_CCW = 5;

// The two effect holders of the static path: the second draws half the
// colour.
extern CVertexBuffer* vb_effect_particules;
extern CVertexBuffer* vb_effect_particules2;

// Empties the current bank's slots, turns every slot's drawing on and makes
// the two effect holders (once).
void setParticulesEngine();
// Makes the effect holders that do not exist yet.
void SetEffectForParticules();
// Releases and deletes both effect holders.
void killParticulesEngine();
CVertexBuffer* getNPEffect(int n);

// Draws system s: `camera` the viewer's position, `zfar` the particle
// distance, m the matrix the system's placement is multiplied by.
void ParticlesDraw(particules& s, C3DAPI& api, float width, float height, const CVector& camera, float zfar,
                   const CMatrix& m);
// Freezes the system's drawing into a static buffer (releasing one it had)
// and binds the effect holders to its texture; ParticlesUnsetStatic drops
// the buffer.
void ParticlesSetStatic(particules& s);
void ParticlesUnsetStatic(particules& s);
// Builds the static buffer of s (setVBoptim): the records sorted by
// texture, grass last; nothing for an empty system.
void ParticlesBuildStatic(particules& s);
