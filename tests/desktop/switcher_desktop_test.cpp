// The real program in a private X session with the window switcher: a shortcut of the
// application already in front opens the bar, holding its modifier cycles, releasing raises.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/jump_stats.h"
#include "core/storage_service.h"
#include "desktop/desktop_support.h"
#include "platform/linux/x11_connection.h"
#include "platform/paths.h"
#include "platform/window_pictures.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/headless_chromium.h"
#include "support/missing_program.h"
#include "support/quiet_period.h"
#include "support/shortcut_items.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using testing::runTool;
using testing::searchWindows;
using testing::waitUntil;

// Starts an xterm titled `title` and coloured all over in `colour`, so that its card shows that
// colour, and waits until it is the active window: its id, 0 when it never came forward.
unsigned long startColouredTerminal(testing::Program& terminal, const QString& title,
                                    const QColor& colour) {
    const QString name = colour.name();
    if (!terminal.start(
            "xterm", {"-T", title, "-bg", name, "-fg", name, "-cr", name, "-bc", "-e", "/bin/sh"}))
        return 0;
    const auto inFront = [&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active &&
               runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed() == title;
    };
    return waitUntil(inFront) ? testing::activeWindowByXprop() : 0;
}

constexpr uint16_t kKey1 = 18;

class SwitcherDesktopTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run through run_in_x_session.sh";
        entry = home.dataHome() + "/applications/skimbolt-test-windows.desktop";
        testing::writeFile(entry,
                           "[Desktop Entry]\nType=Application\nName=Skimbolt Test Windows\n"
                           "Exec=\"" +
                               qgetenv("SKIMBOLT_TEST_APP") +
                               "\"\nStartupWMClass=skimbolt-test-windows\n");
        ASSERT_TRUE(saveOneShortcut("Test Windows", entry));
    }
    // The configuration of an onboarded user with one shortcut, Ctrl+1, to the application of
    // the desktop entry `target`.
    static bool saveOneShortcut(const QString& name, const QString& target) {
        AppConfiguration config;
        ShortcutItem item =
            testing::shortcutItem(name, target, ShortcutItem::TargetType::application,
                                  KeyCombo{kKey1, KeyCombo::ModifierFlags::control()});
        item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        config.shortcuts = {item};
        config.didOnboard = true;
        config.seenOnboardingVersion = 2;
        return StorageService(Paths::configDirectory()).save(config);
    }
    void TearDown() override {
        runTool("xdotool", {"keyup", "ctrl"});
        if (skimbolt.state() != QProcess::NotRunning) {
            skimbolt.terminate();
            if (!skimbolt.waitForFinished(10000)) skimbolt.kill();
            skimbolt.waitForFinished();
        }
    }

    void startSkimbolt() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        skimbolt.setProcessEnvironment(environment);
        skimbolt.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
        skimbolt.start(testing::skimboltBinary(), {});
        ASSERT_TRUE(skimbolt.waitForStarted(10000));
        ASSERT_TRUE(testing::waitForLaunch(skimbolt));
    }

    // The bar's windows viewable inside the screen, even by a corner. Between sessions the
    // panel is mapped far off screen, which no window manager may pull back.
    static std::vector<unsigned long> barWindows() {
        static const QRegularExpression size(QStringLiteral("^(\\d+)x(\\d+)"));
        const auto screen =
            size.match(runTool("xdotool", {"getdisplaygeometry"}).replace(' ', 'x'));
        const QRect screenRect(0, 0, screen.captured(1).toInt(), screen.captured(2).toInt());
        std::vector<unsigned long> result;
        for (const QString& line :
             searchWindows({"--name", "^Skimbolt switcher$"}).split('\n', Qt::SkipEmptyParts))
            if (windowRectOnScreen(line.toULong()).intersects(screenRect))
                result.push_back(line.toULong());
        return result;
    }
    // Where a viewable window is on the screen; empty when it is not viewable.
    static QRect windowRectOnScreen(unsigned long window) {
        const QString info = runTool("xwininfo", {"-id", QString::number(window)});
        if (!info.contains("Map State: IsViewable")) return {};
        const auto field = [&](const char* name) {
            const QRegularExpression re(QString("%1:\\s*(-?\\d+)").arg(name));
            return re.match(info).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"));
    }

    // How many pixels of a picture (32 bits each) have this colour (0xRRGGBB).
    static int pixelsOf(const QByteArray& picture, uint32_t colour) {
        int n = 0;
        for (qsizetype i = 0; i + 4 <= picture.size(); i += 4)
            n += (qFromLittleEndian<uint32_t>(picture.constData() + i) & 0xFFFFFF) == colour;
        return n;
    }
    // The colour most of a picture's pixels have (the bar's fill).
    static uint32_t commonColour(const QByteArray& picture) {
        std::map<uint32_t, int> counts;
        for (qsizetype i = 0; i + 4 <= picture.size(); i += 4)
            ++counts[qFromLittleEndian<uint32_t>(picture.constData() + i) & 0xFFFFFF];
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    }

    bool logged(const QString& line) {
        return testing::debugLogMessages("switcher: ").contains(line);
    }

    // Holds Ctrl down and presses 1.
    void holdCtrlAndPress1() {
        runTool("xdotool", {"keydown", "ctrl"});
        runTool("xdotool", {"key", "1"});
    }

    // The application's windows top first, as the bar lists them when the top one has the focus.
    static std::vector<unsigned long> stackedTopFirst(const testing::TestWindowsApp& app) {
        const QString text = runTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        const auto mine = app.windows();
        std::vector<unsigned long> result;
        for (auto it = id.globalMatch(text); it.hasNext();) {
            const unsigned long window = it.next().captured(0).toULong(nullptr, 16);
            if (std::find(mine.begin(), mine.end(), window) != mine.end())
                result.insert(result.begin(), window);
        }
        return result;
    }

    int count(const QString& line) {
        return int(testing::debugLogMessages("switcher: ").count(line));
    }

    // Waits for one bar on the screen: `shownBar` is then its window.
    bool barOnScreen() {
        shownBar = 0;
        return waitUntil([&] {
            const auto bars = barWindows();
            if (bars.size() == 1) shownBar = bars.front();
            return shownBar != 0;
        });
    }
    unsigned long shownBar = 0;
    // Opens the interactive bar with a tap of the shortcut; false when it did not open.
    bool tapOpen() {
        const int before = count("switcher: CGEventTap installed");
        runTool("xdotool", {"key", "ctrl+1"});
        return waitUntil([&] { return count("switcher: CGEventTap installed") > before; }) &&
               barOnScreen();
    }

    // Typing reaches an xterm: no keyboard grab is left behind. The xterm is started once.
    void expectTypingReachesXterm() {
        if (!xtermWindow) {
            ASSERT_TRUE(xterm.start("xterm", {"-T", "Switcher Xterm", "-e", "/bin/sh"}));
            ASSERT_TRUE(waitUntil([&] {
                const unsigned long active = testing::activeWindowByXprop();
                return active &&
                       runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed() ==
                           "Switcher Xterm";
            }));
            xtermWindow = testing::activeWindowByXprop();
        }
        const QString marker = home.path() + "/typed";
        QFile::remove(marker);
        ASSERT_TRUE(testing::activate(xtermWindow));
        runTool("xdotool", {"type", "--delay", "20", "touch " + marker + "\n"});
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }))
            << "typing did not reach the xterm";
    }

    QString entry;
    QProcess skimbolt;
    bool keepErrors = false;  // the program's standard error kept for the test to read
    testing::Program xterm;
    unsigned long xtermWindow = 0;
    testing::FakeService service;
};

