// Prints what the X clipboard holds, for the desktop tests: its formats on one line each, and
// for a PNG image its width ("png-width 1260").
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return 1;
    for (const QString& format : data->formats())
        std::printf("format %s\n", format.toUtf8().constData());
    if (data->hasFormat(QStringLiteral("image/png"))) {
        const QImage image = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        std::printf("png-width %d\n", image.width());
    }
    if (data->hasText()) std::printf("text %s\n", data->text().toUtf8().constData());
    return 0;
}
