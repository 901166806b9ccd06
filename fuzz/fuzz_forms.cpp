// The form operations with parameters as scripts give them: a stream of
// commands, each a byte choosing the operation and the form (of four) and
// then its int32 and float parameters, as raw as a script can make them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/bytereader.h"
#include "mesh/bsp/form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<CForm> forms[4] = {std::make_unique<CForm>(), std::make_unique<CForm>(),
                                             std::make_unique<CForm>(), std::make_unique<CForm>()};
  for (auto& f : forms) {
    f->nb = 0;
    f->position = {0, 0};
  }
  qor::ByteReader r(data, size);
  for (int steps = 0; steps < 64 && r.left() > 0; steps++) {
    uint8_t op = r.get_u8();
    CForm* f = forms[op & 3].get();
    CForm* g = forms[(op >> 2) & 3].get();
    int n = r.get_i32();
    float x = r.get_f32(), y = r.get_f32();
    if (r.failed) break;
    // Keep the geometry finite and the work bounded, as the built-ins'
    // own parameters are.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) continue;
    int small = n % 64;
    switch ((op >> 4) % 12) {
      case 0: f->circle(x, n); break;
      case 1: f->quad(x, y); break;
      case 2: f->tri(x); break;
      case 3: f->spiral(n, small, x); break;
      case 4: f->copy(g); break;
      case 5: f->subdivise(g); break;
      case 6: f->reverse(); break;
      case 7: f->del(n); break;
      case 8: f->optimize(); break;
      case 9: FORM_SCALE(f, x, y); FORM_ROTATE(f, y); break;
      // A boolean's cost grows with the product of the two point counts.
      case 10: if (f->nb <= 64 && g->nb <= 64) Boolean(f, g, forms[(op + 1) & 3].get(), n & 1); break;
      case 11: Add(f, g, forms[(op + 2) & 3].get()); break;
    }
    for (auto& h : forms)
      if (h->nb < 0 || h->nb > FORM_MAX_POINTS) __builtin_trap();
  }
  return 0;
}
