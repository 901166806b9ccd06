#pragma once
// Which checker a test binary was built with, known at compile time.

namespace qor_test {

// True in a thread-checker build. That checker reports two unordered
// accesses whether or not they met in time, so a test that repeats one
// input for varied timings, or sweeps many damaged copies through the same
// threaded paths, can run fewer of them there; the other builds keep the
// full inputs.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadChecker = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadChecker = true;
#else
inline constexpr bool kThreadChecker = false;
#endif
#else
inline constexpr bool kThreadChecker = false;
#endif

}  // namespace qor_test