TEST_F(SwitcherDesktopTest, HoldingCyclesAndReleaseRaisesTheSelectedWindow) {
    startSkimbolt();
    testing::TestWindowsApp app(4, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const unsigned long front = testing::activeWindowByXprop();

    // The panel, looked at in a tap-opened session: nothing times it.
    const QByteArray screenBefore = testing::windowPixels(0);
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const unsigned long bar = shownBar;
    // No window manager frames, moves or lists it: it is on every desktop and in no taskbar.
    const QString info = runTool("xwininfo", {"-id", QString::number(bar)});
    EXPECT_TRUE(info.contains("Override Redirect State: yes")) << info.toStdString();
    EXPECT_EQ(testing::activeWindowByXprop(), front) << "the bar takes no focus";
    const uint32_t fill = commonColour(testing::windowPixels(bar));
    ASSERT_GT(pixelsOf(testing::windowPixels(0), fill), 1000) << "the bar is on screen";
    const int fillBefore = pixelsOf(screenBefore, fill);
    // Gone from the screen to the last pixel once the session ends (a window manager that pulls
    // a parked panel back leaves a strip of it at the top-left corner).
    const auto barLeftNoPixel = [&] {
        return waitUntil([&] {
            return barWindows().empty() && pixelsOf(testing::windowPixels(0), fill) <= fillBefore;
        });
    };
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: Escape → cancel"); }));
    ASSERT_TRUE(barLeftNoPixel()) << pixelsOf(testing::windowPixels(0), fill) << " pixels of "
                                  << std::hex << fill << " on screen, " << std::dec << fillBefore
                                  << " before";

    // Held: one auto-advance comes 0.7 s after the start, and only after 4 × 0.7 s would the
    // selection come back round to the window in front, whose commit raises nothing. So the
    // release is timed from the start alone, with nothing slow in between.
    holdCtrlAndPress1();
    ASSERT_TRUE(waitUntil([&] {
        return logged("switcher: begin hold=262144 down=true browser=false windows=4");
    })) << testing::debugLogMessages().join('\n').toStdString();
    QElapsedTimer held;
    held.start();
    waitUntil([&] { return held.elapsed() > 1000; }, 2000);
    runTool("xdotool", {"keyup", "ctrl"});
    const qint64 heldMs = held.elapsed();
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(modifier released)"); }));
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active != front && active != 0;
    })) << "released "
        << heldMs << " ms after the start\n"
        << testing::debugLogMessages().join('\n').toStdString();
    const auto windows = app.windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), testing::activeWindowByXprop()),
              windows.end());
    EXPECT_TRUE(barLeftNoPixel());

    // The jump is counted as a switcher jump.
    ASSERT_TRUE(waitUntil([] {
        QFile file(JumpStats::statsFileURL());
        if (!file.open(QIODevice::ReadOnly)) return false;
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        return json.is_object() && json.value("switcher", 0) == 1;
    }));
}

