#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

namespace skimbolt {

// The rule-based reading of one spoken utterance: what to jump to and what to do there.
// Pure functions over constant word tables (English and German side by side); any thread.
class VoiceCommand {
public:
    VoiceCommand() = delete;

    enum class WinVerb { close, minimize, hide, quit };
    enum class Verb { open, goto_, search, close, quit, minimize, hide };

    struct Site {
        QUrl url;                       // home page
        std::optional<QString> search;  // address with "%q" where the query goes

        bool operator==(const Site&) const = default;
    };

    struct Step {
        enum class Type { openSite, search, find, window, dictate, moveFile };
        Type type = Type::find;
        QUrl url;                               // openSite
        QString text;                           // search query, find, dictate; moveFile name
        std::optional<QString> searchTemplate;  // search
        WinVerb verb = WinVerb::close;          // window
        QString from;                           // moveFile
        QString to;                             // moveFile

        static Step openSite(const QUrl& url);
        static Step searchFor(const QString& query, const std::optional<QString>& searchTemplate);
        static Step find(const QString& text);
        static Step window(WinVerb verb);
        static Step dictate(const QString& text);
        static Step moveFile(const QString& name, const QString& from, const QString& to);

        bool operator==(const Step&) const = default;
    };

    struct Parsed {
        QString target;  // lower-case
        std::vector<Step> steps;

        bool operator==(const Parsed&) const = default;
    };

    static Parsed parse(const QString& text);
    // The text before a message verb, and what follows it (trimmed; none when empty).
    static std::pair<QString, std::optional<QString>> splitDictation(const QString& text);
    // Runs of letters, numbers and full stops.
    static QStringList splitTokensKeepingDots(const QString& text);
    static std::optional<Verb> matchVerb(const QString& word);
    static std::optional<QUrl> detectSpokenURL(const QString& text);
    // The desktop an utterance names, 1 to 9.
    static std::optional<int> spaceNumber(const QString& text);
    // Every way of naming the desktops 1 to `count` (at most 9) as a recognizer's phrases:
    // "desktop one", "workspace one", "space one", …
    static QStringList spaceNames(int count);
    // The choice, 1 to `count`, a spoken answer names.
    static std::optional<int> choiceNumber(const QString& text, int count);
    static QStringList verbWords();
    // The verb words of the locale's language ("en-US": open, close …), in table order; none
    // for a language the table lacks. A recognizer given another language's verbs hears them
    // in place of names.
    static QStringList verbWords(const QString& locale);
    static QStringList uniqueCaseInsensitive(const QStringList& strings, QSet<QString>& seen);

    static const std::vector<std::pair<QString, Site>>& siteTable();
    static std::optional<Site> site(const QString& key);

    static QString describe(const Step& step);
    static const char* winVerbName(WinVerb verb);
};

}  // namespace skimbolt
