#include "toolkit/TransparentPicture.h"

#include <QBitmap>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <cmath>

QImage ProgramPicture(const QString& resource) {
    // The format named and no guessing: otherwise the reader loads every image-format plugin
    // to ask it about the data, and a name without a suffix has the MIME database read.
    QImageReader reader(resource, "XPM");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap TransparentPicture(const QString& resource) {
    const QImage image = ProgramPicture(resource);
    if (image.isNull())
        return {};
    QPixmap picture = QPixmap::fromImage(image);
    const QColor key = image.pixelColor(0, image.height() - 1);
    picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return picture;
}

void DrawPicture(QPainter& painter, QPoint topLeft, const QPixmap& picture) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (picture.isNull() || ratio == picture.devicePixelRatioF()) {
        painter.drawPixmap(topLeft, picture);
        return;
    }
    // Each ratio's enlargement is made once.
    const QString key = QStringLiteral("tavro-picture-%1-%2").arg(picture.cacheKey()).arg(ratio);
    QPixmap enlarged;
    if (!QPixmapCache::find(key, &enlarged)) {
        const QSize size(qRound(picture.width() * ratio), qRound(picture.height() * ratio));
        enlarged = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        enlarged.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, enlarged);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // On a whole device pixel, so that nothing is resampled between pixels.
    const QPointF device = painter.deviceTransform().map(QPointF(topLeft));
    const QPointF aligned = painter.deviceTransform().inverted().map(
        QPointF(std::round(device.x()), std::round(device.y())));
    painter.drawPixmap(aligned, enlarged);
    painter.restore();
}
