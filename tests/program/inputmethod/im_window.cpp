// A small window for the input-method tests: a text area that asks for hiragana input each time
// it gets the focus (as the journal's text area does) and a Save button.
//   im_window TITLE            Save writes the text to TITLE.txt beside the executable
//   im_window TITLE --plain    the text area leaves the input method alone
//   im_window TITLE --measure  moves the focus in and out of the text area, prints what a focus
//                              change and the request cost in microseconds, and exits with 1
//                              when a typical change, a typical request or the very first
//                              request (which sets up the connections) takes a second or more:
//                              a request that waits on the bus, which gives up only after
//                              seconds. (bench/inputmethod_focus.sh reports the figures.)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "inputmethod/InputMethod.h"

namespace {

std::vector<qint64> requestsUs;

class HiraganaTextArea : public QPlainTextEdit {
  public:
    explicit HiraganaTextArea(bool asksForInputMethod) : asks_(asksForInputMethod) {
        setTabChangesFocus(true);
    }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        if (asks_) {
            QElapsedTimer timer;
            timer.start();
            inputmethod::OpenNativeFullWidthInput();
            requestsUs.push_back(timer.nsecsElapsed() / 1000);
        }
    }

  private:
    const bool asks_;
};

void SpinEvents(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString title = arguments.value(1, QStringLiteral("im_window"));
    const bool plain = arguments.contains(QStringLiteral("--plain"));
    const bool measure = arguments.contains(QStringLiteral("--measure"));

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* text = new HiraganaTextArea(!plain);
    auto* save = new QPushButton(QStringLiteral("Save"));
    layout->addWidget(text);
    layout->addWidget(save);
    QObject::connect(save, &QPushButton::clicked, &window, [text, title] {
        QFile file(QCoreApplication::applicationDirPath() + "/" + title + ".txt");
        if (!file.open(QIODevice::WriteOnly) || file.write(text->toPlainText().toUtf8()) < 0) {
            std::fprintf(stderr, "im_window: cannot write %s\n", qPrintable(file.fileName()));
        }
    });
    window.resize(400, 300);
    // Measuring starts on the Save button, so the first focus change is the first request ever.
    (measure ? static_cast<QWidget*>(save) : text)->setFocus();
    window.show();
    window.activateWindow();

    if (!measure) {
        return app.exec();
    }

    SpinEvents(200);
    std::vector<qint64> changes;
    for (int round = 0; round < 20; ++round) {
        save->setFocus();
        SpinEvents(10);
        QElapsedTimer timer;
        timer.start();
        text->setFocus();
        QCoreApplication::processEvents();
        changes.push_back(timer.nsecsElapsed() / 1000);
        if (!text->hasFocus()) {
            std::fprintf(stderr, "im_window: the text area did not get the focus\n");
            return 2;
        }
        SpinEvents(30);  // let any answer from a bus arrive and be handled
    }
    // A loaded machine may stall any single round; the typical one is what a change costs.
    if (requestsUs.empty()) {
        requestsUs.push_back(0);  // --plain asks for nothing
    }
    const qint64 firstRequest = requestsUs.front();
    std::sort(changes.begin(), changes.end());
    std::sort(requestsUs.begin(), requestsUs.end());
    const qint64 typical = changes[changes.size() / 2];
    const qint64 typicalRequest = requestsUs[requestsUs.size() / 2];
    std::printf(
        "focus change: typical %lld us, slowest %lld us; request: first %lld us, typical %lld us, "
        "slowest %lld us\n",
        static_cast<long long>(typical), static_cast<long long>(changes.back()),
        static_cast<long long>(firstRequest), static_cast<long long>(typicalRequest),
        static_cast<long long>(requestsUs.back()));
    // Far above what a loaded machine takes, far below a bus call's timeout.
    constexpr qint64 kHungUs = 1'000'000;
    return typical < kHungUs && typicalRequest < kHungUs && firstRequest < kHungUs ? 0 : 1;
}
