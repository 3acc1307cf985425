#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {
class HeldFolder;
}

// Keeps Qt to its own installed files: plugins come only from Qt's plugin folder (and the
// user's own QT_PLUGIN_PATH folders outside the program's folder), never from
// the program's folder (where, by default, the pages are kept too and anyone who may write a
// page may put a library), and no qt.conf beside the executable configures Qt (an embedded
// :/qt/etc/qt.conf is found first).
//
// Qt adds the program's folder to its plugin paths while the application object is
// constructed, and loads the platform, theme and input-method plugins right then; of the path
// changes made before construction it keeps only the removal of paths that it already knew.
// So the program's folder is made known to it first, and then removed.
class PluginPathsBeforeConstruction {
  protected:
    PluginPathsBeforeConstruction();
    ~PluginPathsBeforeConstruction();
    void Settle();

  private:
    bool hadPluginPath_ = false;
    QByteArray pluginPath_;
    std::unique_ptr<platform::HeldFolder> heldFolder_;  // until the paths are settled
    QString programFolder_;                             // canonical
};

// The application object of the program.
class TavroApplication : private PluginPathsBeforeConstruction, public QApplication {
  public:
    TavroApplication(int& argc, char** argv);
};
