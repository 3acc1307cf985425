#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// The common look of the forms: the font "ＭＳ Ｐゴシック" at the given character height in
// pixels, with the Japanese proportional gothic fonts Debian has as fallbacks.
QFont FormFont(int pixelHeight = 12);

// Layouts are designed for a "0" 12 pixels high in the form font. Where the resolved font's
// "0" has another height, designed pixel sizes are multiplied by that height / 12 (rounded).
int Scaled(int designedPixels);
QRect Scaled(const QRect& designed);
QSize Scaled(const QSize& designed);

// Gives a form its font, the system's 3-D face colour, a fixed client size (scaled) and its
// frame's designed screen position.
void ApplyFormLook(QWidget* form, QSize designedClient, QPoint designedFramePosition);
