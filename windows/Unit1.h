#pragma once

#include <windows.h>

#include <memory>

#include "FormWindow.h"
#include "forms/MainForm.h"
#include "platform/ProgramContext.h"

// The main window: today's page in Memo1, saved by Button1, and the menus that end the
// program or open the two dialogs.
class TForm1 : public FormWindow {
  public:
    explicit TForm1(const platform::ProgramContext& context);
    ~TForm1() override;

    HWND Memo1 = nullptr;
    HWND Button1 = nullptr;
    HMENU MainMenu1 = nullptr;
    HMENU File1 = nullptr;
    HMENU Edit1 = nullptr;
    HMENU Help1 = nullptr;

    void Exit1Click();
    void FormCreate();
    void About1Click();
    void Button1Click();
    void N1Click();

  protected:
    void OnCreate() override;
    void OnCommand(int id, int notification, HWND control) override;
    bool IsMainForm() const override { return true; }

  private:
    class View;
    void CreateMenus();

    platform::ProgramContext context_;
    std::unique_ptr<View> view_;
    std::unique_ptr<forms::MainForm> form_;
};

extern TForm1* Form1;

// The program's four path strings, owned here for the run.
extern forms::ProgramPaths Paths;
