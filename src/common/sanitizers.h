#pragma once

// GCC names the sanitizers of a build with macros, Clang as features.
#ifdef __has_feature
#define VORN_CLANG_FEATURE(name) __has_feature(name)
#else
#define VORN_CLANG_FEATURE(name) 0
#endif

namespace ZazeDovo::Engine {

#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = VORN_CLANG_FEATURE(address_sanitizer);
#endif

#ifdef __SANITIZE_THREAD__
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = VORN_CLANG_FEATURE(thread_sanitizer);
#endif

}  // namespace ZazeDovo::Engine
