// Translates one effect text per input and runs the line tools of the error
// report over it: the message of a failed translation, the listing, and the
// mapping of translated lines back to the text. One translator serves every
// input, freed and reset in between.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/api/effect_attach.h"
#include "render/shader/vertexprogram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();
  static CVertexProgram* vp = new CVertexProgram();
  vp->reset(-1);
  if (vp->read_shader(t, 0x1043800)) {
    char* out = vp->get_string_vsh(0);
    int lines = GetNumberLines(out);
    for (int l = 0; l < lines && l < 64; l += 7) LineDebugCompileVP(t, vp, l, out);
    free(out);
  } else {
    char message[128];
    ErrorManagement(vp, t, message);
  }
  free(addlineinfo(t, 1));
  int pos = 0;
  while (char* line = str_vb_parse(t, &pos)) {
    LineBug(line);
    LineDebugReadShaderXX(t, line, 1);
  }
  GetNumberLinesFrom(t, 2);
  vp->Free();
  return 0;
}
