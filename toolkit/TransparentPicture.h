#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// A picture or the icon from the program's resources (all of them XPM images), or a null
// image when it cannot be loaded.
QImage ProgramPicture(const QString& resource);

// A picture from the program's resources (":/pictures/HARD", ...) with every pixel of the
// colour of its bottom-left pixel made transparent, so that the row behind it shows through.
// A picture that cannot be loaded gives a null pixmap.
QPixmap TransparentPicture(const QString& resource);

class QPainter;

// Draws a picture with its top-left corner at the given point, the picture's size in the
// painter's coordinates. On a device with more than one pixel per coordinate unit (1.5, 2) the
// picture is enlarged by nearest neighbour to whole device pixels, never smoothed, so that it
// keeps its few sharp colours.
void DrawPicture(QPainter& painter, QPoint topLeft, const QPixmap& picture);
