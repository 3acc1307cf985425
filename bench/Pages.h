#pragma once

// The pages the Qt benchmarks open, made the same way by each of them, and the program folders
// and files they put them in.

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace bench {

// A page of one line of the given size, one word of ASCII letters.
inline QByteArray OneWord(qsizetype size) {
    QByteArray line;
    line.reserve(size + 2);
    for (qsizetype i = 0; i < size; ++i)
        line += char('a' + i % 26);
    return line + "\r\n";
}

// A page of short numbered lines of Japanese, in UTF-8, of about the given size.
inline QByteArray ShortLines(qsizetype size) {
    QByteArray page;
    for (int i = 1; page.size() < size; ++i)
        page += QStringLiteral("%1行目: 今日の出来事を書いておく。\r\n").arg(i).toUtf8();
    return page;
}

// A benchmark without its files cannot measure anything: it stops.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The file name of the day's page.
inline QString DayPageName(const QDate& day = QDate::currentDate()) {
    return day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".txt");
}

// A program folder whose settings name itself, holding today's page.
inline QString MakeProgramFolder(const QTemporaryDir& root, const QString& name,
                                 const QByteArray& page) {
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    WriteFile(folder + QStringLiteral("/tavro.ini"), folder.toUtf8() + "\r\n");
    WriteFile(folder + '/' + DayPageName(), page);
    return folder;
}

}  // namespace bench
