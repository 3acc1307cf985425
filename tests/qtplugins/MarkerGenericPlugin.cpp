#include <QObject>

#include "Marker.h"

// Found by Qt's generic plugin loader under the name "tavromarker" when QT_QPA_GENERIC_PLUGINS
// asks for it; creating it gives nothing.
class MarkerGenericPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QGenericPluginFactoryInterface" FILE "marker.json")
};

#include "MarkerGenericPlugin.moc"
