/*
 * Gives a candidate's stored target and looks up the current and next candidates, tolerating an
 * index outside the list.
 */
#include "capture/capture_model.h"

namespace skimbolt {

QString CaptureCandidate::targetKey() const {
    if (browserBundleID) return url.toString(QUrl::FullyEncoded);
    return url.toLocalFile();
}

const CaptureCandidate* CaptureModel::current() const {
    if (selected < 0 || selected >= int(candidates.size())) return nullptr;
    return &candidates[size_t(selected)];
}

QString CaptureModel::nextCandidateName() const {
    // Counting an empty list as one avoids a remainder by zero; the range check then returns the
    // empty name.
    const int n = candidates.empty() ? 1 : int(candidates.size());
    const int next = (selected + 1) % n;
    if (next < 0 || next >= int(candidates.size())) return {};
    return candidates[size_t(next)].name;
}

}  // namespace skimbolt
