#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QScreen;
class QWindow;

// The forms' windows as the X server and its window manager see them, all in device pixels.
// Every call answers "not known" (nullopt or false) when the program does not run on X11 or the
// native window does not exist yet; the caller then goes by Qt's own geometry.
namespace x11 {

// The screen's rectangle: the RandR monitor Qt made it from.
std::optional<QRect> ScreenGeometry(const QScreen* screen);

struct Frame {
    QSize size;        // the client area with the window manager's frame around it
    QMargins extents;  // the frame's edges around the client area
    bool framed;       // the window manager has told the frame's extents
};
std::optional<Frame> FrameOf(const QWindow* window);

// Asks for the window's frame corner at the position. Under the static gravity that Qt gives
// some windows the window manager takes the position as the client area's: the frame's extents
// are then added, or, before it has been framed, the extents it had in an earlier showing.
bool MoveFrame(const QWindow* window, QPoint position, const QMargins& earlierExtents);

// Tells the window manager that the window may only be moved and closed, and has a title bar
// with the window menu and a border that does not resize it.
bool OfferOnlyMoveAndClose(const QWindow* window);

}  // namespace x11
