/*
 * Runs a 5 ms timer whose handler looks through the top-level windows for visible message boxes,
 * stores what each shows and then presses its button. The timer keeps firing inside the event loop
 * that a box's exec() runs, so a handler blocked there gets its answer and returns to the test.
 * Create the catcher before triggering the failure, and read the results once the handler is back.
 */
#pragma once

// Test helper: answers every failure message box that comes up while it lives, recording
// what each one showed, so that a test can drive handlers that report modally.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

struct ShownMessageBox {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    Qt::WindowModality modality = Qt::NonModal;
    bool otherWindowsBlocked = false;  // a visible window other than the box was blocked
};

class MessageBoxCatcher {
  public:
    MessageBoxCatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start();
    }

    const QList<ShownMessageBox>& Shown() const { return shown_; }
    QStringList Texts() const {
        QStringList texts;
        for (const auto& box : shown_)
            texts << box.text;
        return texts;
    }

  private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box->property("caught").toBool())
                continue;
            // The mark stays on the box, so a later tick that still finds it visible neither
            // records nor answers it twice.
            box->setProperty("caught", true);
            ShownMessageBox seen;
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.icon = box->icon();
            seen.buttonCount = static_cast<int>(box->buttons().size());
            seen.modality = box->windowModality();
            // Everything is read before the click below, because closing the box ends its
            // modality.
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (other != box && other->isVisible() && !other->isEnabled())
                    seen.otherWindowsBlocked = true;
                if (other != box && other->isVisible() && QApplication::activeModalWidget() == box)
                    seen.otherWindowsBlocked = true;
            }
            shown_ << seen;
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
        }
    }

    QTimer timer_;
    QList<ShownMessageBox> shown_;
};
