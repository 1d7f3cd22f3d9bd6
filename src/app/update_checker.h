#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_info.h"
#include "app/network_fetch.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace skimbolt {

class WebService;

// Asks the product web service whether a newer release exists and publishes the answer; also
// sends the funnel stage reports and the share ping, and owns the install identifier.
// Main thread only.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Release {
        QString version;
        QString build;
        QString url;
        QString notes;

        bool operator==(const Release&) const = default;
        // All four keys are required; "build" may also be a JSON integer. Nothing when the
        // bytes are not such an object.
        static std::optional<Release> decode(const QByteArray& json);
        QByteArray encode() const;
        // The release page, only when it is an https address.
        std::optional<QUrl> safeUrl() const;
    };

    enum class Order { Ascending, Same, Descending };

    // What one check found: a newer release, nothing newer, or no answer at all.
    struct CheckOutcome {
        std::optional<Release> newer;
        bool failed = false;  // no reply, a transport error or a reply that is no release
    };

    // What a check reports about the machine, injected so tests choose it.
    struct Environment {
        AppInfo app;
        std::function<QString()> region;  // "DE", "US", "" without a region
        // These two are asked on a worker thread.
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> screenRecordingAllowed;
        std::function<QString()> permCopyVariant;

        static Environment live();
    };

    // How a check's GET is made: in this process through the web service's network access
    // manager unless set (the running program makes it in a helper process).
    using Fetch = std::function<void(const QUrl& url, std::chrono::milliseconds timeout,
                                     QObject* context, std::function<void(FetchOutcome)> done)>;

    static constexpr std::chrono::seconds kCheckInterval{21600};
    static constexpr std::chrono::milliseconds kCheckTimeout{15000};

    static UpdateChecker& shared();

    UpdateChecker(UserDefaults& defaults, WebService& service, Clock& clock,
                  Environment environment, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // One check at once, then one every kCheckInterval; calling it again restarts the period.
    void start();
    // One check; the completion runs on the main thread with the newer release or nothing
    // (none newer, or the check failed). A successful check has set `available` before.
    void check(std::function<void(std::optional<Release>)> completion = {});
    // The same check, telling a failed one apart from one that found nothing newer. Asked while
    // a check is on its way, that check's answer serves it: no second request is made.
    void checkOutcome(std::function<void(CheckOutcome)> completion);
    struct Permissions {
        bool accessibilityTrusted = false;
        bool screenRecordingAllowed = false;
    };
    std::optional<QUrl> checkURL(const Permissions& permissions);
    bool isNewer(const Release& release) const;
    static Order compareVersions(const QString& a, const QString& b);

    QString installID();
    // Reports a funnel stage once per installation; the flag is set before anything is sent.
    void reportStage(const QString& stage);
    void pingShare();

    const std::optional<Release>& available() const { return available_; }

    // Tests shorten the 15 s transfer limit to reach the time-out road quickly.
    void setCheckTimeout(std::chrono::milliseconds timeout) { checkTimeout_ = timeout; }
    void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }

Q_SIGNALS:
    void availableChanged();

private:
    void send(const Permissions& permissions);
    void finishCheck(std::optional<Release> newer, bool publish);

    UserDefaults& defaults_;
    WebService& service_;
    Clock& clock_;
    Environment environment_;
    std::optional<Release> available_;
    std::unique_ptr<Timer> timer_;
    std::optional<QString> installID_;
    std::chrono::milliseconds checkTimeout_ = kCheckTimeout;
    Fetch fetch_;
    // The completions of the check on its way; empty when none is.
    std::vector<std::function<void(CheckOutcome)>> waiting_;
    bool checking_ = false;
};

}  // namespace skimbolt
