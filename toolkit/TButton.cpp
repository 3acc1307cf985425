#include "toolkit/TButton.h"

#include <QKeyEvent>

#include "toolkit/Accessibility.h"

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // In a dialog an auto-default button would take Enter from every other control.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    InstallAccessibleControls();
}

void TButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Only reached while this button has the focus.
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
            focusNextPrevChild(false);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            focusNextPrevChild(true);
            event->accept();
            return;
        default:
            QPushButton::keyPressEvent(event);
    }
}
