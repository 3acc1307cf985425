#include "toolkit/ProgramIcon.h"

#include "resources/Resources.h"

QIcon ProgramIcon() {
    return QIcon(QString::fromLatin1(resources::kProgramIcon));
}
