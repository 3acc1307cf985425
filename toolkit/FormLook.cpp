#include "toolkit/FormLook.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMargins>
#include <QMenuBar>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "toolkit/FormLookX11.h"

namespace {

// The design's character height: layouts were drawn for a "0" this many pixels high.
constexpr int kDesignedTextHeight = 12;

// Rounded integer multiply-divide, as the layouts were scaled on the system they come from.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// Height of "0" in the form font as this system resolves it; measured once, as the fonts do
// not change while the program runs.
int TextHeight() {
    static const int height = QFontMetrics(FormFont()).height();
    return height;
}

// A screen's rectangle in device pixels. Qt keeps a screen's corner in device pixels and
// scales its size.
QRect DeviceGeometry(const QScreen* screen) {
    if (const std::optional<QRect> geometry = x11::ScreenGeometry(screen))
        return *geometry;
    const QRect scaled = screen->geometry();
    return QRect(scaled.topLeft(), scaled.size() * screen->devicePixelRatio());
}

const QScreen* ScreenAtDevicePoint(QPoint point) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (DeviceGeometry(screen).contains(point))
            return screen;
    return QGuiApplication::primaryScreen();
}

// The frame's size in device pixels; before the first showing the window manager's frame is
// not known yet and the client area stands for it.
QSize DeviceFrameSize(const QWidget* form) {
    if (const std::optional<x11::Frame> frame = x11::FrameOf(form->windowHandle()))
        return frame->size;
    return form->frameGeometry().size() * form->devicePixelRatioF();
}

// Puts the window's frame corner at frame, in device pixels; elsewhere than on X11, at the
// nearest position in Qt's pixels.
void PlaceFrame(QWidget* form, QPoint frame, const QMargins& earlierExtents) {
    if (!x11::MoveFrame(form->windowHandle(), frame, earlierExtents))
        form->move(frame / form->devicePixelRatioF());
}

// Opens its form at the designed frame position in device pixels every time it is shown. Qt
// places windows in device-independent pixels, which at a ratio of 1.25 or 1.5 cannot name
// every device pixel, so the native window is placed once Qt has asked for the window to be
// mapped and before the window manager maps it.
class FramePlacer : public QObject {
  public:
    FramePlacer(QWidget* form, QPoint designedFrame) : QObject(form), designed_(designedFrame) {
        form->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* form = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            wanted_ = OpeningFramePosition(form, designed_);
            if (form->windowType() == Qt::Dialog)
                x11::OfferOnlyMoveAndClose(form->windowHandle());
        } else if (event->type() == QEvent::WindowStateChange && form->isMinimized() &&
                   form->windowType() == Qt::Dialog) {
            // A window manager that minimizes dialogs all the same (openbox takes the main
            // window along with a modal one) sees it come back at once.
            QTimer::singleShot(0, form, [form] {
                form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
            });
        } else if (event->type() == QEvent::ShowToParent) {
            const QWindow* window = form->windowHandle();
            if (window == nullptr || window->handle() == nullptr)
                return false;
            // The window manager may have told the frame's extents by now.
            unframed_ = !Framed(form);
            if (!unframed_)
                wanted_ = KeptOnItsScreen(form, wanted_);
            PlaceFrame(form, wanted_, extents_);
        } else if (event->type() == QEvent::Move && unframed_ && Framed(form)) {
            // Never framed before, its frame's size was not known: now that it is, keep the
            // frame wholly on its screen.
            unframed_ = false;
            const QPoint kept = KeptOnItsScreen(form, wanted_);
            if (kept != wanted_) {
                wanted_ = kept;
                PlaceFrame(form, kept, extents_);
            }
        }
        return false;
    }

  private:
    static QPoint KeptOnItsScreen(const QWidget* form, QPoint frame) {
        const QRect screen = DeviceGeometry(ScreenAtDevicePoint(frame));
        return FramePositionOnMonitor(frame, DeviceFrameSize(form), screen, screen);
    }

    // True once the window manager has framed the window; its frame's extents are kept for the
    // next showing, which may come before the frame does.
    bool Framed(const QWidget* form) {
        if (const std::optional<x11::Frame> frame = x11::FrameOf(form->windowHandle())) {
            if (frame->framed)
                extents_ = frame->extents;
            return frame->framed;
        }
        return form->frameGeometry() != form->geometry();
    }

    QPoint designed_;
    QPoint wanted_;
    QMargins extents_;
    bool unframed_ = false;
};

