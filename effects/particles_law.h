#pragma once
// The script motion law of a particle system: a script function of seven
// parameters (vector position, vector velocity, vector colour, vector start
// colour, vector end colour, float t, float k) called once per particle on
// the script's own thread. The vectors are bound to copies the caller
// reads back; a positive float result is the particle's new radius.
#include "foundation/maths.h"

struct Fonction;

struct ParticleLawValues {
  CVector pos, vel, color, color1, color2;
};

// What the particle systems need of the script language. The effects core
// keeps script functions as handles and knows nothing of the compiler that
// runs them: the particle rows, which sit above both, fill this table when
// they are installed. With an entry left null the call is not made: a law
// fails and a shader function leaves the drawing mode as it is.
struct ParticleScriptCalls {
  // Calls the law f on v; false when the script faulted (or had faulted
  // before), in which case v and *result are not to be used.
  bool (*law)(Fonction* f, ParticleLawValues& v, float t, float k, float* result) = nullptr;
  // Runs the shader function f as the function in execution; its result.
  int (*shader)(Fonction* f) = nullptr;
};

extern ParticleScriptCalls particle_script_calls;
