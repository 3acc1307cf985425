#pragma once

#include <QDialog>

#include "toolkit/TButton.h"
#include "toolkit/TMemo.h"

// The About dialog: version text in an editable box and one button that closes it. Created
// hidden at start-up and only shown and hidden after that, so edits last for the run. Its
// controls, which nothing outside it can see before, are made when it is first shown.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent);

    // Null until the first showing (or EnsureControls).
    TButton* Button1 = nullptr;
    TMemo* Memo1 = nullptr;

    // Makes the controls with their initial text, once.
    void EnsureControls();

    void setVisible(bool visible) override;

  public slots:
    void Button1Click();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The program-wide About dialog.
extern TForm2* Form2;
