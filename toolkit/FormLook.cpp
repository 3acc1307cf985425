#include "toolkit/FormLook.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStringList>
#include <QWidget>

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

}  // namespace

QFont FormFont(int pixelHeight) {
    QFont font;
    // Without the list, fontconfig falls back to DejaVu Sans with a fixed-width Japanese font.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                      QStringLiteral("VL PGothic"), QStringLiteral("Takao PGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Source Han Sans JP")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

int Scaled(int designedPixels) {
    return MulDiv(designedPixels, TextHeight(), kDesignedTextHeight);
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
    // Screen positions are not scaled; move() places the frame's corner.
    form->move(designedFramePosition);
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
    const QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == window)
        return designedFrame;
    const QScreen* designedScreen = QGuiApplication::screenAt(designedFrame);
    if (designedScreen == nullptr)
        designedScreen = QGuiApplication::primaryScreen();
    const QScreen* activeScreen = active->screen();
    if (designedScreen == nullptr || activeScreen == nullptr || activeScreen == designedScreen)
        return designedFrame;
    return FramePositionOnMonitor(designedFrame, window->frameGeometry().size(),
                                  designedScreen->geometry(), activeScreen->geometry());
}
