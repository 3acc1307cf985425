#pragma once

#include <QPixmap>
#include <QString>

// A picture from the program's resources (":/pictures/HARD", ...) with every pixel of the
// colour of its bottom-left pixel made transparent, so that the row behind it shows through.
// A picture that cannot be loaded gives a null pixmap.
QPixmap TransparentPicture(const QString& resource);
