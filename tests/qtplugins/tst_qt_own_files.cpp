// Tavro loads no code from its own folder and takes no Qt configuration from beside its
// executable: plugins placed there are never loaded, and a qt.conf there changes nothing. A bare
// Qt program in the same place shows that the fixtures would be taken otherwise.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kTavro = QStringLiteral(TAVRO_EXECUTABLE);
const QString kBareProgram = QStringLiteral(BARE_QT_PROGRAM);
const QString kGenericPlugin = QStringLiteral(MARKER_GENERIC_PLUGIN);
const QString kImagePlugin = QStringLiteral(MARKER_IMAGE_PLUGIN);
const QString kPlatformPlugin = QStringLiteral(MARKER_PLATFORM_PLUGIN);

// Copies an executable or a library to folder/name, making the folders on the way.
QString Place(const QString& source, const QString& folder, const QString& name) {
    // An empty result stands for failure, which the tests check before they run anything.
    if (!QDir().mkpath(folder))
        return {};
    const QString target = folder + u'/' + name;
    // QFile::copy() refuses to replace an existing file, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::permissions(source) | QFile::ExeOwner);
    return target;
}

// userPluginPath: the QT_PLUGIN_PATH the user set, if any.
QProcessEnvironment ChildEnvironment(const QString& userPluginPath = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    if (!userPluginPath.isEmpty())
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), userPluginPath);
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tavromarker"));
    // The marker platform is asked for first; it offers nothing, so offscreen takes over.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("tavromarker;offscreen"));
    environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// Runs the bare program to its end; its output.
QString RunBare(const QString& executable) {
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment());
    // Qt's debug lines and the program's own "plugins" line may come on different channels, and
    // the tests search both in one text.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(executable, {});
    // After a minute the child is killed, and what it had printed is still returned.
    if (!child.waitForFinished(60000))
        child.kill();
    return QString::fromLocal8Bit(child.readAll());
}

// Starts Tavro, waits until its main window has been created (it has written its settings
// file by then) and a moment more, and ends it; its output.
QString RunTavro(const QString& executable, const QString& userPluginPath = {}) {
    const QString settings = QFileInfo(executable).absolutePath() + QStringLiteral("/tavro.ini");
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(userPluginPath));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(executable, {});
    if (!child.waitForStarted(30000))
        return QStringLiteral("<not started>");
    for (int waited = 0; waited < 30000 && !QFile::exists(settings); waited += 50)
        QTest::qWait(50);
    QTest::qWait(1500);
    const bool wasRunning = child.state() == QProcess::Running;
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(10000);
    }
    QString output = QString::fromLocal8Bit(child.readAll());
    if (!QFile::exists(settings))
        output += u"\n<no settings file: start-up did not get to the main window>";
    if (!wasRunning)
        output += u"\n<ended by itself>";
    return output;
}

// The folders whose plugins Qt looked at, from its debug output.
QStringList FoldersLookedAt(const QString& output) {
    QStringList folders;
    for (const QString& line : output.split(u'\n')) {
        const qsizetype at = line.indexOf(u"checking directory path \"");
        if (at < 0)
            continue;
        // The searched text is 25 characters long, quote included. With it at 0 and the path
        // "/a/platforms", the closing quote is at 37, so 12 characters are taken from 25.
        const qsizetype start = at + 25;
        folders << line.mid(start, line.indexOf(u'"', start) - start);
    }
    return folders;
}

}  // namespace

