#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <string>

#include "platform/ProgramContext.h"
#include "toolkit/TButton.h"
#include "toolkit/TMemo.h"

class PageCodec;

// The main window: today's page in Memo1, saved by Button1, and the menus that end the
// program or open the two dialogs.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window, hidden, and runs FormCreate as the last part of its creation.
    explicit TForm1(const platform::ProgramContext& context);

    TMemo* Memo1;
    TButton* Button1;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exit1;
    QMenu* Edit1;
    QMenu* Help1;
    QAction* About1;
    QAction* N1;

  public slots:
    void Exit1Click();
    void FormCreate();
    void About1Click();
    void Button1Click();
    void N1Click();

  private:
    platform::ProgramContext context_;
    // The code page today's page was read in, and is saved in.
    PageCodec* pageCodec_;
};

// The program-wide main window, set by the start-up for the run.
extern TForm1* Form1;

// The program's path strings (bytes in the system's code page), empty at start-up and released
// at the end: the settings file, the journal folder as last read, today's page as opened at
// start-up, and the page written by the latest Save.
extern std::string SettingsPath;
extern std::string JournalFolder;
extern std::string OpenedDayPath;
extern std::string SavedDayPath;
