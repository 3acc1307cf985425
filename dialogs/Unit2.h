#pragma once

#include <QDialog>

#include "toolkit/TButton.h"
#include "toolkit/TMemo.h"

// The About dialog: version text in an editable box and one button that closes it. Created
// hidden at start-up and only shown and hidden after that, so edits last for the run.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent);

    TButton* Button1;
    TMemo* Memo1;

  public slots:
    void Button1Click();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The program-wide About dialog.
extern TForm2* Form2;
