// Sleeping meshes woken from what they slept into: a swap file and a memory
// block (raw or deflated), and the mesh stream read through a CDataReader.
// A mesh that wakes must sleep and wake again to the same shape; one that
// cannot stays asleep with its image kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/datacontainer.h"
#include "foundation/textbuf.h"
#include "fuzz_files.h"
#include "mesh/object3d.h"
#include "mesh/stream.h"

namespace {

constexpr int kSwapNumber = 7;

void check_again(CObject3D& o) {
  const int faces = o.nFaces, vertices = o.nVertices;
  if (o.pack() >= 0 && o.awake() != -1) abort();
  if (o.nFaces != faces || o.nVertices != vertices) abort();
}

void wake(CObject3D& o) {
  const int r = o.awake();
  if (r == -1) check_again(o);
  else if (r != -2 || o.Sleeping != 1) abort();
}

void from_file(const uint8_t* data, size_t size, uint8_t full) {
  static bool folder = qor::str_format(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK,
                                       sizeof TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, "%s/",
                                       fuzz::scratch_dir().c_str());
  if (!folder) abort();
  const std::string path = fuzz::write_file("file_" + std::to_string(kSwapNumber) + ".temp", data, size);
  CObject3D o;
  o.FullStream = full;
  o.Sleeping = 1;
  o.SwapFile = kSwapNumber;
  wake(o);
  o.SwapFile = -1;
  fuzz::remove_file(path);
  o.Free();
}

// The block as the sleep writes it: packed length (-1 when stored raw), raw
// length, then the payload.
void from_memory(const uint8_t* data, size_t size, uint8_t full, bool deflated, uint32_t raw) {
  auto* block = static_cast<uint8_t*>(malloc(size + 8));
  int32_t packed = deflated ? int32_t(size) : -1;
  int32_t rawLen = deflated ? int32_t(raw) : int32_t(size);
  memcpy(block, &packed, 4);
  memcpy(block + 4, &rawLen, 4);
  if (size) memcpy(block + 8, data, size);
  CObject3D o;
  o.FullStream = full;
  o.Sleeping = 1;
  o.Packed = block;
  wake(o);
  o.Free();
}

void from_reader(const uint8_t* data, size_t size, uint8_t full) {
  CDataReader r;
  if (r.get(data, uint32_t(size)) != 0) return;
  CObject3D o;
  o.FullStream = full;
  if (!o.read(&r) && (o.nVertices != 0 || o.Vertices)) abort();
  o.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t how = data[0];
  const uint32_t raw = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(how & 0xF0) << 12;
  const uint8_t full = how & 1;
  data += 3;
  size -= 3;
  switch ((how >> 1) & 3) {
    case 0: from_file(data, size, full); break;
    case 1: from_memory(data, size, full, false, raw); break;
    case 2: from_memory(data, size, full, true, raw); break;
    case 3: from_reader(data, size, full); break;
  }
  return 0;
}
