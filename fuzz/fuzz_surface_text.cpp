// Implicit-surface formulas: the input is an expression, then after the
// first NUL byte the declarations. A formula that compiles is evaluated at
// a few points and meshed on a coarse grid.
#include <cstdint>
#include <cstring>
#include <string>

#include "mesh/procedural/surfaces.h"
#include "scene/procedural_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static bool installed = (ProceduralTableInstall(), true);
  (void)installed;
  const std::string in((const char*)data, size);
  const size_t cut = in.find('\0');
  const std::string expr = in.substr(0, cut), decls = cut == std::string::npos ? "" : in.substr(cut + 1);
  if (expr.find('\0') != std::string::npos || decls.find('\0') != std::string::npos) return 0;
  CSurfaces s;
  if (!s.Init(expr.c_str(), decls.c_str())) return 0;
  for (float c : {-3.0f, 0.0f, 0.5f, 7.0f}) {
    const CVector p{c, -c, c * 0.5f};
    s.Potentiel(&p);
  }
  s.step = 4;
  s.SetEquipotentielle(0.5f, 0.01f);
  s.Calculate();
  s.Free();
  return 0;
}
