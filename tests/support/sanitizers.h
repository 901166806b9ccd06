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

// True in an address-checker build, whose code runs several times slower:
// a test's generous upper bound on a time grows there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressChecker = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressChecker = true;
#else
inline constexpr bool kAddressChecker = false;
#endif
#else
inline constexpr bool kAddressChecker = false;
#endif

}  // namespace qor_test
