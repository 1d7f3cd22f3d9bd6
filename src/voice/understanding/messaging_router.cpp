/*
 * Matches a spoken target against a table of messaging applications, reduces the rest to a contact
 * and an optional message, and opens that person's chat. route works on its arguments and the
 * table alone; openMessagingRoute then takes a person and tries an address, and falls back to
 * launchThenAct, which brings the application forward and searches in it after a delay. Desktop
 * effects and timers pass through the Services given to the constructor, which shared() fills with
 * the real ones. Delayed work copies what it needs, so a pending timer does not refer back to the
 * router.
 */
#include "voice/understanding/messaging_router.h"

#include "core/debug_log.h"
#include "platform/default_handler.h"
#include "platform/workspace.h"
#include "voice/understanding/target_scoring.h"

namespace skimbolt {

namespace {

using OpenKind = MessagingRouter::Open::Kind;

// Built once on first use. The entries are lower-case, so a word must be lowered before it is
// looked up.
const QSet<QString>& contactFillerWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"als",    "kontakt", "kontakte", "contact", "the",   "a",      "an",     "to",
              "an",     "der",     "die",      "das",     "den",   "dem",    "please", "bitte",
              "mal",    "doch",    "einfach",  "mein",    "meine", "meinem", "meiner", "chat",
              "chatte", "and",     "und",      "for",     "für",   "at",     "im",     "in",
              "on",     "auf",     "of",       "with",    "mit"})
            set.insert(QString::fromUtf8(word));
        return set;
    }();
    return words;
}

// The space after the name keeps a longer word from matching: "teams lisa" starts with "teams",
// but "teamspeak" does not. Both arguments must already be lower-case.
bool startsWithName(const QString& t, const QString& name) {
    return t == name || t.startsWith(name + QLatin1Char(' '));
}

}  // namespace

// Row order decides which application wins when a target fits several, because route stops at the
// first row that matches. The names inside a row are tried in order too, when route cuts the name
// off the target. The table lives until the program ends, so references into it stay valid.
const std::vector<MessagingRouter::App>& MessagingRouter::messagingApps() {
    static const std::vector<App> apps = {
        {"WhatsApp",
         {"whatsapp", "whats app", "what's app", "whatts app", "whatsup", "voxup"},
         {"net.whatsapp.WhatsApp", "WhatsApp", "whatsapp-for-linux"},
         {OpenKind::deepLinkPhone, "whatsapp", {}}},
        {"Messages",
         {"imessage", "i message", "messages", "message", "nachrichten", "nachricht"},
         {"com.apple.MobileSMS"},
         {OpenKind::imessage, {}, {}}},
        {"Slack",
         {"slack"},
         {"com.tinyspeck.slackmacgap", "slack", "com.slack.Slack"},
         {OpenKind::quickSwitch, {}, "k"}},
        {"Discord",
         {"discord"},
         {"com.hnc.Discord", "discord", "com.discordapp.Discord"},
         {OpenKind::quickSwitch, {}, "k"}},
        {"Telegram",
         {"telegram"},
         {"ru.keepcoder.Telegram", "org.telegram.desktop"},
         {OpenKind::search, {}, {}}},
        {"Teams",
         {"teams", "microsoft teams", "ms teams"},
         {"com.microsoft.teams2", "com.microsoft.teams", "teams-for-linux"},
         {OpenKind::search, {}, {}}},
        {"Signal",
         {"signal"},
         {"org.whispersystems.signal-desktop", "signal-desktop", "org.signal.Signal"},
         {OpenKind::search, {}, {}}},
    };
    return apps;
}

QString MessagingRouter::cleanContactName(const QString& text) {
    QStringList kept;
    for (const QString& word : splitWords(text.toLower())) {
        if (contactFillerWords().contains(word)) continue;
        kept << word;
        // The limit counts kept words, not fillers: "to anna maria lena sophie" gives "anna maria
        // lena". Input made up of fillers alone gives an empty string, which route treats as no
        // contact.
        if (kept.size() == 3) break;
    }
    return kept.join(QLatin1Char(' '));
}