TEST_F(SwitcherDesktopTest, ATapOpensTheInteractiveBarWhichDismissesItselfWhenIdle) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    runTool("xdotool", {"key", "ctrl+1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: tap-open → interactive"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    // The line is written as the bar is asked to show; the window server moves it on screen after.
    ASSERT_TRUE(waitUntil([&] { return barWindows().size() == 1u; }));
    ASSERT_TRUE(
        waitUntil([&] { return logged("switcher: pinned idle timeout — dismissing"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_TRUE(testing::debugLogMessages("switcher: commit").isEmpty());
    expectTypingReachesXterm();
}

TEST_F(SwitcherDesktopTest, KeysDriveTheBarAndEveryEndGivesTheKeyboardBack) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const unsigned long front = testing::activeWindowByXprop();

    // Right then Return raises the second window.
    const auto stacked = stackedTopFirst(app);
    ASSERT_EQ(stacked.size(), 3u);
    ASSERT_EQ(stacked.front(), front);
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    ASSERT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == stacked[1]; }));
    EXPECT_EQ(count("switcher: pinned (interactive)"), 0) << "a tap is interactive already";
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    expectTypingReachesXterm();

    // Typing filters; Escape backs out of the search, a second one closes the bar.
    ASSERT_TRUE(testing::activate(front));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"type", "w 3"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: query=(3 chars) matches=1"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Escape"});
    runTool("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: Escape → cancel"); }));
    EXPECT_EQ(count("switcher: Escape → cancel"), 1) << "the first Escape only backed out";
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_EQ(testing::activeWindowByXprop(), front);
    EXPECT_FALSE(logged("switcher: query='w 3' matches=1")) << "the query stays out of the log";
    expectTypingReachesXterm();

    // A Ctrl combination reaches the window in front while the bar is up.
    ASSERT_TRUE(testing::activate(front));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"keydown", "ctrl"});
    runTool("xdotool", {"key", "e"});
    EXPECT_TRUE(waitUntil([&] {
        return runTool("xdotool", {"getwindowname", QString::number(front)}).contains("(Ctrl+E)");
    })) << "Ctrl+E did not reach the window in front\n"
        << testing::debugLogMessages().join('\n').toStdString();
    runTool("xdotool", {"keyup", "ctrl"});
    EXPECT_EQ(barWindows().size(), 1u);

    // A click on the desktop dismisses the bar without acting.
    runTool("xdotool", {"mousemove", "1200", "1000", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: click outside — dismissing"); }));
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_EQ(testing::debugLogMessages("switcher: commit").size(), 1) << "only Return's";
    expectTypingReachesXterm();
}

TEST_F(SwitcherDesktopTest, KeypadDigitsWithNumLockOnReachTheSearch) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    const unsigned long front = testing::activeWindowByXprop();
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    // Num Lock is Mod2 in the pointer's modifier state.
    const auto numLockOn = [&] {
        xcb_connection_t* c = x->connection();
        auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr);
        const bool on = pointer && (pointer->mask & XCB_MOD_MASK_2);
        std::free(pointer);
        return on;
    };
    // Keys pressed as a keyboard sends them: xdotool would press Num Lock around a keypad key.
    const auto tap = [&](uint32_t keysym) {
        xcb_connection_t* c = x->connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        auto* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        ASSERT_TRUE(map);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        std::optional<xcb_keycode_t> keycode;
        for (int i = 0; i < count * map->keysyms_per_keycode && !keycode; ++i)
            if (syms[i] == keysym)
                keycode = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        std::free(map);
        ASSERT_TRUE(keycode) << "no key has keysym " << keysym;
        for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(c, type, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    constexpr uint32_t kNumLock = 0xff7f, kKeypad3 = 0xffb3;
    tap(kNumLock);
    ASSERT_TRUE(waitUntil(numLockOn));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    tap(kKeypad3);
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: query=(1 chars) matches=1"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    // Num Lock pressed while the bar is up turns it off, once.
    tap(kNumLock);
    EXPECT_TRUE(waitUntil([&] { return !numLockOn(); }));
    testing::waitDesktopQuietPeriod();
    EXPECT_FALSE(numLockOn());
    EXPECT_EQ(barWindows().size(), 1u);
    runTool("xdotool", {"key", "Escape"});
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    EXPECT_EQ(testing::activeWindowByXprop(), front);
}

// How many of the bar's pixels lie near each colour.
std::vector<int> colourCounts(const QImage& image, const std::vector<QColor>& colours) {
    std::vector<int> counts(colours.size(), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (size_t i = 0; i < colours.size(); ++i)
                if (std::abs(pixel.red() - colours[i].red()) < 8 &&
                    std::abs(pixel.green() - colours[i].green()) < 8 &&
                    std::abs(pixel.blue() - colours[i].blue()) < 8)
                    ++counts[i];
        }
    return counts;
}

const std::vector<QColor> kWindowColours = {QColor("#c81e1e"), QColor("#1ec81e"),
                                            QColor("#1e1ec8")};

TEST_F(SwitcherDesktopTest, TheCardsShowPicturesOfTheWindows) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", false,
                                {"#c81e1e", "#1ec81e", "#1e1ec8"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const uint32_t bar = uint32_t(shownBar);
    QImage shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = pictures->picture(bar);
        const auto counts = colourCounts(shown, kWindowColours);
        return std::all_of(counts.begin(), counts.end(), [](int n) { return n > 1000; });
    })) << "the cards do not show the three windows' colours";
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR"))
        shown.save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-thumbnails.png");
    EXPECT_FALSE(logged("switcher: Composite missing — AX windows + icons only"));
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

// Where each colour lies in an image: its pixels' bounding box and how many there are.
struct ColourArea {
    QRect box;
    int count = 0;
};

std::vector<ColourArea> colourAreas(const QImage& image, const std::vector<QColor>& colours) {
    std::vector<ColourArea> areas(colours.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (size_t i = 0; i < colours.size(); ++i)
                if (std::abs(pixel.red() - colours[i].red()) < 8 &&
                    std::abs(pixel.green() - colours[i].green()) < 8 &&
                    std::abs(pixel.blue() - colours[i].blue()) < 8) {
                    areas[i].box |= QRect(x, y, 1, 1);
                    ++areas[i].count;
                }
        }
    return areas;
}

// Whether the cards, left to right, show the windows' colours in the given order, each card
// its own colour alone: every colour in one solid block (no other window's pixels, no empty
// block inside it), the blocks side by side in that order.
bool cardsShowOwnColours(const QImage& bar, const std::vector<QColor>& colours,
                         const std::vector<size_t>& order, QString* why) {
    const auto areas = colourAreas(bar, colours);
    int right = -1;
    for (const size_t i : order) {
        const ColourArea& area = areas[i];
        const double fill =
            area.box.isEmpty() ? 0 : double(area.count) / (area.box.width() * area.box.height());
        *why = QStringLiteral("colour %1: %2 pixels in %3x%4+%5+%6 (fill %7), previous right %8")
                   .arg(colours[i].name())
                   .arg(area.count)
                   .arg(area.box.width())
                   .arg(area.box.height())
                   .arg(area.box.x())
                   .arg(area.box.y())
                   .arg(fill)
                   .arg(right);
        if (area.count < 4000 || fill < 0.85 || area.box.left() <= right) return false;
        right = area.box.right();
    }
    why->clear();
    return true;
}

