#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "platform/linux/x11_connection.h"
#include "platform/main_thread.h"
#include "platform/selection_copier.h"
#include "platform/synthetic_keyboard.h"
#include "platform/workspace.h"

namespace skimbolt {

namespace {

using CopyClock = std::chrono::steady_clock;
using SavedFormats = std::vector<std::pair<QString, QByteArray>>;

// A file manager answers Ctrl+C at once; one that has not after this long copied nothing.
constexpr auto kCopyWait = std::chrono::milliseconds(1000);
// The clipboard's owner is another program: each of its answers (or each piece of a long one)
// is waited for this long at most, and saving all it holds at most kSaveWait.
constexpr auto kOwnerAnswerWait = std::chrono::milliseconds(300);
constexpr auto kSaveWait = std::chrono::milliseconds(1500);
// Our own window in front (the consent dialog just answered) gives the front back to the file
// manager within this long, or the copy is given up; looked at every kFrontPoll meanwhile.
constexpr auto kFrontWait = std::chrono::milliseconds(2000);
constexpr auto kFrontPoll = std::chrono::milliseconds(20);

// The CLIPBOARD selection read on a connection of the worker's own. Every wait for the owner
// is bounded, so an owner that never answers costs the worker time and never the screen.
class ClipboardOwnerReader {
public:
    ~ClipboardOwnerReader() {
        if (c_) xcb_disconnect(c_);
    }

    bool open() {
        xcb_window_t root = XCB_NONE;
        c_ = connectToDisplay({}, &root);
        if (!c_) return false;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("SKIMBOLT_CLIPBOARD");
        incr_ = atom("INCR");
        const auto* fixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (fixes && fixes->present) {
            xfixesEvent_ = fixes->first_event;
            free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(c_, window_, clipboard_,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        }
        xcb_flush(c_);
        return !xcb_connection_has_error(c_);
    }

    // Every format the owner offers with its bytes, under the names Qt gives them.
    SavedFormats saveAll() {
        SavedFormats saved;
        const auto until = CopyClock::now() + kSaveWait;
        const auto targets = convert(atom("TARGETS"), until);
        if (!targets || targets->size() % 4) return saved;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->constData());
        const int count = int(targets->size() / 4);
        std::vector<std::pair<QString, xcb_atom_t>> wanted;
        bool hasUtf8 = false;
        for (int i = 0; i < count; ++i) {
            const QString name = atomName(atoms[i]);
            if (name == QLatin1String("UTF8_STRING")) hasUtf8 = true;
            if (name.contains('/')) wanted.emplace_back(name, atoms[i]);
        }
        // Plain text under the X names only: Qt offers "text/plain" under them again.
        for (int i = 0; i < count; ++i) {
            const QString name = atomName(atoms[i]);
            if (name == QLatin1String(hasUtf8 ? "UTF8_STRING" : "STRING"))
                wanted.emplace_back(QStringLiteral("text/plain"), atoms[i]);
        }
        for (const auto& [name, target] : wanted) {
            if (CopyClock::now() >= until) break;
            bool known = false;
            for (const auto& kept : saved) known = known || kept.first == name;
            if (known) continue;
            auto bytes = convert(target, until);
            if (!bytes) continue;
            // Some owners end text with the C string's NUL; Qt gives it back without.
            if (name.startsWith(QLatin1String("text/")) && bytes->endsWith('\0')) bytes->chop(1);
            saved.emplace_back(name, std::move(*bytes));
        }
        return saved;
    }

    // Lets go of the notices already in: a new owner before Ctrl+C is not the copy.
    void dropEvents() {
        while (auto* e = xcb_poll_for_event(c_)) free(e);
    }

    // Waits until another program takes the clipboard (a new copy), at most until `until`;
    // without XFixes, the time passes. Whether one took it.
    bool waitForNewOwner(CopyClock::time_point until) {
        while (CopyClock::now() < until) {
            const auto event = nextEvent(std::min(until, CopyClock::now() + kPollStep));
            if (event && xfixesEvent_ >= 0 &&
                (event->response_type & 0x7f) == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
                return true;
        }
        return false;
    }

    // The bytes the owner gives for `target`; nothing when it refuses or does not answer.
    std::optional<QByteArray> read(const char* target) {
        return convert(atom(target), CopyClock::now() + kOwnerAnswerWait);
    }

private:
    static constexpr auto kPollStep = std::chrono::milliseconds(20);

    struct FreeEvent {
        void operator()(xcb_generic_event_t* e) const { free(e); }
    };
    using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        free(reply);
        return a;
    }

