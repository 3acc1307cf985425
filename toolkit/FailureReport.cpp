#include "toolkit/FailureReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "forms/FormView.h"

QString FailureText(const std::string& message) {
    return QString::fromStdU16String(forms::FailureText(message));
}

void ReportFailure(const IoFailure& failure) {
    // Parented to the active window so that the box belongs to the program's one taskbar entry;
    // during start-up no window is shown yet and the box stands alone.
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavro"), FailureText(failure.Message()),
                    QMessageBox::Ok, active);
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // Not every platform hands the activation back by itself.
    if (active && active->isVisible())
        active->activateWindow();
}
