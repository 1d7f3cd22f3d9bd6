#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/leaderboard_push.h"
#include "app/milestone.h"
#include "platform/clock.h"

namespace skimbolt {

struct CelebrationFacts;

// Counts the user's jumps and keeps them in stats.json beside the configuration, with the
// features used and the celebrations seen; derives the figures the screens show.
// The changing operations may be called from any thread; the work and every figure run on the
// main thread. Saving is debounced: one write 2.0 s after the last change, and any pending
// change is written when the application quits.
class JumpStats : public QObject {
    Q_OBJECT

public:
    enum class Kind { keyboard = 0, voice = 1, switcher = 2 };
    static QString kindName(Kind kind);

    struct Store {
        std::map<QString, qint64> byDay;     // "yyyy-MM-dd" local day -> jumps, at most 400
        std::map<QString, qint64> byTarget;  // trimmed target name -> jumps, at most 200
        qint64 total = 0;
        qint64 voice = 0;
        qint64 switcher = 0;
        std::optional<QDateTime> firstUse;
        QStringList celebrated;
        QStringList used;

        bool operator==(const Store&) const = default;
        // Any JSON object; a missing or wrongly typed key takes its empty value.
        static Store decode(const QByteArray& json);
        // Compact JSON; dates as seconds since 2001-01-01 00:00 UTC.
        QByteArray encode() const;
    };

    static constexpr int kMaxDays = 400;
    static constexpr int kMaxTargets = 200;
    static constexpr std::chrono::milliseconds kSaveDelay{2000};
    static constexpr std::chrono::seconds kLeaderboardPushInterval{300};

    static JumpStats& shared();

    // Reads `file` once; a missing or malformed file gives empty statistics.
    JumpStats(Clock& clock, QString file, std::function<void(const QString&)> reportStage,
              LeaderboardPush* leaderboard = nullptr, QObject* parent = nullptr);
    ~JumpStats() override;

    void record(Kind kind, const std::optional<QString>& target = std::nullopt);
    void markUsed(const QString& feature);
    void markCelebrated(const QString& id);

    // The leaderboard client, once it exists; nothing is pushed without one.
    void setLeaderboard(LeaderboardPush* leaderboard) { leaderboard_ = leaderboard; }

    qint64 todayCount() const;
    qint64 jumpsThisMonth() const;
    qint64 jumpsLastSevenDays() const;
    std::optional<QDateTime> firstUseDate() const;
    int currentStreak() const;
    int bestStreak() const;
    QStringList topTargets(int limit) const;
    const Store& store() const { return store_; }
    QString url() const { return url_; }

    // The list screen's celebrations and hints (see Celebrations): at most one each, read from
    // the current figures; a dismissed id is never offered again.
    using Milestone = skimbolt::Milestone;
    using Tip = skimbolt::Tip;
    std::optional<Milestone> pendingMilestone() const;
    std::optional<Milestone> weeklyRecap() const;
    std::optional<Tip> currentTip(int shortcutCount) const;

    // Runs changes still queued for the main thread and writes a pending save at once.
    void flush();
    // Returns once every save made so far is on disk.
    static void waitForSaves();

    // The statistics file, creating its folder.
    static QString statsFileURL();
    static QString dayKey(const QDate& day);
    static std::optional<QDate> parseDayKey(const QString& key);
    static QDateTime dateFromReferenceSeconds(double seconds);
    static double referenceSeconds(const QDateTime& moment);

private:
    void apply(Kind kind, const std::optional<QString>& target);
    QStringList sortedDayKeys() const;
    void scheduleSave();
    void save();
    QDate today() const;
    CelebrationFacts celebrationFacts() const;

    Clock& clock_;
    QString url_;
    std::function<void(const QString&)> reportStage_;
    LeaderboardPush* leaderboard_;
    Store store_;
    std::unique_ptr<Timer> saveTimer_;
};

// The time saved by a number of jumps at five seconds each: "<1 min", "12 min", "2 h 5 min".
QString timeSavedText(qint64 jumps);

}  // namespace skimbolt