    QString atomName(xcb_atom_t a) {
        auto* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr);
        if (!reply) return {};
        const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply),
                                                 xcb_get_atom_name_name_length(reply));
        free(reply);
        return name;
    }

    // The next event, waiting at most until `until`.
    Event nextEvent(CopyClock::time_point until) {
        for (;;) {
            if (auto* e = xcb_poll_for_event(c_)) return Event(e);
            if (xcb_connection_has_error(c_)) return nullptr;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - CopyClock::now());
            if (left.count() <= 0) return nullptr;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) <= 0) return nullptr;
        }
    }

    // Takes the property's bytes and deletes it (which, in a long answer, asks for the next
    // piece); its type in *type.
    QByteArray takeProperty(xcb_atom_t* type) {
        QByteArray bytes;
        *type = XCB_NONE;
        for (uint32_t offset = 0;;) {
            auto* reply =
                xcb_get_property_reply(c_,
                                       xcb_get_property(c_, 0, window_, property_,
                                                        XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 20),
                                       nullptr);
            if (!reply) break;
            *type = reply->type;
            const int length = xcb_get_property_value_length(reply);
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
            offset += uint32_t(length / 4);
            const bool more = reply->bytes_after > 0;
            free(reply);
            if (!more) break;
        }
        xcb_delete_property(c_, window_, property_);
        xcb_flush(c_);
        return bytes;
    }

    std::optional<QByteArray> convert(xcb_atom_t target, CopyClock::time_point until) {
        if (target == XCB_NONE) return std::nullopt;
        xcb_delete_property(c_, window_, property_);
        xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        auto answerBy = [&] { return std::min(until, CopyClock::now() + kOwnerAnswerWait); };
        for (auto by = answerBy(); CopyClock::now() < by;) {
            const auto event = nextEvent(by);
            if (!event) break;
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window_ || notify->target != target) continue;
            if (notify->property == XCB_NONE) return std::nullopt;
            xcb_atom_t type = XCB_NONE;
            QByteArray bytes = takeProperty(&type);
            if (type != incr_) return bytes;
            // A long answer comes in pieces, each announced by a new value of the property and
            // the last one empty.
            bytes.clear();
            for (by = answerBy(); CopyClock::now() < by;) {
                const auto piece = nextEvent(by);
                if (!piece) return std::nullopt;
                if ((piece->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(piece.get());
                if (change->atom != property_ || change->state != XCB_PROPERTY_NEW_VALUE) continue;
                const QByteArray part = takeProperty(&type);
                if (part.isEmpty()) return bytes;
                bytes += part;
                by = answerBy();
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    int xfixesEvent_ = -1;
};

// The clipboard as Qt on the main thread knows it. Qt sets the clipboard with the newest server
// time its own connection has seen, and the server ignores a claim older than the last owner's:
// the clipboard is given back only once Qt has seen the file manager's copy (or after a bound).
class MainThreadClipboard {
public:
    MainThreadClipboard() {
        watch_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                                  [changed = changed_](QClipboard::Mode mode) {
                                      if (mode == QClipboard::Clipboard)
                                          *changed = CopyClock::now();
                                  });
    }
    ~MainThreadClipboard() { QObject::disconnect(watch_); }

    // Gives the clipboard back what it held, then calls `then`; `newOwner`: another program
    // took it since the tap, sent at `tappedAt`.
    void giveBack(SavedFormats saved, bool newOwner, CopyClock::time_point tappedAt,
                  std::function<void()> then) {
        auto finish = std::make_shared<std::function<void()>>(
            [saved = std::move(saved), then = std::move(then)] {
                restore(saved);
                then();
            });
        const auto once = [finish] {
            if (!*finish) return;
            const std::function<void()> run = std::move(*finish);
            *finish = nullptr;
            run();
        };
        if (!newOwner || *changed_ >= tappedAt) {
            once();
            return;
        }
        auto* guard = new QObject(QGuiApplication::clipboard());
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, guard,
                         [guard, once](QClipboard::Mode mode) {
                             if (mode != QClipboard::Clipboard) return;
                             once();
                             guard->deleteLater();
                         });
        QTimer::singleShot(kQtSeesCopyWait, guard, [guard, once] {
            once();
            guard->deleteLater();
        });
    }

private:
    static constexpr auto kQtSeesCopyWait = std::chrono::milliseconds(500);

    // The same formats and bytes as before the copy. Setting it is Qt's own and waits on no
    // other program.
    static void restore(const SavedFormats& saved) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return;
        if (saved.empty()) {
            clipboard->clear();
            return;
        }
        auto* restored = new QMimeData;
        for (const auto& [format, bytes] : saved) restored->setData(format, bytes);
        clipboard->setMimeData(restored);
    }

    // When Qt last saw the clipboard change.
    std::shared_ptr<CopyClock::time_point> changed_ =
        std::make_shared<CopyClock::time_point>(CopyClock::time_point::min());
    QMetaObject::Connection watch_;
};

