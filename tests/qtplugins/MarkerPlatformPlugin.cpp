#include <QObject>

#include "Marker.h"

// Found by Qt's platform loader under the name "tavromarker"; it implements nothing, so Qt goes
// on to the next platform named in QT_QPA_PLATFORM once it has loaded it.
class MarkerPlatformPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "marker.json")
};

#include "MarkerPlatformPlugin.moc"
