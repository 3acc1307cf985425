#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "FormWindow.h"
#include "Handles.h"
#include "Pictures.h"
#include "forms/DriveSelector.h"
#include "forms/FolderList.h"
#include "forms/SaveLocationForm.h"
#include "platform/ProgramContext.h"

// A row of the folder list or the drive selector as drawn: its text, its picture and, for a
// folder row, its indent in pixels.
struct PictureRow {
    std::wstring text;
    forms::Picture picture = forms::Picture::HardDisk;
    int indent = 0;
};

// The save-location dialog: a drive selector and a folder list, and Button2 "決定", which
// writes the folder that the list shows into the settings file.
class TForm3 : public FormWindow {
  public:
    // settingsPath is the main window's, fixed for the run.
    TForm3(const platform::ProgramContext& context, const std::string& settingsPath);
    ~TForm3() override;

    HWND Label1 = nullptr;
    HWND Button2 = nullptr;
    HWND DirectoryListBox1 = nullptr;
    HWND DriveComboBox1 = nullptr;

    void Button2Click();
    void FormCreate();
    void DriveComboBox1Change();

  protected:
    void OnCreate() override;
    void OnCommand(int id, int notification, HWND control) override;
    bool OnMeasureItem(MEASUREITEMSTRUCT& item) override;
    bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
    LRESULT OnListBoxKey(HWND listBox, int key) override;
    void OnShowing() override;

  private:
    class View;
    void ShowFolderRows();
    void ShowDrive();
    void OpenFolderRow(int row);
    void DrawFolderRow(const DRAWITEMSTRUCT& item) const;
    void DrawDriveRow(const DRAWITEMSTRUCT& item) const;
    int DriveRowHeight() const;
    void FitToCaption(HWND label) const;

    FontHandle labelFont_;
    std::unique_ptr<Pictures> pictures_;
    std::vector<PictureRow> folderRows_;
    std::vector<PictureRow> driveRows_;
    unsigned shownRowsVersion_ = 0;
    forms::FolderList folders_;
    forms::DriveSelector drives_;
    std::unique_ptr<View> view_;
    std::unique_ptr<forms::SaveLocationForm> form_;
};

extern TForm3* Form3;
