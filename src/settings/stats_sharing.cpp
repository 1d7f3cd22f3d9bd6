/*
 * Turns a statistics card into an image and offers it for sharing. Rendering and encoding run in
 * the background; the result then moves to the main thread, where it either goes straight to the
 * clipboard, if there is no window, or fills a popup menu. The menu joins a plain copy, the
 * desktop's own services (a file dialog and xdg-email) and the two copy entries of a delegate.
 * That delegate is one shared object whose image, message and encoded bytes are replaced at each
 * share that opens a menu, before its entries are built.
 */
#include "settings/stats_sharing.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

#include "core/debug_log.h"
#include "platform/main_thread.h"
#include "settings/stats_card.h"
#include "ui/glyph.h"
#include "ui/theme.h"

namespace skimbolt {

namespace {

// The pointer turns null by itself once the menu is deleted, so a closed menu is never handed out.
// The function-local static gives reading and writing the same slot.
QPointer<QMenu>& latestMenu() {
    static QPointer<QMenu> menu;
    return menu;
}

// 32 pixels at ratio 2 make an icon of 16 points, with the glyph in a 14 point square and 1 point
// free on each side. An empty or unknown name gives a null icon, and the menu row then shows its
// title only.
QIcon glyphIcon(const QString& name, const QColor& colour) {
    if (name.isEmpty() || !Glyph::exists(name)) return {};
    QPixmap pixmap(QSize(32, 32));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Glyph::paint(painter, QRectF(1, 1, 14, 14), name, colour);
    painter.end();
    return QIcon(pixmap);
}

void saveImageAs(const QImage& image) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    // This blocks until the dialog closes; an empty path means the user cancelled.
    const QString path = QFileDialog::getSaveFileName(
        nullptr, QStringLiteral("Save Image"), folder + QStringLiteral("/Skimbolt stats.png"),
        QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty()) return;
    if (!image.save(path, "PNG")) debugLog(QStringLiteral("share: could not save ") + path);
}

// Writes the image to a file in the cache folder and passes its path to the mail command, which
// runs on after this returns. The clock is kept by reference until that process finishes, so it
// must live at least that long.
void emailImage(const QImage& image, const QString& message, const QString& program, Clock& clock) {
    // The attachment stays readable by this user only; the mail program may read it later.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // QTemporaryFile doesn't create missing folders.
    QDir().mkpath(folder);
    // Attachments a quit or a crash kept from an earlier Email (file times are wall time).
    const QDateTime stale =
        QDateTime::currentDateTime().addMSecs(-qint64(kEmailAttachmentGrace.count()));
    for (const QFileInfo& old :
         QDir(folder).entryInfoList({QStringLiteral("stats-*.png")}, QDir::Files))
        if (old.lastModified() < stale) QFile::remove(old.filePath());
    // Qt replaces the X's with a unique part. The name still fits the "stats-*.png" pattern above,
    // which is how a later Email finds leftovers.
    QTemporaryFile file(folder + QStringLiteral("/stats-XXXXXX.png"));
    // The file object dies at the end of this function, while the mail command still has to read
    // the file. From here on each path must see to the removal itself.
    file.setAutoRemove(false);
    if (!file.open()) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::optional<QByteArray> png = pngData(image);
    // A short write counts as a failure too, so half an image is never attached.
    if (!png || file.write(*png) != png->size()) {
        file.remove();
        return;
    }
    // Closing writes out what is still buffered before another process opens the file.
    file.close();
    const QString path = file.fileName();
    // The process has no parent and frees itself in one of two handlers. Qt doesn't emit finished
    // when a program fails to start, so that case needs the second handler; other errors are left
    // to finished, which avoids removing the file too early.
    auto* mailer = new QProcess;
    // Handed over once xdg-email has passed it on; the mail program gets a while to read it.
    QObject::connect(mailer, &QProcess::finished, mailer, [mailer, path, &clock] {
        clock.after(kEmailAttachmentGrace, [path] { QFile::remove(path); });
        mailer->deleteLater();
    });
    QObject::connect(mailer, &QProcess::errorOccurred, mailer,
                     [mailer, path](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         QFile::remove(path);
                         mailer->deleteLater();
                     });
    // The arguments go to the program as a list and not through a shell, so quotes and line breaks
    // in the message need no escaping.
    mailer->start(program, {QStringLiteral("--subject"), QStringLiteral("My Skimbolt stats"),
                            QStringLiteral("--body"), message, QStringLiteral("--attach"), path});
}

}  // namespace

// Each entry holds its own copy of the image, so it works after the caller's is gone. Email is
// offered only if xdg-email is found on the search path.
std::vector<ShareEntry> desktopShareServices(const QImage& image, const QString& message,
                                             Clock& clock) {
    std::vector<ShareEntry> entries{
        {QStringLiteral("Save Image…"), QStringLiteral("square.and.arrow.down"),
         [image] { saveImageAs(image); }},
    };
    const QString mail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!mail.isEmpty())
        entries.push_back(
            {QStringLiteral("Email…"), QStringLiteral("paperplane.fill"),
             [image, message, mail, &clock] { emailImage(image, message, mail, clock); }});
    return entries;
}

SharePickerDelegate& SharePickerDelegate::shared() {
    static SharePickerDelegate* delegate = new SharePickerDelegate;  // kept for the whole run
    return *delegate;
}

