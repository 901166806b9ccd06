// The script calls of the particle systems, filled by the particle rows.
#include "effects/particles_law.h"

ParticleScriptCalls particle_script_calls;
