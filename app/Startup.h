#pragma once

#include <memory>
#include <vector>

#include "platform/ProgramContext.h"

class QTranslator;
class TForm1;

// True when Qt would have to connect to a display server that is not there, and abort: neither
// DISPLAY nor WAYLAND_DISPLAY is set, and QT_QPA_PLATFORM names no platform that works without
// one (offscreen, minimal, linuxfb, ...). Asked before the application object exists.
bool DisplayServerMissing();

// The command line the application object is given: the program's own, with "-platform xcb"
// added when an X display is there (XWayland too, on a Wayland session, where Qt would choose
// Wayland: the windows' positions need X11), or "-platform wayland" on Wayland alone. Nothing
// is added when QT_QPA_PLATFORM names a platform. Lives as long as the application object.
class QtArguments {
  public:
    QtArguments(int argc, char** argv);
    int& Count() { return count_; }
    char** Values() { return values_.data(); }

  private:
    std::vector<char*> values_;
    int count_;
};

// The one line printed then, before the program ends with exit code 1.
inline constexpr char kNoDisplayMessage[] =
    "Tavro: no display: start it from a graphical session (DISPLAY or WAYLAND_DISPLAY is not "
    "set)";

// The line printed at start-up, on standard error, when no installed font covers Japanese.
inline constexpr char kNoJapaneseFontMessage[] =
    "Tavro: no Japanese font is installed, so the captions show as boxes: install "
    "fonts-ipafont-gothic (apt-get install fonts-ipafont-gothic)";

// Qt's own Japanese translation (qtbase_ja.qm), installed whatever the user's locale, so that
// the texts Qt itself shows (the text boxes' context menus, message-box buttons) are Japanese
// like every other caption. Null, after one line on standard error naming the package, when
// the translation is not installed.
std::unique_ptr<QTranslator> InstallQtTranslation();

// The system's own values: the executable's folder, the local clock and the mounted drives.
platform::ProgramContext SystemContext();

// One run of the program over an application object that already exists, in the steps of
// forms::RunProgram. The constructor sets the application title and creates the three windows,
// hidden, in their order (a failure in a creation handler is reported there and start-up goes
// on); Run shows the main window and runs the message loop until it closes; the destructor
// destroys the windows and releases the path strings.
class TavroProgram {
  public:
    explicit TavroProgram(const platform::ProgramContext& context);
    ~TavroProgram();
    TavroProgram(const TavroProgram&) = delete;
    TavroProgram& operator=(const TavroProgram&) = delete;

    // Shows and activates the main window, with the focus on its first control.
    void ShowMainWindow();

    // Shows the main window and runs the message loop; 0 once the main window has closed.
    int Run();

  private:
    class View;

    std::unique_ptr<QTranslator> qtTranslation_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<View> view_;
};
