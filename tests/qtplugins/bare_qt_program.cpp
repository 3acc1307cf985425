// A bare Qt program that loads what Qt offers it: starts, reads an image of unknown kind (so
// that every image-format plugin is asked), prints its plugin paths and ends.
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLibraryInfo>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QByteArray bytes("not an image");
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    (void)reader.read();
    std::printf("plugins %s\n", qPrintable(QLibraryInfo::path(QLibraryInfo::PluginsPath)));
    return 0;
}