// The title's number of each window ("Skimbolt Test Window 3" → 2), top first.
std::vector<size_t> colourOrder(const std::vector<unsigned long>& topFirst) {
    std::vector<size_t> order;
    for (const unsigned long window : topFirst) {
        // The title's number, read again while a loaded server has not answered with it.
        int number = 0;
        waitUntil([&] {
            const QString title = runTool("xdotool", {"getwindowname", QString::number(window)});
            number = title.trimmed().section(' ', -1).toInt();
            return number > 0;
        });
        order.push_back(number > 0 ? size_t(number - 1) : topFirst.size());
    }
    return order;
}

TEST_F(SwitcherDesktopTest, EachCardShowsItsOwnWindowWhereTheWindowsOverlap) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", false,
                                {"#c81e1e", "#1ec81e", "#1e1ec8"});
    ASSERT_TRUE(app.started());
    const auto topFirst = stackedTopFirst(app);
    ASSERT_EQ(topFirst.size(), 3u);
    const std::vector<size_t> order = colourOrder(topFirst);
    for (const size_t index : order) ASSERT_LT(index, topFirst.size()) << "a window's title unread";
    // Piled up 40 px apart, the top one last: each window below is mostly covered.
    for (size_t i = 0; i < topFirst.size(); ++i) {
        const int at = 200 - 40 * int(i);
        runTool("xdotool", {"windowmove", "--sync", QString::number(topFirst[i]),
                            QString::number(at), QString::number(at)});
    }
    ASSERT_EQ(stackedTopFirst(app), topFirst);
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const uint32_t bar = uint32_t(shownBar);
    QImage shown;
    QString why;
    const bool own = waitUntil([&] {
        shown = pictures->picture(bar);
        return cardsShowOwnColours(shown, kWindowColours, order, &why);
    });
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR"))
        shown.save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-overlapping.png");
    EXPECT_TRUE(own) << why.toStdString();
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

