// Calling the script motion law of a particle system.
#include "effects/particles_law.h"

#include "script/compiler/fault.h"
#include "script/compiler/program.h"

namespace {

constexpr int LAW_VECTORS = 5;
constexpr int LAW_PARAMS = 7;
constexpr int VECTOR_STRUCTURE = 0;  // the predefined vector structure

void bind_vector(Variable& p, CVector& storage) {
  p.data_float = &storage.x;
  p.data_int = reinterpret_cast<int32_t*>(&storage.x);
  p.length = int32_t(sizeof(CVector));
  p.owned = 0;
  p.shared_text = 1;
}

}  // namespace

bool ParticleLawFits(const Fonction* f) {
  if (!f || f->nparams != LAW_PARAMS) return false;
  for (int j = 0; j < LAW_VECTORS; j++)
    if (f->params[j].type != VAR_STRUCT || f->params[j].structure != VECTOR_STRUCTURE) return false;
  return f->params[5].type == VAR_FLOAT && f->params[6].type == VAR_FLOAT;
}

bool ParticleLawCall(Fonction* f, ParticleLawValues& v, float t, float k, float* result) {
  if (!ParticleLawFits(f) || ScriptFaultPending()) return false;
  CVector* vectors[LAW_VECTORS] = {&v.pos, &v.vel, &v.color, &v.color1, &v.color2};
  for (int j = 0; j < LAW_VECTORS; j++) bind_vector(f->params[j], *vectors[j]);
  f->params[5].value_float = t;
  f->params[6].value_float = k;
  Fonction* const caller = function_in_execution;
  function_in_execution = f;
  *result = f->floatExecute(nullptr, nullptr);
  function_in_execution = caller;
  return !ScriptFaultPending();
}
