#pragma once
// Whether AddressSanitizer instruments this build: g++ says so with
// __SANITIZE_ADDRESS__, clang++ through __has_feature.

/// BRELT_ASAN is defined in an AddressSanitizer build.
#if defined(__SANITIZE_ADDRESS__)
#define BRELT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELT_ASAN 1
#endif
#endif
