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

// The build must define these four macros as string literals holding paths.
const QString kTavro = QStringLiteral(TAVRO_EXECUTABLE);
const QString kBareProgram = QStringLiteral(BARE_QT_PROGRAM);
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

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited plugin path would add folders that have nothing to do with where the executable
    // lies.
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    // The marker platform is asked for first; it offers nothing, so offscreen takes over.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("tavromarker;offscreen"));
    // Makes Qt print the folders it searches, which FoldersLookedAt() reads.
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
QString RunTavro(const QString& executable) {
    const QString settings = QFileInfo(executable).absolutePath() + QStringLiteral("/tavro.ini");
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(executable, {});
    if (!child.waitForStarted(30000))
        return QStringLiteral("<not started>");
    // Looks every 50 ms, up to 600 times. qWait() keeps the event loop running meanwhile, so
    // QProcess can take in output and notice an early end.
    for (int waited = 0; waited < 30000 && !QFile::exists(settings); waited += 50)
        QTest::qWait(50);
    QTest::qWait(1500);
    // Has to be read before terminate(), after which a stopped child would say nothing about
    // whether it ended by itself.
    const bool wasRunning = child.state() == QProcess::Running;
    child.terminate();
    if (!child.waitForFinished(10000)) {
        // Reached only when the polite request was not obeyed within 10 seconds.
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

    // The bare program goes first to prove that the fixtures work from this place; only then does
    // a missing marker after Tavro's run mean anything.
    void pluginsInTheProgramFolderAreNotLoaded() {
        const QString folder = QDir(root_.path()).canonicalPath() + QStringLiteral("/program");
        const QString image =
            Place(kImagePlugin, folder + QStringLiteral("/imageformats"), u"libmarker.so"_qs);
        const QString platform =
            Place(kPlatformPlugin, folder + QStringLiteral("/platforms"), u"libmarker.so"_qs);
        const QString bare = Place(kBareProgram, folder, u"bare"_qs);
        const QString tavro = Place(kTavro, folder, u"tavro"_qs);
        QVERIFY(!image.isEmpty() && !platform.isEmpty() && !bare.isEmpty() && !tavro.isEmpty());

        const QString bareOutput = RunBare(bare);
        QVERIFY2(QFile::exists(image + QStringLiteral(".loaded")) &&
                     QFile::exists(platform + QStringLiteral(".loaded")),
                 qPrintable("the bare program did not load the fixtures:\n" + bareOutput));
        // Also shows that the debug lines are parsed and that paths are spelled as expected here.
        QVERIFY(FoldersLookedAt(bareOutput).contains(folder + QStringLiteral("/imageformats")));
        // Markers left from the bare run would be taken for Tavro's.
        QFile::remove(image + QStringLiteral(".loaded"));
        QFile::remove(platform + QStringLiteral(".loaded"));

        const QString output = RunTavro(tavro);
        QVERIFY2(!output.contains(u'<'), qPrintable(output));
        QVERIFY2(!QFile::exists(image + QStringLiteral(".loaded")), qPrintable(output));
        QVERIFY2(!QFile::exists(platform + QStringLiteral(".loaded")), qPrintable(output));
        const QStringList looked = FoldersLookedAt(output);
        // Without this, an output with no folder lines at all would pass the loop below.
        QVERIFY2(looked.contains(qtPlugins_ + QStringLiteral("/platforms")), qPrintable(output));
        // The added slash keeps a sibling such as "plugins-old" from passing as a folder inside
        // "plugins".
        for (const QString& path : looked)
            QVERIFY2(path.startsWith(qtPlugins_ + u'/'), qPrintable(path));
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
