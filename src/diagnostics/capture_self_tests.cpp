#include "diagnostics/capture_self_tests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>

#include "core/debug_log.h"
#include "platform/clock.h"

namespace skimbolt::selftest {

namespace {

using std::chrono::milliseconds;

const QString kArrow = QStringLiteral(" \u2192 ");
const QString kCaptureName = QStringLiteral("skimbolt-capture-test.txt");
const QString kRetargetBName = QStringLiteral("skimbolt-retarget-b.txt");

QString capturePath(const CaptureTestServices& s) {
    return s.folder + QLatin1Char('/') + kCaptureName;
}

constexpr uint16_t kControlL = 59;
constexpr uint16_t kAltL = 58;
constexpr uint16_t kDown = 125;
constexpr uint16_t kNine = 25;
constexpr uint16_t kDelete = 51;

QString verdict(bool ok) {
    return ok ? QStringLiteral("OK") : QStringLiteral("FAIL");
}

// Only a file of ours is removed: another user's file at the same path stays.
void removeOwnTestFile(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::getuid())
        ::unlink(native.constData());
}

void postAt(const CaptureTestServices& services, milliseconds at, uint16_t key, bool down) {
    services.clock->after(at, [services, key, down] { services.postKey(key, down); });
}

}  // namespace

bool writeOwnTestFile(const QString& path, const QByteArray& content) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
        (!S_ISREG(info.st_mode) || info.st_uid != ::getuid()))
        return false;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();  // a failed write is not the test's concern: the card shows the path
    }
    return true;
}

void runCaptureTest(const CaptureTestServices& services) {
    if (!services.alive()) return;
    const QString captureFile = capturePath(services);
    debugLog(QStringLiteral("CAPTEST: start"));
    if (!writeOwnTestFile(captureFile, "skimbolt capture test")) {
        debugLog(QLatin1String("CAPTEST: ") + captureFile +
                 QLatin1String(" is not a file of ours") + kArrow + verdict(false));
        return;
    }
    services.present(captureFile);
    services.clock->after(milliseconds(400), [services, captureFile] {
        if (services.isShowing()) {
            services.armDismissTimer(10000);
            services.bind(kNine, 0);
        }
        services.clock->after(milliseconds(300), [services, captureFile] {
            if (!services.alive()) return;
            const auto found = services.comboForPath(captureFile);
            const std::optional<KeyCombo> combo = found ? *found : std::nullopt;
            const bool ok = combo && combo->keyCode == kNine &&
                            combo->modifiers.rawValue == KeyCombo::ModifierFlags::kControl;
            debugLog(QLatin1String("CAPTEST: bind verify") + kArrow + verdict(ok) +
                     QLatin1String(" (") +
                     (combo ? combo->displayString() : QStringLiteral("none")) + QLatin1Char(')'));
            services.clock->after(milliseconds(1000), [services, captureFile] {
                services.present(captureFile);
                services.clock->after(milliseconds(300), [services, captureFile] {
                    // A retarget in between would have Delete remove one of the user's own
                    // shortcuts: press it only on the test file's card.
                    const bool ours = services.selectedCandidateName() == kCaptureName;
                    if (ours) services.handlePanelKey(kDelete, 0);
                    services.clock->after(milliseconds(300), [services, captureFile, ours] {
                        const bool removed =
                            services.alive() && !services.comboForPath(captureFile).has_value();
                        debugLog(QLatin1String("CAPTEST: remove verify") + kArrow +
                                 verdict(ours && removed));
                        removeOwnTestFile(captureFile);
                    });
                });
            });
        });
    });
}

void runDoubleTapTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("TAPTEST: start (posting synthetic Ctrl tap-tap)"));
    for (const int start : {0, 250}) {
        postAt(services, milliseconds(start), kControlL, true);
        postAt(services, milliseconds(start + 80), kControlL, false);
    }
    services.clock->after(milliseconds(1200), [services] {
        debugLog(QLatin1String("TAPTEST: card shown") + kArrow + verdict(services.isShowing()));
        services.clock->after(milliseconds(500), [services] { services.dismiss(); });
    });
}

void runMenuComboTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("COMBOTEST: start (posting synthetic Ctrl+Alt press/release)"));
    postAt(services, milliseconds(0), kControlL, true);
    postAt(services, milliseconds(80), kAltL, true);
    postAt(services, milliseconds(250), kAltL, false);
    postAt(services, milliseconds(330), kControlL, false);
    services.clock->after(milliseconds(1200), [services] {
        const bool open = services.alive() && services.popoverShown();
        debugLog(QLatin1String("COMBOTEST A (Alt up first): popover open") + kArrow +
                 verdict(open));
        postAt(services, milliseconds(200), kControlL, true);
        postAt(services, milliseconds(280), kAltL, true);
        postAt(services, milliseconds(450), kControlL, false);
        postAt(services, milliseconds(530), kAltL, false);
        services.clock->after(milliseconds(1600), [services] {
            const bool alive = services.alive();
            const bool stillOpen = !alive || services.popoverShown();
            debugLog(QLatin1String("COMBOTEST B (Ctrl up first): popover closed") + kArrow +
                     verdict(!stillOpen));
            if (stillOpen && alive) services.closePopover();
        });
    });
}

void runRetargetTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("RETARGETTEST: start"));
    const QString fileA = services.folder + QStringLiteral("/skimbolt-retarget-a.txt");
    const QString fileB = services.folder + QLatin1Char('/') + kRetargetBName;
    if (!writeOwnTestFile(fileA, "a") || !writeOwnTestFile(fileB, "b")) {
        debugLog(QLatin1String("RETARGETTEST: a test file in ") + services.folder +
                 QLatin1String(" is not a file of ours") + kArrow + verdict(false));
        return;
    }
    services.present(fileA);
    services.clock->after(milliseconds(400), [services, fileA, fileB] {
        services.retarget(fileB);
        services.clock->after(milliseconds(300), [services, fileA, fileB] {
            const QString name = services.selectedCandidateName().value_or(QStringLiteral("?"));
            debugLog(QLatin1String("RETARGETTEST: target now '") + name + QLatin1Char('\'') +
                     kArrow + verdict(name == kRetargetBName));
            services.dismiss();
            removeOwnTestFile(fileA);
            removeOwnTestFile(fileB);
        });
    });
}

void runFileManagerSelectionTest(const CaptureTestServices& services) {
    debugLog(QStringLiteral("FINDERAX: start"));
    const std::optional<RunningApp> manager = services.fileManager();
    if (!manager) {
        debugLog(QStringLiteral("FINDERAX: file manager not running"));
        return;
    }
    services.activate(*manager);
    services.clock->after(milliseconds(600), [services] {
        services.postKey(kDown, true);
        services.postKey(kDown, false);
        services.clock->after(milliseconds(400), [services] {
            const std::optional<QString> path = services.fileManagerSelection();
            debugLog(QLatin1String("FINDERAX: selection") + kArrow +
                     path.value_or(QStringLiteral("nil")) + QLatin1Char(' ') +
                     verdict(path.has_value()));
        });
    });
}

}  // namespace skimbolt::selftest