class QtOwnFilesTest : public QObject {
    Q_OBJECT
  private:
    // Shared by both tests, which keep apart by using different subfolders.
    QTemporaryDir root_;
    QString qtPlugins_;

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Paths are compared as text below, so symbolic links are resolved first. Tavro is
        // expected to use the same Qt as this test.
        qtPlugins_ = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath();
        QVERIFY2(QFile::exists(qtPlugins_ + QStringLiteral("/platforms")), qPrintable(qtPlugins_));
    }

    // A folder name that Qt's plugin path variable would split at, and one with a newline.
    void pluginsInTheProgramFolderAreNotLoaded_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("program");
        QTest::newRow("colon") << QStringLiteral("col:on");
        QTest::newRow("newline") << QStringLiteral("new\nline");
    }

    void pluginsInTheProgramFolderAreNotLoaded() {
        QFETCH(QString, name);
        const QString folder = QDir(root_.path()).canonicalPath() + u'/' + name;
        const QStringList markers = {
            Place(kImagePlugin, folder + QStringLiteral("/imageformats"), u"libmarker.so"_qs),
            Place(kPlatformPlugin, folder + QStringLiteral("/platforms"), u"libmarker.so"_qs),
            Place(kGenericPlugin, folder + QStringLiteral("/generic"), u"libmarker.so"_qs),
        };
        const QString bare = Place(kBareProgram, folder, u"bare"_qs);
        const QString tavro = Place(kTavro, folder, u"tavro"_qs);
        QVERIFY(!markers.contains(QString()) && !bare.isEmpty() && !tavro.isEmpty());

        const QString bareOutput = RunBare(bare);
        for (const QString& marker : markers) {
            QVERIFY2(QFile::exists(marker + QStringLiteral(".loaded")),
                     qPrintable("the bare program did not load " + marker + ":\n" + bareOutput));
            QFile::remove(marker + QStringLiteral(".loaded"));
        }

        const QString output = RunTavro(tavro);
        QVERIFY2(!output.contains(u'<'), qPrintable(output));
        for (const QString& marker : markers)
            QVERIFY2(!QFile::exists(marker + QStringLiteral(".loaded")),
                     qPrintable(marker + " was loaded:\n" + output));
        const QStringList looked = FoldersLookedAt(output);
        QVERIFY2(looked.contains(qtPlugins_ + QStringLiteral("/platforms")), qPrintable(output));
        for (const QString& path : looked)
            QVERIFY2(path.startsWith(qtPlugins_ + u'/'), qPrintable(path));
    }

    // The user's own QT_PLUGIN_PATH is honoured where it names folders outside the program's
    // folder, whatever the program's folder is called; an entry inside it is not.
    void usersOwnPluginFoldersOutsideTheProgramFolderAreHonoured() {
        const QString base = QDir(root_.path()).canonicalPath();
        const QString folder = base + QStringLiteral("/with:user");
        const QString inside = folder + QStringLiteral("/plugins");
        const QString outside = base + QStringLiteral("/userplugins");
        const QString insideMarker =
            Place(kGenericPlugin, inside + QStringLiteral("/generic"), u"libmarker.so"_qs);
        const QString outsideMarker =
            Place(kGenericPlugin, outside + QStringLiteral("/generic"), u"libmarker.so"_qs);
        const QString tavro = Place(kTavro, folder, u"tavro"_qs);
        QVERIFY(!insideMarker.isEmpty() && !outsideMarker.isEmpty() && !tavro.isEmpty());

        // Tavro's folder holds a ':' and so is split into two entries here, as Qt would.
        const QString output = RunTavro(tavro, inside + u':' + outside);
        QVERIFY2(!output.contains(u'<'), qPrintable(output));
        QVERIFY2(QFile::exists(outsideMarker + QStringLiteral(".loaded")), qPrintable(output));
        QVERIFY2(!QFile::exists(insideMarker + QStringLiteral(".loaded")), qPrintable(output));
    }

    void qtConfBesideTheExecutableChangesNothing() {
        const QString base = QDir(root_.path()).canonicalPath();
        const QString otherQt = base + QStringLiteral("/otherqt");
        const QString image = Place(kImagePlugin, otherQt + QStringLiteral("/plugins/imageformats"),
                                    u"libmarker.so"_qs);
        QVERIFY(!image.isEmpty());
        // The other Qt has only the marker image plugin of its own. Its platforms are a link to
        // the real ones, so that the bare program can still find offscreen and start.
        QVERIFY(QFile::link(qtPlugins_ + QStringLiteral("/platforms"),
                            otherQt + QStringLiteral("/plugins/platforms")));
        const QString folder = base + QStringLiteral("/confprogram");
        const QString bare = Place(kBareProgram, folder, u"bare"_qs);
        const QString tavro = Place(kTavro, folder, u"tavro"_qs);
        QVERIFY(!bare.isEmpty() && !tavro.isEmpty());
        QFile conf(folder + QStringLiteral("/qt.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Plugins is relative to Prefix, so the plugin path becomes otherqt/plugins, which the
        // bare program must print.
        conf.write(("[Paths]\nPrefix=" + otherQt + "\nPlugins=plugins\n").toLocal8Bit());
        // Closing writes the buffered text out before a child reads the file.
        conf.close();

        const QString bareOutput = RunBare(bare);
        QVERIFY2(bareOutput.contains("plugins " + otherQt + "/plugins"), qPrintable(bareOutput));
        QVERIFY2(QFile::exists(image + QStringLiteral(".loaded")), qPrintable(bareOutput));
        QFile::remove(image + QStringLiteral(".loaded"));

        const QString output = RunTavro(tavro);
        QVERIFY2(!output.contains(u'<'), qPrintable(output));
        QVERIFY2(!QFile::exists(image + QStringLiteral(".loaded")), qPrintable(output));
        // Stricter than the marker check: the other folder may not even be mentioned in the debug
        // output.
        QVERIFY2(!output.contains(otherQt), qPrintable(output));
        QVERIFY2(FoldersLookedAt(output).contains(qtPlugins_ + QStringLiteral("/platforms")),
                 qPrintable(output));
    }
};

// This process needs an event loop for its children but no display, so no GUI application is
// created.
QTEST_GUILESS_MAIN(QtOwnFilesTest)
#include "tst_qt_own_files.moc"
