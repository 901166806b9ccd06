#pragma once
// A flat hash table for the mesh passes that meet an entry per edge or face.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mesh_bsp {

// An open-addressed table of keys (linear probing, power-of-two size, kept
// at most half full), each key with its slot number in insertion order.
// Node-based maps cost an allocation per key and a cache miss per node; the
// tables of a mesh pass hold an entry per edge or face. A key that
// does not equal itself (a NaN coordinate) is never found, so each of its
// insertions takes a new slot, as in a standard map.
template <class Key, class Hash>
class FlatTable {
 public:
  void clear() {
    std::fill(slot_.begin(), slot_.end(), -1);
    keys_.clear();
  }
  void reserve(size_t n) {
    keys_.reserve(n);
    if (2 * n > slot_.size()) rehash(2 * n);
  }
  // The number of key k, inserted when new (`added` set).
  int insert(const Key& k, bool& added) {
    if (2 * (keys_.size() + 1) > slot_.size()) rehash(2 * (keys_.size() + 1));
    size_t i = home(k);
    for (; slot_[i] >= 0; i = (i + 1) & mask_)
      if (keys_[(size_t)slot_[i]] == k) {
        added = false;
        return slot_[i];
      }
    slot_[i] = (int)keys_.size();
    keys_.push_back(k);
    added = true;
    return slot_[i];
  }
  // The number of key k, or -1.
  int find(const Key& k) const {
    if (slot_.empty()) return -1;
    for (size_t i = home(k); slot_[i] >= 0; i = (i + 1) & mask_)
      if (keys_[(size_t)slot_[i]] == k) return slot_[i];
    return -1;
  }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  size_t home(const Key& k) const { return (size_t)((uint64_t(Hash()(k)) * 0x9E3779B97F4A7C15ull) >> shift_); }
  void rehash(size_t want) {
    size_t n = 16;
    int bits = 4;
    while (n < want) n <<= 1, bits++;
    slot_.assign(n, -1);
    mask_ = n - 1;
    shift_ = 64 - bits;
    for (size_t j = 0; j < keys_.size(); j++) {
      size_t i = home(keys_[j]);
      while (slot_[i] >= 0) i = (i + 1) & mask_;
      slot_[i] = (int)j;
    }
  }
  std::vector<int> slot_;
  std::vector<Key> keys_;
  size_t mask_ = 0;
  int shift_ = 64;
};

// The identity hash, for keys that are already well-spread integers (the
// table mixes them with its own multiplier).
struct KeyBits {
  size_t operator()(uint64_t k) const { return (size_t)k; }
};

}  // namespace mesh_bsp
