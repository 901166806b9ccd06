// Light BSP streams: a tree list that loads is queried, saved and loaded
// again, and must give the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/datacontainer.h"
#include "mesh/bsp/bsplight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDataReader r;
  r.setRaw();
  if (size == 0 || r.get(data, (uint32_t)size) != 0) return 0;
  CBSPLight bsp;
  if (!bsp.LoadBsp(&r)) return 0;
  CVector probes[3] = {{0, 0, 0}, {1, -2, 3}, {-5, 0.5f, 100}};
  for (const CVector& p : probes) {
    (void)bsp.Lighted(p);
    for (CElement<CBSPLightNode*>* e = bsp.trees.first; e; e = e->next) {
      (void)CBSPLight::RootExtShadowVolume(e->data, p);
      if (e->data) (void)__RootShadow(e->data, p, probes[0]);
    }
  }
  CDataContainer c;
  c.setRaw();
  if (!bsp.SaveBsp(&c)) __builtin_trap();
  CDataReader again;
  again.setRaw();
  CBSPLight back;
  if (again.get(c.getData(), c.getLength()) != 0 || !back.LoadBsp(&again)) __builtin_trap();
  CDataContainer c2;
  c2.setRaw();
  back.SaveBsp(&c2);
  if (c2.getLength() != c.getLength() || memcmp(c2.getData(), c.getData(), c.getLength()) != 0)
    __builtin_trap();
  return 0;
}
