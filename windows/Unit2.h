#pragma once

#include <windows.h>

#include "FormWindow.h"

// The About dialog: the version text in an editable, scrollable box, and a button that closes
// the dialog.
class TForm2 : public FormWindow {
  public:
    TForm2();

    HWND Button1 = nullptr;
    HWND Memo1 = nullptr;

    void Button1Click();

  protected:
    void OnCreate() override;
    void OnCommand(int id, int notification, HWND control) override;
};

extern TForm2* Form2;
