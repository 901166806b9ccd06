#include "physics/balls.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "mesh/spheretree.h"

namespace {

constexpr char kMagic[8] = {'B', 'A', 'L', 'L', 'S', 'v', '1', 0};
constexpr size_t kRecord = 56;
static_assert(sizeof(CSphereTreeNode) == kRecord, "the record is the node");

}  // namespace

int SaveSphereTree(const CSphereTree& tree, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  const int32_t count = tree.nodes ? tree.nb : 0, depth = tree.levels;
  std::fwrite(kMagic, 1, sizeof kMagic, f);
  std::fwrite(&count, 4, 1, f);
  std::fwrite(&depth, 4, 1, f);
  for (int i = 0; i < count; i++) {
    CSphereTreeNode n = tree.nodes[i];
    std::memset(n.physics, 0, sizeof n.physics);
    std::fwrite(&n, kRecord, 1, f);
  }
  return std::fclose(f);
}

bool ReadSphereTree(CSphereTree* tree, const uint8_t* data, size_t size, float scale) {
  qor::ByteReader r(data, size);
  r.skip(sizeof kMagic);  // not checked: the format's readers never did
  const int32_t count = r.get_i32();
  r.get_i32();            // the depth: rebuilt by whoever groups the tree
  if (r.failed || count < 0 || !r.fits((uint64_t)count, kRecord, BALLS_MAX_NODES)) return false;
  std::vector<CSphereTreeNode> nodes((size_t)count);
  for (int i = 0; i < count; i++) {
    CSphereTreeNode& n = nodes[(size_t)i];
    r.read(&n, kRecord);
    for (int16_t c : n.child)
      if (c != -1 && (c < 0 || c >= i)) return false;
    n.centre = n.centre * scale;
    n.radius *= scale;
    if (!std::isfinite(n.centre.x) || !std::isfinite(n.centre.y) || !std::isfinite(n.centre.z) ||
        !std::isfinite(n.radius))
      return false;
  }
  if (r.failed) return false;
  if (count > 0 && !tree->Reserve(count)) return false;
  if (count > 0) std::memcpy(tree->nodes, nodes.data(), (size_t)count * kRecord);
  tree->nb = count;
  return true;
}

bool LoadSphereTree(CSphereTree* tree, const char* path, float scale) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, 16 + kRecord * BALLS_MAX_NODES)) return false;
  return ReadSphereTree(tree, bytes.data(), bytes.size(), scale);
}
