#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "settings/stats_text.h"

class QMenu;
class QWidget;

namespace skimbolt {

// One way to pass the card on, as the share menu lists it.
struct ShareEntry {
    QString title;
    QString symbol;  // one of our glyph names, or empty
    std::function<void()> action;
};

// How long an Email's PNG attachment is kept after xdg-email has handed it on.
constexpr std::chrono::milliseconds kEmailAttachmentGrace{60000};

// What this desktop offers in place of a share sheet's services: "Save Image…" and, where
// xdg-email is installed, "Email…" with the PNG attached (removed again from the cache folder
// kEmailAttachmentGrace after it was handed on).
std::vector<ShareEntry> desktopShareServices(const QImage& image, const QString& message,
                                             Clock& clock);

// The share menu's editor, alive for the whole run: it holds the latest card and message, which
// its own two entries read when they are chosen, not when the menu was built.
class SharePickerDelegate : public QObject {
    Q_OBJECT
public:
    static SharePickerDelegate& shared();

    QImage image;
    QString message;
    // The card as PNG, made with it away from the screen; empty makes it when copied.
    QByteArray png;
    // The same as TIFF; empty makes it when copied.
    QByteArray tiff;

    // The entries to list: the offered ones without the plain copy entries, then "Copy image +
    // link" and "Copy link".
    std::vector<ShareEntry> sharingServices(const std::vector<ShareEntry>& proposed);
    // The card as PNG (and TIFF) and the message as text, on one clipboard item; nothing
    // without a card.
    void copyImageAndLink();
    // The message alone replaces the clipboard.
    void copyLink();
};

// The image as PNG, or nothing when it cannot be encoded.
std::optional<QByteArray> pngData(const QImage& image);
// The image as TIFF, or nothing when it cannot be encoded (or Qt has no TIFF writer).
std::optional<QByteArray> tiffData(const QImage& image);
// Replaces the clipboard with the image alone (PNG and image data); `png` is the image's
// PNG when already made.
void copyImageToClipboard(const QImage& image, const QByteArray& png = {});

struct ShareContext {
    // The window the menu opens over; none puts the image straight on the clipboard.
    std::function<QWidget*()> anchor;
    // Reports the share to the product web service.
    std::function<void()> pingShare;
    // The menu's own "Copy" put the image on the clipboard.
    std::function<void()> copied;
    // Times the removal of an Email's attachment; null is the system clock.
    Clock* clock = nullptr;
    // The view whose theme the menu takes (the anchor window carries none of its own); null
    // takes the anchor's.
    QPointer<const QWidget> themeOf;
    // Runs the card's drawing, PNG and TIFF away from the screen; null is the thread pool. What
    // follows is handed back to the main thread (at once when the work ran there).
    std::function<void(std::function<void()>)> runInBackground;
};

// Renders the card in the background, then shares it: a menu in the middle of the anchor
// window, or the image alone on the clipboard when there is no window (confirmed through
// `copied`). No card, no report. The menu lists "Copy" (the image as PNG, confirmed like the
// clipboard path), the desktop's services filtered as a share sheet's are, then "Copy image +
// link" and "Copy link".
void shareStatsCard(const StatsCardModel& card, const QString& message,
                    const ShareContext& context);

// The menu of the latest share, while it is open (tests choose its entries).
QMenu* openShareMenu();

}  // namespace skimbolt
