// Mesh streams from script object buffers and sleep images: whatever the
// bytes, read either refuses them and leaves the mesh empty, or builds a
// mesh whose own stream reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/bytereader.h"
#include "mesh/object3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int full = 1; full >= 0; full--) {
    CObject3D o;
    o.FullStream = (uint8_t)full;
    qor::ByteReader r(data, size);
    if (!o.read(r)) {
      if (o.nVertices != 0 || o.Vertices) abort();
      continue;
    }
    o.SetF012();
    uint8_t* out = nullptr;
    int n = 0;
    o.storeBytes(&out, &n);
    if ((size_t)n > r.pos) abort();
    CObject3D again;
    again.FullStream = (uint8_t)full;
    qor::ByteReader r2(out, (size_t)n);
    if (!again.read(r2) || again.nFaces != o.nFaces || again.nKeys != o.nKeys) abort();
    again.Free();
    free(out);
    o.Free();
  }
  return 0;
}
