#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/running_app.h"
#include "platform/synthetic_keyboard.h"
#include "platform/workspace.h"
#include "voice/understanding/jump_target.h"
#include "voice/understanding/voice_command.h"

namespace skimbolt {

// The application synthetic keys are meant for: a process, or any of a list of desktop ids
// (an application that is still starting has no process id we know).
struct IntendedApp {
    pid_t pid = -1;
    QStringList appIds;

    bool matches(const RunningApp& app) const;
    QString describe() const;
};

// The desktop actions voice commands end in: switching desktops, window verbs on the front
// application, typing and searching inside it, the picker's label of a target and moving a file
// without overwriting. Nothing reports failure to its caller; failures are logged.
class VoiceActions {
public:
    struct Services {
        Workspace* workspace = nullptr;
        DesktopControl* desktop = nullptr;
        // A keyboard for one burst of keys, made on the worker that uses it.
        std::function<std::unique_ptr<SyntheticKeyboard>()> openKeyboard;
        // Runs a burst off the main thread.
        std::function<void(std::function<void()>)> runInBackground;
        // The worker's pause between keys.
        std::function<void(std::chrono::milliseconds)> pause;
        Clock* clock = nullptr;
    };

    static constexpr std::chrono::milliseconds kAfterFind{500};
    static constexpr std::chrono::milliseconds kAfterQuery{700};
    static constexpr std::chrono::milliseconds kAfterDown{150};
    static constexpr std::chrono::milliseconds kMessageDelay{1800};

    explicit VoiceActions(Services services);
    static VoiceActions& shared();

    // Desktop `number` (1 to 9); anything else does nothing.
    void switchToSpace(int number);
    void performWindowVerb(VoiceCommand::WinVerb verb);
    // Types into the front application, stopping when another one comes to the front.
    void typeText(const QString& text);
    void typeText(const QString& text, const IntendedApp& intended);
    // Ctrl+F, the query, Down and Return inside the intended application; the message follows
    // 1.8 s after the call.
    void searchInApp(const QString& query, const std::optional<QString>& message,
                     const IntendedApp& intended);

    static QString cleanTitle(const JumpTarget& target);

    struct MoveResult {
        std::optional<QString> path;  // where the file landed
        QString error;
    };
    // Moves the file into the folder under its own name, or "name 2.ext", "name 3.ext" … when
    // that is taken; never replaces what exists.
    static MoveResult moveFileUniquely(const QString& file, const QString& folder);
    // The file system calls a move makes, each 0 or -1 with errno set.
    struct FileCalls {
        int (*renameNoReplace)(const char* from, const char* to);
        int (*link)(const char* from, const char* to);
        int (*unlink)(const char* path);
        static FileCalls system();
    };
    static MoveResult moveFileUniquely(const QString& file, const QString& folder,
                                       const FileCalls& calls);

private:
    struct Burst {
        std::optional<SyntheticKeyboard::Key> key;
        QString text;
        std::chrono::milliseconds pauseAfter{0};
    };
    // Logs a failure after `errorPrefix`: the in-app search's are the messaging router's.
    void runBursts(std::vector<Burst> bursts, IntendedApp intended, const QString& errorPrefix);

    Services services_;
};

}  // namespace skimbolt
