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

// The same for a "0" textHeight pixels high: designedPixels * textHeight / 12, rounded to the
// nearest pixel, halves away from zero.
int ScaledPixels(int designedPixels, int textHeight);

// Gives a form its font, the system's 3-D face colour and a fixed client size (scaled), and
// opens it at OpeningFramePosition every time it is shown.
void ApplyFormLook(QWidget* form, QSize designedClient, QPoint designedFramePosition);

// Where a window designed to open with its frame at designedFrame on designedMonitor opens on
// activeMonitor (which may be the same): at the same distance from that monitor's top-left
// corner, pulled left or up as far as needed to stay on it. All in device pixels.
QPoint FramePositionOnMonitor(QPoint designedFrame, QSize frameSize, const QRect& designedMonitor,
                              const QRect& activeMonitor);

// The frame position, in device pixels, at which window opens: its designed one (screen
// positions are not scaled), moved as above onto the monitor of the program's active window
// when that is another monitor than the designed position's, and kept wholly on its monitor.
QPoint OpeningFramePosition(const QWidget* window, QPoint designedFrame);
