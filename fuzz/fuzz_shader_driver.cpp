// Translates one effect text per input with the flags of the vertex buffers,
// then with the mesh kinds that change the built-in call expansion. One
// translator serves every input: freed and reset in between, as building a
// fresh object costs more than most translations.
#include <cstdint>
#include <string>

#include "render/shader/vertexprogram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  int mode = size ? (data[0] % 4) - 1 : -1;  // -1, 0, 1 or 2
  static CVertexProgram* vp = new CVertexProgram();
  vp->reset(mode);
  vp->fsr_level0 = size > 1 ? data[1] & 1 : 0;
  vp->fsr_level1 = size > 1 ? (data[1] >> 1) & 1 : 0;
  vp->read_shader(text.c_str(), 0x1043800);
  vp->Free();
  return 0;
}
