// The thunderbolt built-ins, over the current bank. Bolt numbers outside
// 0..511 (outside the live ones for thunderDelete) and bank numbers
// outside 0..15 change nothing and answer -1 (0.0 for thunderGetAlpha).
#include "effects/bolts.h"
#include "scene/builtins/effects_builtins.h"
#include "scene/builtins/objects_internal.h"
#include "script/runtime/registry.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }

bool vec(Variable& v, CVector* out) {
  const float* f = builtins::VectorArg(v);
  if (!f) return false;
  *out = {f[0], f[1], f[2]};
  return true;
}

int32_t add_thunder(Variable* v) {
  CVector a, b;
  if (!vec(v[0], &a) || !vec(v[1], &b)) return -1;
  return CurrentThunderBank().AddThunder(a, b, I(v, 2));
}

int32_t set_thunder(Variable* v) {
  CVector a, b;
  if (!vec(v[1], &a) || !vec(v[2], &b)) return -1;
  return CurrentThunderBank().SetThunder(I(v, 0), a, b, I(v, 3));
}

template <bool END_B>
int32_t get_end(Variable* v) {
  const ThunderBoltEntry* e = CurrentThunderBank().Entry(I(v, 0));
  float* out = builtins::VectorArg(v[1]);
  if (!e || !out) return -1;
  const CVector& p = END_B ? e->b : e->a;
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  return 0;
}

int32_t alpha_thunder(Variable* v) { return CurrentThunderBank().AlphaThunder(I(v, 0), v[1].value_float); }

float get_alpha_thunder(Variable* v) {
  const ThunderBoltEntry* e = CurrentThunderBank().Entry(I(v, 0));
  return e ? e->alpha : 0.0f;
}

int32_t nb_thunder(Variable*) { return CurrentThunderBank().GetNBThunder(); }
int32_t del_thunder(Variable* v) { return CurrentThunderBank().DelThunder(I(v, 0)); }

int32_t kill_thunder(Variable*) {
  CurrentThunderBank().ResetThunder();
  return 0;
}

int32_t switch_bank(Variable* v) { return SwitchThunderBank(I(v, 0)) ? 0 : -1; }
int32_t get_bank(Variable*) { return ThunderBoltsBank; }

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"thunderNew", as_int<add_thunder>},
    {"thunderSet", as_int<set_thunder>},
    {"thunderGetA", as_int<get_end<false>>},
    {"thunderGetB", as_int<get_end<true>>},
    {"thunderSetAlpha", as_int<alpha_thunder>},
    {"thunderNB", as_int<nb_thunder>},
    {"thunderDelete", as_int<del_thunder>},
    {"thunderReset", as_int<kill_thunder>},
    {"thunderSwitchBank", as_int<switch_bank>},
    {"thunderGetBank", as_int<get_bank>},
};

constexpr FloatRow kFloatRows[] = {
    {"thunderGetAlpha", as_float<get_alpha_thunder>},
};

}  // namespace

void BoltBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
