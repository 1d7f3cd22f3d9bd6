#pragma once

#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "onboarding/permissions_model.h"
#include "platform/background_reading.h"
#include "platform/permission_probes.h"

namespace skimbolt {

class CapsuleButton;
class Clock;
class PermissionProbes;
class ShortcutListViewModel;
class ThemedLabel;
class Timer;

// One permission: icon, title and subtitle, then "✓ On" or "Enable"; while not granted, the
// previews picture and the help link when the model has them.
class PermissionStepRow : public QWidget {
    Q_OBJECT
public:
    PermissionStepRow(std::function<void()> enable, std::function<void()> openHelp,
                      QWidget* parent = nullptr);

    void setModel(const PermissionRowModel& model);
    const PermissionRowModel& model() const { return model_; }

    ThemedLabel* subtitle() const { return subtitle_; }
    CapsuleButton* enableButton() const { return enable_; }
    QWidget* illustration() const { return illustration_; }
    CapsuleButton* helpLink() const { return help_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PermissionRowModel model_;
    ThemedLabel* icon_;
    ThemedLabel* title_;
    ThemedLabel* subtitle_;
    ThemedLabel* on_;
    CapsuleButton* enable_;
    QWidget* illustration_;
    CapsuleButton* help_;
};

// Step 6: the two optional permissions, re-read every second while shown, and launch at login
// switched on each time the step appears. The probes open X connections and ask the session
// bus, which a loaded desktop answers slowly: they run in the background, one read at a time,
// and the rows show the last answer until the next one arrives.
class PermissionsStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    // How long the step, when it is made, waits for its first answer: long enough for a
    // desktop that answers at once to show the right rows from the first frame.
    static constexpr int kFirstAnswerWaitMs = 60;

    struct Services {
        PermissionProbes* probes = nullptr;
        Clock* clock = nullptr;
        QString copyVariant;  // "a" or "b"; empty reads the installation's
        // Turns the login item on or off; whether it is in place afterwards.
        std::function<bool(bool)> setLaunchAtLogin;
        std::function<void(const QString&)> openURLString;
        std::function<std::optional<QUrl>()> previewsURL;
        // Runs a read or request of the probes away from the screen; null is the thread pool.
        std::function<void(std::function<void()>)> runInBackground;
    };

    PermissionsStep(ShortcutListViewModel* viewModel, Services services, QWidget* parent = nullptr);
    ~PermissionsStep() override;

Q_SIGNALS:
    // The Accessibility row turned on or off.
    void accessibilityChanged(bool granted);

public:
    const PermissionPoller& poller() const { return poller_; }
    PermissionStepRow* accessibilityRow() const { return accessibilityRow_; }
    PermissionStepRow* screenRecordingRow() const { return screenRecordingRow_; }
    const QString& copyVariant() const { return variant_; }

    void enableLaunchAtLogin();
    void pollPermissions();
    void enableAccessibility();
    void requestScreenRecording();
    void openHelp();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Reading {
        ControlGap missing = ControlGap::none;
        bool screenCapture = false;
    };
    // Starts a read of both permissions unless one is under way; takes its answer at once when
    // it arrives within `wait`, else when it is handed to the main thread.
    void readPermissions(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void take(const Reading& reading);
    void refreshRows();

    ShortcutListViewModel* viewModel_;
    Services services_;
    QString variant_;
    PermissionPoller poller_;
    // What the probe found missing at the last tick, for the stale hint.
    ControlGap missing_ = ControlGap::none;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<BackgroundReading<Reading>> reading_;
    // The Screen Recording "Enable" asks for the next answer to be logged.
    bool logScreenCheck_ = false;
    PermissionStepRow* accessibilityRow_;
    PermissionStepRow* screenRecordingRow_;
};

}  // namespace skimbolt
