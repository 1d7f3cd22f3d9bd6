/*
 * Answers questions about open windows from the shared window model and keeps no state of its own.
 */
#include "platform/known_windows.h"
#include "platform/linux/x11_window_model.h"

namespace skimbolt {

namespace {

class X11KnownWindows final : public KnownWindows {
public:
    explicit X11KnownWindows(const X11WindowModel& model) : model_(model) {}

    bool caughtUp() const override { return model_.caughtUp(); }

    std::optional<Active> active() const override {
        // Empty means not known yet: before the model has caught up its active window says
        // nothing.
        if (!model_.caughtUp()) return std::nullopt;
        const xcb_window_t id = model_.activeWindow();
        return Active{WindowId(id), model_.applicationOf(id)};
    }

    bool exists(WindowId window) const override {
        return model_.window(xcb_window_t(window)) != nullptr;
    }

private:
    const X11WindowModel& model_;
};

}  // namespace

// The adapter is made at the first call and never deleted, so the reference stays good through
// exit.
KnownWindows& KnownWindows::shared() {
    static X11KnownWindows* windows = new X11KnownWindows(X11WindowModel::shared());
    return *windows;
}

}  // namespace skimbolt
