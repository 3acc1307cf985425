/*
 * Starts the program: wWinMain prepares the common controls and Application, then hands a
 * WindowsProgram to forms::RunProgram, whose result is the exit code. WindowsProgram owns the
 * three forms and publishes each through its global pointer before creating its window, so that
 * creation handlers can already use the pointer.
 */
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>

#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WideText.h"
#include "forms/Program.h"
#include "platform/Clock.h"
#include "platform/Mounts.h"
#include "storage/JournalStore.h"

namespace {

// Start-up's steps as the Win32 windows take them: each form is created hidden, the main
// window first, its and the save-location dialog's creation handlers running as they are made.
class WindowsProgram : public forms::ProgramView {
  public:
    WindowsProgram(const platform::ProgramContext& context, int showCommand)
        : context_(context), showCommand_(showCommand) {}

    void SetApplicationTitle(std::u16string_view title) override {
        Application.SetTitle(WideFromUtf16(title));
    }
    void CreateMainWindow() override {
        form1_.emplace(context_);
        Form1 = &*form1_;
        Application.SetMainForm(Form1);
        Form1->Create(L"Tavro for Windows98 - ");
    }
    void CreateAboutDialog() override {
        form2_.emplace();
        Form2 = &*form2_;
        Form2->Create(L"バージョン情報");
    }
    void CreateSaveLocationDialog() override {
        form3_.emplace(context_, Paths.settingsPath);
        Form3 = &*form3_;
        Form3->Create(L"保存場所の指定");
    }
    void RunMessageLoop() override { Application.Run(showCommand_); }
    // The pointers are cleared before any form is destroyed, so none is left dangling; the forms
    // then go in reverse order of creation.
    void DestroyWindows() override {
        Form3 = nullptr;
        Form2 = nullptr;
        Form1 = nullptr;
        form3_.reset();
        form2_.reset();
        form1_.reset();
    }

  private:
    platform::ProgramContext context_;
    int showCommand_;
    // Empty until the matching Create step. Form1, Form2 and Form3 point into this storage, so the
    // object must not move while they are set.
    std::optional<TForm1> form1_;
    std::optional<TForm2> form2_;
    std::optional<TForm3> form3_;
};

}  // namespace

// The launcher's show state (nCmdShow) is honoured: minimized, maximized or normal.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Must precede the windows: the save-location dialog loads its pictures through
    // Application.Instance() as it is created.
    Application.Initialize(instance);
    const platform::ProgramContext context{ProgramFolder(), &platform::LocalNow,
                                           &platform::SystemDrives};
    WindowsProgram program(context, showCommand);
    return forms::RunProgram(program, Paths);
}
