#pragma once

#include <memory>

#include "platform/global_mouse_monitor.h"

struct xcb_connection_t;
class QSocketNotifier;

namespace skimbolt {

// XInput2 raw button events on the root window, read on a connection of their own so that
// no other client's grab hides them.
class Xi2MouseMonitor final : public GlobalMouseMonitor {
    Q_OBJECT
public:
    explicit Xi2MouseMonitor(QObject* parent = nullptr);
    ~Xi2MouseMonitor() override;

    bool start() override;
    void stop() override;

private:
    void readEvents();

    xcb_connection_t* connection_ = nullptr;
    uint8_t xinputOpcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace skimbolt