// One copy on a worker thread, on X connections of its own, so the main thread never waits for
// the server: saves the clipboard, presses Ctrl+C in the application `pid` if it is still in
// front, waits for the new copy, reads its file and hands everything back to the main thread.
void copyOnWorker(pid_t pid, std::shared_ptr<MainThreadClipboard> clipboard,
                  SelectionCopier::Done done) {
    std::unique_ptr<SyntheticKeyboard> keyboard = SyntheticKeyboard::open();
    auto reader = std::make_unique<ClipboardOwnerReader>();
    const auto nothing = [&] {
        onMain([clipboard = std::move(clipboard), done = std::move(done)] { done(std::nullopt); });
    };
    if (!keyboard || !reader->open()) return nothing();
    SavedFormats saved = reader->saveAll();
    // Ctrl+C anywhere else could interrupt a terminal or copy someone else's text: the user may
    // have switched while the clipboard was saved.
    const auto front = keyboard->frontmostApplication();
    if (!front || front->pid != pid) return nothing();
    reader->dropEvents();
    const auto tappedAt = CopyClock::now();
    const bool tapped = keyboard->tap(SyntheticKeyboard::Key::copy);
    keyboard.reset();
    const bool newOwner = tapped && reader->waitForNewOwner(CopyClock::now() + kCopyWait);
    std::optional<QUrl> file;
    if (tapped) {
        if (const auto list = reader->read("text/uri-list"))
            file = SelectionCopier::firstLocalFile(*list);
        if (!file)
            if (const auto gnome = reader->read("x-special/gnome-copied-files"))
                file = SelectionCopier::firstLocalFile(*gnome);
    }
    reader.reset();
    onMain([saved = std::move(saved), newOwner, tappedAt, clipboard = std::move(clipboard), file,
            done = std::move(done)]() mutable {
        clipboard->giveBack(std::move(saved), newOwner, tappedAt, [file, done] { done(file); });
    });
}

class ClipboardSelectionCopier final : public SelectionCopier {
public:
    void copyFile(pid_t pid, Done done) override {
        if (!QGuiApplication::clipboard()) {
            done(std::nullopt);
            return;
        }
        copyOnceInFront(pid, CopyClock::now() + kFrontWait, std::move(done));
    }

private:
    // Copies once `pid` is in front. While this program itself or nothing is in front, it
    // waits (the window manager gives the front back after a dialog of ours closes), without
    // holding the main thread; another program in front, or the time up, and nothing is copied.
    static void copyOnceInFront(pid_t pid, CopyClock::time_point deadline, Done done) {
        // The window model's front application: asked without a round trip.
        const auto front = Workspace::shared().frontmostApplication();
        if (!front || front->pid != pid) {
            // Ctrl+C anywhere else could interrupt a terminal or copy someone else's text.
            const bool ours = !front || front->pid == ::getpid();
            if (!ours || CopyClock::now() >= deadline) {
                done(std::nullopt);
                return;
            }
            QTimer::singleShot(kFrontPoll, qApp, [pid, deadline, done = std::move(done)]() mutable {
                copyOnceInFront(pid, deadline, std::move(done));
            });
            return;
        }
        // A thread of its own (a QThread, so its X connections can be made there), let go of
        // when it ends: a quit never waits for it, and its every wait is bounded.
        QThread* worker = QThread::create(copyOnWorker, pid,
                                          std::make_shared<MainThreadClipboard>(), std::move(done));
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    }
};

}  // namespace

SelectionCopier& SelectionCopier::shared() {
    static ClipboardSelectionCopier copier;
    return copier;
}

}  // namespace skimbolt