std::optional<MessagingRouter::Route> MessagingRouter::route(
    const QString& target, const std::vector<VoiceCommand::Step>& steps) {
    const QString t = target.toLower().trimmed();
    if (t.isEmpty()) return std::nullopt;
    const App* matched = nullptr;
    // A name at the start of the target is preferred over one further in, so this pass runs over
    // the whole table before the looser one below.
    for (const App& app : messagingApps()) {
        for (const QString& name : app.names)
            if (startsWithName(t, name)) matched = &app;
        if (matched) break;
    }
    // Accepts a name anywhere, as in "send whatsapp". Such a match needs a find step to yield a
    // route, because the fallback below cuts off a name only at the start of the target.
    if (!matched) {
        for (const App& app : messagingApps()) {
            for (const QString& name : app.names)
                if (t.contains(name)) matched = &app;
            if (matched) break;
        }
    }
    if (!matched) return std::nullopt;

    std::optional<QString> source;
    std::optional<QString> message;
    // The first find step names the contact and the last dictate step supplies the message; other
    // steps have no influence.
    for (const auto& step : steps) {
        if (step.type == VoiceCommand::Step::Type::find && !source) source = step.text;
        if (step.type == VoiceCommand::Step::Type::dictate) message = step.text;
    }
    // With no find step, the contact is what follows the application's name. For "whats app anna",
    // "whatsapp" fails, "whats app" fits, and the nine characters cut off leave "anna". A bare
    // "whatsapp" leaves nothing and gives no route.
    if (!source) {
        for (const QString& name : matched->names) {
            if (!startsWithName(t, name)) continue;
            source = t.mid(name.size()).trimmed();
            break;
        }
        if (!source || source->isEmpty()) return std::nullopt;
    }
    const QString contact = cleanContactName(*source);
    if (contact.isEmpty()) return std::nullopt;
    return Route{*matched, contact, message};
}

