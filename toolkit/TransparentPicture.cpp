#include "toolkit/TransparentPicture.h"

#include <QBitmap>
#include <QImage>

QPixmap TransparentPicture(const QString& resource) {
    const QImage image(resource);
    if (image.isNull())
        return {};
    QPixmap picture = QPixmap::fromImage(image);
    const QColor key = image.pixelColor(0, image.height() - 1);
    picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return picture;
}
