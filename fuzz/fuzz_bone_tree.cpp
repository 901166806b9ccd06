// Bone-tree records: the first byte picks the layout version, the rest is
// the record. A record that loads is posed, stored in the current layout and
// read back, which must give the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "foundation/bytereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int VERSIONS[8] = {0, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
  if (size < 1 || size > (1u << 24)) return 0;
  CTree t;
  qor::ByteReader in(data + 1, size - 1);
  BoneTreeRefusal why;
  if (!t.Load(in, VERSIONS[data[0] & 7], &why)) {
    if (!why.reason[0] || t.root) __builtin_trap();
    return 0;
  }
  t.MatrixPalette();
  t.InterpolateKeys(0, 1, 0.5f);
  t.Centers();
  const int n = t.NbEntries();
  std::vector<char> out(CTree::StoredSize(n));
  if (t.Store(out.data(), out.size()) != (int)out.size()) __builtin_trap();
  CTree back;
  if (!back.Read(out.data(), out.size(), &why)) __builtin_trap();
  std::vector<char> again(out.size());
  if (back.Store(again.data(), again.size()) != (int)again.size()) __builtin_trap();
  if (memcmp(out.data(), again.data(), out.size()) != 0) __builtin_trap();
  std::vector<int> ids(n > 0 ? n : 1);
  back.Sanitize(ids.data());
  return 0;
}
