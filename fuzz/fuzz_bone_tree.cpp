// Bone-tree records: the first byte picks the layout version, the rest is
// the record. A record that loads is posed and stored in the current layout.
// Loading those bytes as version 1007 gives back the same tree, whatever
// its root: storing it again gives the same bytes. Read, the memory form's
// reader, makes node 0 the root: a tree rooted at node 0 comes back the
// same; a tree rooted elsewhere (a record whose last parentless node is not
// node 0) comes back as node 0's subtree, which from then on round trips.
#include <cstdint>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "foundation/bytereader.h"

namespace {

// Stores the tree into out, which keeps its memory from input to input
// (a stored node is about 53 KB: fresh vectors were a page fault a page).
void stored(CTree& t, std::vector<char>& out) {
  out.resize(CTree::StoredSize(t.NbEntries()));
  if (t.Store(out.data(), out.size()) != (int)out.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int VERSIONS[8] = {0, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
  // Every stored node carries its 1,024 keys (about 53 KB), which the
  // harness stores and loads four times: 64 KB of input keeps a tree to
  // a few nodes of the oldest layouts, enough for every link and root case.
  if (size < 1 || size > (1u << 16)) return 0;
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
  static std::vector<char> out, again_bytes, backBytes, twice_bytes;
  stored(t, out);

  CTree file;
  qor::ByteReader again(out.data(), out.size());
  if (!file.Load(again, 1007, &why) || again.left() != 0) __builtin_trap();
  stored(file, again_bytes);
  if (again_bytes != out) __builtin_trap();

  CTree back;
  if (!back.Read(out.data(), out.size(), &why)) __builtin_trap();
  stored(back, backBytes);
  if (t.root && t.root->id == 0 && backBytes != out) __builtin_trap();
  CTree twice;
  if (!twice.Read(backBytes.data(), backBytes.size(), &why)) __builtin_trap();
  stored(twice, twice_bytes);
  if (twice_bytes != backBytes) __builtin_trap();

  std::vector<int> ids(back.NbEntries() > 0 ? back.NbEntries() : 1);
  back.Sanitize(ids.data());
  return 0;
}