// The window's place and size on the screen, from xdotool.
QRect windowGeometry(unsigned long window) {
    const QString shell =
        runTool("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
    const auto value = [&](const QString& name) {
        static const QRegularExpression line(QStringLiteral("^(\\w+)=(-?\\d+)$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(shell); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(1) == name) return match.captured(2).toInt();
        }
        return -1;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

TEST_F(SwitcherDesktopTest, TwentyWindowsKeepTheBarOnTheScreenAndTheSelectedCardInSight) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    startSkimbolt();
    // Twenty colours apart from each other and from the bar's own.
    std::vector<QColor> colours;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        colours.push_back(QColor::fromHsv(i * 18, 220, 210));
        names << colours.back().name();
    }
    testing::TestWindowsApp app(20, "Skimbolt Test Window", false, names);
    ASSERT_TRUE(app.started());
    const auto topFirst = stackedTopFirst(app);
    ASSERT_EQ(topFirst.size(), 20u);
    const std::vector<size_t> order = colourOrder(topFirst);
    for (const size_t index : order) ASSERT_LT(index, colours.size()) << "a window's title unread";
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const unsigned long bar = shownBar;
    const QStringList screenSize = runTool("xdotool", {"getdisplaygeometry"}).split(' ');
    ASSERT_EQ(screenSize.size(), 2);
    const QRect screen(0, 0, screenSize[0].toInt(), screenSize[1].toInt());
    EXPECT_TRUE(screen.contains(windowGeometry(bar)))
        << "the bar at " << windowGeometry(bar).x() << "," << windowGeometry(bar).y() << " is "
        << windowGeometry(bar).width() << " wide on a screen " << screen.width() << " wide";

    // A card shows whole when its colour fills a block of a card's picture.
    const auto shows = [&](size_t window, QImage* seen) {
        *seen = pictures->picture(uint32_t(bar));
        const ColourArea area = colourAreas(*seen, {colours[order[window]]}).front();
        return area.count > 4000 && area.count > 0.85 * area.box.width() * area.box.height();
    };
    QImage seen;
    ASSERT_TRUE(waitUntil([&] { return shows(0, &seen); })) << "the first card never showed";
    EXPECT_FALSE(shows(19, &seen)) << "the last card shows before the row scrolled";
    // Left from the first card wraps round to the last.
    runTool("xdotool", {"key", "Left"});
    EXPECT_TRUE(waitUntil([&] { return shows(19, &seen); })) << "the last card is out of sight";
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR"))
        seen.save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-twenty.png");
    EXPECT_TRUE(screen.contains(windowGeometry(bar)));
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherDesktopTest, AWindowCompositeCannotRedirectIsReadFromTheScreen) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    // The root window is never redirected: its pixels come only from reading it directly.
    const auto x = X11Connection::open();
    ASSERT_TRUE(x);
    const QImage screen = pictures->picture(x->root());
    const QStringList size = runTool("xdotool", {"getdisplaygeometry"}).split(' ');
    ASSERT_EQ(size.size(), 2);
    EXPECT_EQ(screen.size(), QSize(size[0].toInt(), size[1].toInt()));
}

TEST_F(SwitcherDesktopTest, WithoutCompositeTheCardsShowIcons) {
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (pictures->isAvailable()) GTEST_SKIP() << "runs on an X server without Composite";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", false,
                                {"#c81e1e", "#1ec81e", "#1e1ec8"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(logged("switcher: Composite missing — AX windows + icons only"));
    // The bar as the screen shows it (no pixmap of its own without Composite).
    const QImage shown = pictures->picture(uint32_t(shownBar));
    ASSERT_FALSE(shown.isNull());
    for (const int n : colourCounts(shown, kWindowColours)) EXPECT_LT(n, 50);
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

QString activeWindowName() {
    const unsigned long active = testing::activeWindowByXprop();
    if (!active) return {};
    return runTool("xdotool", {"getwindowname", QString::number(active)}).trimmed();
}

// The tests with a real Chromium: its pages served on loopback, its profile where the program
// looks for it, and the shortcut pointing at it.
class SwitcherBrowserTest : public SwitcherDesktopTest {
protected:
    void SetUp() override {
        SwitcherDesktopTest::SetUp();
        chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty()) SKIMBOLT_SKIP_FOR_MISSING("chromium is not installed");
        const QString pages = home.path() + "/pages";
        testing::writeFile(pages + "/a.html", "<title>Page A</title>A");
        testing::writeFile(pages + "/b.html", "<title>Page B</title>B");
        testing::writeFile(pages + "/c.html", "<title>Notes C</title>C");
        QString error;
        ASSERT_TRUE(server.start(pages, &error)) << error.toStdString();
    }

    // Starts the browser with a window of the given pages and waits until every page named in
    // `loaded` is listed; then points the shortcut at it and starts the program. The DevTools
    // endpoint is on a port of the browser's choosing, or on `fixedPort` as a user who followed
    // the README starts it (the browser then writes no DevToolsActivePort file).
    // `beforeSkimbolt` runs with the browser up, before the program starts.
    void startBrowser(const QStringList& pages, const QStringList& loaded, quint16 fixedPort = 0,
                      const std::function<void()>& beforeSkimbolt = {}) {
        port = fixedPort;
        QStringList arguments{"--no-sandbox",
                              "--remote-debugging-port=" + QString::number(fixedPort),
                              "--user-data-dir=" + profile(),
                              "--no-first-run",
                              "--no-default-browser-check",
                              "--disable-gpu",
                              "--disable-background-networking",
                              "--disable-sync",
                              "--password-store=basic"};
        for (const QString& page : pages) arguments << server.url(page);
        ASSERT_TRUE(browser.start(chromium, arguments));
        waitForPages(loaded);
        // Debian's own entry, as a user picks it: a browser of its own profile names its windows
        // "chromium (<profile>)", "Chromium", and is Chromium all the same.
        ASSERT_TRUE(QFileInfo::exists(kInstalledEntry)) << "chromium's desktop entry is missing";
        const QString wmClass =
            runTool("xprop", {"-id", QString::number(testing::activeWindowByXprop()), "WM_CLASS"});
        EXPECT_TRUE(wmClass.contains("\"chromium (")) << wmClass.toStdString();
        AppConfiguration config = StorageService(Paths::configDirectory()).load();
        ASSERT_EQ(config.shortcuts.size(), 1u);
        config.shortcuts[0].name = "Chromium";
        config.shortcuts[0].targetPath = kInstalledEntry;
        ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
        if (beforeSkimbolt) beforeSkimbolt();
        startSkimbolt();
    }

    // Up, with the pages loaded and a browser window in front: the bar lists tabs within a
    // tight budget.
    void waitForPages(const QStringList& loaded) {
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!activeWindowName().endsWith("Chromium")) return false;
                QString endpoint = QString::number(port);
                if (port == 0) {
                    QFile file(profile() + "/DevToolsActivePort");
                    if (!file.open(QIODevice::ReadOnly)) return false;
                    endpoint = QString::fromUtf8(file.readLine().trimmed());
                }
                const QString list = runTool(
                    "curl",
                    {"-s", "--noproxy", "*", "http://127.0.0.1:" + endpoint + "/json/list"});
                return std::all_of(loaded.begin(), loaded.end(),
                                   [&](const QString& title) { return list.contains(title); });
            },
            60000));
    }

    QString profile() const { return Paths::configHome() + "/chromium"; }

    static constexpr const char* kInstalledEntry = "/usr/share/applications/chromium.desktop";

    QString chromium;
    testing::PageServer server;
    testing::Program browser;
    quint16 port = 0;
};

TEST_F(SwitcherBrowserTest, ArrowsAndTypingPickATabOfARealBrowser) {
    startBrowser({"a.html", "b.html", "c.html"}, {"Page A", "Page B", "Notes C"});

    // One window with three tabs: the bar opens at its tabs; Right then Return picks the next.
    const QString before = activeWindowName();
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: browser windows=1 tabs=3"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    EXPECT_TRUE(waitUntil([&] {
        const QString now = activeWindowName();
        return now != before && now.endsWith("Chromium");
    })) << activeWindowName().toStdString();

    // Typing searches every tab; Return activates the one hit.
    ASSERT_TRUE(tapOpen());
    runTool("xdotool", {"type", "notes"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: query=(5 chars) matches=1"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitUntil([] { return activeWindowName().startsWith("Notes C"); }))
        << activeWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherBrowserTest, TwoWindowsOpenAtTheWindowsWithTheirTabCounts) {
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"});
    const unsigned long first = testing::activeWindowByXprop();
    // A second window, opened through the running browser, comes to the front.
    runTool(chromium,
            {"--no-sandbox", "--user-data-dir=" + profile(), "--new-window", server.url("c.html")});
    waitForPages({"Page A", "Page B", "Notes C"});
    ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Notes C"); }))
        << activeWindowName().toStdString();
    const unsigned long second = testing::activeWindowByXprop();
    ASSERT_NE(second, first);

    // The bar lists the two windows, each card with its tab count, the one in front first.
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: browser windows=2 tabs=3"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    if (qEnvironmentVariableIsSet("SKIMBOLT_SCREENSHOT_DIR")) {
        const auto pictures = WindowPictures::open();
        if (pictures && pictures->isAvailable())
            pictures->picture(uint32_t(shownBar))
                .save(qEnvironmentVariable("SKIMBOLT_SCREENSHOT_DIR") + "/switcher-browser.png");
    }
    // At the windows, Right then Return raises the other window, not another tab of this one.
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }));
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == first; }))
        << activeWindowName().toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(activeWindowName().startsWith("Page ")) << activeWindowName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