// The form font's families that this system has, in the order of preference; all of them
// when it has none. Qt looks a family it lacks up through fontconfig's substitutions each time
// it resolves a font, so the missing ones are left out once, by name, from the installed list.
const QStringList& FormFontFamilies() {
    static const QStringList families = [] {
        // Without the list, fontconfig falls back to DejaVu Sans with a fixed-width Japanese
        // font.
        const QStringList wanted{
            QStringLiteral("ＭＳ Ｐゴシック"),  QStringLiteral("MS PGothic"),
            QStringLiteral("IPAPGothic"),       QStringLiteral("IPA Pゴシック"),
            QStringLiteral("VL PGothic"),       QStringLiteral("Takao PGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Source Han Sans JP")};
        const QStringList installed = QFontDatabase::families();
        QStringList found;
        for (const QString& family : wanted)
            if (installed.contains(family, Qt::CaseInsensitive))
                found.append(family);
        return found.isEmpty() ? wanted : found;
    }();
    return families;
}

}  // namespace

QFont FormFont(int pixelHeight) {
    QFont font;
    font.setFamilies(FormFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

int ScaledPixels(int designedPixels, int textHeight) {
    return MulDiv(designedPixels, textHeight, kDesignedTextHeight);
}

int Scaled(int designedPixels) {
    return ScaledPixels(designedPixels, TextHeight());
}

QRect Scaled(const QRect& designed) {
    // Every edge is scaled, so neighbouring controls stay flush.
    const int left = Scaled(designed.x());
    const int top = Scaled(designed.y());
    const int right = Scaled(designed.x() + designed.width());
    const int bottom = Scaled(designed.y() + designed.height());
    return QRect(left, top, right - left, bottom - top);
}

QSize Scaled(const QSize& designed) {
    return QSize(Scaled(designed.width()), Scaled(designed.height()));
}

void ApplyFormLook(QWidget* form, QSize designedClient, QPoint designedFramePosition) {
    form->setFont(FormFont());
    form->setBackgroundRole(QPalette::Window);
    const QSize client = Scaled(designedClient);
    if (auto* window = qobject_cast<QMainWindow*>(form)) {
        // The client area lies below the menu bar.
        int menuHeight = 0;
        if (QWidget* menu = window->menuWidget()) {
            menu->setFont(form->font());
            menuHeight = menu->sizeHint().height();
        }
        if (QWidget* central = window->centralWidget())
            central->setFixedSize(client);
        form->setFixedSize(client.width(), client.height() + menuHeight);
    } else {
        form->setFixedSize(client);
    }
    // Screen positions are not scaled: they are device pixels at any pixel ratio.
    form->move(designedFramePosition);
    new FramePlacer(form, designedFramePosition);
}

QPoint FramePositionOnMonitor(QPoint designedFrame, QSize frameSize, const QRect& designedMonitor,
                              const QRect& activeMonitor) {
    QPoint position = activeMonitor.topLeft() + (designedFrame - designedMonitor.topLeft());
    position.setX(std::max(activeMonitor.left(),
                           std::min(position.x(), activeMonitor.right() + 1 - frameSize.width())));
    position.setY(std::max(activeMonitor.top(), std::min(position.y(), activeMonitor.bottom() + 1 -
                                                                           frameSize.height())));
    return position;
}

QPoint OpeningFramePosition(const QWidget* window, QPoint designedFrame) {
    const QScreen* designedScreen = ScreenAtDevicePoint(designedFrame);
    if (designedScreen == nullptr)
        return designedFrame;
    const QScreen* screen = designedScreen;
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != window && active->screen() != nullptr)
        screen = active->screen();
    return FramePositionOnMonitor(designedFrame, DeviceFrameSize(window),
                                  DeviceGeometry(designedScreen), DeviceGeometry(screen));
}
