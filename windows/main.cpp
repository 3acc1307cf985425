#include <windows.h>

#include <commctrl.h>

#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

// Start-up: the title, the three forms in order (each created hidden; the first is the main
// form), then the message loop until the main form has closed.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    Application.Initialize(instance);
    Application.SetTitle(L"Tavro");
    {
        TForm1 mainForm;
        Form1 = &mainForm;
        mainForm.Create(L"Tavro for Windows98 - ");
        Application.SetMainForm(&mainForm);
        TForm2 about;
        Form2 = &about;
        about.Create(L"バージョン情報");
        TForm3 saveLocation;
        Form3 = &saveLocation;
        saveLocation.Create(L"保存場所の指定");

        Application.Run(showCommand);
        Form3 = nullptr;
        Form2 = nullptr;
        Form1 = nullptr;
    }
    return 0;
}
