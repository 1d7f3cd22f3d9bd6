#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/global_mouse_monitor.h"

class QSocketNotifier;

namespace skimbolt {

// XInput2 raw button events on the root window, read on a connection of their own so that
// no other client's grab hides them. Connecting waits on the server, so the connection is
// opened once, on a worker, and kept: stopping and starting only change what it selects.
class Xi2MouseMonitor final : public GlobalMouseMonitor {
    Q_OBJECT
public:
    explicit Xi2MouseMonitor(QObject* parent = nullptr);
    ~Xi2MouseMonitor() override;

    // True while the connection is being opened too: presses reach the monitor from when it is.
    bool start() override;
    void stop() override;

private:
    void opened(std::shared_ptr<xcb_connection_t> connection, uint8_t opcode);
    void select(bool buttons);
    void readEvents();

    std::shared_ptr<xcb_connection_t> connection_;
    uint8_t xinputOpcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool watching_ = false;
    bool opening_ = false;
    bool unavailable_ = false;  // the display has no XInput 2.1
};

}  // namespace skimbolt
