#pragma once
// A fixed table of records that are constructed on first use, a block at a
// time. A scene's clone and attached-light tables are megabytes of records
// with non-zero defaults that most scenes never reach: constructing them
// all up front wrote every page of them at start-up. Here a block is built
// the first time one of its records is reached, so pages of a block never
// reached are never touched. Blocks are built once, under an atomic state,
// so threads may reach the same block together. The states are zero bytes
// when no block is built and the table has no constructor of its own, so a
// table in zeroed storage is not written at all until used: value-initialise
// one anywhere else, or call start_empty on it before use.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

template <class T, size_t N, size_t BLOCK = 16>
class LazyRecords {
  using E = std::remove_all_extents_t<T>;  // T may be an array of records
  static constexpr size_t PER = sizeof(T) / sizeof(E);
  static constexpr size_t BLOCKS = (N + BLOCK - 1) / BLOCK;
  enum : uint8_t { EMPTY = 0, BUILDING = 1, READY = 2 };

 public:
  LazyRecords() = default;
  ~LazyRecords() {
    for (size_t b = 0; b < BLOCKS; b++)
      if (state(b).load(std::memory_order_acquire) == READY) std::destroy_n(first(b), count(b) * PER);
  }
  LazyRecords(const LazyRecords&) = delete;
  LazyRecords& operator=(const LazyRecords&) = delete;

  // No block built, whatever the storage held.
  void start_empty() {
    std::memset(state_, EMPTY, sizeof state_);
    finish_ = nullptr;
  }

  T& operator[](size_t i) { return *ensure(i); }
  const T& operator[](size_t i) const { return *const_cast<LazyRecords*>(this)->ensure(i); }
  static constexpr size_t size() { return N; }

  // Calls f on every record built so far (records never reached still hold
  // their defaults).
  // Records of blocks built from now on are finished by `finish` after
  // their default construction (null: defaults only). A table reset as a
  // whole resets the blocks built so far and has the rest built reset.
  void set_finish(void (*finish)(E& record)) { finish_ = finish; }

  template <class F>
  void each_built(F&& f) {
    for (size_t b = 0; b < BLOCKS; b++)
      if (state(b).load(std::memory_order_acquire) == READY)
        for (size_t i = b * BLOCK; i < b * BLOCK + count(b); i++) f(*record(i));
  }

 private:
  static constexpr size_t count(size_t b) { return b + 1 < BLOCKS ? BLOCK : N - b * BLOCK; }
  T* record(size_t i) { return std::launder(reinterpret_cast<T*>(bytes_) + i); }
  E* first(size_t b) { return reinterpret_cast<E*>(bytes_ + b * BLOCK * sizeof(T)); }

  std::atomic_ref<uint8_t> state(size_t b) { return std::atomic_ref<uint8_t>(state_[b]); }

  T* ensure(size_t i) {
    const size_t b = i / BLOCK;
    if (state(b).load(std::memory_order_acquire) != READY) build(b);
    return record(i);
  }

  void build(size_t b) {
    uint8_t expected = EMPTY;
    if (state(b).compare_exchange_strong(expected, BUILDING, std::memory_order_acquire)) {
      std::uninitialized_default_construct_n(first(b), count(b) * PER);
      if (finish_)
        for (size_t k = 0; k < count(b) * PER; k++) finish_(first(b)[k]);
      state(b).store(READY, std::memory_order_release);
      state(b).notify_all();
      return;
    }
    // Another thread builds the block: sleep until it is ready.
    while (state(b).load(std::memory_order_acquire) != READY) state(b).wait(BUILDING, std::memory_order_acquire);
  }

  alignas(E) unsigned char bytes_[sizeof(T) * N];
  alignas(std::atomic_ref<uint8_t>::required_alignment) uint8_t state_[BLOCKS];  // EMPTY, BUILDING or READY
  void (*finish_)(E& record);  // no initialiser: a table in zeroed storage has none
};
