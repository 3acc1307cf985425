#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>

#include "forms/MainForm.h"
#include "platform/ProgramContext.h"
#include "toolkit/TButton.h"
#include "toolkit/TMemo.h"

// The main window: today's page in Memo1, saved by Button1, and the menus that end the
// program or open the two dialogs. What the handlers do is forms::MainForm's.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window, hidden, and runs FormCreate as the last part of its creation.
    explicit TForm1(const platform::ProgramContext& context);
    ~TForm1() override;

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
    class View;

    std::unique_ptr<View> view_;
    std::unique_ptr<forms::MainForm> form_;
};

// The program-wide main window, set by the start-up for the run.
extern TForm1* Form1;

// The program's path strings (see forms::ProgramPaths), owned here for the run, and each of them
// by its name.
extern forms::ProgramPaths Paths;
extern std::string& SettingsPath;
extern std::string& JournalFolder;
extern std::string& OpenedDayPath;
extern std::string& SavedDayPath;
