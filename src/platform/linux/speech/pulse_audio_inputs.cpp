#include "platform/linux/speech/pulse_audio_inputs.h"

#include <pulse/pulseaudio.h>

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/main_thread.h"

namespace skimbolt {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

constexpr std::chrono::milliseconds kListingTime{2000};
// A watch whose server went away looks for it again after the first wait, then ever more
// rarely: with no sound server at all an idle program would otherwise wake every few seconds.
// Each voice session lists the inputs afresh anyway.
constexpr std::chrono::milliseconds kReconnectWait{2000};
constexpr std::chrono::milliseconds kLongestReconnectWait{60000};

// One connection to the sound server on a main loop of its own: opened fresh each time, so a
// server that restarted since is found again.
class PulseConnection {
public:
    PulseConnection()
        : loop_(pa_mainloop_new()),
          context_(pa_context_new(pa_mainloop_get_api(loop_), "Skimbolt")) {}
    ~PulseConnection() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Runs the loop until `done` holds; false when the time ran out or the loop failed.
    template <typename Done>
    bool runUntil(Done done, Deadline deadline) {
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
                pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // Connects without starting a server (no process is forked from this one); true once the
    // connection is ready.
    bool connect(Deadline deadline) {
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        runUntil(
            [this] {
                const pa_context_state_t state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        return pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    bool finished(pa_operation* operation, Deadline deadline) {
        if (!operation) return false;
        const bool done = runUntil(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
            deadline);
        pa_operation_unref(operation);
        return done;
    }

private:
    pa_mainloop* loop_;
    pa_context* context_;
};

void addSource(pa_context*, const pa_source_info* info, int last, void* data) {
    if (last || !info) return;
    // An output's monitor hears what the desktop plays, not the user.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    static_cast<std::vector<AudioInputInfo>*>(data)->push_back(
        {QString::fromUtf8(info->name), QString::fromUtf8(info->description),
         int(info->sample_spec.channels)});
}

// Watches one context's sources until it is told to stop.
struct InputsWatch {
    std::mutex lock;
    std::condition_variable wake;
    pa_mainloop* loop = nullptr;  // under `lock`, while one runs
    bool over = false;            // under `lock`

    void stop() {
        std::lock_guard guard(lock);
        over = true;
        if (loop) pa_mainloop_wakeup(loop);
        wake.notify_all();
    }
    bool stopped() {
        std::lock_guard guard(lock);
        return over;
    }

    void run(const std::function<void()>& notify) {
        bool wasUp = true;  // the first listing was made just before the watch began
        std::chrono::milliseconds reconnectWait = kReconnectWait;
        while (!stopped()) {
            PulseConnection connection;
            {
                std::lock_guard guard(lock);
                if (over) return;
                loop = connection.loop();
            }
            const bool up = connection.connect(std::chrono::steady_clock::now() + kListingTime) &&
                            connection.finished(
                                pa_context_subscribe(connection.context(),
                                                     PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr),
                                std::chrono::steady_clock::now() + kListingTime);
            if (up) {
                if (!wasUp) notify();
                wasUp = true;
                reconnectWait = kReconnectWait;
                pa_context_set_subscribe_callback(
                    connection.context(),
                    [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
                        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                        if (kind == PA_SUBSCRIPTION_EVENT_NEW ||
                            kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                            (*static_cast<const std::function<void()>*>(data))();
                    },
                    const_cast<std::function<void()>*>(&notify));
                while (!stopped() && pa_context_get_state(connection.context()) == PA_CONTEXT_READY)
                    if (pa_mainloop_iterate(connection.loop(), 1, nullptr) < 0) break;
            }
            {
                std::lock_guard guard(lock);
                loop = nullptr;
            }
            if (stopped()) return;
            if (wasUp) notify();
            wasUp = false;
            std::unique_lock guard(lock);
            wake.wait_for(guard, reconnectWait, [this] { return over; });
            reconnectWait = std::min(reconnectWait * 2, kLongestReconnectWait);
        }
    }
};

}  // namespace

AudioInputListing pulseAudioInputs() {
    const Deadline deadline = std::chrono::steady_clock::now() + kListingTime;
    PulseConnection connection;
    AudioInputListing listing;
    if (!connection.connect(deadline)) {
        listing.soundServerRunning = false;
        return listing;
    }
    connection.finished(
        pa_context_get_source_info_list(connection.context(), &addSource, &listing.inputs),
        deadline);
    return listing;
}

void watchPulseAudioInputs(QObject* context, std::function<void()> changed) {
    auto watch = std::make_shared<InputsWatch>();
    QObject::connect(context, &QObject::destroyed, [watch] { watch->stop(); });
    std::function<void()> notify = [guard = QPointer<QObject>(context),
                                    changed = std::move(changed)] {
        onMain([guard, changed] {
            if (guard) changed();
        });
    };
    // Never joined: the watch ends by itself once told, and the main thread waits for nothing.
    std::thread([watch, notify = std::move(notify)] { watch->run(notify); }).detach();
}

}  // namespace skimbolt
