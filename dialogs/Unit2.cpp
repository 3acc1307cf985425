#include "dialogs/Unit2.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>

#include "toolkit/FormLook.h"

TForm2* Form2 = nullptr;

namespace {

constexpr QPoint kFramePosition(690, 120);

// Broken inside words on purpose: every line is one row of the box.
const char16_t* const kAboutLines[] = {
    u"Tavro for Windows98",
    u"",
    u"バージョン情報",
    u"",
    u"Tavro.exe Ver 1.1.0.0",
    u"",
    u"\u3000このソフトはＱｔ\u3000６．４\u3000Ｗｉｄｇｅｔｓによって作",
    u"成されていま",
    u"す。",
    u"\u3000まだ\u03B2テストバージョンですので原則として非公開",
    u"、転載禁止で",
    u"す。",
    u"\u3000不具合やバグなどの情報は以下のアドレスまで報",
    u"告してください。",
    u"",
    u"E-Mail : tavro@example.org",
};

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setSizeGripEnabled(false);
    // A dialog frame shows no icon; without one of its own the window would take the program's.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    ApplyFormLook(this, QSize(300, 174), kFramePosition);
}

void TForm2::EnsureControls() {
    if (Button1 != nullptr)
        return;
    // Creation order is the tab order: Button1, then Memo1.
    Button1 = new TButton(QStringLiteral("閉じる"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Memo1 = new TMemo(TMemo::ScrollBars::Vertical, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("バージョン情報"));
    setTabOrder(Button1, Memo1);

    Button1->setGeometry(Scaled(QRect(216, 136, 81, 33)));
    Memo1->Place(QRect(8, 0, 289, 129));

    {
        const TMemo::AppendBatch batch(Memo1);
        for (const char16_t* line : kAboutLines)
            Memo1->AppendLine(QString::fromUtf16(line));
    }
    Memo1->moveCursor(QTextCursor::Start);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::setVisible(bool visible) {
    if (visible)
        EnsureControls();
    QDialog::setVisible(visible);
}

void TForm2::Button1Click() {
    close();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
