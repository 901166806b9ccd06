// The bone-tree layouts of scene packages and object buffers: the current
// layout (written by Save and Store, read by Load 1007 and Read) and the
// older ones that Load still reads.
//
// Readers take outside bytes: the node count, child counts and ids, names
// and the record's length are checked before a node is made, and links that
// form a cycle or give a node two parents are refused with the reason.
#include <cstring>
#include <unordered_map>
#include <utility>

#include "animation/tree.h"
#include "animation/tree_walk.h"
#include "foundation/bytereader.h"
#include "foundation/textbuf.h"

namespace {

struct TreeLayout {
  bool poseTranslateScale;  // node translations and scales stored
  int linkInts;             // int32 per link block: 18 or 130
  int keys;                 // key slots per node and channel
  bool keyTranslateScale;   // translation and scale key channels stored
  int namesBytes;           // 0: no names block
};

bool layout_of(int version, TreeLayout* l) {
  switch (version) {
    case 0: *l = {true, 18, 256, true, 0}; return true;
    case 1001: *l = {false, 18, 128, false, 0}; return true;
    case 1002: *l = {true, 18, 128, true, 0}; return true;
    case 1003: *l = {true, 18, 256, true, 0}; return true;
    case 1004: *l = {true, 18, 256, true, 4096}; return true;
    case 1005: *l = {true, 18, 1024, true, 4096}; return true;
    case 1006: *l = {true, 18, 1024, true, 6144}; return true;
    case 1007: *l = {true, 130, 1024, true, 49152}; return true;
    default: return false;
  }
}

constexpr int CURRENT_VERSION = 1007;
constexpr int HEADER_BYTES = 32;

uint64_t record_size(const TreeLayout& l, uint64_t n) {
  const uint64_t perNode = 12 * 2 + (l.poseTranslateScale ? 24 : 0) + 16 + 4 * (uint64_t)l.linkInts +
                           (uint64_t)l.keys * (12 + (l.keyTranslateScale ? 24 : 0) + 16) + 64;
  return HEADER_BYTES + n * perNode + (uint64_t)l.namesBytes;
}

bool refuse(BoneTreeRefusal* why, const qor::ByteReader& in, const char* fmt, int a = 0, int b = 0) {
  if (why) {
    qor::str_format(why->reason, sizeof why->reason, fmt, a, b);
    why->offset = in.pos;
  }
  return false;
}

// Plain little-endian appends for the writer.
struct Out {
  std::vector<uint8_t> bytes;
  void raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void i32(int32_t v) { raw(&v, 4); }
  void vec(const CVector& v) { raw(&v, 12); }
};

// What an id that no node holds stores: made once, as it carries a node's
// 1,024 keys of each channel (about 53 KB) that every store built again.
struct BlankNode : CNode {
  BlankNode() : CNode(nullptr, 0) { name[0] = 0; }
};

// The current layout of the tree's nodes (ids 0 .. N-1). A hole in the ids
// is written as a bare node whose parent id is the root's and that no list
// names: readers leave it out of the tree. A node is written under the node
// whose list the walk reached it from, which is also its parent id, so the
// stored links always form one tree.
std::vector<uint8_t> write_current(CTree& t) {
  std::vector<CNode*> table;
  std::vector<int> lister;
  t.WalkListers(table, lister);
  const int N = (int)table.size();
  static const BlankNode unused_id;
  const CNode& blank = unused_id;
  auto node = [&](int i) -> const CNode& { return table[i] ? *table[i] : blank; };
  Out o;
  o.bytes.reserve(CTree::StoredSize(N));
  o.i32(N);
  o.i32(t.active);
  o.vec(t.position);
  o.vec(t.rotation);
  for (int i = 0; i < N; i++) o.vec(node(i).pivot);
  for (int i = 0; i < N; i++) o.vec(node(i).euler);
  for (int i = 0; i < N; i++) o.vec(node(i).translate);
  for (int i = 0; i < N; i++) o.vec(node(i).scale);
  for (int i = 0; i < N; i++) o.raw(&node(i).quaternion, 16);
  for (int i = 0; i < N; i++) {
    int32_t link[130];
    memset(link, 0xFF, sizeof link);
    int c = 0;
    if (const CNode* n = table[i]) {
      for (int k = 0; k < n->nbChildren && k < TREE_CHILD_SLOTS && c < TREE_MAX_CHILDREN; k++) {
        const CNode* ch = n->children[k];
        if (ch && (size_t)ch->id < table.size() && table[ch->id] == ch && lister[ch->id] == n->id) link[2 + c++] = ch->id;
      }
      link[1] = n == t.root ? -1 : lister[i];
    } else {
      link[1] = t.root->id;
    }
    link[0] = c;
    o.raw(link, sizeof link);
  }
  for (int i = 0; i < N; i++) o.raw(node(i).keyEuler, sizeof blank.keyEuler);
  for (int i = 0; i < N; i++) o.raw(node(i).keyTranslate, sizeof blank.keyTranslate);
  for (int i = 0; i < N; i++) o.raw(node(i).keyScale, sizeof blank.keyScale);
  for (int i = 0; i < N; i++) o.raw(node(i).keyQuaternion, sizeof blank.keyQuaternion);
  const size_t namesAt = o.bytes.size();
  for (int i = 0; i < N; i++) {
    const char* name = node(i).name;
    o.raw(name, strnlen(name, TREE_NAME_SIZE - 1));
    o.bytes.push_back(0);
  }
  o.bytes.resize(namesAt + 49152, 0);
  for (int i = 0; i < N; i++) {
    CMatrix m;
    m.Id();
    if (i < t.nbMatrices && t.savedMatrices) m = t.savedMatrices[i];
    o.raw(&m, 64);
  }
  return std::move(o.bytes);
}

}  // namespace

