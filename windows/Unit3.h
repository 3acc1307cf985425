#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "FormWindow.h"
#include "Handles.h"
#include "Pictures.h"

// A row of the folder list or the drive selector as drawn: its text, its picture and, for a
// folder row, its indent in pixels.
struct PictureRow {
    std::wstring text;
    Picture picture;
    int indent = 0;
};

// The save-location dialog: a drive selector and a folder list, and Button2 "決定", which
// writes the folder that the list shows into the settings file.
class TForm3 : public FormWindow {
  public:
    TForm3();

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
    void ShowFolderRows(const std::vector<PictureRow>& rows, int selected);
    void ShowDriveRows(const std::vector<PictureRow>& rows, int selected);
    void OpenFolderRow(int row);
    void DrawFolderRow(const DRAWITEMSTRUCT& item) const;
    void DrawDriveRow(const DRAWITEMSTRUCT& item) const;
    int DriveRowHeight() const;

    FontHandle labelFont_;
    std::unique_ptr<Pictures> pictures_;
    std::vector<PictureRow> folderRows_;
    std::vector<PictureRow> driveRows_;
    bool driveRowsBuilt_ = false;
};

extern TForm3* Form3;
