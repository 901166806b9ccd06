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

// Whether f has the law's seven parameters.
bool ParticleLawFits(const Fonction* f);
// Calls the law on v; false when the script faulted (or had faulted
// before), in which case v and *result are not to be used.
bool ParticleLawCall(Fonction* f, ParticleLawValues& v, float t, float k, float* result);