bool CTree::Save(FILE* file) {
  if (!file || !ValidQor()) return false;
  const std::vector<uint8_t> bytes = write_current(*this);
  return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

int CTree::Store(char* buffer, size_t cap) {
  if (!ValidQor()) return 0;
  const std::vector<uint8_t> bytes = write_current(*this);
  if (!buffer || bytes.size() > cap) return 0;
  memcpy(buffer, bytes.data(), bytes.size());
  return (int)bytes.size();
}

bool CTree::Load(qor::ByteReader& in, int version, BoneTreeRefusal* why, bool* isActive) {
  return LoadBody(in, version, false, why, isActive);
}

bool CTree::Read(const char* buffer, size_t size, BoneTreeRefusal* why, bool* isActive) {
  qor::ByteReader in(buffer, size);
  return LoadBody(in, CURRENT_VERSION, true, why, isActive);
}

// With one lister per node, walking up from a node either ends or comes
// back round: state 1 is on the current path, 2 is known to end.
const char* BoneLinksFault(const std::vector<std::vector<int>>& children, int* bad, std::vector<int>* listerOut) {
  const int n = (int)children.size();
  std::vector<int> own;
  std::vector<int>& lister = listerOut ? *listerOut : own;
  lister.assign(n, -1);
  for (int i = 0; i < n; i++) {
    for (int c : children[i]) {
      *bad = i;
      if (c < 0 || c >= n) return "node %d names a child outside the tree";
      if (lister[c] >= 0 && lister[c] != i) {
        *bad = c;
        return "node %d has two parents";
      }
      lister[c] = i;
    }
  }
  std::vector<uint8_t> state(n, 0);
  std::vector<int> path;
  for (int i = 0; i < n; i++) {
    int j = i;
    path.clear();
    while (j >= 0 && state[j] == 0) {
      state[j] = 1;
      path.push_back(j);
      j = lister[j];
    }
    if (j >= 0 && state[j] == 1) {
      *bad = j;
      return "the links of node %d form a cycle";
    }
    for (int p : path) state[p] = 2;
  }
  return nullptr;
}

bool CTree::LoadBody(qor::ByteReader& in, int version, bool readRoot0, BoneTreeRefusal* why, bool* isActive) {
  TreeLayout l;
  if (!layout_of(version, &l)) return refuse(why, in, "layout version %d is unknown", version);
  if (root) return refuse(why, in, "the tree already has nodes");
  const int32_t N = in.get_i32();
  const int32_t storedActive = in.get_i32();
  CVector pos{0, 0, 0}, rot{0, 0, 0};
  in.get(pos);
  in.get(rot);
  if (in.failed) return refuse(why, in, "the tree header ends early");
  if (N < 0 || N > TREE_MAX_STORED) return refuse(why, in, "node count %d is outside 0 to 1536", N);
  if (in.left() < record_size(l, N) - HEADER_BYTES) return refuse(why, in, "the tree of %d nodes ends early", N);

  // Every read below lies within the length just checked.
  std::vector<CVector> pivot(N), euler(N), translate(N, CVector{0, 0, 0}), scale(N, CVector{1, 1, 1});
  std::vector<CQuaternion> quat(N);
  in.read(pivot.data(), 12 * (size_t)N);
  in.read(euler.data(), 12 * (size_t)N);
  if (l.poseTranslateScale) {
    in.read(translate.data(), 12 * (size_t)N);
    in.read(scale.data(), 12 * (size_t)N);
  }
  in.read(quat.data(), 16 * (size_t)N);
  const int maxChildren = l.linkInts - 2;
  std::vector<int> parentId(N);
  std::vector<std::vector<int>> kids(N);
  for (int i = 0; i < N; i++) {
    std::vector<int32_t> block(l.linkInts);
    in.read(block.data(), 4 * block.size());
    const int c = block[0];
    if (c < 0 || c > maxChildren) return refuse(why, in, "node %d has %d children", i, c);
    if (block[1] < -1 || block[1] >= N) return refuse(why, in, "node %d names a parent outside the tree", i);
    parentId[i] = block[1];
    for (int k = 0; k < c; k++) {
      bool listed = false;
      for (int have : kids[i]) listed |= have == block[2 + k];
      if (!listed) kids[i].push_back(block[2 + k]);
    }
  }
  std::vector<int> lister;
  int bad = 0;
  if (const char* fault = BoneLinksFault(kids, &bad, &lister)) return refuse(why, in, fault, bad);

  std::vector<CNode*> nodes(N);
  for (int i = 0; i < N; i++) nodes[i] = new CNode(nullptr, i);
  auto drop_all = [&]() {
    for (CNode* n : nodes) delete n;
    root = nullptr;
  };
  for (int i = 0; i < N; i++) {
    CNode* n = nodes[i];
    if (parentId[i] < 0) root = n;
    else n->parent = nodes[parentId[i]];
    for (int c : kids[i]) n->Add(nodes[c]);
    n->pivot = pivot[i];
    n->euler = euler[i];
    n->translate = translate[i];
    n->scale = scale[i];
    n->quaternion = quat[i];
  }
  for (int i = 0; i < N; i++) in.read(nodes[i]->keyEuler, 12 * (size_t)l.keys);
  if (l.keyTranslateScale) {
    for (int i = 0; i < N; i++) in.read(nodes[i]->keyTranslate, 12 * (size_t)l.keys);
    for (int i = 0; i < N; i++) in.read(nodes[i]->keyScale, 12 * (size_t)l.keys);
  }
  for (int i = 0; i < N; i++) in.read(nodes[i]->keyQuaternion, 16 * (size_t)l.keys);
  if (l.namesBytes) {
    const uint8_t* names = in.take(l.namesBytes);
    size_t at = 0;
    for (int i = 0; i < N; i++) {
      const size_t len = strnlen((const char*)names + at, l.namesBytes - at);
      if (len >= (size_t)TREE_NAME_SIZE || at + len >= (size_t)l.namesBytes) {
        drop_all();
        return refuse(why, in, "the name of node %d is not ended within 31 bytes of the names block", i);
      }
      memcpy(nodes[i]->name, names + at, len + 1);
      at += len + 1;
    }
  }
  AllocMatrices(N);
  in.read(savedMatrices, 64 * (size_t)N);
  if (readRoot0) root = N > 0 ? nodes[0] : nullptr;

  // Nodes the root does not reach belong to no tree: they are deleted, and
  // a reached node whose stored parent is one of them takes its lister.
  std::vector<uint8_t> reached(N, 0);
  if (root) {
    Walk(root, [&](CNode* n, CNode*) {
      reached[n->id] = 1;
      return true;
    });
  }
  for (int i = 0; i < N; i++) {
    CNode* n = nodes[i];
    if (!reached[i]) continue;
    if (n == root) {
      if (n->parent && !reached[n->parent->id]) n->parent = nullptr;
    } else if (!n->parent || !reached[n->parent->id]) {
      n->parent = lister[i] >= 0 ? nodes[lister[i]] : nullptr;
    }
  }
  for (int i = 0; i < N; i++)
    if (!reached[i]) delete nodes[i];
  active = storedActive;
  position = pos;
  rotation = rot;
  if (isActive) *isActive = storedActive == 1;
  return true;
}

bool CTree::Sanitize(int* newIds) {
  std::vector<CNode*> table;
  NodeTable(table);
  int found = 0;
  for (size_t i = 0; i < table.size(); i++)
    if (table[i]) newIds[i] = found++;
  if (found == (int)table.size()) return false;
  for (size_t i = 0; i < table.size(); i++)
    if (table[i]) table[i]->id = newIds[i];
  return true;
}
