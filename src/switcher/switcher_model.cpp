/*
 * Turns item counts into capped heights, taking a negative count as none.
 */
#include "switcher/switcher_model.h"

#include <algorithm>

namespace skimbolt {

double SwitcherModel::tabGridHeight(int tabCount) {
    // Rounds up: 4 tabs make 2 rows.
    const int rows = (std::max(tabCount, 0) + 2) / 3;
    return std::min(360.0, rows * 46.0 + 6);
}

double SwitcherModel::resultListHeight(int resultCount) {
    return std::min(300.0, std::max(resultCount, 0) * 46.0 + 4);
}

}  // namespace skimbolt
