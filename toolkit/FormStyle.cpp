/*
 * Wraps the current application style in a proxy that answers one icon request with a stand-by
 * icon, whose engine only remembers what to ask for. The first question about its pictures, even
 * whether it is null, goes through one private accessor that fetches the real icon from the base
 * style and keeps it.
 */
#include "toolkit/FormStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>
#include <optional>

namespace {

// Asks the style for the icon the first time anything about its pictures is wanted.
class DeferredIconEngine : public QIconEngine {
  public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}

    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("tavro-deferred"); }
    bool isNull() override { return Icon().isNull(); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }

  private:
    // Style and widget may both be gone by the time the icon is wanted: without the style an empty
    // icon is kept, without the widget the style is asked with a null one.
    const QIcon& Icon() {
        if (!icon_)
            icon_ = style_ ? style_->standardIcon(which_, nullptr, widget_.data()) : QIcon();
        return *icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    std::optional<QIcon> icon_;
};

class FormStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    // The engine gets baseStyle() and not this proxy: its later request has no option either, so
    // the proxy would match the test below again and wrap one deferred icon in another without
    // end.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Qt's menu bar asks for this one without a style option.
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr)
            return QIcon(new DeferredIconEngine(baseStyle(), which, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

// The proxy takes ownership of the style it wraps, so that style survives being replaced.
void UseFormStyle() {
    // The style Qt chose (from -style, QT_STYLE_OVERRIDE or the desktop), kept as the base.
    QApplication::setStyle(new FormStyle(QApplication::style()));
}