// Started as the README tells users to, on a fixed port: the browser writes no DevToolsActivePort
// file, and the program finds the port on the browser's command line.
TEST_F(SwitcherBrowserTest, ABrowserOnAFixedPortListsItsTabs) {
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"}, testing::freeLoopbackPort());
    ASSERT_FALSE(QFile::exists(profile() + "/DevToolsActivePort"));
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: browser windows=1 tabs=2"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

// A tab opened while the bar is closed is listed from the browser's own event, with no window
// coming to the front and long before any periodic listing, so the next press shows it at once.
TEST_F(SwitcherBrowserTest, ATabOpenedAMomentAgoShowsOnTheNextPress) {
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"}, testing::freeLoopbackPort());
    ASSERT_TRUE(waitUntil([] {
        return !testing::debugLogMessages("switcher: following the tabs of").isEmpty();
    })) << testing::debugLogMessages().join('\n').toStdString();
    const auto threeListed = [] {
        return !testing::debugLogMessages("browsertabs: ").filter(" → 3 tab(s)").isEmpty();
    };
    ASSERT_FALSE(threeListed());
    // Through the browser's endpoint, as a link from another program opens one: the browser's
    // window stays in front, so nothing on the desktop asks for a listing.
    runTool("curl",
            {"-s", "--noproxy", "*", "-X", "PUT",
             "http://127.0.0.1:" + QString::number(port) + "/json/new?" + server.url("c.html")});
    waitForPages({"Page A", "Page B", "Notes C"});
    // The listing every few seconds is off while the browser's events are followed.
    EXPECT_TRUE(waitUntil(threeListed, 9000))
        << testing::debugLogMessages().join('\n').toStdString();
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: browser windows=1 tabs=3"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

// A browser not listed yet, as it does not answer: the bar shows its windows at once, and its
// tabs join when the browser answers. The press waits for nothing.
TEST_F(SwitcherBrowserTest, ABrowserThatDoesNotAnswerYetShowsItsWindowsAtOnceAndItsTabsLater) {
    pid_t stopped = 0;
    unsigned long first = 0;
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"}, 0, [&] {
        first = testing::activeWindowByXprop();
        runTool(chromium, {"--no-sandbox", "--user-data-dir=" + profile(), "--new-window",
                           server.url("c.html")});
        waitForPages({"Page A", "Page B", "Notes C"});
        ASSERT_TRUE(waitUntil([] { return activeWindowName().startsWith("Notes C"); }));
        ASSERT_EQ(::kill(pid_t(browser.process.processId()), SIGSTOP), 0);
        stopped = pid_t(browser.process.processId());
    });
    ASSERT_NE(stopped, 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{stopped};
    const qsizetype stallsBefore = testing::stallLines().size();

    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_FALSE(logged("switcher: browser windows=2 tabs=3"));
    EXPECT_FALSE(
        testing::debugLogMessages("switcher: begin ").filter("browser=false windows=2").isEmpty())
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    ::kill(stopped, SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: browser windows=2 tabs=3"); }, 15000))
        << testing::debugLogMessages().join('\n').toStdString();
    // The same bar, now of the browser's windows: Right then Return raises the other one.
    ASSERT_TRUE(waitUntil([&] { return barWindows().size() == 1; }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    runTool("xdotool", {"key", "Right"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return testing::activeWindowByXprop() == first; }))
        << activeWindowName().toStdString();
    const QStringList stalls =
        testing::stallsOver(testing::stallLines().mid(stallsBefore), 250, "WindowSwitcher");
    EXPECT_TRUE(stalls.isEmpty()) << stalls.join('\n').toStdString();
}

// SIGTERM right after a tab jump (its activation still running on a worker) and a tap (the
// windows' pictures still being taken) ends the program within 2 s, cleanly. Run by hand with
// SKIMBOLT_QUIT_ROUNDS=50 for a long series.
TEST_F(SwitcherBrowserTest, QuittingRightAfterATabJumpAndATapEndsPromptlyAndCleanly) {
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"});
    const int rounds = std::max(3, qEnvironmentVariableIntValue("SKIMBOLT_QUIT_ROUNDS"));
    // The sanitizers' leak check runs after the program's own way out.
    const int bound = qEnvironmentVariableIsSet("SKIMBOLT_SANITIZED_BINARY") ? 8000 : 2000;
    int jumps = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) startSkimbolt();
        // On a loaded machine the browser may miss the bar's budget: that round quits after
        // the tap alone.
        if (tapOpen()) {
            ++jumps;
            runTool("xdotool", {"key", "Right"});
            runTool("xdotool", {"key", "Return"});
        }
        runTool("xdotool", {"key", "ctrl+1"});
        QElapsedTimer ending;
        ending.start();
        skimbolt.terminate();
        const bool ended = skimbolt.waitForFinished(bound);
        EXPECT_TRUE(ended) << "still running " << ending.elapsed() << " ms after SIGTERM";
        if (!ended) {
            skimbolt.kill();
            skimbolt.waitForFinished();
        }
        EXPECT_EQ(skimbolt.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(skimbolt.exitCode(), 0);
        if (HasFailure()) break;
    }
    EXPECT_GT(jumps, 0) << "no round reached a tab jump";
}

// With a debugging browser running, its tabs followed by a watch that lasts as long as the
// browser, SIGTERM ends the program cleanly, its way out waiting for no worker: whatever it was
// doing (nothing, a tap of the bar, a tab shortcut whose activation is under way), the line of
// the deadline that ends a way out stuck on a worker never comes.
TEST_F(SwitcherBrowserTest, ASigtermWithABrowserRunningWaitsForNoWorker) {
    keepErrors = true;
    startBrowser({"a.html", "b.html"}, {"Page A", "Page B"});
    AppConfiguration config = StorageService(Paths::configDirectory()).load();
    ShortcutItem tab =
        testing::shortcutItem("Page B", server.url("b.html"), ShortcutItem::TargetType::browserTab,
                              KeyCombo{19, KeyCombo::ModifierFlags::control()});
    tab.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    config.shortcuts.push_back(tab);
    ASSERT_TRUE(StorageService(Paths::configDirectory()).save(config));
    ASSERT_EQ(StorageService(Paths::configDirectory()).load().shortcuts.size(), 2u);
    // The program is up once it follows the browser's tabs and has listed them once.
    const auto following = [] {
        return std::min(testing::debugLogMessages("switcher: following the tabs of").size(),
                        testing::debugLogMessages("browsertabs: ").filter("tab(s)").size());
    };
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}},
        {"a tap of the bar",
         [&] { EXPECT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString(); }},
        {"a tab shortcut",
         [] {
             runTool("xdotool", {"key", "ctrl+2"});
             EXPECT_TRUE(
                 waitUntil([] { return !testing::debugLogMessages("open 'Page B'").isEmpty(); }));
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (i > 0) startSkimbolt();
        ASSERT_TRUE(waitUntil([&] { return following() > qsizetype(i); }, 30000))
            << testing::debugLogMessages().join('\n').toStdString();
        cases[i].act();
        skimbolt.terminate();
        const bool ended = skimbolt.waitForFinished(10000);
        EXPECT_TRUE(ended);
        if (!ended) {
            skimbolt.kill();
            skimbolt.waitForFinished();
        }
        EXPECT_EQ(skimbolt.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(skimbolt.exitCode(), 0);
        const QString errors = QString::fromUtf8(skimbolt.readAllStandardError());
        EXPECT_FALSE(errors.contains("did not finish")) << errors.toStdString();
    }
}

TEST_F(SwitcherDesktopTest, AnApplicationWithAProcessPerWindowShowsAllItsWindows) {
    // XTerm as the desktop installs it: every window is a process of its own.
    const QString xtermEntry = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    if (!QFile::exists(xtermEntry)) SKIMBOLT_SKIP_FOR_MISSING("xterm is not installed");
    ASSERT_TRUE(saveOneShortcut("XTerm", xtermEntry));
    startSkimbolt();
    testing::Program xterms[3];
    std::vector<unsigned long> windows;
    for (int i = 0; i < 3; ++i) {
        const unsigned long window = startColouredTerminal(
            xterms[i], QStringLiteral("Terminal %1").arg(i + 1), kWindowColours[size_t(i)]);
        ASSERT_NE(window, 0u);
        windows.push_back(window);
    }
    const unsigned long front = testing::activeWindowByXprop();

    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    const QStringList begun = testing::debugLogMessages("switcher: begin");
    ASSERT_EQ(begun.size(), 1);
    EXPECT_TRUE(begun[0].endsWith("browser=false windows=3")) << begun[0].toStdString();
    // Every card its own window's picture, not only the one of the process in front.
    const auto pictures = WindowPictures::open();
    if (pictures && pictures->isAvailable()) {
        QImage shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = pictures->picture(uint32_t(shownBar));
            const auto counts = colourCounts(shown, kWindowColours);
            return std::all_of(counts.begin(), counts.end(), [](int n) { return n > 1000; });
        })) << "the cards do not show the three terminals' colours";
    }
    // A second press of the key, seen as a press on another of XTerm's processes, moves on.
    runTool("xdotool", {"key", "ctrl+1"});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(return)"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active != front && active != 0;
    }));
    const QString raised =
        runTool("xdotool", {"getwindowname", QString::number(testing::activeWindowByXprop())});
    EXPECT_TRUE(raised.startsWith("Terminal ")) << raised.toStdString();

    // The hide key hides the application: every terminal, whichever process shows it.
    runTool("xdotool", {"key", "ctrl+shift+1"});
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(windows.begin(), windows.end(), [](unsigned long window) {
            return testing::windowStateByXprop(window).contains("_NET_WM_STATE_HIDDEN");
        });
    })) << testing::debugLogMessages().join('\n').toStdString();
}

