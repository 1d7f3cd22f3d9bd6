#pragma once

#include <memory>
#include <optional>

#include "platform/global_mouse_monitor.h"

namespace skimbolt {

// XInput2 raw button events on the root window, read on a connection of their own so that
// no other client's grab hides them. Raw events carry no position, and the main thread may
// hear of one long after the pointer moved on, so a thread of the monitor's own reads them and
// asks at once where the pointer is. Connecting waits on the server, so that thread opens the
// connection once and keeps it: stopping and starting only change what it selects.
class Xi2MouseMonitor final : public GlobalMouseMonitor {
    Q_OBJECT
public:
    explicit Xi2MouseMonitor(QObject* parent = nullptr);
    // Never waits for the reader: it ends by itself once it wakes.
    ~Xi2MouseMonitor() override;

    // True while the connection is being opened too: presses reach the monitor from when it is.
    bool start() override;
    void stop() override;

    struct Reader;

private:
    void press(bool pressed, Qt::MouseButton button, std::optional<QPoint> native);
    void unavailable();

    std::shared_ptr<Reader> reader_;
    bool watching_ = false;
    bool unavailable_ = false;  // the display has no XInput 2.1
};

}  // namespace skimbolt
