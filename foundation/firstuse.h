#pragma once
// A process-wide object made by its first use. What stays in static storage
// is a flag and a pointer, so a run that never uses the object touches none
// of its pages, neither when the process starts nor when it ends, and a
// shutdown can ask whether there is anything to stop. The object is made
// once whichever thread comes first, and destroyed with the holder at exit.
#include <atomic>
#include <mutex>

namespace qor {

template <class T>
class FirstUse {
 public:
  constexpr FirstUse() = default;
  FirstUse(const FirstUse&) = delete;
  FirstUse& operator=(const FirstUse&) = delete;
  ~FirstUse() { delete made_.load(std::memory_order_acquire); }

  // The object, value-initialised by the first call.
  T& get() {
    std::call_once(once_, [this] { made_.store(new T(), std::memory_order_release); });
    return *made_.load(std::memory_order_acquire);
  }
  // The object once made, else null; never makes it.
  T* made() const { return made_.load(std::memory_order_acquire); }

 private:
  std::once_flag once_;
  std::atomic<T*> made_{nullptr};
};

}  // namespace qor
