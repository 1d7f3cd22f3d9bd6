#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Ends a test that cannot run for want of a program or package of the desktop. Skipped by
// default; where SKIMBOLT_REQUIRE_EVERY_PROGRAM=1 (scripts/test sets it) the test fails instead,
// so that a package scripts/deps forgot cannot take coverage away while the run stays green.
#define SKIMBOLT_SKIP_FOR_MISSING(why)                            \
    do {                                                          \
        if (::skimbolt::testing::everyProgramRequired()) {        \
            GTEST_FAIL() << "missing from this machine: " << why; \
        } else {                                                  \
            GTEST_SKIP() << why;                                  \
        }                                                         \
    } while (false)

namespace skimbolt::testing {

inline bool everyProgramRequired() {
    const char* value = std::getenv("SKIMBOLT_REQUIRE_EVERY_PROGRAM");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace skimbolt::testing
