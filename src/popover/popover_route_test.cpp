/*
 * Checks that routes compare by case and payload and that an edit route keeps its own copy of the
 * item. One sample item with fixed values serves as the base, and each variation is a copy of it
 * with a single field changed. The last test covers the shared event object, where each post
 * reaches a general signal and one particular name also raises its own.
 */
#include "popover/popover_route.h"

#include <gtest/gtest.h>

#include "app/app_events.h"

namespace skimbolt {
namespace {

ShortcutItem sample() {
    ShortcutItem item;
    item.id = QUuid::fromString(QStringLiteral("{6a1f7c52-3f0e-4a43-9d7e-2f7f3c1b9a10}"));
    item.name = QStringLiteral("Notes");
    item.targetPath = QStringLiteral("/home/u/notes.txt");
    item.keyCombo = KeyCombo{45, KeyCombo::ModifierFlags::control()};
    item.sortOrder = 3;
    item.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return item;
}

TEST(PopoverRouteTest, CasesWithoutPayloadCompareByCase) {
    const PopoverRoute plain[] = {PopoverRoute::list(),       PopoverRoute::add(),
                                  PopoverRoute::importList(), PopoverRoute::exportFile(),
                                  PopoverRoute::settings(),   PopoverRoute::feedback()};
    // Compares all 36 ordered pairs, so equality is tested in both directions and each route must
    // equal itself and no other.
    for (size_t i = 0; i < std::size(plain); ++i) {
        for (size_t j = 0; j < std::size(plain); ++j) EXPECT_EQ(plain[i] == plain[j], i == j);
    }
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
    EXPECT_NE(PopoverRoute::add(), PopoverRoute::addPrefilled(file));
    EXPECT_EQ(PopoverRoute::addPrefilled(file), PopoverRoute::addPrefilled(file));
    EXPECT_NE(PopoverRoute::addPrefilled(file),
              PopoverRoute::addPrefilled(QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))));
    // url() points into the temporary route, which lives until the end of this statement, so the
    // pointer must not be kept beyond it.
    EXPECT_EQ(*PopoverRoute::addPrefilled(file).url(), file);
    EXPECT_EQ(PopoverRoute::list().url(), nullptr);
}

TEST(PopoverRouteTest, EditComparesEveryFieldOfTheItem) {
    const ShortcutItem base = sample();
    EXPECT_EQ(PopoverRoute::edit(base), PopoverRoute::edit(base));
    EXPECT_NE(PopoverRoute::edit(base), PopoverRoute::list());

    // Each entry touches one field, so a field left out of the comparison fails by itself.
    // Assigning an empty bookmark array must count as well: it differs from the sample, which
    // never sets that field.
    const std::function<void(ShortcutItem&)> changes[] = {
        [](ShortcutItem& i) { i.name = QStringLiteral("Notes 2"); },
        [](ShortcutItem& i) { i.sortOrder = 4; },
        [](ShortcutItem& i) {
            i.keyCombo = KeyCombo{45, KeyCombo::ModifierFlags::option()};
        },
        [](ShortcutItem& i) { i.createdAt = i.createdAt.addSecs(1); },
        [](ShortcutItem& i) { i.browserBundleID = QStringLiteral("chromium"); },
        [](ShortcutItem& i) { i.bookmarkData = QByteArray(); },
        [](ShortcutItem& i) {
            i.hideKeyCombo = KeyCombo{45, KeyCombo::ModifierFlags::shift()};
        },
        [](ShortcutItem& i) { i.targetType = ShortcutItem::TargetType::folder; },
    };
    for (size_t n = 0; n < std::size(changes); ++n) {
        ShortcutItem other = base;
        changes[n](other);
        // The printed number counts from 0, so "change 5" is the bookmark data.
        EXPECT_NE(PopoverRoute::edit(base), PopoverRoute::edit(other)) << "change " << n;
    }

    // The route keeps a copy taken when it was made.
    ShortcutItem live = base;
    const PopoverRoute route = PopoverRoute::edit(live);
    live.name = QStringLiteral("Renamed");
    EXPECT_EQ(route.item()->name, QStringLiteral("Notes"));
}

TEST(AppEventsTest, ClosePopoverIsPostedByName) {
    int closed = 0;
    QStringList names;
    // As the context of both connections, the receiver cuts them when it is destroyed. It is
    // declared after the counter and the list, so it goes first and the shared object never calls
    // a lambda whose captured locals are gone.
    QObject receiver;
    QObject::connect(&AppEvents::shared(), &AppEvents::closePopover, &receiver, [&] { ++closed; });
    QObject::connect(&AppEvents::shared(), &AppEvents::posted, &receiver,
                     [&](const QString& name, const QVariant&) { names << name; });
    AppEvents::shared().post(AppEvents::closePopoverName());
    AppEvents::shared().post(QStringLiteral("Skimbolt.other"));
    // Both posts are recorded by name, but only the first raises closePopover. The results are
    // read straight after posting, so delivery has to be immediate.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(names, QStringList({"Skimbolt.closePopover", "Skimbolt.other"}));
}

}  // namespace
}  // namespace skimbolt
