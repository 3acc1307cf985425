#include "app/TavroApplication.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <memory>

#include "platform/Files.h"
#include "storage/JournalStore.h"

namespace {

constexpr char kPluginPathVariable[] = "QT_PLUGIN_PATH";

QString Canonical(const QString& path) {
    return QDir(path).canonicalPath();
}

// Qt's own plugin folder, after the user's own plugin folders that lie outside the program's.
QStringList AllowedPluginFolders(const QByteArray& userPath, const QString& programFolder) {
    QStringList folders;
    for (const QString& entry : QString::fromLocal8Bit(userPath).split(QDir::listSeparator())) {
        const QString folder = entry.isEmpty() ? QString() : Canonical(entry);
        if (!folder.isEmpty() && !programFolder.isEmpty() && folder != programFolder &&
            !folder.startsWith(programFolder + u'/') && !folders.contains(folder))
            folders << folder;
    }
    const QString own = Canonical(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    folders.removeAll(own);
    return folders << own;
}

}  // namespace

PluginPathsBeforeConstruction::PluginPathsBeforeConstruction()
    : hadPluginPath_(qEnvironmentVariableIsSet(kPluginPathVariable)),
      pluginPath_(qgetenv(kPluginPathVariable)),
      heldFolder_(std::make_unique<platform::HeldFolder>(ProgramFolder())) {
    // Qt reads its plugin path variable when it first works out the paths, here, and once more
    // while the application object is constructed. It splits the variable at ':', which the
    // folder's own path may hold, so the folder is named by a path of plain characters that
    // leads to it; Qt resolves that to the folder itself.
    const std::string alias = heldFolder_->Path().empty() ? ProgramFolder() : heldFolder_->Path();
    programFolder_ = Canonical(QString::fromStdString(alias));
    qputenv(kPluginPathVariable, QByteArray::fromStdString(alias));
    QCoreApplication::setLibraryPaths(AllowedPluginFolders(pluginPath_, programFolder_));
}

PluginPathsBeforeConstruction::~PluginPathsBeforeConstruction() = default;

void PluginPathsBeforeConstruction::Settle() {
    if (hadPluginPath_)
        qputenv(kPluginPathVariable, pluginPath_);
    else
        qunsetenv(kPluginPathVariable);
    QCoreApplication::setLibraryPaths(AllowedPluginFolders(pluginPath_, programFolder_));
    heldFolder_.reset();
}

TavroApplication::TavroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Settle();
}
