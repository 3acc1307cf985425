#include "dialogs/Unit3.h"

#include <QKeyEvent>
#include <algorithm>

#include "storage/JournalStore.h"
#include "toolkit/Accessibility.h"
#include "toolkit/FailureReport.h"
#include "toolkit/FormLook.h"
#include "toolkit/ProgramIcon.h"

TForm3* Form3 = nullptr;

namespace {

constexpr QPoint kFramePosition(192, 120);

}  // namespace

TForm3::TForm3(const platform::ProgramContext& context, const std::string& settingsPath,
               QWidget* parent)
    : QDialog(parent), context_(context), settingsPath_(settingsPath) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("保存場所の指定"));
    setWindowIcon(ProgramIcon());
    // Window menu and close box only; a fixed border that cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ApplyFormLook(this, QSize(285, 229), kFramePosition);

    Label1 = new QLabel(QStringLiteral("保存場所"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(FormFont(Scaled(16)));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The designed box, made as tall as the font's line and as wide as the caption where they
    // are larger (Noto Sans CJK's line is about 1.45 times its size; rounding the scaled font
    // and box apart can cost a pixel), so that the caption is not cut.
    QRect label = Scaled(QRect(8, 8, 64, 16));
    label.setHeight(std::max(label.height(), Label1->fontMetrics().height()));
    label.setWidth(
        std::max(label.width(), Label1->fontMetrics().horizontalAdvance(Label1->text())));
    Label1->setGeometry(label);

    Button2 = new TButton(QStringLiteral("決定"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(Scaled(QRect(216, 200, 65, 25)));

    DirectoryListBox1 = new TDirectoryListBox(context_.drives, this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(Scaled(QRect(0, 32, 281, 161)));

    DriveComboBox1 = new TDriveComboBox(context_.drives, this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryListBox1->setAccessibleName(QStringLiteral("フォルダー一覧"));
    DriveComboBox1->setAccessibleName(QStringLiteral("ドライブ"));
    // The label stands beside the drive selector and names the folder list too.
    LabelControls(Label1, {DriveComboBox1, DirectoryListBox1});
    const QRect selector = Scaled(QRect(80, 8, 201, 1));
    DriveComboBox1->setGeometry(selector.x(), selector.y(), selector.width(),
                                DriveComboBox1->sizeHint().height());

    setTabOrder(Button2, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    // The first control in the tab order takes the focus at the first opening.
    Button2->setFocus();

    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(DriveComboBox1, &TDriveComboBox::Change, this, &TForm3::DriveComboBox1Change);

    FormCreate();
}

void TForm3::FormCreate() {
    Guarded([this] {
        // A working folder that is gone leaves the list without a folder; the start folder is
        // opened all the same.
        DirectoryListBox1->StandAtWorkingFolder();
        DriveComboBox1->SetDrive(DirectoryListBox1->CurrentDrive());
        const std::string startFolder = ReadStartFolder(settingsPath_, context_.programFolder);
        DirectoryListBox1->OpenFolder(startFolder);
        DriveComboBox1->SetDrive(DirectoryListBox1->CurrentDrive());
    });
}

void TForm3::Button2Click() {
    Guarded([this] {
        // The folder the list has opened, not the row that is merely selected.
        const std::string& folder = DirectoryListBox1->CurrentFolder();
        // No folder at all (the working folder was gone at start-up and nothing opened since):
        // an empty line would send the pages to the root, so the folder counts as missing.
        if (folder.empty())
            throw IoFailure(3);
        WriteJournalFolder(settingsPath_, folder);
        accept();
    });
}

void TForm3::DriveComboBox1Change() {
    Guarded([this] {
        const std::string drive = DriveComboBox1->Drive();
        if (DirectoryListBox1->CurrentDrive() != drive)
            DirectoryListBox1->SwitchToDrive(drive);
        DirectoryListBox1->viewport()->update();
    });
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:  // there is no cancel button
        case Qt::Key_Return:  // nor a default one
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
