#include "app/TavroApplication.h"

#include <QDir>
#include <QLibraryInfo>

#include "storage/JournalStore.h"

namespace {

constexpr char kPluginPathVariable[] = "QT_PLUGIN_PATH";

QStringList QtsOwnPluginFolder() {
    return {QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath()};
}

}  // namespace

PluginPathsBeforeConstruction::PluginPathsBeforeConstruction()
    : hadPluginPath_(qEnvironmentVariableIsSet(kPluginPathVariable)),
      pluginPath_(qgetenv(kPluginPathVariable)) {
    // Qt reads its plugin path variable when it first works out the paths, here, and once more
    // while the application object is constructed.
    qputenv(kPluginPathVariable, QByteArray::fromStdString(ProgramFolder()));
    QCoreApplication::setLibraryPaths(QtsOwnPluginFolder());
}

void PluginPathsBeforeConstruction::Settle() {
    if (hadPluginPath_)
        qputenv(kPluginPathVariable, pluginPath_);
    else
        qunsetenv(kPluginPathVariable);
    QCoreApplication::setLibraryPaths(QtsOwnPluginFolder());
}

TavroApplication::TavroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Settle();
}