// Four terminals behind another program; Ctrl held and the XTerm key tapped three times: the
// window raised at the release is the card the bar showed selected (the largest, as drawn).
TEST_F(SwitcherDesktopTest, HeldPressesOverTerminalsRaiseTheHighlightedOne) {
    const QString xtermEntry = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    if (!QFile::exists(xtermEntry)) SKIMBOLT_SKIP_FOR_MISSING("xterm is not installed");
    const auto pictures = WindowPictures::open();
    ASSERT_TRUE(pictures);
    if (!pictures->isAvailable()) GTEST_SKIP() << "no Composite extension here";
    ASSERT_TRUE(saveOneShortcut("XTerm", xtermEntry));
    startSkimbolt();
    const std::vector<QColor> colours = {kWindowColours[0], kWindowColours[1], kWindowColours[2],
                                         QColor("#c8c81e")};
    testing::Program xterms[4], other;
    std::map<unsigned long, size_t> colourOf;
    for (size_t i = 0; i < 4; ++i) {
        const unsigned long window =
            startColouredTerminal(xterms[i], QStringLiteral("Terminal %1").arg(i + 1), colours[i]);
        ASSERT_NE(window, 0u);
        colourOf[window] = i;
    }
    ASSERT_TRUE(other.start("xterm", {"-class", "OtherTerm", "-T", "Other Program"}));
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long active = testing::activeWindowByXprop();
        return active && !colourOf.count(active);
    }));

    runTool("xdotool", {"keydown", "ctrl"});
    for (int i = 0; i < 3; ++i) runTool("xdotool", {"key", "1"});
    ASSERT_TRUE(barOnScreen()) << testing::debugLogMessages().join('\n').toStdString();
    // Every press handled (a loaded machine hands them over late), and the bar painted since:
    // the same card drawn selected for a while.
    ASSERT_TRUE(waitUntil([] { return testing::debugLogMessages("open 'XTerm'").size() == 3; }))
        << testing::debugLogMessages().join('\n').toStdString();
    // The selected card as drawn: the one showing most of its window's colour.
    int highlighted = -1;
    QElapsedTimer sameSince;
    waitUntil([&] {
        const auto areas = colourAreas(pictures->picture(uint32_t(shownBar)), colours);
        const auto largest = std::max_element(
            areas.begin(), areas.end(),
            [](const ColourArea& a, const ColourArea& b) { return a.count < b.count; });
        if (largest->count < 1000 ||
            std::count_if(areas.begin(), areas.end(),
                          [](const ColourArea& a) { return a.count >= 1000; }) < 4)
            return false;
        if (const int now = int(largest - areas.begin()); now != highlighted) {
            highlighted = now;
            sameSince.start();
        }
        return sameSince.elapsed() >= 300;
    });
    ASSERT_GE(highlighted, 0) << "the cards do not show the terminals";
    const QStringList beforeRelease = testing::debugLogMessages("switcher: ");
    runTool("xdotool", {"keyup", "ctrl"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: commit(modifier released)"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const auto active = colourOf.find(testing::activeWindowByXprop());
        return active != colourOf.end() && int(active->second) == highlighted;
    })) << "highlighted Terminal "
        << highlighted + 1 << ", active '"
        << runTool("xdotool", {"getwindowname", QString::number(testing::activeWindowByXprop())})
               .toStdString()
        << "'\n"
        << beforeRelease.join('\n').toStdString() << "\n"
        << testing::debugLogMessages().join('\n').toStdString();
    // The check after the raise finds that window focused, though another process shows it.
    ASSERT_TRUE(waitUntil([] { return testing::debugLogMessages("raise verify: ").size() == 1; }))
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(testing::debugLogMessages("raise verify: ")[0].endsWith("→ OK"))
        << testing::debugLogMessages("raise").join('\n').toStdString();
}