// Keeps the proposed entries whose titles pass the filter, in their given order, and puts the two
// copy entries last.
std::vector<ShareEntry> SharePickerDelegate::sharingServices(
    const std::vector<ShareEntry>& proposed) {
    QStringList offered;
    for (const ShareEntry& entry : proposed) offered.append(entry.title);
    // This desktop has no system copy service of its own: only the titles decide.
    const QStringList titles = shareMenuTitles(offered, std::nullopt);
    std::vector<ShareEntry> kept;
    for (const ShareEntry& entry : proposed)
        if (titles.contains(entry.title)) kept.push_back(entry);
    // The copy entries read the delegate's fields when they are chosen, not when they are built,
    // and do nothing if it no longer exists.
    QPointer<SharePickerDelegate> self(this);
    kept.push_back(
        {QStringLiteral("Copy image + link"), QStringLiteral("photo.on.rectangle"), [self] {
             if (self) self->copyImageAndLink();
         }});
    kept.push_back({QStringLiteral("Copy link"), QStringLiteral("link"), [self] {
                        if (self) self->copyLink();
                    }});
    return kept;
}

// Puts PNG, TIFF, a Qt image and the message into one clipboard item, so the receiving program can
// take the form it understands. Bytes encoded earlier are reused; otherwise they are made here,
// and a format that fails is left out. The clipboard takes ownership of the data. A null image
// leaves the clipboard as it was.
void SharePickerDelegate::copyImageAndLink() {
    if (image.isNull()) return;
    auto* data = new QMimeData;
    if (!png.isEmpty())
        data->setData(QStringLiteral("image/png"), png);
    else if (const std::optional<QByteArray> made = pngData(image))
        data->setData(QStringLiteral("image/png"), *made);
    if (!tiff.isEmpty())
        data->setData(QStringLiteral("image/tiff"), tiff);
    else if (const std::optional<QByteArray> made = tiffData(image))
        data->setData(QStringLiteral("image/tiff"), *made);
    data->setImageData(image);
    data->setText(message);
    QGuiApplication::clipboard()->setMimeData(data);
}

void SharePickerDelegate::copyLink() {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(message);
}

std::optional<QByteArray> pngData(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

// TIFF support comes from an optional Qt plugin. Without it the result is empty and the clipboard
// simply carries no TIFF.
std::optional<QByteArray> tiffData(const QImage& image) {
    if (image.isNull() || !QImageWriter::supportedImageFormats().contains("tiff"))
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF")) return std::nullopt;
    return bytes;
}

void copyImageToClipboard(const QImage& image, const QByteArray& png) {
    auto* data = new QMimeData;
    if (!png.isEmpty())
        data->setData(QStringLiteral("image/png"), png);
    else if (const std::optional<QByteArray> made = pngData(image))
        data->setData(QStringLiteral("image/png"), *made);
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

namespace {

void shareRendered(const QImage& image, const QByteArray& png, const QByteArray& tiff,
                   const QString& message, const ShareContext& context) {
    if (image.isNull()) return;
    // Runs before the window is looked up, so a share counts whether it ends in a direct copy or
    // in a menu, but not when the image is null.
    if (context.pingShare) context.pingShare();

    // Asked for only now, since the window may have closed while the card was being rendered.
    QWidget* window = context.anchor ? context.anchor() : nullptr;
    if (!window) {
        copyImageToClipboard(image, png);
        if (context.copied) context.copied();
        return;
    }
    SharePickerDelegate& delegate = SharePickerDelegate::shared();
    delegate.image = image;
    delegate.message = message;
    delegate.png = png;
    delegate.tiff = tiff;
    auto* menu = new QMenu(window);
    // Frees the menu when it closes, which also resets the pointer behind openShareMenu().
    menu->setAttribute(Qt::WA_DeleteOnClose);
    setMenuTheme(menu, themeFor(context.themeOf ? context.themeOf.data() : window));
    // Read after the theme is set, so the icons get the colour of the themed text.
    const QColor ink = menu->palette().color(QPalette::Text);
    // Unlike the delegate's entries, this one carries its own image and bytes.
    std::vector<ShareEntry> entries{{QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                     [image, png, copied = context.copied] {
                                         copyImageToClipboard(image, png);
                                         if (copied) copied();
                                     }}};
    Clock& clock = context.clock ? *context.clock : Clock::system();
    for (ShareEntry& entry : delegate.sharingServices(desktopShareServices(image, message, clock)))
        entries.push_back(std::move(entry));
    for (const ShareEntry& entry : entries) {
        QAction* action = menu->addAction(glyphIcon(entry.symbol, ink), entry.title);
        QObject::connect(action, &QAction::triggered, menu, entry.action);
    }
    latestMenu() = menu;
    // popup() returns at once and the menu stays open, so nothing after this call may count on a
    // choice having been made.
    menu->popup(window->mapToGlobal(window->rect().center()));
}

}  // namespace

void shareStatsCard(const StatsCardModel& card, const QString& message,
                    const ShareContext& context) {
    // The blur and the PNG and TIFF of a card three times its size take a while.
    const auto work = [card, message, context] {
        // Qt allows painting on a QImage in a worker thread. The pixmap icons, the menu and the
        // clipboard belong to the main thread, hence the hand-over below.
        QImage image = StatsBragCard(card).render();
        QByteArray png = pngData(image).value_or(QByteArray());
        // For "Copy image + link", should the menu offer it.
        QByteArray tiff = tiffData(image).value_or(QByteArray());
        auto share = [image = std::move(image), png = std::move(png), tiff = std::move(tiff),
                      message, context] { shareRendered(image, png, tiff, message, context); };
        nowOrOnMain(std::move(share));
    };
    if (context.runInBackground)
        context.runInBackground(work);
    else
        QThreadPool::globalInstance()->start(work);
}

// Null before the first menu and again once the latest one has been deleted.
QMenu* openShareMenu() {
    return latestMenu().data();
}

}  // namespace skimbolt
