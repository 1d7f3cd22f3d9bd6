#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/running_app.h"
#include "voice/understanding/voice_actions.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

namespace ContactsLookup {

struct Person {
    QString id;
    QString name;  // also the in-app search query
    std::optional<QString> phone;
    std::optional<QString> email;

    bool operator==(const Person&) const = default;
};

}  // namespace ContactsLookup

// Recognises a request to message a person in a messaging application and opens that person
// there: by a deep link, or by bringing the application forward and searching inside it.
class MessagingRouter {
public:
    struct Open {
        enum class Kind { deepLinkPhone, quickSwitch, imessage, search };
        Kind kind = Kind::search;
        QString scheme;  // deepLinkPhone
        QString key;     // quickSwitch (never read)
    };

    struct App {
        QString display;
        QStringList names;      // spoken, lower-case, in matching order
        QStringList bundleIds;  // desktop ids, in launch preference order
        Open open;
    };

    struct Route {
        App app;
        QString contact;
        std::optional<QString> message;
    };

    // What opening a person acts through.
    struct Services {
        // Opens an address with its scheme's default handler; the handler's desktop id, or
        // none when there is no handler or it could not be started.
        std::function<std::optional<QString>(const QUrl&)> openURL;
        // The first running application with one of these desktop ids.
        std::function<std::optional<RunningApp>(const QStringList&)> runningApp;
        std::function<bool(const RunningApp&)> activate;
        // Launches the installed application with this desktop id; false when there is none.
        std::function<bool(const QString&)> launch;
        std::function<void(const QString&, const std::optional<QString>&, const IntendedApp&)>
            searchInApp;
        std::function<void(const QString&, const IntendedApp&)> typeText;
        Clock* clock = nullptr;
    };

    static constexpr std::chrono::milliseconds kActivatedDelay{450};
    static constexpr std::chrono::milliseconds kLaunchedDelay{1300};
    static constexpr std::chrono::milliseconds kMessagesTypingDelay{1400};

    static const std::vector<App>& messagingApps();
    static std::optional<Route> route(const QString& target,
                                      const std::vector<VoiceCommand::Step>& steps);
    static QString cleanContactName(const QString& text);
    // The deep link of a phone, with the message; both percent-encoded strictly.
    static QUrl phoneDeepLink(const QString& scheme, const QString& phone,
                              const std::optional<QString>& message);

    explicit MessagingRouter(Services services);
    static MessagingRouter& shared();

    void openMessagingRoute(const App& app, const ContactsLookup::Person& person,
                            const std::optional<QString>& message);
    void launchThenAct(const QStringList& bundleIds, const QString& query,
                       const std::optional<QString>& message);

private:
    Services services_;
};

}  // namespace skimbolt
