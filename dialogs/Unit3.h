#pragma once

#include <QDialog>
#include <QLabel>
#include <memory>
#include <string>

#include "forms/SaveLocationForm.h"
#include "platform/ProgramContext.h"
#include "toolkit/TButton.h"
#include "toolkit/TDirectoryListBox.h"
#include "toolkit/TDriveComboBox.h"

// The save-location dialog: the user picks the journal folder with the drive selector and the
// folder list; Button2 writes the list's folder to the settings file. Closing only hides it,
// so the folder, the rows, the drive and the focus are there again at the next opening. What
// the handlers do is forms::SaveLocationForm's.
class TForm3 : public QDialog {
    Q_OBJECT
  public:
    // Created hidden at start-up; runs its creation handler (FormCreate) before returning.
    // settingsPath is the main window's SettingsPath, fixed for the run.
    TForm3(const platform::ProgramContext& context, const std::string& settingsPath,
           QWidget* parent);
    ~TForm3() override;

    QLabel* Label1;
    TButton* Button2;
    TDirectoryListBox* DirectoryListBox1;
    TDriveComboBox* DriveComboBox1;

    void Button2Click();
    void FormCreate();
    void FormShow();
    void DriveComboBox1Change();
    void DirectoryListBox1OpenRow(int row);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    class View;

    std::unique_ptr<View> view_;
    std::unique_ptr<forms::SaveLocationForm> form_;
};

// The program-wide save-location dialog.
extern TForm3* Form3;
