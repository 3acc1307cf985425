/*
 * Registers Qt's tavro resources, from global scope because Q_INIT_RESOURCE cannot be used inside
 * a namespace.
 */
#include "resources/Resources.h"

#include <QtCore/QtGlobal>

void InitTavroResources() {
    Q_INIT_RESOURCE(tavro);
}
