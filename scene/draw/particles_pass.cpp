// The frame's particle passes over the current bank.
#include "scene/draw/particles_pass.h"

#include <mutex>

#include "effects/bolts.h"
#include "effects/particles_draw.h"
#include "render/api/api.h"
#include "scene/scene_run.h"

namespace qor_draw {

namespace {

void first_pass_states() {
  Render.SetParams(PARAM_BLEND, PARTICLE_BLEND_ON);
  Render.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITE);
  Render.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITEOFF);
  Render.SetParams(PARAM_CULL, PARTICLE_CULL_CCW);
}

void second_pass_states() {
  Render.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITE);
  Render.SetParams(PARAM_BLEND, PARTICLE_BLEND_HIGH);
}

void draw_one(particules& s, float width, float height, const CMatrix& m) {
  ParticleHold hold(s);
  if (!s.active) return;
  ParticlesDraw(s, Render, width, height, Camera, ZFARPARTICLES, m);
}

}  // namespace

void DrawParticleSlot(int n, const CMatrix& m) {
  Render.LoadWorldMatrixId();
  first_pass_states();
  particules* s = ParticleSystem(n);
  if (!s) return;
  if (s->latepass) second_pass_states();
  draw_one(*s, float(Render.GetWidth()), float(Render.GetHeight()), m);
  Render.Flush();
}

void DrawParticlePasses(float width, float height) {
  CMatrix id;
  id.Id();
  for (int late = 0; late < 2; late++) {
    Render.LoadWorldMatrixId();
    if (late) {
      second_pass_states();
    } else {
      first_pass_states();
    }
    for (int n = 0; n < PARTICLE_SLOTS; n++) {
      particules* s = pParticules->slots[n];
      if (!s || !toggle_draw_particle[n] || s->latepass != late) continue;
      draw_one(*s, width, height, id);
    }
  }
  Render.Flush();
  Render.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITE);
  Render.SetParams(PARAM_BLEND, PARTICLE_BLEND_OFF);
  CurrentThunderBank().AffThunderBolts(Render, Camera, Target);
}

}  // namespace qor_draw
