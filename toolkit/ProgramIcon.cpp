#include "toolkit/ProgramIcon.h"

#include <QPixmap>

#include "resources/Resources.h"
#include "toolkit/TransparentPicture.h"

QIcon ProgramIcon() {
    // Read once for the run. Made from the image, as an icon given a resource name without a
    // suffix would read the MIME database to find out what the resource holds.
    static const QImage image = ProgramPicture(QString::fromLatin1(resources::kProgramIcon));
    return QIcon(QPixmap::fromImage(image));
}
