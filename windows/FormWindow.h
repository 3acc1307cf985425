#pragma once

#include <windows.h>

#include "Handles.h"

// One of the program's forms: a top-level window owned by the application window, created
// hidden with its controls, shown at its designed position and only hidden when closed. The
// window procedure hands each message to a small handler.
class FormWindow {
  public:
    struct Design {
        const wchar_t* className;
        DWORD style;
        DWORD extendedStyle;
        POINT framePosition;  // screen position of the frame's top-left corner, never scaled
        SIZE clientSize;      // at 96 dpi; scaled with the controls
        bool programIcon;
    };

    explicit FormWindow(const Design& design);
    virtual ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    // Creates the window, hidden; OnCreate builds the controls.
    void Create(const wchar_t* caption);
    HWND Handle() const { return window_; }

    // Shows the window at its designed position (see PlaceForShowing).
    void Show(int showCommand);
    // Called by the application's modal loop.
    bool ModalEnded() const { return modalEnded_; }
    void BeginModal() {
        modalEnded_ = false;
        modal_ = true;
    }
    void EndModalShowing() { modal_ = false; }

    // Closing: the main form ends the program, every other form is only hidden.
    void Close();

  protected:
    virtual void OnCreate() {}
    virtual void OnCommand(int id, int notification, HWND control);
    virtual bool OnMeasureItem(MEASUREITEMSTRUCT& item);
    virtual bool OnDrawItem(const DRAWITEMSTRUCT& item);
    // WM_VKEYTOITEM of a list box that wants its keys: -1 lets the list box act, -2 means done.
    virtual LRESULT OnListBoxKey(HWND listBox, int key);
    // The form is about to be shown.
    virtual void OnShowing() {}
    virtual bool IsMainForm() const { return false; }

    // A child control at its designed place (scaled), in the form's font unless given one.
    HWND CreateControl(const wchar_t* className, const wchar_t* text, DWORD style,
                       DWORD extendedStyle, int id, RECT designed, HFONT font = nullptr);

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnActivate(WPARAM wParam);
    void OnClose();
    bool OnSysCommand(WPARAM command);
    void PlaceForShowing();
    void RegisterClassOnce();

    Design design_;
    HWND window_ = nullptr;
    // The control that had the focus when the form was last deactivated.
    HWND lastFocus_ = nullptr;
    bool modal_ = false;
    bool modalEnded_ = true;
};
