#include "ui/glyph.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

static void initGlyphResources() {
    Q_INIT_RESOURCE(glyphs);
}

namespace skimbolt {
namespace {

QString resourcePath(const QString& name) {
    return QStringLiteral(":/glyphs/") + name + QStringLiteral(".svg");
}

// Renderers are made on first use of each name and kept; views paint on the main thread.
QSvgRenderer* renderer(const QString& name) {
    static bool initialised = false;
    if (!initialised) {
        initGlyphResources();
        initialised = true;
    }
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::shared_ptr<QSvgRenderer> made;
        // Names come from our own code, but never let one reach outside the glyph folder.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) &&
            QFile::exists(resourcePath(name))) {
            made = std::make_shared<QSvgRenderer>(resourcePath(name));
            if (!made->isValid()) made.reset();
        }
        it = cache.insert(name, made);
    }
    return it->get();
}

}  // namespace

bool Glyph::exists(const QString& name) {
    return renderer(name) != nullptr;
}

qreal Glyph::sideFor(qreal fontSize) {
    return std::round(fontSize * 1.1);
}

void Glyph::paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& brush) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || rect.isEmpty()) return;
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::ceil(side * ratio)));

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, pixels, pixels));
        // Keep the symbol's shape, take the colour (or gradient) of the brush.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.scale(pixels / side, pixels / side);
        p.translate(-square.topLeft());
        p.fillRect(square, brush);
    }
    image.setDevicePixelRatio(pixels / side);
    painter.drawImage(square.topLeft(), image);
}

}  // namespace skimbolt
