// The object clipboard's reader on any text: a text that starts with the
// keyword is taken as it is; any other input is taken as a payload, packed
// and written out as a clipboard text first, so that the record reader sees
// every kind of payload. It must never read or write outside its buffers,
// and a mesh it accepts has faces that name its own vertices.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/clipboard.h"
#include "mesh/object3d.h"

namespace {

std::string as_text(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packed(compressBound(size));
  uLongf n = packed.size();
  if (compress(packed.data(), &n, data, size) != Z_OK) return "";
  const uint32_t P = uint32_t(n), R = uint32_t(size);
  std::string t = "TARNWICKCOPY";
  auto hex = [&](uint8_t b) {
    t += COPYPASTE[b >> 4];
    t += COPYPASTE[b & 15];
  };
  for (int k = 0; k < 4; k++) hex(uint8_t(P >> (8 * k)));
  for (int k = 0; k < 4; k++) hex(uint8_t(R >> (8 * k)));
  for (uLongf i = 0; i < n; i++) hex(packed[i]);
  return t + "END";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string text;
  if (size >= 12 && std::memcmp(data, "TARNWICKCOPY", 12) == 0)
    text.assign(reinterpret_cast<const char*>(data), size);
  else
    text = as_text(data, size);
  CObject3D o;
  ClipboardContent content;
  if (ReadClipboardText(text.c_str(), &o, &content)) {
    for (int f = 0; f < o.nFaces; f++) {
      const CFace& face = o.Faces[f];
      if (face.n0 < 0 || face.n0 >= o.nVertices || face.n1 < 0 || face.n1 >= o.nVertices || face.n2 < 0 ||
          face.n2 >= o.nVertices)
        std::abort();
    }
  }
  o.Free();
  return 0;
}
