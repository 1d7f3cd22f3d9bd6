// Opens the popover's content in a window of its own, for looking at and using it before the
// tray icon hosts it; optionally saves a picture of it and exits.
//
//   skimbolt-popover [--demo] [--theme light|dark|brand] [--route list|add|edit|settings|…]
//                    [--shortcuts N] [--drop-hint] [--query TEXT] [--grab FILE.png]
//
// --demo runs against a temporary home with sample shortcuts and statistics (nothing of the
// user's is read or changed, and no request leaves the machine); without it the popover shows
// the user's own configuration.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/app_events.h"
#include "app/challenge_service.h"
#include "app/jump_stats.h"
#include "app/update_checker.h"
#include "core/app_configuration.h"
#include "core/hotkey_manager.h"
#include "core/jump_recorder.h"
#include "core/shortcut_list_view_model.h"
#include "core/storage_service.h"
#include "core/target_opener.h"
#include "core/voice_service.h"
#include "platform/clock.h"
#include "popover/add_shortcut_inline_view.h"
#include "popover/popover_content_view.h"
#include "settings/collapsible_section.h"
#include "settings/feedback_inline_view.h"
#include "settings/settings_inline_view.h"
#include "shell/live_settings_services.h"
#include "ui/field_box.h"

namespace {

using skimbolt::KeyCombo;
using skimbolt::ShortcutItem;

// Points HOME and the XDG folders at `root`, and the web service at a closed loopback port.
void useDemoHome(const QString& root) {
    // The folders are created before the variables point at them, because setting a variable
    // creates nothing and the permission change below needs an existing runtime folder. mkpath
    // also accepts a folder that is already there.
    for (const char* folder : {"config", "state", "data", "cache", "runtime"}) {
        QDir().mkpath(root + "/" + folder);
    }
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    // Owner-only access (0700) is what the XDG base directory specification asks of the runtime
    // directory. Qt checks for it too, and complains about a folder that others can enter.
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:9");
}

// Fills one sample with a fresh id and the current UTC time. A combo of std::nullopt makes a
// shortcut without a key. writeDemoFiles replaces the id and the order in the copies it saves, so
// the order given here lasts no longer than the base list.
ShortcutItem sample(const QString& name, const QString& path, ShortcutItem::TargetType type,
                    std::optional<KeyCombo> combo, int order) {
    ShortcutItem item;
    item.id = QUuid::createUuid();
    item.name = name;
    item.targetPath = path;
    item.targetType = type;
    item.keyCombo = combo;
    item.sortOrder = order;
    item.createdAt = QDateTime::currentDateTimeUtc();
    return item;
}

// Needs useDemoHome to have run: the configuration save and the statistics path are not given
// `root`, so they follow the environment. A count of zero or less saves a configuration without
// shortcuts, and then `--route edit` has nothing to open.
void writeDemoFiles(const QString& root, int count) {
    using Flags = KeyCombo::ModifierFlags;
    const Flags ctrl = Flags::control(), ctrlOpt = Flags::of({Flags::control(), Flags::option()});
    const Flags cmdShift = Flags::of({Flags::command(), Flags::shift()});
    using Type = ShortcutItem::TargetType;
    skimbolt::AppConfiguration config;
    const QString home = root;
    // The Projects folder, the notes file and the Downloads folder are real because samples below
    // point to them. The folders come first, as QFile creates a file but not its missing parent
    // folder.
    QDir().mkpath(home + "/Projects");
    QFile notes(home + "/Meeting notes.txt");
    if (notes.open(QIODevice::WriteOnly)) notes.write("agenda\n");
    // Earlier exports, for the import screen to list.
    QDir().mkpath(home + "/Downloads");
    for (const char* day : {"2026-07-24", "2026-11-02"}) {
        QFile exported(home + "/Downloads/Skimbolt-Export-" + day + ".json");
        if (exported.open(QIODevice::WriteOnly)) exported.write("{}\n");
    }
    // The list mixes applications, folders, files and a web page, with one very long name and one
    // entry without a key, so different row layouts can be seen. Its length is the period after
    // which the loop below starts over.
    const std::vector<ShortcutItem> base = {
        sample("Firefox", "/usr/share/applications/firefox-esr.desktop", Type::application,
               KeyCombo{3, ctrlOpt}, 0),
        sample("Terminal", "/usr/share/applications/org.gnome.Terminal.desktop", Type::application,
               KeyCombo{17, ctrl}, 1),
        sample("Projects", home + "/Projects", Type::folder, KeyCombo{35, ctrlOpt}, 2),
        sample("Meeting notes", home + "/Meeting notes.txt", Type::file, KeyCombo{46, cmdShift}, 3),
        sample("Quarterly planning spreadsheet for the whole design team (final, v3)",
               home + "/planning.ods", Type::file, KeyCombo{96, ctrl}, 4),
        sample("GitHub – Pull requests", "https://github.com/pulls", Type::browserTab,
               KeyCombo{5, ctrlOpt}, 5),
        sample("Downloads", home + "/Downloads", Type::folder, std::nullopt, 6),
    };
    // Walks the base list as often as needed to reach `count`. With seven entries, i = 7 takes
    // Firefox again and names it "Firefox 2", and i = 14 gives "Firefox 3". Repeats keep the path
    // and the key combo, so above seven shortcuts the same combo occurs more than once.
    for (int i = 0; i < count; ++i) {
        ShortcutItem item = base[size_t(i) % base.size()];
        // A copy would otherwise carry the id of its base entry, and two repeats of one entry
        // could not be told apart by id.
        item.id = QUuid::createUuid();
        if (i >= int(base.size())) item.name += QStringLiteral(" %1").arg(i / base.size() + 1);
        item.sortOrder = i;
        config.shortcuts.push_back(item);
    }
    config.vocabularyTerms =
        QStringList{"Kubernetes", "Grafana", "Nextcloud", "Zoë's quarterly planning board"};
    config.vocabularyAliases = std::vector<skimbolt::VocabAlias>{
        {"cloud", "Claude"},
        {"get hub", "GitHub"},
        {"the spreadsheet for planning",
         "Quarterly planning spreadsheet for the whole design team"}};
    // Has to happen before main builds the view model, since the route lookup right after that
    // already asks the model for its shortcuts.
    skimbolt::StorageService::shared().save(config);

    // A month of jumps past the first hundred, so the footer and a milestone show.
    skimbolt::JumpStats::Store store;
    const QDate today = QDate::currentDate();
    // day() counts today, so the entries run from today back to the first of the month. On the
    // 12th that makes twelve days of 9 jumps, 108 in all; on the 1st there is a single entry.
    for (int d = 0; d < today.day(); ++d) {
        store.byDay[skimbolt::JumpStats::dayKey(today.addDays(-d))] = 9;
    }
    store.total = 160;
    // Forty days is more than the longest month, so the first use lies before the earliest day
    // filled in above, whatever today's date is.
    store.firstUse = QDateTime::currentDateTimeUtc().addDays(-40);
    store.celebrated = {QStringLiteral("first")};
    // Written straight to the file rather than through JumpStats::shared(), which main first asks
    // for when it builds the window. If the file cannot be opened, the demo goes on without these
    // statistics.
    QFile stats(skimbolt::JumpStats::statsFileURL());
    if (stats.open(QIODevice::WriteOnly)) stats.write(store.encode());
}

// Returns nothing both for an unknown name and for "edit" without a shortcut, which is why main's
// message mentions both. The model must be filled by then, because "edit" opens its last shortcut.
std::optional<skimbolt::PopoverRoute> routeNamed(const QString& name,
                                                 const skimbolt::ShortcutListViewModel& model) {
    using skimbolt::PopoverRoute;
    if (name == "list") return PopoverRoute::list();
    if (name == "edit") {
        if (model.shortcuts().empty()) return std::nullopt;
        return PopoverRoute::edit(model.shortcuts().back());
    }
    if (name == "add") return PopoverRoute::add();
    if (name == "import") return PopoverRoute::importList();
    if (name == "export") return PopoverRoute::exportFile();
    if (name == "settings") return PopoverRoute::settings();
    if (name == "feedback") return PopoverRoute::feedback();
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skimbolt"));
    // The name is empty when the platform supplies no icon theme, as can happen outside a full
    // desktop session. Themed icon lookups need some theme to search in.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the Skimbolt popover in a window."));
    parser.addHelpOption();
    const QCommandLineOption demo("demo", "Use a temporary home with sample shortcuts.");
    const QCommandLineOption theme("theme", "light, dark or brand.", "mode");
    const QCommandLineOption route("route", "list, add, edit, import, export, settings, feedback.",
                                   "route", "list");
    const QCommandLineOption shortcuts("shortcuts", "Sample shortcuts with --demo.", "n", "7");
    const QCommandLineOption grab("grab", "Save a picture to FILE and exit.", "file");
    const QCommandLineOption dropHint("drop-hint", "Show the hint of a file dragged over it.");
    const QCommandLineOption expand("expand", "Settings: open every section.");
    const QCommandLineOption query("query", "Add: type TEXT into the search field.", "text");
    parser.addOptions({demo, theme, route, shortcuts, grab, dropHint, expand, query});
    // Ends the program itself for --help and for an option that was not declared. The theme and
    // the query have no default, so the code below asks isSet before it uses them.
    parser.process(app);

    // Declared ahead of the view model and the window so that it is destroyed after them: the
    // folder is deleted with this object, also on the early returns below. Without --demo it stays
    // null.
    std::unique_ptr<QTemporaryDir> demoHome;
    if (parser.isSet(demo)) {
        demoHome = std::make_unique<QTemporaryDir>();
        useDemoHome(demoHome->path());
        // toInt gives 0 for text that is not a number, so such a value shows the empty list.
        writeDemoFiles(demoHome->path(), parser.value(shortcuts).toInt());
    }
    skimbolt::ShortcutListViewModel viewModel(
        skimbolt::ShortcutListViewModel::Services{.storage = skimbolt::StorageService::shared(),
                                                  .hotkeys = skimbolt::HotkeyManager::shared(),
                                                  .opener = skimbolt::TargetOpener::shared(),
                                                  .jumps = skimbolt::JumpRecorder::shared(),
                                                  .voice = skimbolt::VoiceService::shared()});
    // Resolved before any window exists, so a bad route ends with status 2 and nothing flashes up.
    // Status 1 is kept for a picture that could not be saved.
    const auto start = routeNamed(parser.value(route), viewModel);
    if (!start) {
        std::fprintf(stderr, "skimbolt-popover: unknown route %s (or no shortcut to edit)\n",
                     qPrintable(parser.value(route)));
        return 2;
    }

    // Without the option the configured theme stays as it is. Without --demo the configuration
    // changed here is the user's own.
    if (parser.isSet(theme)) {
        const auto mode = skimbolt::appThemeFromRaw(parser.value(theme));
        if (!mode) {
            std::fprintf(stderr, "skimbolt-popover: unknown theme %s\n",
                         qPrintable(parser.value(theme)));
            return 2;
        }
        // Changes the configuration's theme, as the settings screen would.
        if (viewModel.theme() != *mode) viewModel.setTheme(*mode);
    }

    // Both factories are registered before the content view is built, so the settings and feedback
    // routes have a screen to create whenever they are opened. The new screen gets `parent` as its
    // Qt parent, which then owns it.
    skimbolt::PopoverContentView::setSettingsScreenFactory(
        [](skimbolt::ShortcutListViewModel* model, skimbolt::PopoverRouteBinding binding,
           QWidget* parent) {
            return new skimbolt::SettingsInlineView(model, binding,
                                                    skimbolt::liveSettingsServices(), parent);
        });
    skimbolt::PopoverContentView::setFeedbackScreenFactory(
        [](skimbolt::ShortcutListViewModel*, skimbolt::PopoverRouteBinding binding,
           QWidget* parent) { return new skimbolt::FeedbackInlineView(binding, parent); });
    skimbolt::PopoverContentView root(
        &viewModel, skimbolt::PopoverRoute::list(), false,
        skimbolt::ShortcutListView::Services{.stats = skimbolt::JumpStats::shared(),
                                             .updates = skimbolt::UpdateChecker::shared(),
                                             .challenge = skimbolt::ChallengeService::shared(),
                                             .clock = skimbolt::Clock::system()});
    root.setWindowTitle(QStringLiteral("Skimbolt"));
    // Set before show(), since changing a window flag on a visible widget hides it.
    root.setWindowFlag(Qt::FramelessWindowHint, parser.isSet(grab));
    // As the tray's popover does, the window closes once a shortcut was opened.
    QObject::connect(&skimbolt::AppEvents::shared(), &skimbolt::AppEvents::closePopover, &root,
                     &QWidget::close);
    // Connected before the route changes below, so a size change they cause already resizes the
    // window.
    QObject::connect(&root, &skimbolt::PopoverContentView::preferredSizeChanged, &root,
                     [&root] { root.resize(root.sizeHint()); });
    root.resize(root.sizeHint());
    root.show();
    // The view was built on the list, so another route is entered here as a change of screen. The
    // steps below call finishTransitions before they rely on the new screen.
    if (*start != skimbolt::PopoverRoute::list()) root.setRoute(*start);
    if (parser.isSet(dropHint)) root.dropDelegate().dropEntered();
    if (parser.isSet(query)) {
        root.finishTransitions();
        // Without an add screen in the widget tree this finds nothing and the query has no effect.
        if (auto* add = root.findChild<skimbolt::AddShortcutInlineView*>())
            add->searchField()->edit()->setText(parser.value(query));
    }
    if (parser.isSet(expand)) {
        root.finishTransitions();
        for (auto* section : root.findChildren<skimbolt::CollapsibleSection*>()) {
            // Animation goes off before the toggle so that a section need not wait for the event
            // loop to open. The check before toggle() keeps a section that is already open from
            // being closed.
            section->setAnimated(false);
            if (!section->isExpanded()) section->toggle();
        }
    }

    if (!parser.isSet(grab)) return QApplication::exec();

    // Let layouts settle and transitions end, then keep what the popover shows.
    // A typed query and the import screen's file search wait for the search's answer.
    const bool searches = parser.isSet(query) || parser.value(route) == "import";
    // The wait is a fixed time, not a signal, so an answer slower than 1.5 seconds is missing from
    // the picture. Capturing by reference holds because main stays in exec() below while the timer
    // can fire.
    QTimer::singleShot(searches ? 1500 : 150, &root, [&] {
        root.finishTransitions();
        root.resize(root.sizeHint());
        QApplication::processEvents();
        // With every section open, the whole settings content rather than its scrolled window.
        if (parser.isSet(expand)) {
            if (auto* settings = root.findChild<skimbolt::SettingsInlineView*>()) {
                // Lifts the height limit so the scroll area can grow to its content, then lets the
                // layouts react before the content is measured.
                settings->scrollArea()->setMaximumHeight(QWIDGETSIZE_MAX);
                QApplication::processEvents();
                settings->scrollArea()->widget()->adjustSize();
                QWidget* content = settings->scrollArea()->widget();
                // Wrapped text gets taller as it gets narrower, so the height is asked for a width
                // of 360 where the content supports that. The 80 added below leaves room for what
                // surrounds the scroll area: content 1200 high makes a window of 1280.
                const int tall = content->hasHeightForWidth() ? content->heightForWidth(360)
                                                              : content->sizeHint().height();
                // The minimum matters as well as the size: the handler of preferredSizeChanged may
                // still call resize with a smaller hint, and Qt does not shrink a widget below its
                // minimum.
                root.setMinimumHeight(tall + 80);
                root.resize(root.width(), root.minimumHeight());
                QApplication::processEvents();
            }
        }
        const QPixmap picture = root.grab();
        // The popover's window has rounded corners; show them as the host will clip them.
        QPixmap rounded(picture.size());
        // picture.size() is in device pixels while the painter should work in the window's logical
        // ones. At a ratio of 2, a window 360 wide gives a picture of 720, and drawing to 360
        // fills it.
        rounded.setDevicePixelRatio(picture.devicePixelRatio());
        // A new QPixmap has undefined content; the fill makes the corners outside the clip
        // transparent.
        rounded.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is saved.
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(root.rect()), 14, 14);
            painter.setClipPath(clip);
            painter.drawPixmap(0, 0, picture);
        }
        // The file suffix selects the format, so an unknown suffix fails just as an unwritable
        // path does. The size printed below is in logical pixels and can be smaller than the
        // file's.
        const bool saved = rounded.save(parser.value(grab));
        std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save",
                    qPrintable(parser.value(grab)), root.width(), root.height());
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
