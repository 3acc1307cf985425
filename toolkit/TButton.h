#pragma once

#include <QPushButton>

// A push button as the forms want it: never a default button, so Enter and Return press it
// only while it has the focus (Space too); the arrow keys move the focus on or back.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
