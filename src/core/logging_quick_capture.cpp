/*
 * Supplies the quick capture service in use: the one installed through setShared, or else a static
 * one that only logs the path's name and counts the use.
 */
#include "core/logging_quick_capture.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "core/debug_log.h"
#include "core/jump_recorder.h"
#include "core/shortcut_item.h"

namespace skimbolt {

LoggingQuickCapture::LoggingQuickCapture(JumpRecorder* jumps) : jumps_(jumps) {}

QString LoggingQuickCapture::displayName(const QString& path) {
    // cleanPath drops a trailing slash, without which "/a/Foo/" would give an empty file name
    // instead of "Foo".
    const QFileInfo info(QDir::cleanPath(path));
    if (ShortcutItem::detect(info.filePath()) == ShortcutItem::TargetType::application)
        return info.completeBaseName();
    return info.fileName();
}

void LoggingQuickCapture::present(const QString& path) {
    debugLog(QStringLiteral("capture: present '%1'").arg(displayName(path)));
    (jumps_ ? *jumps_ : JumpRecorder::shared()).markUsed(QStringLiteral("drop"));
}

namespace {
std::atomic<QuickCaptureService*>& installed() {
    static std::atomic<QuickCaptureService*> capture{nullptr};
    return capture;
}
}  // namespace

QuickCaptureService& QuickCaptureService::shared() {
    static LoggingQuickCapture logging;
    QuickCaptureService* capture = installed().load();
    return capture ? *capture : logging;
}

void QuickCaptureService::setShared(QuickCaptureService* capture) {
    // Only the pointer is kept, so the service must outlive its use here; null brings the logging
    // one back.
    installed().store(capture);
}

}  // namespace skimbolt
