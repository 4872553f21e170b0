// Peak resident memory of work done in a child process, for the tests that hold a loader to its
// budget. AddressSanitizer keeps freed memory in quarantine, so a sanitized build does not measure.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_TEST_SANITIZED 1
#endif
#endif
#ifndef ZV_TEST_SANITIZED
#define ZV_TEST_SANITIZED 0
#endif

// Skips the test under AddressSanitizer; otherwise expects the peak below mib.
#define EXPECT_PEAK_BELOW(peak, mib)                                                               \
    do {                                                                                           \
        if (ZV_TEST_SANITIZED)                                                                     \
            GTEST_SKIP() << "peak memory is not measured under AddressSanitizer";                  \
        EXPECT_LT(peak, mib) << "MiB above idle";                                                  \
    } while (0)

// Peak resident MiB of a child running fn, above an idle child's; fn's result is its exit code.
double peak_above_idle(int (*fn)(void), int *result);
