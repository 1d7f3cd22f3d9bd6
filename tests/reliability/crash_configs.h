#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "core/app_configuration.h"

namespace skimbolt::testing {

// Two configurations the crash test tells apart byte for byte: big enough that a write takes a
// while, so a kill often lands in its middle.
inline AppConfiguration crashConfiguration(bool second) {
    AppConfiguration config;
    config.windowCycling = second;
    for (int i = 0; i < 400; ++i) {
        ShortcutItem item;
        item.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}")
                            .arg(i + (second ? 1000 : 0), 12, 10, QLatin1Char('0')));
        item.name = QStringLiteral("%1 shortcut %2").arg(second ? "second" : "first").arg(i);
        item.targetPath =
            QStringLiteral("/home/someone/Documents/folder %1/file %2.txt").arg(i % 17).arg(i);
        item.sortOrder = i;
        item.createdAt = QDateTime::fromSecsSinceEpoch(1'770'000'000 + i, Qt::UTC);
        config.shortcuts.push_back(item);
    }
    return config;
}

}  // namespace skimbolt::testing
