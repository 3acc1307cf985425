#include "toolkit/FailureReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

QString FailureText(const std::string& message) {
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    if (!message.empty()) {
        // Every byte of a multibyte character is above 0x7F, so the last byte tells.
        const auto last = static_cast<unsigned char>(message.back());
        if (last > '.')
            text += QLatin1Char('.');
    }
    return text;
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
