#include <QObject>

#include "Marker.h"

// Found by Qt's image-format loader; it implements nothing, so Qt passes over it once loaded.
class MarkerImagePlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "marker.json")
};

#include "MarkerImagePlugin.moc"
