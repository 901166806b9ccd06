// Chunked model files: whatever a file loads must save and load back, and
// the frame computation must run over it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BASIC3D m;
  if (!m.LoadBASIC3D(data, size)) {
    if (m.error.empty() || !m.meshes.empty()) abort();
    return 0;
  }
  std::vector<uint8_t> out;
  if (!m.SaveBytes(out)) abort();
  BASIC3D back;
  if (!back.LoadBASIC3D(out.data(), out.size())) abort();
  m.SetKeyframer();
  m.ComputeFrame(1, 0.5f);
  return 0;
}
