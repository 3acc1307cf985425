#pragma once

// The pages the Qt benchmarks open, made the same way by each of them, and the writing of the
// files they put in a program folder.

#include <QByteArray>
#include <QFile>
#include <QString>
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

}  // namespace bench
