// Writes the FSR helper texts as one C++ include, so a test can compile them
// against a small model of the shading language and run them on images.
#include <cstdio>

#include "render/shader/vertexprogram.h"

int main() {
  const char* texts[] = {shader_functions_FSR_header, shader_functions_FSR_EASU,
                         shader_functions_FSR_RCAS, shader_functions_FSR_header_01,
                         shader_functions_FSR_RCAS_0, shader_functions_FSR_RCAS_1};
  for (const char* t : texts) fputs(t, stdout);
  printf(shader_functions_FSR_RCAS_0_warp_samplebump, "0.0025f");
  return 0;
}
