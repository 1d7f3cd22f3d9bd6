#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <memory>

#include "platform/selection_copier.h"
#include "platform/synthetic_keyboard.h"

namespace skimbolt {

namespace {

// A file manager answers Ctrl+C at once; one that has not after this long copied nothing.
constexpr int kCopyWaitMs = 1000;

// One copy in flight: waits for the clipboard to change (or the time to pass), reads the file,
// gives the clipboard back what it held, answers and goes away.
class CopyRequest final : public QObject {
public:
    CopyRequest(QClipboard* clipboard, SelectionCopier::Done done)
        : clipboard_(clipboard), done_(std::move(done)) {
        const QMimeData* before = clipboard->mimeData();
        if (before)
            for (const QString& format : before->formats())
                saved_.emplace_back(format, before->data(format));
        QObject::connect(clipboard, &QClipboard::dataChanged, this, [this] { finish(); });
        QTimer::singleShot(kCopyWaitMs, this, [this] { finish(); });
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        QObject::disconnect(clipboard_, nullptr, this, nullptr);
        std::optional<QUrl> file;
        if (const QMimeData* now = clipboard_->mimeData()) {
            file = SelectionCopier::firstLocalFile(now->data(QStringLiteral("text/uri-list")));
            if (!file)
                file = SelectionCopier::firstLocalFile(
                    now->data(QStringLiteral("x-special/gnome-copied-files")));
        }
        // The user's clipboard again: the same formats and bytes as before the copy.
        if (!saved_.empty()) {
            auto* restored = new QMimeData;
            for (const auto& [format, bytes] : saved_) restored->setData(format, bytes);
            clipboard_->setMimeData(restored);
        } else {
            clipboard_->clear();
        }
        deleteLater();
        done_(file);
    }

private:
    QClipboard* clipboard_;
    SelectionCopier::Done done_;
    std::vector<std::pair<QString, QByteArray>> saved_;
    bool finished_ = false;
};

class ClipboardSelectionCopier final : public SelectionCopier {
public:
    void copyFile(pid_t pid, Done done) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        auto keyboard = SyntheticKeyboard::open();
        const auto front = keyboard ? keyboard->frontmostApplication() : std::nullopt;
        // Ctrl+C anywhere else could interrupt a terminal or copy someone else's text.
        if (!clipboard || !front || front->pid != pid) {
            done(std::nullopt);
            return;
        }
        auto* request = new CopyRequest(clipboard, std::move(done));
        if (!keyboard->tap(SyntheticKeyboard::Key::copy)) request->finish();
    }
};

}  // namespace

SelectionCopier& SelectionCopier::shared() {
    static ClipboardSelectionCopier copier;
    return copier;
}

}  // namespace skimbolt
