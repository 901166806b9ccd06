#pragma once
// Bone-tree records of every layout version, written field by field apart
// from the engine's writer, for the tree and scene reader tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace anim_test {

struct Layout {
  int version;
  bool poseTS;
  int linkInts;
  int keys;
  bool keyTS;
  int names;
};

inline const Layout LAYOUTS[] = {
    {0, true, 18, 256, true, 0},       {1001, false, 18, 128, false, 0}, {1002, true, 18, 128, true, 0},
    {1003, true, 18, 256, true, 0},    {1004, true, 18, 256, true, 4096}, {1005, true, 18, 1024, true, 4096},
    {1006, true, 18, 1024, true, 6144}, {1007, true, 130, 1024, true, 49152},
};

struct StoredNode {
  int parent;
  std::vector<int> children;
  std::string name;
};

struct Bytes {
  std::vector<uint8_t> b;
  void i32(int32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void raw(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
};

// A record of the given layout written field by field, apart from the
// engine's writer. Node i's values encode i so a mix-up shows: pivot (i, 0,
// 0), euler (0, i, 0), translate (0, 0, i), scale (1, 1, 1 + i), key k of
// each channel (i, k, c) with c the channel.
inline std::vector<uint8_t> Record(const Layout& l, const std::vector<StoredNode>& nodes, int active = 1) {
  Bytes o;
  const int n = (int)nodes.size();
  o.i32(n);
  o.i32(active);
  for (int i = 0; i < 6; i++) o.f32((float)i);
  for (int i = 0; i < n; i++) { o.f32((float)i); o.f32(0); o.f32(0); }
  for (int i = 0; i < n; i++) { o.f32(0); o.f32((float)i); o.f32(0); }
  if (l.poseTS) {
    for (int i = 0; i < n; i++) { o.f32(0); o.f32(0); o.f32((float)i); }
    for (int i = 0; i < n; i++) { o.f32(1); o.f32(1); o.f32(1.0f + i); }
  }
  for (int i = 0; i < n; i++) { o.f32(1); o.f32(0); o.f32(0); o.f32(0); }
  for (const StoredNode& s : nodes) {
    std::vector<int32_t> link(l.linkInts, -1);
    link[0] = (int)s.children.size();
    link[1] = s.parent;
    for (size_t k = 0; k < s.children.size() && 2 + k < link.size(); k++) link[2 + k] = s.children[k];
    o.raw(link.data(), 4 * link.size());
  }
  auto channel = [&](int c, int width) {
    for (int i = 0; i < n; i++)
      for (int k = 0; k < l.keys; k++) {
        o.f32((float)i);
        o.f32((float)k);
        o.f32((float)c);
        if (width == 4) o.f32(0);
      }
  };
  channel(0, 3);
  if (l.keyTS) {
    channel(1, 3);
    channel(2, 3);
  }
  channel(3, 4);
  if (l.names) {
    std::vector<uint8_t> names(l.names, 0);
    size_t at = 0;
    for (const StoredNode& s : nodes) {
      memcpy(names.data() + at, s.name.c_str(), s.name.size() + 1);
      at += s.name.size() + 1;
    }
    o.raw(names.data(), names.size());
  }
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 16; k++) o.f32(k == 0 ? (float)i : 0);
  return o.b;
}

}  // namespace anim_test
