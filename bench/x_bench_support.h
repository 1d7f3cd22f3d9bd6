#pragma once

// Pieces shared by the benchmarks that press keys in an X session through XTest.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace skimbolt::bench {

constexpr xcb_keycode_t kControlKeycode = 37;  // left Control on the server's default keymap

// One synthetic key event, sent at once.
inline void fake(xcb_connection_t* c, uint8_t type, xcb_keycode_t key) {
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// The value below which the given share of the samples lies (nearest rank).
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(share * double(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

// The benchmarks that start the test programs run inside run_in_x_session.sh with both named;
// false, with a line saying so, elsewhere.
inline bool inTestSession() {
    if (std::getenv("DISPLAY") && std::getenv("SKIMBOLT_TEST_APP") &&
        std::getenv("SKIMBOLT_TEST_OTHER"))
        return true;
    std::fputs("Run inside run_in_x_session.sh with SKIMBOLT_TEST_APP and SKIMBOLT_TEST_OTHER\n",
               stderr);
    return false;
}

}  // namespace skimbolt::bench
