// Translates one effect text per input with the flags of the vertex buffers,
// then with the mesh kinds that change the built-in call expansion, and for
// the other output families: the OpenGL family (vertex and fragment
// programs of every pass), the HLSL programs and the CPU emulation (its
// records run over a few vertices). Every output is joined. One translator
// serves every input: freed and reset in between, as building a fresh
// object costs more than most translations.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

constexpr unsigned kAnyTechnique = 0x800 | 0x1000 | 0x2000 | 0x40000;

void join_all(CVertexProgram* vp, unsigned flags) {
  int passes = vp->get_pass_count();
  if (passes > VP_PASSES) passes = VP_PASSES;
  for (int p = 0; p < passes; p++) {
    free(vp->get_string_vsh(p));
    if (flags & 0x1) free(vp->get_string_psh(p));
    if (flags & 0x2) {
      free(vp->get_string_mega_vs(p));
      free(vp->get_string_mega_ps(p));
    }
  }
  if (flags & 0x4000) {
    static float pos[12] = {1, 2, 3, -1, 0.5f, 0, 0, 0, 0, 4, -4, 1};
    static float col[16] = {0.1f, 0.2f, 0.3f, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    static float tex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static unsigned char ind[16] = {0, 1, 2, 3, 3, 2, 1, 0, 255, 0, 7, 1, 0, 0, 0, 0};
    for (CEmulatedVertexProgram* e : vp->emulators)
      if (e) e->Exec(4, pos, pos, pos, pos, col, col, tex, tex, 4, 0, ind, col, 0xE0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  int mode = size ? (data[0] % 4) - 1 : -1;  // -1, 0, 1 or 2
  static CVertexProgram* vp = new CVertexProgram();
  const unsigned families[] = {0x1043800, 0x1 | kAnyTechnique, 0x2 | 0x80000 | kAnyTechnique,
                               0x4000 | kAnyTechnique};
  for (unsigned flags : families) {
    vp->reset(mode);
    vp->fsr_level0 = size > 1 ? data[1] & 1 : 0;
    vp->fsr_level1 = size > 1 ? (data[1] >> 1) & 1 : 0;
    // Joined also after a failed translation: the lists then hold what was
    // made before the failure.
    vp->read_shader(text.c_str(), flags);
    join_all(vp, flags);
    vp->Free();
  }
  return 0;
}
