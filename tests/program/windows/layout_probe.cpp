// Prints what the X11 test expects of the windows, measured by the same code on the same
// display: the main window's and the About dialog's client sizes and the main caption.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dialogs/Unit2.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTemporaryDir folder;
    platform::ProgramContext context = SystemContext();
    context.programFolder = folder.path().toStdString();
    TavroProgram program(context);
    std::printf("main %d %d\n", Form1->width(), Form1->height());
    std::printf("about %d %d\n", Form2->width(), Form2->height());
    std::printf("title %s\n", Form1->windowTitle().toUtf8().constData());
    return 0;
}