// A window closed while the bar shows leaves the bar; the others stay to be chosen.
TEST_F(SwitcherDesktopTest, AWindowClosedWhileTheBarShowsLeavesIt) {
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
    ASSERT_TRUE(testing::debugLogMessages("switcher: begin").value(0).endsWith("windows=3"))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: tap-open → interactive"); }));
    const unsigned long closing = app.window("Skimbolt Test Window 2");
    ASSERT_NE(closing, 0ul);
    runTool("xdotool", {"windowclose", QString::number(closing)});
    EXPECT_TRUE(waitUntil([&] { return logged("switcher: a window closed — windows=2"); }))
        << testing::debugLogMessages("switcher: ").join('\n').toStdString();
    EXPECT_EQ(barWindows().size(), 1u) << "the bar stays for the windows left";
    runTool("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([&] { return barWindows().empty(); }));
}

TEST_F(SwitcherDesktopTest, WithOneWindowThePressRaisesTheApplicationAsBefore) {
    startSkimbolt();
    testing::TestWindowsApp app(1, "Skimbolt Test Window");
    ASSERT_TRUE(app.started());
    runTool("xdotool", {"key", "ctrl+1"});
    ASSERT_TRUE(waitUntil([&] { return logged("switcher: only 1 window(s) total"); }))
        << testing::debugLogMessages().join('\n').toStdString();
    EXPECT_TRUE(testing::debugLogMessages("switcher: begin").isEmpty());
    EXPECT_TRUE(barWindows().empty());
}

// An application that does not answer its accessibility interface (stopped here, as a hung one)
// holds neither the press nor the screen: the bar shows its windows from the window manager's
// list at once, while the Window menu is read on a thread of its own.
TEST_F(SwitcherDesktopTest,
       AnApplicationThatDoesNotAnswerItsMenusHoldsNeitherThePressNorTheScreen) {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->activatableServiceNames().value().contains("org.a11y.Bus"))
        SKIMBOLT_SKIP_FOR_MISSING("no accessibility bus on this machine (package at-spi2-core)");
    ASSERT_TRUE(testing::watchdogOn()) << "the harness switches the watchdog on";
    startSkimbolt();
    testing::TestWindowsApp app(3, "Skimbolt Test Window", true);
    ASSERT_TRUE(app.started());
    // While it answers, a press lists its Window menu as read on the reader's thread.
    ASSERT_TRUE(waitUntil([&] {
        if (!tapOpen()) return false;
        runTool("xdotool", {"key", "Escape"});
        return waitUntil([&] { return barWindows().empty(); }) &&
               !testing::debugLogMessages("switcher: AX=3 menu=3 ").isEmpty();
    })) << testing::debugLogMessages("switcher: AX=").join('\n').toStdString();
    const int begun = count("switcher: begin hold=262144 down=true browser=false windows=3") +
                      count("switcher: begin hold=262144 down=false browser=false windows=3");
    const qsizetype stallsBefore = testing::stallLines().size();
    ASSERT_EQ(::kill(app.pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{app.pid()};

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(tapOpen()) << testing::debugLogMessages().join('\n').toStdString();
        EXPECT_EQ(count("switcher: begin hold=262144 down=true browser=false windows=3") +
                      count("switcher: begin hold=262144 down=false browser=false windows=3"),
                  begun + round + 1);
        runTool("xdotool", {"key", "Escape"});
        ASSERT_TRUE(waitUntil([&] { return barWindows().empty(); }));
    }
    // Each menu read waits for the application's time-out on the reader's thread.
    waitUntil([] { return false; }, 2500);
    const QStringList stalls =
        testing::stallsOver(testing::stallLines().mid(stallsBefore), 250, "Atspi");
    EXPECT_TRUE(stalls.isEmpty()) << stalls.join('\n').toStdString();
}

}  // namespace
}  // namespace skimbolt
