/*
 * Drives a WindowMenuReader from the main thread over a fake menu tree whose bar read blocks until
 * the test lets it go, which stands for an application that is slow to answer. Answers reach the
 * main thread through its event loop, so the tests wait with processEventsUntil before they look
 * at results. Joined reads, presses, missing trust and a reader destroyed during a read are
 * covered. The fixture hands the fake to the reader and keeps a raw pointer to it, which is valid
 * only while the reader lives.
 */
#include "core/window_menu_reader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/fake_clock.h"
#include "support/fake_menu_access.h"
#include "support/fake_service.h"
#include "support/fake_window_access.h"
#include "support/quiet_period.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::FakeMenuAccess;
using skimbolt::testing::processEventsUntil;
using Node = FakeMenuAccess::Node;

// An application that answers its menus only once let go, as a busy or hung one does.
class HeldMenus final : public FakeMenuAccess {
public:
    // Runs on the reader's thread. The count goes up before the wait, so a test that sees reads ==
    // 1 knows the worker is inside the call and not merely about to make it.
    std::optional<std::vector<AccessibleElement>> menuBarItems(pid_t pid) override {
        std::unique_lock lock(mutex_);
        ++reads;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // The wait gives up the mutex, so release() can take it meanwhile. Since released_ stays
        // true, a read that starts after release() passes straight through.
        open_.wait(lock, [this] { return released_; });
        return FakeMenuAccess::menuBarItems(pid);
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        open_.notify_all();
    }
    // Atomic because the main thread polls these without taking the mutex, while the worker may be
    // writing them.
    std::atomic<int> reads{0};
    std::atomic<bool> onMainThread{false};

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool released_ = false;
};

class WindowMenuReaderTest : public skimbolt::testing::TempHomeTest {
protected:
    void SetUp() override {
        AppWindows::setServices({&windows, nullptr, &clock});
        auto owned = std::make_unique<HeldMenus>();
        // Taken before the move into the reader below, which becomes the owner.
        menus = owned.get();
        // File, Window (Draft ✓, Notes), Help.
        const auto draft = menus->add("/draft", Node{"Draft", QStringLiteral("✓")});
        const auto notes = menus->add("/notes", Node{"Notes", QString()});
        // The tree is built from the leaves up, since a node is given its children's elements when
        // it is added.
        const auto menu = menus->add("/menu", Node{"Window", QString(), std::vector{draft, notes}});
        menus->bars[app.pid] = {
            menus->add("/file", Node{"File", QString(), std::vector<AccessibleElement>{}}),
            menus->add("/window", Node{"Window", QString(), std::vector{menu}}),
            menus->add("/help", Node{"Help", QString(), std::vector<AccessibleElement>{}})};
        reader = std::make_unique<WindowMenuReader>(std::move(owned));
    }
    void TearDown() override {
        // The reader's destructor joins its thread, which may still be blocked in menuBarItems:
        // without the release first, the reset would wait forever. A test that has already reset
        // the reader has destroyed the menus too, hence the check.
        if (reader) menus->release();
        reader.reset();
        AppWindows::setServices({});
    }

    skimbolt::testing::FakeWindowAccess windows;
    skimbolt::testing::FakeClock clock;
    HeldMenus* menus = nullptr;
    std::unique_ptr<WindowMenuReader> reader;
    RunningApp app{300, "editor", "Editor", "/usr/bin/editor", "", "editor"};
};

TEST_F(WindowMenuReaderTest, ReadsWithoutHoldingTheMainThreadAndAnswersEveryWaiterOnIt) {
    std::vector<std::vector<AppWindows::MenuWindow>> answers;
    bool answeredOnMain = true;
    const auto collect = [&](std::vector<AppWindows::MenuWindow> entries) {
        answeredOnMain =
            answeredOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        answers.push_back(std::move(entries));
    };
    reader->read(app, collect);  // returns while the application keeps the menus
    reader->read(app, collect);  // joins the read under way
    // One read has started although two were asked for; the menus stay held, so neither can have
    // been answered yet.
    ASSERT_TRUE(processEventsUntil([&] { return menus->reads == 1; }));
    EXPECT_FALSE(menus->onMainThread);
    // No value means never read, which differs from a read that found no entries.
    EXPECT_EQ(reader->listed(app), std::nullopt);
    EXPECT_TRUE(answers.empty());

    menus->release();
    ASSERT_TRUE(processEventsUntil([&] { return answers.size() == 2; }));
    EXPECT_TRUE(answeredOnMain);
    // Still one: the second request was served by the first one's answer, not by a read of its own
    // queued behind it.
    EXPECT_EQ(menus->reads, 1);
    ASSERT_EQ(answers[0].size(), 2u);
    EXPECT_EQ(answers[0][0].title, "Draft");
    EXPECT_TRUE(answers[0][0].marked);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(reader->listed(app), answers[0]);
}

TEST_F(WindowMenuReaderTest, PressesOffTheMainThreadAndSaysWhetherItDid) {
    // Let go in advance, so that the presses find the menus without a wait.
    menus->release();
    std::vector<bool> pressed;
    reader->raise(app, "Notes", [&](bool done) { pressed.push_back(done); });
    reader->raise(app, "Elsewhere", [&](bool done) { pressed.push_back(done); });
    ASSERT_TRUE(processEventsUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
    // "Elsewhere" matches neither Draft nor Notes, so it reports false and leaves no press behind.
    ASSERT_EQ(menus->pressed.size(), 1u);
    EXPECT_EQ(menus->pressed[0].path, "/notes");
}

TEST_F(WindowMenuReaderTest, WithoutTrustNothingIsAskedOfTheApplication) {
    windows.trusted = false;
    std::optional<std::vector<AppWindows::MenuWindow>> read;
    std::optional<bool> pressed;
    reader->read(app, [&](std::vector<AppWindows::MenuWindow> entries) { read = entries; });
    reader->raise(app, "Notes", [&](bool done) { pressed = done; });
    // Both callbacks must still come without trust, with an empty list and false; a caller waiting
    // for them is not left hanging.
    ASSERT_TRUE(processEventsUntil([&] { return read && pressed; }));
    EXPECT_TRUE(read->empty());
    EXPECT_FALSE(*pressed);
    EXPECT_EQ(menus->reads, 0);
}

TEST_F(WindowMenuReaderTest, AnAnswerArrivingAfterTheReaderIsGoneIsDropped) {
    bool answered = false;
    reader->read(app, [&](std::vector<AppWindows::MenuWindow>) { answered = true; });
    // The read has to be under way before the reader goes, or there would be no answer to drop.
    ASSERT_TRUE(processEventsUntil([&] { return menus->reads == 1; }));
    menus->release();
    reader.reset();  // waits for the read under way, whose answer is then queued
    // Gives a queued answer the time to arrive; checking at once would pass even if it were still
    // on its way.
    testing::waitQuietPeriod();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace skimbolt