QUrl MessagingRouter::phoneDeepLink(const QString& scheme, const QString& phone,
                                    const std::optional<QString>& message) {
    // Percent-encoding turns "&", "=" and "+" into escapes, so neither the phone nor the message
    // can add a parameter of its own; "a&b" becomes "a%26b". The link is then parsed as already
    // encoded, which keeps those escapes from being encoded again.
    QByteArray link = scheme.toUtf8() + "://send?phone=" + QUrl::toPercentEncoding(phone);
    if (message && !message->isEmpty()) link += "&text=" + QUrl::toPercentEncoding(*message);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

// The clock is not owned. It must be set and must outlive the router, since each delayed step is
// scheduled on it.
MessagingRouter::MessagingRouter(Services services) : services_(std::move(services)) {}

MessagingRouter& MessagingRouter::shared() {
    // Created on first use and never deleted, so it stays usable while other static objects are
    // being destroyed.
    static MessagingRouter* router = [] {
        Services s;
        s.openURL = [](const QUrl& url) -> std::optional<QString> {
            // The handler's id is returned because openMessagingRoute later directs its typing at
            // that application.
            const auto handler = defaultHandlerId(url.scheme());
            if (!handler || !openWithDefaultHandler(url)) return std::nullopt;
            return handler;
        };
        s.runningApp = [](const QStringList& ids) -> std::optional<RunningApp> {
            const IntendedApp wanted{-1, ids};
            for (const RunningApp& app : Workspace::shared().runningApplications())
                if (wanted.matches(app)) return app;
            return std::nullopt;
        };
        s.activate = [](const RunningApp& app) { return Workspace::shared().activate(app, false); };
        s.launch = [](const QString& id) {
            const auto entry = Workspace::shared().applicationWithId(id);
            if (!entry) return false;
            // A start error arrives through the callback and is only logged. The true returned
            // below means that an entry was found and its launch requested, which is enough for
            // launchThenAct to stop trying further ids.
            Workspace::shared().launchApplication(
                *entry, {}, [id](const std::optional<QString>& error) {
                    if (error)
                        debugLog(
                            QStringLiteral("messaging: applescript error '%1' did not start: %2")
                                .arg(id, *error));
                });
            return true;
        };
        s.searchInApp = [](const QString& query, const std::optional<QString>& message,
                           const IntendedApp& intended) {
            VoiceActions::shared().searchInApp(query, message, intended);
        };
        s.typeText = [](const QString& text, const IntendedApp& intended) {
            VoiceActions::shared().typeText(text, intended);
        };
        s.clock = &Clock::system();
        return new MessagingRouter(std::move(s));
    }();
    return *router;
}

void MessagingRouter::openMessagingRoute(const App& app, const ContactsLookup::Person& person,
                                         const std::optional<QString>& message) {
    // In this switch a break leads on to launchThenAct, while a return ends the request.
    switch (app.open.kind) {
        case OpenKind::deepLinkPhone: {
            if (!person.phone) break;
            const QUrl url = phoneDeepLink(app.open.scheme, *person.phone, message);
            if (!url.isValid()) return;
            if (services_.openURL(url)) return;
            debugLog(QStringLiteral("messaging: no handler for '%1' addresses, opening the "
                                    "application instead")
                         .arg(app.open.scheme));
            break;
        }
        case OpenKind::imessage: {
            // The phone wins when the person has both. With neither, the application is searched
            // by name instead.
            const std::optional<QString> handle = person.phone ? person.phone : person.email;
            if (!handle) break;
            const QUrl url(QLatin1String("imessage://") + *handle, QUrl::StrictMode);
            if (!url.isValid()) break;
            const auto handler = services_.openURL(url);
            if (!handler) {
                debugLog(
                    QStringLiteral("messaging: no handler for 'imessage' addresses, "
                                   "opening the application instead"));
                break;
            }
            // The address carries only the handle, so the message is typed separately once the
            // chat has had time to open. It is aimed at the handler that took the address, which
            // need not be one of the table's ids.
            if (message && !message->isEmpty()) {
                const QString text = *message;
                const IntendedApp intended{-1, {*handler}};
                auto typeText = services_.typeText;
                services_.clock->after(kMessagesTypingDelay,
                                       [typeText, text, intended] { typeText(text, intended); });
            }
            return;
        }
        // Both kinds share the search by name in launchThenAct.
        case OpenKind::quickSwitch:
        case OpenKind::search:
            break;
    }
    launchThenAct(app.bundleIds, person.name, message);
}

void MessagingRouter::launchThenAct(const QStringList& bundleIds, const QString& query,
                                    const std::optional<QString>& message) {
    auto searchInApp = services_.searchInApp;
    // A running application needs only to come forward, so its wait is 450 ms instead of the 1300
    // ms after a launch. Its pid is known and travels with the search.
    if (const auto running = services_.runningApp(bundleIds)) {
        services_.activate(*running);
        const IntendedApp intended{running->pid, bundleIds};
        services_.clock->after(kActivatedDelay, [searchInApp, query, message, intended] {
            searchInApp(query, message, intended);
        });
        return;
    }
    // Ids are tried in order until one can be launched; the search is then scheduled once. No pid
    // is known at this point, so -1 is passed and the ids identify the application.
    for (const QString& id : bundleIds) {
        if (!services_.launch(id)) continue;
        const IntendedApp intended{-1, bundleIds};
        services_.clock->after(kLaunchedDelay, [searchInApp, query, message, intended] {
            searchInApp(query, message, intended);
        });
        return;
    }
    // Searching now would type the contact into whatever happens to be in front.
    debugLog(QStringLiteral("messaging: none of '%1' is installed, nothing searched")
                 .arg(bundleIds.join(QLatin1String(", "))));
}

}  // namespace skimbolt
